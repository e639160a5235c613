#include "platform/runtime/translation.h"

#include <memory>
#include <mutex>

namespace rt {
namespace {

std::mutex g_lock;
std::shared_ptr<const Translator> g_translator;

}  // namespace

Translator SetTranslator(Translator translator) {
    auto next = translator ? std::make_shared<const Translator>(std::move(translator)) : nullptr;
    std::lock_guard guard(g_lock);
    std::swap(g_translator, next);
    return next ? *next : Translator();
}

std::string Translate(const char* context, const std::string& source) {
    std::shared_ptr<const Translator> translator;
    {
        std::lock_guard guard(g_lock);
        translator = g_translator;
    }
    if (!translator || source.empty()) {
        return source;
    }
    std::string shown = (*translator)(context, source);
    return shown.empty() ? source : shown;
}

std::string FillIn(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const auto n = static_cast<std::size_t>(next - '1');
        if (text[i] == '%' && next >= '1' && next <= '9' && n < values.size()) {
            out += values.begin()[n];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace rt
