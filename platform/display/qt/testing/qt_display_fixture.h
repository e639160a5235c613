#pragma once
// What the Qt display's tests share: a display on the test's application, windows of the
// programs' shapes, and ways to read the events and boxes that come of them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/keys.h"
#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_window.h"
#include "platform/display/qt/testing/qt_test_app.h"
#include "platform/runtime/program.h"

namespace qtdisp::testing {

inline char g_name[] = "qt_display_test";
inline auto* const g_environment =
    static_cast<AppEnvironment*>(::testing::AddGlobalTestEnvironment(new AppEnvironment(g_name)));

// One pass over the events already there, the windows' deferred deletions among them.
inline void Pump() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Starts `procedure` on a runtime thread; the flag turns true when it has returned.
inline std::shared_ptr<std::atomic<bool>> OnThread(std::function<void()> procedure) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    rt::StartThread(
        [procedure = std::move(procedure), done] {
            procedure();
            *done = true;
        },
        256 * 1024);
    return done;
}

inline disp::Control Output(disp::Control c) {
    c.output = true;
    return c;
}

using disp::ControlKind;
using disp::MakeControl;

// A window in the face the people windows are designed in.
inline disp::WindowDescription RosterWindow(std::string caption, int width, int height) {
    disp::WindowDescription d = disp::MakeWindow("", std::move(caption), width, height);
    d.font = {"MS Sans Serif", 8, 400};
    return d;
}

// Two input fields, a button and a group of output fields, as the calculators have them.
inline disp::WindowDescription Calculator() {
    disp::WindowDescription d = disp::MakeWindow("", "Calc", 229, 120);
    d.alertKeys = {disp::kCtrlR};
    disp::Control group =
        MakeControl(ControlKind::Group, "?GROUP1", "  Make RBN    ", 16, 30, 193, 60);
    group.children = {
        Output(MakeControl(ControlKind::Entry, "?C", "n-27.0", 126, 74, 60, 10)),
        MakeControl(ControlKind::Prompt, "?C:PROMPT", "Real Big Number:", 39, 74),
        Output(MakeControl(ControlKind::Entry, "?D", "n-14", 126, 58, 60, 10)),
        MakeControl(ControlKind::Prompt, "?D:PROMPT", "Day Component:", 60, 58),
    };
    d.controls = {
        MakeControl(ControlKind::Prompt, "?A:PROMPT", "Test &Date:", 11, 11),
        MakeControl(ControlKind::SpinBox, "?A", "d17", 48, 11, disp::kAuto, 10),
        MakeControl(ControlKind::Prompt, "?B:PROMPT", "Test Time:", 119, 11),
        MakeControl(ControlKind::Entry, "?B", "t7", 158, 11, disp::kAuto, 10),
        MakeControl(ControlKind::Button, "?CLOSE", "&Close", 98, 100),
        group,
    };
    return d;
}

// The people form's shape: a sheet with one tab holding prompts, a string and entries.
inline disp::WindowDescription Form() {
    disp::WindowDescription d = RosterWindow("Form people", 193, 98);
    d.centred = true;
    d.helpContext = "Updatepeople";
    disp::Control id = MakeControl(ControlKind::String, "?PEO:ID", "S10", 61, 20, 44, 10);
    id.align = disp::Align::Right;
    id.indent = 1;
    disp::Control tab = MakeControl(ControlKind::Tab, "?TAB:1", "&1) General", 0, 0);
    tab.children = {
        MakeControl(ControlKind::Prompt, "?PEO:ID:PROMPT", "&Id:", 8, 20),
        id,
        MakeControl(ControlKind::Prompt, "?F:PROMPT", "&First Name:", 8, 34),
        MakeControl(ControlKind::Entry, "?F", "S30", 61, 34, 124, 10),
        MakeControl(ControlKind::Prompt, "?L:PROMPT", "&Last Name:", 8, 48),
        MakeControl(ControlKind::Entry, "?L", "S30", 61, 48, 124, 10),
        MakeControl(ControlKind::Prompt, "?G:PROMPT", "&Gender:", 8, 62),
        MakeControl(ControlKind::Entry, "?G", "S1", 61, 62, 40, 10),
    };
    disp::Control sheet = MakeControl(ControlKind::Sheet, "?CURRENTTAB", "", 4, 4, 185, 72);
    sheet.children = {tab};
    disp::Control ok = MakeControl(ControlKind::Button, "?OK", "&OK", 34, 80, 49, 14);
    ok.defaultButton = true;
    ok.icon = "ok";
    ok.flat = true;
    ok.tip = "Accept data and close the window";
    disp::Control cancel = MakeControl(ControlKind::Button, "?CANCEL", "&Cancel", 87, 80, 49, 14);
    cancel.icon = "cancel";
    d.controls = {sheet, ok, cancel};
    return d;
}

// The people browse's shape: a list over a sheet of two tabs, and a button.
inline disp::WindowDescription Browse() {
    disp::WindowDescription d = RosterWindow("Browse", 277, 198);
    disp::Control list = MakeControl(ControlKind::List, "?BROWSE:1", "", 8, 30, 261, 124);
    list.listFormat = "44L(2)|M~Id~L(2)@S10@80L(2)|M~First Name~L(2)@S30@";
    list.message = "Browsing the people file";
    disp::Control sheet = MakeControl(ControlKind::Sheet, "?CURRENTTAB", "", 4, 4, 269, 172);
    sheet.children = {MakeControl(ControlKind::Tab, "?TAB:2", "&1) KeyId", 0, 0),
                      MakeControl(ControlKind::Tab, "?TAB:3", "&2) KeyLastName", 0, 0)};
    d.controls = {list, MakeControl(ControlKind::Button, "?CLOSE", "&Close", 171, 180, 49, 14),
                  sheet};
    return d;
}

// The events of window `id` queued so far, taken off the queue.
inline std::vector<disp::Event> Drain(disp::EventQueue& queue, disp::WindowId id) {
    std::vector<disp::Event> out;
    while (auto e = queue.TryTake(id)) {
        out.push_back(*e);
    }
    return out;
}

inline std::vector<disp::Event> Only(const std::vector<disp::Event>& events, disp::EventKind kind) {
    std::vector<disp::Event> out;
    for (const disp::Event& e : events) {
        if (e.kind == kind) {
            out.push_back(e);
        }
    }
    return out;
}

// A shown top-level widget of type T, or null.
template <class T>
T* Visible() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
            return t;
        }
    }
    return nullptr;
}

inline QMessageBox* VisibleBox() {
    return Visible<QMessageBox>();
}

class QtDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_environment->app, nullptr);
        display = std::make_unique<QtDisplay>();
        route.emplace(*display);
    }
    void TearDown() override {
        rt::EndOtherThreads({});  // every procedure of the test has returned
        route.reset();
        display.reset();
        Pump();
    }
    // Creates and opens a window on the GUI thread, waiting until it is active.
    QtWindow* Show(const disp::WindowDescription& d, disp::EventQueue& queue) {
        const disp::WindowId id = display->Create(d, queue);
        display->Open(id);
        QtWindow* w = display->Window(id);
        EXPECT_TRUE(WaitFor([w] { return w->isActiveWindow(); }));
        return w;
    }

    std::unique_ptr<QtDisplay> display;
    // The boxes and the busy cursor of the procedures the tests run show on it.
    std::optional<disp::DisplayRoute> route;
};

}  // namespace qtdisp::testing
