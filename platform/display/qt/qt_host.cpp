#include "platform/display/qt/qt_host.h"

#include <QApplication>
#include <QFileInfo>

#include "platform/display/qt/qt_display.h"

namespace qtdisp {

struct QtHost::Parts {
    Parts(int& argc, char** argv) : app(argc, argv) {}
    QApplication app;
    std::unique_ptr<QtDisplay> display;
};

QtHost::QtHost(int& argc, char** argv) : m_parts(std::make_unique<Parts>(argc, argv)) {
    if (argc > 0 && argv[0]) {
        QApplication::setApplicationName(QFileInfo(QString::fromLocal8Bit(argv[0])).baseName());
    }
    // The program ends when its thread 1 is done, not when a last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    m_parts->display = std::make_unique<QtDisplay>();
    disp::SetDisplay(m_parts->display.get());
}

QtHost::~QtHost() {
    disp::SetDisplay(nullptr);
    m_parts->display.reset();
}

rt::Host QtHost::Host() {
    QApplication* app = &m_parts->app;
    return {
        [app] { app->exec(); },
        // Queued, so a stop before exec() is carried out once the loop runs.
        [app] { QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection); },
    };
}

}  // namespace qtdisp
