#include "platform/display/qt/qt_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>

#include "platform/display/display.h"

namespace {

TEST(QtHost, RunsAProgramAndEndsWithItsMainRoutine) {
    int argc = 1;
    char name[] = "/opt/suite/bin/rostera";
    char* argv[] = {name, nullptr};
    std::atomic<bool> shown = false;
    {
        qtdisp::QtHost host(argc, argv);
        EXPECT_TRUE(disp::HasDisplay());
        EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("rostera"));
        EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());

        // A stop that comes before the loop runs still ends it.
        rt::Host early = host.Host();
        early.stop();
        early.run();

        const int code = rt::RunProgram(
            {},
            [&] {
                disp::Display& d = disp::CurrentDisplay();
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
    EXPECT_FALSE(disp::HasDisplay());
}

}  // namespace
