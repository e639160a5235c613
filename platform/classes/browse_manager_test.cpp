/*
 * Runs a real browse manager in a window over Numbers, a made-up file that counts from 1 upwards.
 * browseNumbers builds the window and one number order, fills the list and runs the window loop,
 * while the test body plays the user through a TestDriver. The two sides meet in the view: a test
 * sets a failed read, a change or a write refusal there, scrolls or ticks, and then looks at the
 * rows, buttons or read count. What both sides touch is therefore atomic or locked.
 */
#include "platform/classes/browse_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "platform/display/test/test_driver.h"

namespace {

using classes::FileResult;

// The numbers 1..count in their order, each its own record and position; every read fails
// while `failing` is set.
class Numbers : public classes::BrowseView {
public:
    explicit Numbers(int count) : m_count(count) {}
    std::atomic<bool> failing{false};
    std::atomic<bool> changed{false};  // what the next look at the file says
    std::atomic<int> reads{0};

    // One setting of the flag gives one true answer: exchange reads and clears it in a single
    // step, so a change causes one reading of the list and not another at every later tick.
    bool Changed() override { return changed.exchange(false); }

    void SetOrder(int) override {}
    classes::KeyValue KeyOf(const std::string& record) override {
        classes::KeyValue v;
        v.numeric = true;
        v.number = std::stoll(record);
        return v;
    }
    std::string PositionOf(const std::string& record) override { return record; }
    FileResult Read(store::PageFrom seek, const std::string& position, int n,
                    std::vector<store::Row>& rows) override {
        switch (seek) {
            case store::PageFrom::First:
                return from(1, n, rows);
            case store::PageFrom::Last:
                // With 100 numbers and n = 10 the last page starts at 100 - 10 + 1 = 91. When n is
                // larger than the file, max starts it at 1.
                return from(std::max(1, m_count - n + 1), n, rows);
            case store::PageFrom::After:
                return from(std::stoi(position) + 1, n, rows);
            case store::PageFrom::Before: {
                // The row at the position is left out and the page shrinks near the top: before 5
                // with n = 10, start is 1 and 4 rows come back, 1 to 4. Before 1 it asks for no
                // rows, which is still Done.
                const int end = std::stoi(position);
                const int start = std::max(1, end - n);
                return from(start, end - start, rows);
            }
            case store::PageFrom::From:
                return from(std::stoi(position), n, rows);
            case store::PageFrom::AtValue:
            case store::PageFrom::AtKey:
                break;  // the browse reads by a key value through ReadAtKey
        }
        return FileResult::Failed;
    }
    FileResult ReadAtKey(const classes::KeyValue& key, int n,
                         std::vector<store::Row>& rows) override {
        return from(static_cast<int>(key.number), n, rows);
    }
    void TypedRange(const std::string&, classes::KeyValue&, classes::KeyValue&) override {}
    FileResult Bounds(classes::KeyValue& low, classes::KeyValue& high) override {
        low.numeric = high.numeric = true;
        low.number = 1;
        high.number = m_count;
        return FileResult::Done;
    }
    FileResult Reget(const std::string&) override { return FileResult::Done; }
    FileResult Prime() override { return FileResult::Failed; }
    std::string Buffer() override { return {}; }
    std::string WriteRefusal() override {
        std::lock_guard guard(m_lock);
        return m_refusal;
    }
    void Refuse(std::string why) {
        std::lock_guard guard(m_lock);
        m_refusal = std::move(why);
    }

private:
    // Page reads end here, so the counter covers failed ones too. The rows are emptied before a
    // failure is returned: a browse that read straight into the rows it shows would lose them, and
    // the failing-read test would notice.
    FileResult from(int first, int n, std::vector<store::Row>& rows) {
        ++reads;
        rows.clear();
        if (failing) {
            return {FileResult::Failed, store::Result::Error};
        }
        // Stops after n rows or at the end of the file: 10 rows from 98 of 100 give 98, 99 and
        // 100. A start past the end gives no row but still Done.
        for (int id = std::max(first, 1); id <= m_count && n > 0; ++id, --n) {
            rows.push_back({std::to_string(id), std::to_string(id)});
        }
        return FileResult::Done;
    }
    int m_count;
    std::mutex m_lock;
    std::string m_refusal;  // GUARDED_BY(m_lock)
};

disp::WindowDescription numbersWindow() {
    disp::WindowDescription d = disp::MakeWindow("NUMBERS", "Numbers", 120, 80);
    disp::Control list = disp::MakeControl(disp::ControlKind::List, "?LIST", {}, 4, 4, 110, 70);
    list.listFormat = "40L(2)|M~Number~L(2)@S10@";
    d.controls.push_back(list);
    for (const char* button : {"?INSERT", "?CHANGE", "?DELETE"}) {
        disp::Control b =
            disp::MakeControl(disp::ControlKind::Button, button, button + 1, 4, 76, 30, 12);
        // A tip to begin with lets a test tell a reason added to it from a tip replaced.
        b.tip = "Its own tip";
        d.controls.push_back(b);
    }
    return d;
}

// Runs the whole life of the window: its objects live on this call's stack until RunLoop returns,
// while env and view belong to the caller, who must keep them that long. Orders, columns and the
// follow period are set before Reset fills the list.
void browseNumbers(const disp::Environment& env, Numbers& view, int follow = 0) {
    disp::Window window(env, numbersWindow());
    window.Open();
    classes::WindowManager manager(window);
    classes::BrowseManager browse;
    browse.Init(window.Control("?LIST"), view, manager);
    browse.SetInsertButton(window.Control("?INSERT"));
    browse.SetChangeButton(window.Control("?CHANGE"));
    browse.SetDeleteButton(window.Control("?DELETE"));
    browse.AddColumn([](const std::string& record) { return record; });
    browse.AddSortOrder(1, std::make_unique<classes::LongStep>());
    browse.SetFollow(follow);
    manager.AddComponent(browse);
    browse.Reset(true);
    manager.RunLoop();
}

// A read that fails is not the end of the file, nor an empty one: the list stays as it was, the
// highlight where it was, and the next read that works moves on from there.
TEST(BrowseManager, AReadThatFailsLeavesTheListAsItWas) {
    disp::TestDisplay display;
    const disp::Environment env{display, rt::SystemClock()};
    Numbers view(100);
    // Declared after the display, environment and view, so it is destroyed before them; the
    // function it starts uses them by reference.
    disp::TestDriver driver(display);
    driver.Start([&] { browseNumbers(env, view); });
    ASSERT_TRUE(driver.IsOpen("NUMBERS"));
    // Leaves the top first, so that the moves up and to the top would also show other rows if
    // their reads worked.
    driver.Scroll("NUMBERS", disp::EventKind::PageDown);
    const auto shown = driver.ListRows("NUMBERS");
    ASSERT_GE(shown.size(), 3u);
    ASSERT_NE(shown.front().front(), "1");
    driver.SelectRow("NUMBERS", 1);

    view.failing = true;
    const struct {
        const char* move;
        disp::EventKind kind;
        int value;
    } moves[] = {
        {"line down", disp::EventKind::ScrollDown, 0}, {"page down", disp::EventKind::PageDown, 0},
        {"line up", disp::EventKind::ScrollUp, 0},     {"page up", disp::EventKind::PageUp, 0},
        {"top", disp::EventKind::ScrollTop, 0},        {"bottom", disp::EventKind::ScrollBottom, 0},
        {"drag", disp::EventKind::ScrollDrag, 50},
    };
    for (const auto& m : moves) {
        driver.Scroll("NUMBERS", m.kind, m.value);
        EXPECT_EQ(driver.ListRows("NUMBERS"), shown) << m.move;
        EXPECT_EQ(driver.ListSelection("NUMBERS"), 1) << m.move;
    }

    view.failing = false;
    // One line on from the kept page: if it showed 11 to 20, the list now shows 12 to 21, so its
    // first row is the old second one and its last number is one higher.
    driver.Scroll("NUMBERS", disp::EventKind::ScrollDown);
    const auto after = driver.ListRows("NUMBERS");
    EXPECT_EQ(after.front(), shown.at(1));
    EXPECT_EQ(after.back().front(), std::to_string(std::stoi(shown.back().front()) + 1));
    driver.Close("NUMBERS");
}

// While the file takes no writes, the write buttons are greyed out and their tips say why; once
// it takes them again (seen at the next move), they are back, with their own tips alone.
TEST(BrowseManager, WriteButtonsSayWhyTheFileIsReadOnly) {
    disp::TestDisplay display;
    const disp::Environment env{display, rt::SystemClock()};
    Numbers view(100);
    view.Refuse("the file is read-only");
    disp::TestDriver driver(display);
    driver.Start([&] { browseNumbers(env, view); });
    ASSERT_TRUE(driver.IsOpen("NUMBERS"));
    for (const char* button : {"?INSERT", "?CHANGE", "?DELETE"}) {
        EXPECT_FALSE(driver.Enabled("NUMBERS", button)) << button;
        EXPECT_EQ(driver.ToolTip("NUMBERS", button),
                  "Its own tip\nRead-only here: the file is read-only")
            << button;
    }
    view.Refuse({});
    driver.Scroll("NUMBERS", disp::EventKind::ScrollDown);
    for (const char* button : {"?INSERT", "?CHANGE", "?DELETE"}) {
        EXPECT_TRUE(driver.Enabled("NUMBERS", button)) << button;
        EXPECT_EQ(driver.ToolTip("NUMBERS", button), "Its own tip") << button;
    }
}

// Following other stations costs nothing while the file is as it was: a tick reads the list
// again only when the file says it changed.
TEST(BrowseManager, ATickReadsTheListOnlyWhenTheFileChanged) {
    disp::TestDisplay display;
    const disp::Environment env{display, rt::SystemClock()};
    Numbers view(100);
    disp::TestDriver driver(display);
    driver.Start([&] { browseNumbers(env, view, 25); });
    ASSERT_TRUE(driver.IsOpen("NUMBERS"));
    EXPECT_EQ(driver.TimerPeriod("NUMBERS"), 25);
    // Taken once the window is open, since filling the list has counted reads of its own.
    const int before = view.reads;
    for (int i = 0; i < 3; ++i) {
        driver.Tick("NUMBERS");
    }
    EXPECT_EQ(view.reads, before);
    view.changed = true;
    driver.Tick("NUMBERS");
    EXPECT_GT(view.reads, before);
    driver.Close("NUMBERS");
}

}  // namespace
