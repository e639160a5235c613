#include "platform/runtime/translation.h"

#include <memory>

#include "platform/runtime/handler_slot.h"

namespace rt {
namespace {

// Held by a shared pointer: every text shown takes the translator, and copying the pointer
// spares copying the catalogue a translator may hold.
HandlerSlot<std::shared_ptr<const Translator>> g_translator;

}  // namespace

Translator SetTranslator(Translator translator) {
    const auto previous = g_translator.Set(
        translator ? std::make_shared<const Translator>(std::move(translator)) : nullptr);
    return previous ? *previous : Translator();
}

std::string Translate(const char* context, const std::string& source) {
    const std::shared_ptr<const Translator> translator = g_translator.Get();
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
