/*
 * Drives a small window through the frame and checks what Prepare and Finish do to the codes, the
 * error manager's name list and the stored placement. The driver runs the procedure on a thread of
 * its own, and the codes are per thread, so the probe notes what it sees in a Seen for the test to
 * read. Settings go to a file in a temporary folder, which the tests read back or replace.
 */
#include "shell/procedure_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "platform/display/test/test_driver.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/settings_file.h"
#include "platform/runtime/testing/test_files.h"
#include "shell/globals.h"

namespace {

disp::WindowDescription probeWindow(bool resizable) {
    disp::WindowDescription w = disp::MakeWindow("PROBE$WINDOW", "Probe", 120, 80);
    w.resizable = resizable;
    disp::Control close = disp::MakeControl(disp::ControlKind::Button, "?CLOSE", "&Close", 10, 60);
    close.action = disp::StandardAction::Close;
    w.controls.push_back(close);
    return w;
}

// What the frame did, seen from inside the procedure's own steps.
struct Seen {
    // Atomic because the procedure's thread writes while the test's thread reads. Each starts at a
    // value the tests do not expect from a normal run, so a step that never ran shows up: -1 is no
    // code used here, and openBeforeAssignments starts true where false is wanted.
    std::atomic<int> request = -1;
    std::atomic<int> requestCodeAtAssignments = -1;
    std::atomic<int> responseCodeAtAssignments = -1;
    std::atomic<bool> nameListed = false;
    std::atomic<bool> openBeforeAssignments = true;
    std::atomic<bool> openAfterOpen = false;
    std::atomic<int> requestCodeAfter = -1;
    std::atomic<int> responseCodeAfter = -1;
    std::atomic<bool> nameAfter = true;
};

// A procedure whose overridden steps record the state of the frame at that moment. With failSetUp
// its platform set-up reports LevelFatal, which makes Prepare return before the codes are cleared
// or the window opened.
class Probe : public shell::ProcedureWindow {
public:
    Probe(disp::Window& window, Seen& seen, bool failSetUp)
        : ProcedureWindow("Probe", window), m_seen(seen), m_failSetUp(failSetUp) {}

protected:
    int PlatformSetUp() override {
        return m_failSetUp ? classes::LevelFatal : ProcedureWindow::PlatformSetUp();
    }
    void InitialAssignments() override {
        m_seen.request = request;
        m_seen.requestCodeAtAssignments = shell::RequestCode;
        m_seen.responseCodeAtAssignments = shell::ResponseCode;
        m_seen.nameListed = classes::GlobalErrors().GetProcedureName() == "Probe";
        m_seen.openBeforeAssignments = window().IsOpen();
    }
    void AfterOpen() override { m_seen.openAfterOpen = window().IsOpen(); }

private:
    Seen& m_seen;
    bool m_failSetUp;
};

// Has to run on the procedure's own thread, since the codes it sets and reads back are
// thread-local. The 3 and 9 differ from each other and from 0, so a code copied, cleared or left
// alone can be told apart afterwards.
void runProbe(const disp::Environment& env, Seen& seen, bool failSetUp, bool resizable) {
    shell::RequestCode = 3;
    shell::ResponseCode = 9;
    disp::Window window(env, probeWindow(resizable));
    Probe manager(window, seen, failSetUp);
    if (failSetUp) {
        manager.RunLoop();  // the response code stays as the frame left it
    } else {
        shell::RunProcedure(manager);
    }
    seen.requestCodeAfter = shell::RequestCode;
    seen.responseCodeAfter = shell::ResponseCode;
    seen.nameAfter = !classes::GlobalErrors().GetProcedureName().empty();
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        classes::GlobalSettings().Init(m_file, classes::SettingsKind::SettingsFile);
    }

    std::string entry(const std::string& key) {
        // The default stands for a missing key, which the tests tell apart from a key with an
        // empty value.
        return rt::SettingsFile(m_file).Get("Probe", key, "<none>");
    }

    // First, so that it goes last: the driver may still store placements as it goes.
    rt::testing::TempFolder m_folder{"frame_test"};
    // Built from m_folder, so it has to be declared after it.
    std::string m_file = (m_folder.Path() / "frame.ini").string();
    disp::TestDisplay m_display;
    // The probe shows no date or time: the system's clock serves.
    const disp::Environment m_env{m_display, rt::SystemClock()};
    disp::TestDriver m_driver{m_display};
};

TEST_F(FrameTest, PrepareCopiesAndClearsTheCodesAroundOpeningTheWindow) {
    Seen seen;
    // The lambda holds seen by reference, so the window has to be closed before the test returns
    // and seen goes away.
    m_driver.Start([&] { runProbe(m_env, seen, false, true); }, 25'000);
    ASSERT_TRUE(m_driver.IsOpen("Probe"));
    EXPECT_EQ(seen.request, 3);
    EXPECT_EQ(seen.requestCodeAtAssignments, 0);
    EXPECT_EQ(seen.responseCodeAtAssignments, 0);
    EXPECT_TRUE(seen.nameListed);
    EXPECT_FALSE(seen.openBeforeAssignments);
    EXPECT_TRUE(seen.openAfterOpen);
    m_driver.Press("Probe", "?CLOSE");
    EXPECT_FALSE(m_driver.IsOpen("Probe"));
    // RunProcedure stored RunLoop's result over the 0 that Prepare had left in ResponseCode.
    EXPECT_EQ(seen.responseCodeAfter, classes::RequestCancelled);
    EXPECT_FALSE(seen.nameAfter) << "Finish takes the name back";
    EXPECT_EQ(entry("Maximize"), "No");
}

TEST_F(FrameTest, FailingSetUpLeavesTheCodesAndOpensNoWindow) {
    Seen seen;
    m_driver.Start([&] { runProbe(m_env, seen, true, true); }, 25'000);
    EXPECT_TRUE(m_driver.Windows().empty());
    EXPECT_EQ(seen.requestCodeAfter, 3);
    EXPECT_EQ(seen.responseCodeAfter, 9);
    EXPECT_EQ(seen.request, -1) << "no assignment of the procedure's own was made";
    EXPECT_FALSE(seen.nameAfter);
    EXPECT_EQ(entry("Maximize"), "<none>") << "a window never opened stores no placement";
}

// Each state the window closes in comes back when it opens again.
TEST_F(FrameTest, PlacementRoundTrips) {
    struct Case {
        const char* name;
        bool resizable;
        std::function<void(disp::TestDriver&)> arrange;
        std::function<void(const disp::WindowGeometry&)> check;
    };
    const Case cases[] = {
        {"normal", true, [](disp::TestDriver& d) { d.ResizeTo("Probe", 150, 95); },
         [](const disp::WindowGeometry& g) {
             EXPECT_EQ(g.width, 150);
             EXPECT_EQ(g.height, 95);
             EXPECT_FALSE(g.maximized);
         }},
        {"maximised", true, [](disp::TestDriver& d) { d.Maximize("Probe"); },
         [](const disp::WindowGeometry& g) { EXPECT_TRUE(g.maximized); }},
        {"minimised", true, [](disp::TestDriver& d) { d.Minimize("Probe"); },
         [](const disp::WindowGeometry& g) { EXPECT_TRUE(g.minimized); }},
        {"fixed size", false, [](disp::TestDriver&) {},
         [](const disp::WindowGeometry& g) {
             EXPECT_EQ(g.width, 120);
             EXPECT_FALSE(g.resizable);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the entries of one case would reach the next: the width of 150 stored by
        // "normal" would break the check that "fixed size" stores no Width.
        std::filesystem::remove(m_file);
        Seen first, second;
        m_driver.Start([&] { runProbe(m_env, first, false, c.resizable); }, 25'000);
        c.arrange(m_driver);
        m_driver.Close("Probe");
        // For a maximised or minimised window just the state is expected in the file, not the
        // position or size it happens to have then.
        if (std::string(c.name) == "maximised" || std::string(c.name) == "minimised") {
            EXPECT_EQ(entry("XPos"), "<none>");
            EXPECT_EQ(entry("Width"), "<none>");
        }
        // A window of fixed size keeps its position, but its size comes from its description.
        if (!c.resizable) {
            EXPECT_NE(entry("XPos"), "<none>");
            EXPECT_EQ(entry("Width"), "<none>");
        }
        // The second run builds a new window from the same description, 120 by 80, so a width of
        // 150 can come from nowhere but the settings.
        m_driver.Start([&] { runProbe(m_env, second, false, c.resizable); }, 25'000);
        c.check(m_driver.Geometry("Probe"));
        m_driver.Close("Probe");
    }
}

// A section of no usable placement leaves the window where and as it opened.
TEST_F(FrameTest, AnUnusableSectionLeavesTheWindowAsItOpened) {
    Seen opened, placed;
    m_driver.Start([&] { runProbe(m_env, opened, false, true); }, 25'000);
    // The position where the window opens by itself is not known beforehand, so a first run
    // measures it for the comparison.
    const disp::WindowGeometry fresh = m_driver.Geometry("Probe");
    m_driver.Close("Probe");
    // The settings manager is shut down before the file is replaced beneath it and readied again
    // afterwards, so that it works from the new contents.
    classes::GlobalSettings().Kill();
    // The section asks for a minimised window at 1,2 and 300 wide, but gives no height and has 1
    // for Maximize where the frame writes a word such as No. None of it may be applied, not even
    // the entries that look sound by themselves.
    rt::testing::WriteAll(m_file, "[Probe]\nMaximize=1\nMinimize=Yes\nXPos=1\nYPos=2\nWidth=300\n");
    classes::GlobalSettings().Init(m_file, classes::SettingsKind::SettingsFile);
    m_driver.Start([&] { runProbe(m_env, placed, false, true); }, 25'000);
    const disp::WindowGeometry g = m_driver.Geometry("Probe");
    EXPECT_EQ(g.x, fresh.x);
    EXPECT_EQ(g.y, fresh.y);
    EXPECT_EQ(g.width, fresh.width);
    EXPECT_FALSE(g.minimized);
    m_driver.Close("Probe");
}

}  // namespace
