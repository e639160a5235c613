#include "platform/display/qt/qt_host.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSocketNotifier>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <utility>

#include "platform/display/qt/qt_controls.h"
#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_style.h"
#include "platform/display/qt/qt_title.h"
#include "platform/display/qt/qt_translation.h"

namespace qtdisp {
namespace {

// The self-pipe: the signal handler only writes a byte; the event loop reads it.
int g_termPipe[2] = {-1, -1};

void onTerm(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!write(g_termPipe[1], &byte, 1);
    errno = saved;
}

// The program's icon, where the program has one compiled in, on all its windows (on X11 the
// windows carry it as _NET_WM_ICON).
void InstallWindowIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128}) {
        const QImage image = CompiledPng(QStringLiteral(":/window-icon/%1.png").arg(size));
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    if (!icon.isNull()) {
        QApplication::setWindowIcon(icon);
    }
}

// Asked to end from outside: by the service manager or the session (SIGTERM), by Ctrl+C in the
// terminal that started the program (SIGINT), by that terminal closing (SIGHUP). Each takes the
// same road, so the placements are stored.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The signals this host answers: those not ignored when the program started (a program
// started with nohup, or in the background of a script, keeps ignoring what it was told to).
bool g_answers[std::size(kEndSignals)] = {};

}  // namespace

struct QtHost::Parts {
    Parts(int& argc, char** argv) : app(argc, argv) {}
    QApplication app;
    std::unique_ptr<QtDisplay> display;
    std::unique_ptr<QSocketNotifier> term;
    bool ending = false;

    // Asked from outside to end: the windows close in order through their own tear-down, and
    // thread 1 ends the program as if the user had closed them.
    void requestEnd() {
        if (ending) {
            return;
        }
        ending = true;
        rt::RequestEnd();
        display->CloseForEnd();
    }
};

QtHost::QtHost(int& argc, char** argv, std::string_view desktopId, std::string_view title,
               disp::HelpBook help)
    : m_parts(std::make_unique<Parts>(argc, argv)) {
    if (argc > 0 && argv[0]) {
        QApplication::setApplicationName(QFileInfo(QString::fromLocal8Bit(argv[0])).baseName());
    }
    QGuiApplication::setDesktopFileName(
        QString::fromUtf8(desktopId.data(), static_cast<qsizetype>(desktopId.size())));
    SetProgramTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    InstallWindowIcon();
    InstallTranslations();
    InstallQtTranslations(m_parts->app);
    // The program ends when its thread 1 is done, not when a last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallStyle();
    m_parts->display = std::make_unique<QtDisplay>();
    m_parts->display->SetHelpBook(std::move(help));

    Parts* parts = m_parts.get();
    if (g_termPipe[0] < 0 && pipe2(g_termPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_parts->term = std::make_unique<QSocketNotifier>(g_termPipe[0], QSocketNotifier::Read);
        QObject::connect(m_parts->term.get(), &QSocketNotifier::activated, &m_parts->app, [parts] {
            char bytes[16];
            while (read(g_termPipe[0], bytes, sizeof bytes) > 0) {
            }
            parts->requestEnd();
        });
        struct sigaction action = {};
        action.sa_handler = onTerm;
        sigemptyset(&action.sa_mask);
        // A second signal of a kind ends the process at once, should the first not be able to.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
            struct sigaction before = {};
            sigaction(kEndSignals[i], nullptr, &before);
            g_answers[i] = kEndSignals[i] == SIGTERM || before.sa_handler != SIG_IGN;
            if (g_answers[i]) {
                sigaction(kEndSignals[i], &action, nullptr);
            }
        }
    }
#if QT_CONFIG(sessionmanager)
    // The session is ending: nothing waits to be saved (every write is done when reported), so
    // the program ends in order, storing its placements.
    QObject::connect(&m_parts->app, &QGuiApplication::commitDataRequest, &m_parts->app,
                     [parts](QSessionManager&) { parts->requestEnd(); });
#endif
}

QtHost::~QtHost() {
    if (m_parts->term) {
        for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
            if (g_answers[i]) {
                signal(kEndSignals[i], SIG_DFL);
            }
        }
        m_parts->term.reset();
        close(g_termPipe[0]);
        close(g_termPipe[1]);
        g_termPipe[0] = g_termPipe[1] = -1;
    }
    m_parts->display.reset();
}

disp::Display& QtHost::Display() {
    return *m_parts->display;
}

rt::Host QtHost::Host() {
    QApplication* app = &m_parts->app;
    Parts* parts = m_parts.get();
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    return {
        [app, parts, stopped] {
            // The loop quit by anyone but the program (the session ending, say) would leave
            // thread 1 waiting for the window system: the program is asked to end, and the
            // loop runs on until thread 1 has done so.
            const QMetaObject::Connection quitting =
                QObject::connect(app, &QCoreApplication::aboutToQuit, app, [parts, stopped] {
                    if (!*stopped) {
                        parts->requestEnd();
                    }
                });
            do {
                app->exec();
            } while (!*stopped);
            QObject::disconnect(quitting);
        },
        // Queued, so a stop before exec() is carried out once the loop runs. exit(), not
        // quit(): quit() asks every window to close first, and one that refuses (a progress
        // window asking whether to stop) would keep the loop running after thread 1 is gone.
        [app, stopped] {
            *stopped = true;
            QMetaObject::invokeMethod(
                app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        },
    };
}

}  // namespace qtdisp
