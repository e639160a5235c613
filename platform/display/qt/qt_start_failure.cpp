#include "platform/display/qt/qt_start_failure.h"

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/display/qt/qt_style.h"
#include "platform/display/qt/qt_translation.h"
#include "platform/runtime/translation.h"

namespace qtdisp {
namespace {

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// The platform the command line or the environment asks for; empty for Qt's own choice.
std::string askedPlatform(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return argv[i + 1];
        }
    }
    const char* env = std::getenv("QT_QPA_PLATFORM");
    return env != nullptr ? env : "";
}

bool offScreen(const QString& platform) {
    return platform.startsWith("offscreen") || platform.startsWith("minimal") ||
           platform.startsWith("vnc");
}

}  // namespace

void ShowStartFailure(int argc, char** argv, const std::string& title, const std::string& reason) {
    if (isatty(STDERR_FILENO) == 1 || (!named("DISPLAY") && !named("WAYLAND_DISPLAY"))) {
        return;
    }
    const std::string asked = askedPlatform(argc, argv);
    if (offScreen(QString::fromStdString(asked))) {
        return;
    }
    // Only the program's name goes to the application object: a display that cannot be opened
    // falls back to the off-screen platform, whose box nobody would see, instead of aborting.
    const std::string platform =
        (asked.empty()
             ? std::string(named("WAYLAND_DISPLAY") && !named("DISPLAY") ? "wayland" : "xcb")
             : asked) +
        ";offscreen";
    std::vector<char*> args{argc > 0 ? argv[0] : const_cast<char*>("program"),
                            const_cast<char*>("-platform"), const_cast<char*>(platform.c_str()),
                            nullptr};
    int count = 3;
    // Stderr has said why already: Qt's reports of a display not to be had would only hide it.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(count, args.data());
    if (offScreen(QGuiApplication::platformName())) {
        return;
    }
    InstallTranslations();
    InstallQtTranslations(app);
    InstallStyle();
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title),
                    ShownPlatform(SUITE_TEXT("Platform", "%1 cannot start: %2"))
                        .arg(QString::fromStdString(title), QString::fromStdString(reason)),
                    QMessageBox::Ok);
    box.exec();  // the program's only window, before anything else runs
}

}  // namespace qtdisp
