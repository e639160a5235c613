/*
 * Checks the window descriptions purely as data, reading them through the display layer's lookup
 * functions without opening a window. The tests pin down control numbers, tab stops, the pairing
 * of prompts with fields, the likeness of the twin windows, the blanks in group captions and the
 * rules for the frame's menu and status bar. A control added, moved or reordered in a builder
 * therefore tends to show up here first, and the expected numbers must then be changed along with
 * it.
 */
#include "calculator/windows/calculator_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/display/keys.h"

namespace calc {
namespace {

using disp::WindowDescription;

// Collects the numbers of the controls Tab would stop at, in description order. Menu entries have
// negative numbers and are dropped by the first condition; prompts, groups and outputs are dropped
// by TakesFocus.
std::vector<int> tabOrder(const WindowDescription& w) {
    std::vector<int> stops;
    for (const disp::NumberedControl& n : disp::NumberControls(w)) {
        if (n.number > 0 && disp::TakesFocus(*n.control)) {
            stops.push_back(n.number);
        }
    }
    return stops;
}

// Controls are numbered in description order, the menu bar's entries downwards from -1.
TEST(CalculatorWindows, ControlNumbersFollowTheDescriptionOrder) {
    // The samples sit around group boundaries, where a miscount shows. In Make / Parse, ?LINE1 is
    // 13, the split group itself takes 14, and its four prompt and output pairs fill 15 to 22,
    // ending with ?SECONDSCOMPONENT.
    const struct {
        // A reference is enough, since the accessors return objects that outlive the test.
        const WindowDescription& window;
        int number;
        const char* label;
    } cases[] = {
        {MakeParseWindow(), 2, "?TESTDATE"},
        {MakeParseWindow(), 4, "?TESTTIME"},
        {MakeParseWindow(), 5, "?CLOSE"},
        {MakeParseWindow(), 7, "?REALBIGNUMBERFROMSTAR"},
        {MakeParseWindow(), 10, "?STARDATE"},
        {MakeParseWindow(), 11, "?REALBIGNUMBER"},
        {MakeParseWindow(), 13, "?LINE1"},
        {MakeParseWindow(), 22, "?SECONDSCOMPONENT"},
        {CompareDatesWindow(Program::Chronaut2), 4, "?BEGINTIME"},
        {CompareDatesWindow(Program::Chronaut2), 8, "?ENDTIME"},
        {CompareDatesWindow(Program::Chronaut2), 9, "?CLOSE"},
        {CompareDatesWindow(Program::Chronaut2), 14, "?BEGINSTARDATE"},
        {CompareDatesWindow(Program::Chronaut2), 23, "?SECONDSCOMPONENT"},
        {CompareDatesWindow(Program::Chronaut2), 24, "?GROUP3"},
        {CompareDatesWindow(Program::Chronaut2), 28, "?RBNENDDATE"},
        {CompareDatesWindow(Program::Chronaut2), 30, "?GROSSDIFFERENCE"},
        {AppFrameWindow(), -1, "?MENUBAR1"},
        {AppFrameWindow(), -5, "?EXIT"},
        {AppFrameWindow(), -7, "?ITEM3"},
        {AppFrameWindow(), -8, "?ITEM1"},
        {AppFrameWindow(), -9, "?ITEM2"},
        {AppFrameWindow(), -14, "?MENU1"},
        {AppFrameWindow(), -21, "?HELPONHELP"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(disp::FindControl(c.window, c.label), c.number) << c.window.label << c.label;
    }
    // The totals catch a control added after the last one sampled above. They equal the highest
    // number in each window, 22 and 30, and for the frame the 21 entries down to -21.
    EXPECT_EQ(disp::NumberControls(MakeParseWindow()).size(), 22U);
    EXPECT_EQ(disp::NumberControls(CompareDatesWindow(Program::Chronaut3)).size(), 30U);
    EXPECT_EQ(disp::NumberControls(AppFrameWindow()).size(), 21U);
}

// Tab passes over the output fields.
TEST(CalculatorWindows, TabOrders) {
    EXPECT_EQ(tabOrder(MakeParseWindow()), (std::vector<int>{2, 4, 5}));
    // The stops are beginning date, beginning time, end date, end time and Close. Close comes last
    // because the outputs numbered after it take no focus.
    EXPECT_EQ(tabOrder(CompareDatesWindow(Program::Chronaut2)), (std::vector<int>{2, 4, 6, 8, 9}));
}

// Every field is named by the prompt on its line to its left, which is not always its
// neighbour in the description.
TEST(CalculatorWindows, FieldsAreNamedByThePromptBesideThem) {
    // "Time:" is expected for two different fields, so the prompt alone cannot tell them apart;
    // the builder gives those two a name as well.
    const struct {
        const WindowDescription& window;
        const char* field;
        const char* prompt;
    } cases[] = {
        {MakeParseWindow(), "?TESTDATE", "Test Date:"},
        {MakeParseWindow(), "?TESTTIME", "Test Time:"},
        {MakeParseWindow(), "?REALBIGNUMBERFROMSTAR", "Real Big Number from Star:"},
        {MakeParseWindow(), "?STARDATE", "Star Date:"},
        {MakeParseWindow(), "?REALBIGNUMBER", "Real Big Number:"},
        {MakeParseWindow(), "?HOURCOMPONENT", "Hour Component:"},
        {CompareDatesWindow(Program::Chronaut2), "?BEGINDATE", "Beginning Date:"},
        {CompareDatesWindow(Program::Chronaut2), "?BEGINTIME", "Time:"},
        {CompareDatesWindow(Program::Chronaut2), "?ENDDATE", "End Date:"},
        {CompareDatesWindow(Program::Chronaut2), "?ENDTIME", "Time:"},
        {CompareDatesWindow(Program::Chronaut2), "?RBNBEGINDATE", "Real Big Number from Begin:"},
        {CompareDatesWindow(Program::Chronaut2), "?BEGINSTARDATE", "Beginning Star Date:"},
        {CompareDatesWindow(Program::Chronaut2), "?ENDSTARDATE", "Ending Star Date:"},
        {CompareDatesWindow(Program::Chronaut2), "?RBNENDDATE", "Really Big Number from End:"},
        {CompareDatesWindow(Program::Chronaut2), "?GROSSDIFFERENCE", "Difference:"},
        {CompareDatesWindow(Program::Chronaut2), "?SECONDSCOMPONENT", "Seconds Component:"},
    };
    for (const auto& c : cases) {
        // The lookup goes from label to field number, from there to the number of its prompt, and
        // then to the prompt control itself.
        const int field = disp::FindControl(c.window, c.field);
        const disp::Control* prompt =
            disp::ControlByNumber(c.window, disp::LabelFor(c.window, field));
        // Must be an ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(prompt, nullptr) << c.field;
        EXPECT_EQ(prompt->text, c.prompt) << c.field;
    }
}

// The twins differ only where the programs say: the window label, and centring.
TEST(CalculatorWindows, TwinsShareOneDescription) {
    // Compares two descriptions control by control. The window label and the centring are left out
    // on purpose, as the twins are meant to differ there; they are checked separately below.
    const auto same = [](const WindowDescription& a, const WindowDescription& b) {
        const auto na = disp::NumberControls(a);
        const auto nb = disp::NumberControls(b);
        // Equal counts have to be settled first, because the loop below indexes both lists with
        // one counter.
        if (na.size() != nb.size() || a.caption != b.caption || a.width != b.width ||
            a.height != b.height || a.alertKeys != b.alertKeys) {
            return false;
        }
        for (std::size_t i = 0; i < na.size(); ++i) {
            const disp::Control& x = *na[i].control;
            const disp::Control& y = *nb[i].control;
            // Control labels must agree as well as the layout, since the procedures and
            // BindTimeSplit find controls by label.
            if (x.label != y.label || x.text != y.text || x.x != y.x || x.y != y.y ||
                x.width != y.width || x.height != y.height || x.output != y.output) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(same(MakeParseWindow(), MakeParseLongsWindow()));
    EXPECT_EQ(MakeParseLongsWindow().label, "P37$WINDOW");
    const WindowDescription& two = CompareDatesWindow(Program::Chronaut2);
    const WindowDescription& three = CompareDatesWindow(Program::Chronaut3);
    EXPECT_TRUE(same(two, three));
    EXPECT_EQ(two.label, "P24$WINDOW");
    EXPECT_EQ(three.label, "P1$WINDOW");
    EXPECT_FALSE(two.centred);
    EXPECT_TRUE(three.centred);
    EXPECT_FALSE(MakeParseWindow().centred);
    EXPECT_EQ(three.alertKeys, (std::vector<int>{disp::kCtrlR}));
    // The calculator windows write the caption without a blank and the frame writes it with one;
    // both spellings are held here as they stand.
    EXPECT_EQ(three.caption, "Chronaut2");
    EXPECT_EQ(AppFrameWindow().caption, "Chronaut 2");
}

// Every group caption of the calculators stands off its frame's line: two blanks before its
// words and at least two after them.
TEST(CalculatorWindows, GroupCaptionsKeepTheirBlanks) {
    // Counted so that the test cannot pass by finding no group at all. The loop should meet ten:
    // two in each Make / Parse window and three in each Compare Dates window.
    int groups = 0;
    for (const WindowDescription* w :
         {&MakeParseWindow(), &MakeParseLongsWindow(), &CompareDatesWindow(Program::Chronaut2),
          &CompareDatesWindow(Program::Chronaut3)}) {
        for (const disp::NumberedControl& n : disp::NumberControls(*w)) {
            if (n.control->kind != disp::ControlKind::Group) {
                continue;
            }
            ++groups;
            const std::string& caption = n.control->text;
            // The index of the first non-blank equals the number of leading blanks. A caption that
            // is empty or all blanks gives npos and stops the test before the arithmetic below.
            const std::size_t first = caption.find_first_not_of(' ');
            ASSERT_NE(first, std::string::npos) << w->label << n.control->label;
            EXPECT_EQ(first, 2U) << w->label << " \"" << caption << "\"";
            // Trailing blanks are the characters after the last non-blank. "  Make RBN    " has 14
            // characters with the last letter at index 9, so 14 - 1 - 9 = 4 blanks follow.
            EXPECT_GE(caption.size() - 1 - caption.find_last_not_of(' '), 2U)
                << w->label << " \"" << caption << "\"";
        }
    }
    EXPECT_GT(groups, 0);
}

// The frame: every item that carries a standard action says in the status bar what it does
// while it is highlighted, and the Tests items, which the frame starts itself, carry neither.
// The status bar has a section for each text the frame writes, the first taking the room left.
TEST(CalculatorWindows, FrameItemsThatActSayWhatTheyDo) {
    const WindowDescription& w = AppFrameWindow();
    EXPECT_TRUE(w.frame);
    int items = 0;
    for (const disp::NumberedControl& n : disp::NumberControls(w)) {
        if (n.control->kind != disp::ControlKind::Item) {
            continue;
        }
        ++items;
        const bool acts = n.control->action != disp::StandardAction::None;
        // Comparing the two flags tests both directions: an action without a message fails, and so
        // does a message without an action.
        EXPECT_EQ(acts, !n.control->message.empty()) << n.control->label;
    }
    EXPECT_GT(items, 0);
    const disp::Control* tests = disp::ControlByNumber(w, disp::FindControl(w, "?MENU3"));
    ASSERT_NE(tests, nullptr);
    // An empty menu would let the loop below pass without checking anything.
    ASSERT_FALSE(tests->children.empty());
    // With the check above, having no action here also means that these items have no message.
    for (const disp::Control& item : tests->children) {
        EXPECT_EQ(item.action, disp::StandardAction::None) << item.label;
    }
    // Sections are numbered from 1, so the highest constant is also how many there must be. A new
    // section constant needs adding to this list and a width in appFrame.
    const int sections = std::max({frame::kCredit1, frame::kCredit2, frame::kDate, frame::kTime});
    ASSERT_EQ(w.statusWidths.size(), static_cast<std::size_t>(sections));
    EXPECT_EQ(w.statusWidths[0], -1);
    // Starts at 1 because the first width is the -1 checked above; the message adds one to turn
    // the index into a section number.
    for (std::size_t i = 1; i < w.statusWidths.size(); ++i) {
        EXPECT_GT(w.statusWidths[i], 0) << "section " << i + 1;
    }
}

}  // namespace
}  // namespace calc
