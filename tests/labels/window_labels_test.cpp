// Every window of the three programs built by the procedure that runs it, on the test display.
// A procedure looks up every label it refers to, and binds its fields by label, while its window
// is built; a description and a procedure that no longer agree stop the program here, naming the
// window and the label, instead of binding a variable to nothing.

#include <functional>

#include "calculator/windows/compare_dates.h"
#include "calculator/windows/main_frame.h"
#include "calculator/windows/make_parse_rbn.h"
#include "calculator/windows/testing/calculator_test_fixture.h"
#include "roster/people_browse.h"
#include "roster/people_file.h"
#include "roster/testing/people_test_support.h"
#include "roster/testing/rostera_on_test_display.h"

namespace {

using WindowLabels = calc::testing::CalculatorTest;

TEST_F(WindowLabels, EveryProcedureFindsTheControlsItUses) {
    const struct {
        const char* window;
        std::function<void(const disp::Environment&)> procedure;
    } calculators[] = {
        {"P1$WINDOW", calc::MakeParseRBN},
        {"P37$WINDOW", calc::MakeParseRBN_Longs},
        {"P24$WINDOW",
         [](const disp::Environment& e) { calc::CompareDates(e, calc::Program::Chronaut2); }},
        {"P1$WINDOW",
         [](const disp::Environment& e) { calc::CompareDates(e, calc::Program::Chronaut3); }},
        {"P11$APPFRAME", [](const disp::Environment& e) { calc::MainFrame(e); }},
    };
    for (const auto& c : calculators) {
        SCOPED_TRACE(c.window);
        driver().Start([this, &c] { c.procedure(env()); });
        ASSERT_TRUE(driver().IsOpen(c.window));
        driver().Close(c.window);
        EXPECT_FALSE(driver().IsOpen(c.window));
    }

    // Rostera: the browse, and the form it opens (every request shares the form's lookups).
    const roster::testing::TempCurrentDir folder;
    roster::testing::StartMain(driver(), env());
    ASSERT_TRUE(driver().IsOpen(roster::testing::kBrowse));
    driver().Press(roster::testing::kBrowse, "?INSERT:4");
    ASSERT_TRUE(driver().IsOpen(roster::testing::kForm));
    driver().Press(roster::testing::kForm, "?CANCEL");
    EXPECT_FALSE(driver().IsOpen(roster::testing::kForm));
    driver().Close(roster::testing::kBrowse);
    EXPECT_FALSE(driver().IsOpen(roster::testing::kBrowse));
}

}  // namespace
