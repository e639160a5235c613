#include "platform/display/qt/qt_host.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <atomic>
#include <thread>

#include "platform/display/display.h"
#include "platform/display/qt/qt_title.h"
#include "platform/runtime/message_box.h"
#include "platform/runtime/program.h"

namespace {

TEST(QtHost, RunsAProgramAndEndsWithItsMainRoutine) {
    int argc = 1;
    char name[] = "/opt/suite/bin/rostera";
    char* argv[] = {name, nullptr};
    std::atomic<bool> shown = false;
    {
        qtdisp::QtHost host(argc, argv, "org.chronaut.rostera", "Rostera");
        EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("rostera"));
        // The program's name titles what it leaves untitled; Qt's display name stays unset,
        // for Qt would add it to every designed caption.
        EXPECT_EQ(qtdisp::ProgramTitle(), QStringLiteral("Rostera"));
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("rostera"));
        // What a Wayland compositor matches the windows to the menu entry by.
        EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.chronaut.rostera"));
        EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());

        // A stop that comes before the loop runs still ends it.
        rt::Host early = host.Host();
        early.stop();
        early.run();

        const int code = rt::RunProgram(
            {},
            [&] {
                disp::Display& d = host.Display();
                disp::WindowDescription w;
                w.caption = "Browse the people file";
                w.width = 100;
                w.height = 50;
                const disp::WindowId id = d.Create(w, disp::ThreadQueue());
                d.Open(id);
                shown = d.Text(id, 0) == "Browse the people file";
                d.Destroy(id);
            },
            host.Host());
        EXPECT_EQ(code, 0);
    }
    EXPECT_TRUE(shown);
}

// A window procedure's loop: takes events until its window is asked to close.
int RunWindowUntilClosed(disp::Display& d, const char* caption) {
    disp::WindowDescription w;
    w.caption = caption;
    w.width = 100;
    w.height = 50;
    const disp::WindowId id = d.Create(w, disp::ThreadQueue());
    d.Open(id);
    int events = 0;
    while (disp::ThreadQueue().Take(id).kind != disp::EventKind::CloseWindow) {
        ++events;
    }
    d.Destroy(id);
    return events;
}

// Asked to end from outside, the program ends through its own windows' closing, exit code 0: by
// SIGTERM while a box waits for its user (the box goes, a window opened after is closed at
// once), and by the event loop quit by someone else (as the session's end may do).
TEST(QtHost, EndsInOrderWhenAskedFromOutside) {
    int argc = 1;
    char name[] = "rostera";
    char* argv[] = {name, nullptr};
    {
        qtdisp::QtHost host(argc, argv);
        const disp::DisplayRoute route(host.Display());
        QApplication* app = qApp;
        std::thread signaller([app] {
            bool shown = false;
            while (!shown) {
                QMetaObject::invokeMethod(
                    app,
                    [&shown] {
                        for (QWidget* w : QApplication::topLevelWidgets()) {
                            shown = shown || (qobject_cast<QMessageBox*>(w) && w->isVisible());
                        }
                    },
                    Qt::BlockingQueuedConnection);
                std::this_thread::yield();
            }
            kill(getpid(), SIGTERM);
        });
        rt::Button answer = rt::ButtonNone;
        const int code = rt::RunProgram(
            {},
            [&] {
                rt::MessageRequest box;
                box.text = "Save?";
                box.buttons = rt::ButtonYes | rt::ButtonNo;
                box.defaultButton = rt::ButtonYes;
                answer = rt::ShowMessage(box);
                RunWindowUntilClosed(host.Display(), "after the box");
            },
            host.Host());
        signaller.join();
        EXPECT_EQ(code, 0);
        EXPECT_EQ(answer, rt::ButtonNo);
    }
    rt::WithdrawEndRequest();
    {
        qtdisp::QtHost host(argc, argv);
        QApplication* app = qApp;
        const int code = rt::RunProgram(
            {},
            [app, &host] {
                QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
                RunWindowUntilClosed(host.Display(), "the loop quits");
            },
            host.Host());
        EXPECT_EQ(code, 0);
    }
    rt::WithdrawEndRequest();
}

}  // namespace
