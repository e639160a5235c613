/*
 * Loads the suite's and Qt's own catalogues for the system locale and looks texts up. The suite's
 * is reached through the function given to rt::SetTranslator, which Shown and ShownPlatform use by
 * way of rt::Translate, each with its own context; Qt's is installed in the application.
 */
#include "platform/display/qt/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>
#include <mutex>

#include "platform/runtime/translation.h"

namespace qtdisp {

void InstallTranslations() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto catalogue = std::make_shared<QTranslator>();
        if (!catalogue->load(QLocale::system(), QStringLiteral("suite"), QStringLiteral("_"),
                             QStringLiteral(":/i18n"))) {
            // A normal return spends the once flag, so after a failed load no hook is set and
            // later calls do not try again.
            return;
        }
        // Windows are built on the GUI thread while messages are filled on the procedures'
        // threads; QTranslator promises no more than reentrancy, so they take turns.
        auto turns = std::make_shared<std::mutex>();
        // The captures share ownership, keeping catalogue and mutex alive as long as the function.
        rt::SetTranslator([catalogue, turns](const char* context, const std::string& source) {
            std::lock_guard guard(*turns);
            return catalogue->translate(context, source.c_str()).toStdString();
        });
    });
}

void InstallQtTranslations(QCoreApplication& app) {
    auto* qt = new QTranslator(&app);
    if (qt->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    } else {
        delete qt;
    }
}

QString Shown(const std::string& text) {
    return QString::fromStdString(rt::Translate(rt::kWindowTexts, text));
}

QString ShownPlatform(const char* text) {
    return QString::fromStdString(rt::Translate(rt::kPlatformTexts, text));
}

}  // namespace qtdisp
