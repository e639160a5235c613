#include "calculator/windows/compare_dates.h"

#include <algorithm>
#include <functional>

#include "calculator/windows/testing/calculator_test_fixture.h"
#include "platform/display/keys.h"

namespace calc {
namespace {

using testing::CalculatorTest;

struct Difference {
    std::string difference, days, hours, minutes, seconds;
    friend bool operator==(const Difference&, const Difference&) = default;
};

std::ostream& operator<<(std::ostream& out, const Difference& d) {
    return out << d.difference << " (" << d.days << ", " << d.hours << ", " << d.minutes << ", "
               << d.seconds << ")";
}

const char* labelOf(Program program) {
    return program == Program::Chronaut2 ? "P24$WINDOW" : "P1$WINDOW";
}

class CompareDatesTest : public CalculatorTest, public ::testing::WithParamInterface<Program> {
protected:
    const char* window() const { return labelOf(GetParam()); }
    void start() {
        const Program program = GetParam();
        driver().Start([this, program] { CompareDates(env(), program); });
    }
    void enter(const char* dateField, const std::string& date, const char* timeField,
               const std::string& time) {
        driver().Type(window(), dateField, date);
        driver().Type(window(), timeField, time);
        driver().Leave(window());
    }
    // A person gives a field the focus before typing into it; the driver's Type does both at
    // once, and the redisplay that every event brings once both sides are computed would put
    // the field's value back over the typed text.
    void typeInto(const char* field, const std::string& text) {
        driver().Type(window(), field, driver().Text(window(), field));
        driver().Type(window(), field, text);
    }
    Difference difference() {
        return {Shown(window(), "?GROSSDIFFERENCE"), Shown(window(), "?DAYCOMPONENT"),
                Shown(window(), "?HOURCOMPONENT"), Shown(window(), "?MINUTECOMPONENT"),
                Shown(window(), "?SECONDSCOMPONENT")};
    }
};

std::string programName(const ::testing::TestParamInfo<Program>& program) {
    return program.param == Program::Chronaut2 ? "Chronaut2" : "Chronaut3";
}

const Difference kNone = {"0", "0", "0", "0", "0"};

TEST_P(CompareDatesTest, OpensOnTodayWithNothingComputed) {
    start();
    EXPECT_EQ(driver().Caption(window()), "Chronaut2");
    EXPECT_EQ(Shown(window(), "?BEGINDATE"), "4/24/11");
    EXPECT_EQ(Shown(window(), "?ENDDATE"), "4/24/11");
    EXPECT_EQ(Shown(window(), "?BEGINTIME"), "");
    EXPECT_EQ(Shown(window(), "?ENDTIME"), "");
    EXPECT_EQ(Shown(window(), "?BEGINSTARDATE"), "0.0000000");
    EXPECT_EQ(Shown(window(), "?RBNENDDATE"), "0");
    const std::vector<int> keys = driver().AlertKeys(window());
    EXPECT_NE(std::find(keys.begin(), keys.end(), disp::kCtrlR), keys.end());
    driver().Key(window(), disp::kCtrlR);
    EXPECT_EQ(difference(), kNone);

    // Only the Chronaut3 window is centred; the other opens where the window system puts it.
    const disp::WindowGeometry g = driver().Geometry(window());
    if (GetParam() == Program::Chronaut3) {
        EXPECT_EQ(g.x, (disp::kTestScreenWidth - g.width) / 2);
    } else {
        EXPECT_EQ(g.x, disp::kTestDefaultX);
        EXPECT_EQ(g.y, disp::kTestDefaultY);
    }
}

// The shown difference is end minus beginning plus one; days truncate toward zero and the other
// components are non-negative remainders. 11:59:59.99 is half a day exactly, so both Star Dates
// hold it without loss; at 12:00:00.00 the 8-place beginning gains a hundredth that the 7-place
// end does not.
TEST_P(CompareDatesTest, DifferencesAndTheirSplit) {
    struct Case {
        const char *beginDate, *beginTime, *endDate, *endTime;
        Difference want;
    };
    const Case cases[] = {
        {"4/24/11", "11:59:59.99", "4/24/11", "11:59:59.99", {"1", "0", "0", "0", "0"}},
        {"4/24/11", "11:59:59.99", "4/25/11", "11:59:59.99", {"8,640,001", "1", "0", "0", "0"}},
        {"4/25/11", "11:59:59.99", "4/24/11", "11:59:59.99", {"-8,639,999", "0", "0", "0", "0"}},
        {"4/24/11", "12:00:00.00", "4/24/11", "12:00:00.00", {"0", "0", "0", "0", "0"}},
        {"4/24/11", "0:00:00.00", "4/24/11", "1:30:15.00", {"541,500", "0", "1", "30", "15"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.beginDate) + " " + c.beginTime + " to " + c.endDate + " " +
                     c.endTime);
        start();
        enter("?BEGINDATE", c.beginDate, "?BEGINTIME", c.beginTime);
        EXPECT_NE(Shown(window(), "?RBNBEGINDATE"), "0");
        EXPECT_EQ(difference(), kNone);  // one side alone compares nothing
        enter("?ENDDATE", c.endDate, "?ENDTIME", c.endTime);
        EXPECT_EQ(difference(), c.want);
        // Later events recompute from the two RBNs: the plus one never accumulates.
        driver().Key(window(), disp::kCtrlR);
        driver().Key(window(), disp::kCtrlR);
        EXPECT_EQ(difference(), c.want);
        driver().Press(window(), "?CLOSE");
    }
}

TEST_P(CompareDatesTest, StarDatesAndRbnsOfEachSide) {
    start();
    enter("?BEGINDATE", "4/24/11", "?BEGINTIME", "12:00:00.00");
    enter("?ENDDATE", "4/24/11", "?ENDTIME", "12:00:00.00");
    EXPECT_EQ(Shown(window(), "?BEGINSTARDATE"), "76818.5000001");
    EXPECT_EQ(Shown(window(), "?RBNBEGINDATE"), "663,711,840,002");
    EXPECT_EQ(Shown(window(), "?ENDSTARDATE"), "76818.5000001");
    EXPECT_EQ(Shown(window(), "?RBNENDDATE"), "663,711,840,001");
}

// A date stepped with the spin box counts only once its time is accepted again; Ctrl+R shows the
// old results meanwhile. A blank time computes nothing.
TEST_P(CompareDatesTest, ChangedDateCountsOnlyWithItsTime) {
    start();
    enter("?BEGINDATE", "4/24/11", "?BEGINTIME", "11:59:59.99");
    enter("?ENDDATE", "4/24/11", "?ENDTIME", "11:59:59.99");
    const Difference same = {"1", "0", "0", "0", "0"};
    ASSERT_EQ(difference(), same);

    driver().Spin(window(), "?ENDDATE", 1);
    EXPECT_EQ(Shown(window(), "?ENDDATE"), "4/25/11");
    driver().Key(window(), disp::kCtrlR);
    EXPECT_EQ(difference(), same);

    typeInto("?ENDTIME", "");
    driver().Leave(window());
    EXPECT_EQ(difference(), same);

    typeInto("?ENDTIME", "11:59:59.99");
    driver().Leave(window());
    EXPECT_EQ(difference(), (Difference{"8,640,001", "1", "0", "0", "0"}));
}

// Completing entry in the end time counts the date beside it: retyping the time as it stands,
// or Enter in it, brings the outputs up to date; passing through it untouched does not.
TEST_P(CompareDatesTest, AcceptingTheTimeCountsTheDateBesideIt) {
    const std::string before = "663,711,840,001";  // 4/24/11 at noon
    const std::string after = "663,720,480,001";   // a day later
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string rbn;
    };
    const Case cases[] = {
        {"date typed, then the time retyped unchanged",
         [&] {
             typeInto("?ENDDATE", "4/25/11");
             driver().Type(window(), "?ENDTIME", driver().Text(window(), "?ENDTIME"));
             driver().Leave(window());
         },
         after},
        {"date typed, then Enter in the untouched time",
         [&] {
             typeInto("?ENDDATE", "4/25/11");
             driver().Leave(window());
             driver().Key(window(), disp::kKeyEnter);
         },
         after},
        {"date typed, then Tab through the untouched time",
         [&] {
             typeInto("?ENDDATE", "4/25/11");
             driver().Leave(window());
             driver().Leave(window());
         },
         before},
        {"a spin-box step, then leaving through the untouched time",
         [&] {
             driver().Spin(window(), "?ENDDATE", 1);
             driver().Leave(window());
             driver().Leave(window());
         },
         before},
        {"a spin-box step, then leaving and Enter in the time",
         [&] {
             driver().Spin(window(), "?ENDDATE", 1);
             driver().Leave(window());
             driver().Key(window(), disp::kKeyEnter);
         },
         after},
    };
    for (const Case& c : cases) {
        start();
        enter("?ENDDATE", "4/24/11", "?ENDTIME", "12:00:00.00");
        ASSERT_EQ(Shown(window(), "?RBNENDDATE"), before);
        c.act();
        EXPECT_EQ(Shown(window(), "?ENDDATE"), "4/25/11") << c.what;
        EXPECT_EQ(Shown(window(), "?RBNENDDATE"), c.rbn) << c.what;
        driver().Close(window());
    }
}

// A refused date says what is expected and Escape puts the last value back; the arrows stop at
// the last date the field can show.
TEST_P(CompareDatesTest, ARefusedDateSaysWhyAndTheArrowsStopAtTheLastDate) {
    start();
    const std::string hint = driver().ToolTip(window(), "?BEGINDATE");
    EXPECT_NE(hint.find("4/24/11"), std::string::npos) << hint;
    EXPECT_NE(hint.find("month, day and year"), std::string::npos) << hint;
    EXPECT_NE(driver().ToolTip(window(), "?BEGINTIME").find("2:30 PM"), std::string::npos);

    driver().Type(window(), "?BEGINDATE", "4/31/11");
    driver().Leave(window());
    EXPECT_TRUE(driver().Refused(window(), "?BEGINDATE"));
    EXPECT_EQ(driver().Focus(window()), "?BEGINDATE");
    driver().Key(window(), disp::kKeyEscape);
    EXPECT_FALSE(driver().Refused(window(), "?BEGINDATE"));
    EXPECT_EQ(Shown(window(), "?BEGINDATE"), "4/24/11");

    for (const auto& [typed, direction] : {std::pair{"12/31/9999", 1}, std::pair{"1/1/0001", -1}}) {
        typeInto("?ENDDATE", typed);
        driver().Leave(window());
        const std::string last = Shown(window(), "?ENDDATE");
        driver().Spin(window(), "?ENDDATE", direction);
        EXPECT_EQ(Shown(window(), "?ENDDATE"), last) << typed;
        driver().Spin(window(), "?ENDDATE", -direction);
        EXPECT_NE(Shown(window(), "?ENDDATE"), last) << typed;
        EXPECT_EQ(Shown(window(), "?ENDDATE").find('#'), std::string::npos) << typed;
    }

    // A text the field cannot take does not hold the window open.
    driver().Type(window(), "?BEGINTIME", "25:99");
    driver().Press(window(), "?CLOSE");
    EXPECT_FALSE(driver().IsOpen(window()));
}

// Both times typed as "10:00 AM" are both ten o'clock, though the beginning held half a minute
// more before; the difference then is that of two equal instants (0, 1 or 2, as their Star
// Dates keep 8 and 7 places). An untouched time after a spin-box step keeps its exact value.
TEST_P(CompareDatesTest, TimesTypedAsShownMeanWhatTheySay) {
    start();
    enter("?BEGINDATE", "4/24/2011", "?BEGINTIME", "10:00:30.00");
    enter("?ENDDATE", "4/24/2011", "?ENDTIME", "10:00:00.00");
    ASSERT_EQ(Shown(window(), "?BEGINTIME"), "10:00 AM");
    ASSERT_EQ(Shown(window(), "?ENDTIME"), "10:00 AM");
    ASSERT_EQ(Shown(window(), "?GROSSDIFFERENCE").front(), '-');

    typeInto("?BEGINTIME", "10:00 AM");
    driver().Leave(window());
    typeInto("?ENDTIME", "10:00 AM");
    driver().Leave(window());
    const std::string same = Shown(window(), "?GROSSDIFFERENCE");
    EXPECT_TRUE(same == "0" || same == "1" || same == "2") << same;
    EXPECT_EQ(Shown(window(), "?RBNBEGINDATE").substr(0, 14), "663,711,120,00") << "10:00 AM";

    const auto number = [this](const char* field) {
        std::string digits = Shown(window(), field);
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        return std::stoll(digits);
    };
    enter("?ENDDATE", "4/24/2011", "?ENDTIME", "10:00:59.99");
    const long long end = number("?RBNENDDATE");
    driver().Spin(window(), "?ENDDATE", 1);
    driver().Leave(window());  // into the untouched time
    driver().Key(window(), disp::kKeyEnter);
    EXPECT_EQ(number("?RBNENDDATE"), end + 8'640'000);
    EXPECT_EQ(Shown(window(), "?ENDTIME"), "10:00 AM");
}

// The edges of date entry: the arrows never step from refused text nor from a blank date into
// the first day of the calendar; day 0 and days the calendar lacks are refused with the reason;
// a year-month-day date is read whatever the locale.
TEST_P(CompareDatesTest, DateEntryEdges) {
    start();
    typeInto("?ENDDATE", "4/31/11");
    driver().Leave(window());
    ASSERT_TRUE(driver().Refused(window(), "?ENDDATE"));
    EXPECT_EQ(driver().Refusal(window(), "?ENDDATE"), "2011 has no 31 April");
    driver().Spin(window(), "?ENDDATE", 1);
    EXPECT_EQ(driver().Text(window(), "?ENDDATE"), "4/31/11") << "refused text is not stepped";
    EXPECT_TRUE(driver().Refused(window(), "?ENDDATE"));
    driver().Key(window(), disp::kKeyEscape);
    driver().Spin(window(), "?ENDDATE", 1);
    EXPECT_EQ(Shown(window(), "?ENDDATE"), "4/25/11");

    const struct {
        const char* typed;
        const char* why;
    } refused[] = {
        {"2/29/1900", "1900 has no 29 February"},
        {"12/28/1800",
         "12/28/1800 is day 0, which stands for no date: leave the field empty "
         "for none"},
    };
    for (const auto& r : refused) {
        typeInto("?ENDDATE", r.typed);
        driver().Leave(window());
        EXPECT_TRUE(driver().Refused(window(), "?ENDDATE")) << r.typed;
        EXPECT_EQ(driver().Refusal(window(), "?ENDDATE"), r.why);
        driver().Key(window(), disp::kKeyEscape);
        EXPECT_FALSE(driver().Refused(window(), "?ENDDATE"));
        EXPECT_EQ(driver().Refusal(window(), "?ENDDATE"), "");
    }

    typeInto("?ENDDATE", "");
    driver().Leave(window());
    driver().Spin(window(), "?ENDDATE", 1);
    EXPECT_EQ(Shown(window(), "?ENDDATE"), "4/24/11") << "a blank date steps to today";
    typeInto("?ENDDATE", "12/29/1800");
    driver().Leave(window());
    driver().Spin(window(), "?ENDDATE", -1);
    EXPECT_EQ(Shown(window(), "?ENDDATE"), "12/29/1800") << "no step to day 0";

    typeInto("?ENDDATE", "2011-04-24");
    driver().Leave(window());
    EXPECT_FALSE(driver().Refused(window(), "?ENDDATE"));
    EXPECT_EQ(Shown(window(), "?ENDDATE"), "4/24/11");
}

// Chronaut2 keeps the window's placement in "CompareDates"; Chronaut3 keeps none.
TEST_P(CompareDatesTest, PlacementOnlyInChronaut2) {
    start();
    driver().Close(window());
    EXPECT_FALSE(driver().IsOpen(window()));
    if (GetParam() == Program::Chronaut2) {
        EXPECT_EQ(Sections(), (std::vector<std::string>{"CompareDates"}));
    } else {
        EXPECT_TRUE(Sections().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, CompareDatesTest,
                         ::testing::Values(Program::Chronaut2, Program::Chronaut3), programName);

}  // namespace
}  // namespace calc
