#include "calculator/windows/main_frame.h"

#include <set>

#include "calculator/windows/calculator_windows.h"
#include "calculator/windows/testing/calculator_test_fixture.h"
#include "platform/runtime/program.h"

namespace calc {
namespace {

using testing::CalculatorTest;
using testing::kApril24;
using testing::kNoon;

constexpr const char* kFrame = "P11$APPFRAME";

using MainFrameTest = CalculatorTest;

// The clock shows from the start, before any tick; the credit texts are fixed.
TEST_F(MainFrameTest, StatusBarOn24April2011) {
    const int thread = driver().Start([this] { MainFrame(env()); });
    EXPECT_EQ(thread, driver().Windows().front().thread);
    EXPECT_EQ(driver().Caption(kFrame), "Chronaut 2");
    EXPECT_EQ(driver().StatusText(kFrame, frame::kCredit1).size(), 20U);
    EXPECT_EQ(driver().StatusText(kFrame, frame::kCredit2).size(), 28U);
    EXPECT_EQ(driver().StatusText(kFrame, frame::kDate), "Sunday, April 24, 2011");
    EXPECT_EQ(driver().StatusText(kFrame, frame::kTime), "12:00PM");
}

// Each tick brings the clock up to date; the blanks after a day name never show.
TEST_F(MainFrameTest, EveryTickShowsTheWeekdayDateAndTime) {
    driver().Start([this] { MainFrame(env()); });
    const std::string credit1 = driver().StatusText(kFrame, frame::kCredit1);
    struct Case {
        rt::StandardDate date;
        rt::StandardTime time;
        const char* date3;
        const char* time4;
    };
    const Case cases[] = {
        {kApril24 + 3, 1, "Wednesday, April 27, 2011", "12:00AM"},
        {kApril24 + 5, 8'640'000, "Friday, April 29, 2011", "11:59PM"},
        {kApril24 + 6, 6'000 * 61 + 1, "Saturday, April 30, 2011", "1:01AM"},
        {kApril24 + 1, kNoon + 6'000 * 5, "Monday, April 25, 2011", "12:05PM"},
    };
    for (const Case& c : cases) {
        SetClock(c.date, c.time);
        driver().Tick(kFrame);
        EXPECT_EQ(driver().StatusText(kFrame, frame::kDate), c.date3);
        EXPECT_EQ(driver().StatusText(kFrame, frame::kTime), c.time4);
    }
    EXPECT_EQ(driver().StatusText(kFrame, frame::kCredit1), credit1);
}

// A period outside 1..100 hundredths of a second becomes one second; one inside it stays.
TEST_F(MainFrameTest, TimerPeriodPutRight) {
    const struct {
        int period, kept;
    } cases[] = {{0, 100}, {-5, 100}, {101, 100}, {50, 50}, {1, 1}, {100, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        disp::WindowDescription frameWindow = AppFrameWindow();
        frameWindow.timerPeriod = c.period;
        driver().Start([this, frameWindow] { MainFrame(env(), frameWindow); });
        EXPECT_EQ(driver().TimerPeriod(kFrame), c.kept);
        driver().Choose(kFrame, "Exit");
        EXPECT_FALSE(driver().IsOpen(kFrame));
    }
}

// Each choice of a Tests item opens one more window on one more thread, beside the frame.
TEST_F(MainFrameTest, TestsItemsStartWindowsOnThreadsOfTheirOwn) {
    const int frameThread = driver().Start([this] { MainFrame(env()); });
    driver().Choose(kFrame, "Make / Parse RBN (Longs)");
    driver().Choose(kFrame, "Make / Parse RBN");
    driver().Choose(kFrame, "Compare Dates");
    driver().Choose(kFrame, "Compare Dates");

    std::multiset<std::string> labels;
    std::set<int> threads;
    for (const disp::WindowInfo& w : driver().Windows()) {
        if (w.label != kFrame) {
            labels.insert(w.label);
            threads.insert(w.thread);
            EXPECT_EQ(w.caption, "Chronaut2");
            EXPECT_FALSE(w.blocked);
        }
    }
    EXPECT_EQ(labels,
              (std::multiset<std::string>{"P37$WINDOW", "P1$WINDOW", "P24$WINDOW", "P24$WINDOW"}));
    EXPECT_EQ(threads.size(), 4U);
    EXPECT_EQ(threads.count(frameThread), 0U);
    EXPECT_FALSE(driver().Blocked(kFrame));

    // The frame keeps working while they are open, and each of them ends its own thread.
    for (const disp::WindowInfo& w : driver().Windows()) {
        if (w.label != kFrame) {
            driver().Press(w.id, "?CLOSE");
        }
    }
    EXPECT_EQ(driver().Windows().size(), 1U);
    EXPECT_EQ(rt::RunningThreads(), 1);
}

// Every other item is a standard action that the display carries out; Exit closes the frame.
TEST_F(MainFrameTest, OtherItemsAreStandardActions) {
    driver().Start([this] { MainFrame(env()); });
    using disp::StandardAction;
    const struct {
        const char* item;
        StandardAction action;
    } cases[] = {
        {"Print Setup...", StandardAction::PrintSetup},
        {"Cut", StandardAction::Cut},
        {"Copy", StandardAction::Copy},
        {"Paste", StandardAction::Paste},
        {"Tile", StandardAction::Tile},
        {"Cascade", StandardAction::Cascade},
        {"Arrange Icons", StandardAction::ArrangeIcons},
        {"Contents", StandardAction::HelpIndex},
        {"Search for Help On...", StandardAction::HelpSearch},
        {"How to Use Help", StandardAction::HelpOnHelp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        driver().Choose(kFrame, c.item);
        EXPECT_EQ(driver().LastStandardAction(kFrame), c.action);
        EXPECT_TRUE(driver().IsOpen(kFrame));
    }
    EXPECT_EQ(driver().Windows().size(), 1U);
    driver().Choose(kFrame, "Exit");
    EXPECT_FALSE(driver().IsOpen(kFrame));
    EXPECT_EQ(Sections(), (std::vector<std::string>{"MainFrame"}));
}

}  // namespace
}  // namespace calc
