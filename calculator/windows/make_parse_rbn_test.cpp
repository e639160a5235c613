#include "calculator/windows/make_parse_rbn.h"

#include <functional>
#include <set>

#include "calculator/windows/testing/calculator_test_fixture.h"
#include "platform/display/keys.h"

namespace calc {
namespace {

using testing::CalculatorTest;

// The outputs as the window shows them, thousands separators included. Both outputs() and the
// tables of cases fill this by position, so the order of the fields must match in all of them.
struct Outputs {
    std::string rbn, starDate, rbnFromStar, days, hours, minutes, seconds;
};

class MakeParse : public CalculatorTest {
protected:
    Outputs outputs(const disp::WindowRef& w) {
        return {Shown(w, "?REALBIGNUMBER"),         Shown(w, "?STARDATE"),
                Shown(w, "?REALBIGNUMBERFROMSTAR"), Shown(w, "?DAYCOMPONENT"),
                Shown(w, "?HOURCOMPONENT"),         Shown(w, "?MINUTECOMPONENT"),
                Shown(w, "?SECONDSCOMPONENT")};
    }
    // The time comes last because only accepting it computes, and by then the date must be in
    // place. Leave is what accepts the typed time.
    void enter(disp::WindowRef window, const std::string& date, const std::string& time) {
        driver().Type(window, "?TESTDATE", date);
        driver().Type(window, "?TESTTIME", time);
        driver().Leave(window);
    }
};

// Compared field by field, so that a failure names the output that differs.
void expectOutputs(const Outputs& got, const Outputs& want) {
    EXPECT_EQ(got.rbn, want.rbn);
    EXPECT_EQ(got.starDate, want.starDate);
    EXPECT_EQ(got.rbnFromStar, want.rbnFromStar);
    EXPECT_EQ(got.days, want.days);
    EXPECT_EQ(got.hours, want.hours);
    EXPECT_EQ(got.minutes, want.minutes);
    EXPECT_EQ(got.seconds, want.seconds);
}

// Both families side by side: the decimal window exact, the Longs window wrapped in 32 bits
// once past 2 September 1801, 13:13:56.46. The RBN from the Star Date gains a hundredth in the
// decimal family and may fall one short in the long one.
TEST_F(MakeParse, OutputsOfBothFamilies) {
    struct Case {
        bool longs;
        const char* date;
        const char* time;
        Outputs want;
    };
    // At noon, 76,818 days of 8,640,000 hundredths plus 4,320,001 (midnight is 1) make
    // 663,711,840,001. Taking away 155 times 2 to the power 32 leaves the Longs value,
    // -2,008,090,879. Its split cuts the days towards zero, to -232, but counts the time forward
    // from the midnight before, hence 13:58:11. A time of 23:59:59.99 is 8,640,000, a full day, so
    // day 247 then reads as 248 with a time of zero.
    const Case cases[] = {
        {false,
         "4/24/11",
         "12:00:00.00",
         {"663,711,840,001", "76818.5000001", "663,711,840,002", "76,818", "12", "0", "0"}},
        {false,
         "4/24/11",
         "0:00:00.00",
         {"663,707,520,001", "76818.0000001", "663,707,520,002", "76,818", "0", "0", "0"}},
        {true,
         "4/24/11",
         "12:00:00.00",
         {"-2,008,090,879", "76818.5000001", "-2,008,090,879", "-232", "13", "58", "11"}},
        {true,
         "4/24/11",
         "0:00:00.00",
         {"-2,012,410,879", "76818.0000001", "-2,012,410,879", "-232", "1", "58", "11"}},
        // Day 247 is right at any time of day, the same in both families.
        {false,
         "9/1/1801",
         "23:59:59.99",
         {"2,142,720,000", "248.0000000", "2,142,720,001", "248", "0", "0", "0"}},
        {true,
         "9/1/1801",
         "23:59:59.99",
         {"2,142,720,000", "248.0000000", "2,142,720,000", "248", "0", "0", "0"}},
        // Day 248: the last instant that fits, and the next hundredth.
        {true,
         "9/2/1801",
         "13:13:56.46",
         {"2,147,483,647", "248.5513480", "2,147,483,646", "248", "13", "13", "56"}},
        {true,
         "9/2/1801",
         "13:13:56.47",
         {"-2,147,483,648", "248.5513482", "-2,147,483,648", "-248", "10", "46", "3"}},
        {false,
         "9/2/1801",
         "13:13:56.47",
         {"2,147,483,648", "248.5513482", "2,147,483,649", "248", "13", "13", "56"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.longs ? "Longs " : "decimal ") + c.date + " " + c.time);
        driver().Start(
            [this, longs = c.longs] { (longs ? MakeParseRBN_Longs : MakeParseRBN)(env()); },
            25'000);
        const char* window = c.longs ? "P37$WINDOW" : "P1$WINDOW";
        enter(window, c.date, c.time);
        expectOutputs(outputs(window), c.want);
        // The next case may open the same kind of window and look it up by the same label, so this
        // one has to be gone first.
        driver().Press(window, "?CLOSE");
        EXPECT_FALSE(driver().IsOpen(window));
    }
}

// The date comes from the fixture's clock. The time starts at zero, which shows as blank and keeps
// the outputs at their initial zeros.
TEST_F(MakeParse, OpensOnTodayWithABlankTimeAndZeroOutputs) {
    driver().Start([this] { MakeParseRBN(env()); });
    EXPECT_EQ(driver().Caption("P1$WINDOW"), "Chronaut2");
    EXPECT_EQ(Shown("P1$WINDOW", "?TESTDATE"), "4/24/11");
    EXPECT_EQ(Shown("P1$WINDOW", "?TESTTIME"), "");
    expectOutputs(outputs("P1$WINDOW"), {"0", "0.0000000", "0", "0", "0", "0", "0"});
}

// A changed date counts only once the time is accepted again; a blank time computes nothing.
TEST_F(MakeParse, OnlyAnAcceptedNonBlankTimeComputes) {
    driver().Start([this] { MakeParseRBN(env()); });
    enter("P1$WINDOW", "4/24/11", "12:00:00.00");
    const Outputs noon = outputs("P1$WINDOW");

    driver().Type("P1$WINDOW", "?TESTDATE", "4/25/11");
    driver().Leave("P1$WINDOW");
    expectOutputs(outputs("P1$WINDOW"), noon);

    // The blank time is accepted as zero, which skips the computation; the outputs keep the noon
    // values and are not cleared.
    driver().Type("P1$WINDOW", "?TESTTIME", "");
    driver().Leave("P1$WINDOW");
    expectOutputs(outputs("P1$WINDOW"), noon);

    driver().Type("P1$WINDOW", "?TESTTIME", "12:00:00.00");
    driver().Leave("P1$WINDOW");
    // One day later adds 8,640,000 hundredths to the earlier 663,711,840,001.
    EXPECT_EQ(Shown("P1$WINDOW", "?REALBIGNUMBER"), "663,720,480,001");
    EXPECT_EQ(Shown("P1$WINDOW", "?DAYCOMPONENT"), "76,819");
}

// The time accepted again counts the changed date: retyped as it stands or Enter in it; Tab
// through it untouched does not.
TEST_F(MakeParse, RetypingOrEnterInTheTimeCountsTheChangedDate) {
    const struct {
        const char* what;
        // Takes the driver as a parameter, so the actions in the table need no capture of the
        // fixture.
        std::function<void(disp::TestDriver&)> act;
        const char* rbn;
    } cases[] = {
        {"time retyped unchanged",
         [](disp::TestDriver& d) {
             d.Type("P1$WINDOW", "?TESTTIME", d.Text("P1$WINDOW", "?TESTTIME"));
             d.Leave("P1$WINDOW");
         },
         "663,720,480,001"},
        {"Enter in the untouched time",
         [](disp::TestDriver& d) { d.Key("P1$WINDOW", disp::kKeyEnter); }, "663,720,480,001"},
        {"Tab through the untouched time", [](disp::TestDriver& d) { d.Leave("P1$WINDOW"); },
         "663,711,840,001"},
    };
    for (const auto& c : cases) {
        driver().Start([this] { MakeParseRBN(env()); });
        enter("P1$WINDOW", "4/24/11", "12:00:00.00");
        driver().Type("P1$WINDOW", "?TESTDATE", "4/25/11");
        driver().Leave("P1$WINDOW");  // into the time
        c.act(driver());
        // 663,720,480,001 is noon on the 25th, so the time was accepted again; 663,711,840,001 is
        // still noon on the 24th.
        EXPECT_EQ(Shown("P1$WINDOW", "?REALBIGNUMBER"), c.rbn) << c.what;
        driver().Close("P1$WINDOW");
    }
}

// A time the user typed means what it says, even typed as the field shows it; an untouched
// time accepted by Enter or passed by Tab keeps the seconds and hundredths its picture leaves
// out. 12:00:59.99 shows as "12:00 PM".
TEST_F(MakeParse, ATypedTimeMeansWhatItSaysAnUntouchedOneKeepsItsValue) {
    const auto retype = [](disp::TestDriver& d) { d.Type("P1$WINDOW", "?TESTTIME", "12:00 PM"); };
    const struct {
        const char* what;
        std::function<void(disp::TestDriver&)> act;
        const char* rbn;
        const char* minutes;
    } cases[] = {
        {"typed as shown, then Tab",
         [&](disp::TestDriver& d) {
             retype(d);
             d.Leave("P1$WINDOW");
         },
         "663,711,840,001", "0"},
        {"typed as shown, then Enter",
         [&](disp::TestDriver& d) {
             retype(d);
             d.Key("P1$WINDOW", disp::kKeyEnter);
         },
         "663,711,840,001", "0"},
        {"typed away and back",
         [&](disp::TestDriver& d) {
             d.Type("P1$WINDOW", "?TESTTIME", "1:00 PM");
             retype(d);
             d.Leave("P1$WINDOW");
         },
         "663,711,840,001", "0"},
        {"Enter in the untouched time",
         [](disp::TestDriver& d) { d.Key("P1$WINDOW", disp::kKeyEnter); }, "663,711,846,000", "1"},
        {"Tab through the untouched time", [](disp::TestDriver& d) { d.Leave("P1$WINDOW"); },
         "663,711,846,000", "1"},
    };
    for (const auto& c : cases) {
        driver().Start([this] { MakeParseRBN(env()); });
        enter("P1$WINDOW", "4/24/2011", "12:00:59.99");
        EXPECT_EQ(Shown("P1$WINDOW", "?TESTTIME"), "12:00 PM");
        EXPECT_EQ(Shown("P1$WINDOW", "?REALBIGNUMBER"), "663,711,846,000");
        driver().LeaveBack("P1$WINDOW");  // back into the time
        ASSERT_EQ(driver().Focus("P1$WINDOW"), "?TESTTIME");
        c.act(driver());
        EXPECT_EQ(Shown("P1$WINDOW", "?REALBIGNUMBER"), c.rbn) << c.what;
        EXPECT_EQ(Shown("P1$WINDOW", "?MINUTECOMPONENT"), c.minutes) << c.what;
        driver().Close("P1$WINDOW");
    }
}

// Two windows of one kind, each on its own thread, share nothing; the placement section is
// written by whichever closes last.
TEST_F(MakeParse, TwoWindowsOnTwoThreads) {
    const int first = driver().Start([this] { MakeParseRBN(env()); }, 25'000);
    const int second = driver().Start([this] { MakeParseRBN(env()); }, 25'000);
    EXPECT_NE(first, second);
    // Both windows carry the same label, so only their ids tell them apart from here on.
    std::vector<disp::WindowId> ids;
    std::set<int> threads;
    for (const disp::WindowInfo& w : driver().Windows()) {
        if (w.label == "P1$WINDOW") {
            ids.push_back(w.id);
            threads.insert(w.thread);
        }
    }
    // An ASSERT, because the lines below index both ids and must not run with fewer.
    ASSERT_EQ(ids.size(), 2U);
    EXPECT_EQ(threads, (std::set<int>{first, second}));

    enter(ids[0], "4/24/11", "12:00:00.00");
    enter(ids[1], "4/24/11", "0:00:00.00");
    // Checked only after both windows have been filled in: if they shared variables, the first
    // would now show the midnight value of the second.
    EXPECT_EQ(Shown(ids[0], "?REALBIGNUMBER"), "663,711,840,001");
    EXPECT_EQ(Shown(ids[1], "?REALBIGNUMBER"), "663,707,520,001");

    // The maximized window closes last, so its placement is the one left in the section and the
    // window opened afterwards starts maximized. Closing them the other way round would leave the
    // placement of the window that was not maximized.
    driver().Maximize(ids[0]);
    driver().Press(ids[1], "?CLOSE");
    driver().Press(ids[0], "?CLOSE");
    EXPECT_EQ(Sections(), (std::vector<std::string>{"MakeParseRBN"}));
    driver().Start([this] { MakeParseRBN(env()); });
    EXPECT_TRUE(driver().Geometry("P1$WINDOW").maximized);
}

}  // namespace
}  // namespace calc
