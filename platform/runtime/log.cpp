#include "platform/runtime/log.h"

#include <QLoggingCategory>
#include <QString>
#include <array>
#include <cstddef>

#include "platform/runtime/handler_slot.h"

namespace rt::log {
namespace {

constexpr std::array kNames = {"suite.runtime",    "suite.display", "suite.classes",
                               "suite.store",      "suite.shell",   "suite.roster",
                               "suite.calculator", "suite.programs"};
static_assert(kNames.size() == static_cast<std::size_t>(Category::Programs) + 1);

// All made at once, so Qt's registry of categories is filled under one guarded start; warnings
// and above are on unless the rules say otherwise.
struct Categories {
    Categories() {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            items[i] = new QLoggingCategory(kNames[i], QtWarningMsg);
        }
    }
    std::array<QLoggingCategory*, kNames.size()> items{};
};

const QLoggingCategory& category(Category c) {
    // Never deleted: a thread may still write while the process ends.
    static const Categories* categories = new Categories;
    return *categories->items[static_cast<std::size_t>(c)];
}

HandlerSlot<Sink> g_sink;

}  // namespace

const char* CategoryName(Category c) {
    return kNames[static_cast<std::size_t>(c)];
}

bool Enabled(Category c, Level level) {
    const QLoggingCategory& qc = category(c);
    switch (level) {
        case Level::Debug:
            return qc.isDebugEnabled();
        case Level::Info:
            return qc.isInfoEnabled();
        case Level::Warning:
            return qc.isWarningEnabled();
    }
    return false;
}

void Write(Category c, Level level, std::string_view text) {
    if (!Enabled(c, level)) {
        return;
    }
    if (const Sink sink = g_sink.Get()) {
        sink(c, level, text);
        return;
    }
    const QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QLoggingCategory& qc = category(c);
    QMessageLogger logger;
    (level == Level::Warning ? logger.warning(qc)
     : level == Level::Info  ? logger.info(qc)
                             : logger.debug(qc))
            .noquote()
        << line;
}

void SetRules(std::string_view rules) {
    category(Category::Runtime);  // made before the rules apply, so that they apply to all
    QString text = QString::fromUtf8(rules.data(), static_cast<qsizetype>(rules.size()));
    QLoggingCategory::setFilterRules(text.replace(u';', u'\n'));
}

Sink SetSink(Sink sink) {
    return g_sink.Set(std::move(sink));
}

}  // namespace rt::log
