/*
 * Builds each calculator window as plain data: small helpers return one Control apiece, and the
 * window builders nest those in lists. The order of a list matters as much as the coordinates,
 * because control numbers and the tab order follow it. One table of split rows serves both the
 * layout of the time-split group and the binding of its outputs, so the labels on the two sides
 * agree. The accessors at the end build their descriptions on first use and return references to
 * those same objects from then on.
 */
#include "calculator/windows/calculator_windows.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/keys.h"
#include "platform/display/window.h"
#include "platform/runtime/translation.h"

namespace calc {
namespace {

using disp::Control;
using disp::ControlKind;
using disp::kAuto;
using disp::StandardAction;

Control prompt(std::string label, std::string text, int x, int y) {
    return disp::MakeControl(ControlKind::Prompt, std::move(label), std::move(text), x, y, kAuto,
                             kAuto);
}

// For an entry field the text argument carries the picture, such as d17 or t7, not a caption; the
// words beside the field come from a separate prompt.
Control input(std::string label, std::string picture, int x, int y) {
    return disp::MakeControl(ControlKind::Entry, std::move(label), std::move(picture), x, y, kAuto,
                             10);
}

// Two fields beside the same prompt text are told apart for assistive tools by their side.
Control named(Control field, std::string name) {
    // The field arrives by value, so a call can wrap input(...) directly. Compare Dates does so
    // for ?BEGINTIME and ?ENDTIME, which both stand beside a prompt reading "Time:".
    field.name = std::move(name);
    return field;
}

Control dateSpin(std::string label, int x, int y) {
    return disp::MakeControl(ControlKind::SpinBox, std::move(label), "d17", x, y, kAuto, 10);
}

// The width is fixed at 60, so a column of outputs lines up and its right edge can be worked out:
// in Make / Parse a split output at 121 ends at 181, inside the group that runs from 16 to 209.
Control output(std::string label, std::string picture, int x, int y) {
    Control c =
        disp::MakeControl(ControlKind::Entry, std::move(label), std::move(picture), x, y, 60, 10);
    // This flag sets the field apart from an input, which is of kind Entry too: Tab passes over
    // fields marked as output.
    c.output = true;
    return c;
}

Control closeButton(int x, int y) {
    Control c = disp::MakeControl(ControlKind::Button, "?CLOSE", SUITE_TEXT("Window", "&Close"), x,
                                  y, kAuto, kAuto);
    c.action = StandardAction::Close;
    return c;
}

// Members are placed in window coordinates, not relative to the group. The last split row of Make
// / Parse is at y 147 within a group that starts at 103 and ends at 163; counted from the group's
// top it would fall below the window's height of 195.
Control group(std::string label, std::string caption, int x, int y, int width, int height,
              std::vector<Control> members) {
    Control c = disp::MakeControl(ControlKind::Group, std::move(label), std::move(caption), x, y,
                                  width, height);
    c.children = std::move(members);
    return c;
}

// Settings every calculator window shares; only the Chronaut3 window is centred.
disp::WindowDescription calculatorWindow(std::string label, int width) {
    // The caption is the same for both programs; only the label and the width come from the
    // caller, 229 for Make / Parse and 355 for Compare Dates.
    return disp::MakeWindow(std::move(label), SUITE_TEXT("Window", "Chronaut2"), width, 195);
}

// The rows of the split of an RBN, alike in every calculator.
struct SplitRow {
    // Used in three places: as the output's label, with ":PROMPT" added as the prompt's label, and
    // as the key under which BindTimeSplit binds the value.
    const char* label;
    const char* prompt;
    int promptLeft;  // from the output's left edge
    // A pointer to member, so one constant row can pick its component out of whichever TimeSplit
    // is being bound.
    std::int32_t TimeSplit::*value;
};
// The order here is the order of the y positions passed to timeSplit. The offsets differ because
// the prompts differ in length: with outputs at 121, the day prompt starts at 62 and the seconds
// prompt at 48.
constexpr SplitRow kSplitRows[] = {
    {"?DAYCOMPONENT", SUITE_TEXT("Window", "Day Component:"), 59, &TimeSplit::Days},
    {"?HOURCOMPONENT", SUITE_TEXT("Window", "Hour Component:"), 61, &TimeSplit::Hours},
    {"?MINUTECOMPONENT", SUITE_TEXT("Window", "Minute Component:"), 67, &TimeSplit::Minutes},
    {"?SECONDSCOMPONENT", SUITE_TEXT("Window", "Seconds Component:"), 73, &TimeSplit::Seconds},
};

// The split's group: a row at each of `rows`, the outputs at `outputX`, each prompt ending just
// before its output.
Control timeSplit(std::string caption, int x, int y, int outputX, std::array<int, 4> rows) {
    std::vector<Control> members;
    // The bound is the four positions in `rows`, while the index also runs through kSplitRows, so
    // both must keep the same length. A fifth table row alone would be bound by BindTimeSplit but
    // never laid out.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SplitRow& row = kSplitRows[i];
        // The prompt goes in before its output, so each output is numbered one above its prompt:
        // in Make / Parse the group is 14, the day prompt 15 and the day output 16.
        members.push_back(prompt(std::string(row.label) + ":PROMPT", row.prompt,
                                 outputX - row.promptLeft, rows[i]));
        members.push_back(output(row.label, "n-14", outputX, rows[i]));
    }
    return group("?GROUP2", std::move(caption), x, y, 193, 60, std::move(members));
}

disp::WindowDescription makeParse(std::string label) {
    disp::WindowDescription w = calculatorWindow(std::move(label), 229);
    // The list order gives the control numbers, so a control inserted here shifts those after it.
    // It need not follow the screen: ?REALBIGNUMBERFROMSTAR comes first in its group though it is
    // the lowest row, and some prompts follow their field, since a field is matched to its prompt
    // by position.
    w.controls = {
        prompt("?TESTDATE:PROMPT", SUITE_TEXT("Window", "Test Date:"), 11, 11),
        input("?TESTDATE", "d17", 48, 11),
        prompt("?TESTTIME:PROMPT", SUITE_TEXT("Window", "Test Time:"), 119, 11),
        input("?TESTTIME", "t7", 158, 11),
        closeButton(98, 172),
        group("?GROUP1", SUITE_TEXT("Window", "  Make RBN    "), 16, 30, 193, 60,
              {
                  output("?REALBIGNUMBERFROMSTAR", "n-27.0", 126, 74),
                  prompt("?REALBIGNUMBERFROMSTAR:PROMPT",
                         SUITE_TEXT("Window", "Real Big Number from Star:"), 39, 74),
                  prompt("?STARDATE:PROMPT", SUITE_TEXT("Window", "Star Date:"), 91, 60),
                  output("?STARDATE", "n-_19.7", 126, 58),
                  output("?REALBIGNUMBER", "n-20.0", 126, 40),
                  prompt("?REALBIGNUMBER:PROMPT", SUITE_TEXT("Window", "Real Big Number:"), 67, 40),
                  disp::MakeControl(ControlKind::Line, "?LINE1", "", 74, 54, 116, 0),
              }),
        timeSplit(SUITE_TEXT("Window", "  Time Split from RBN  "), 16, 103, 121,
                  {114, 125, 136, 147}),
    };
    return w;
}

// Both programs get the same controls; only the label and the centring depend on `program`.
// P1$WINDOW is also the label of the Make / Parse window, so a label alone does not tell which
// layout is meant.
disp::WindowDescription compareDates(Program program) {
    disp::WindowDescription w =
        calculatorWindow(program == Program::Chronaut2 ? "P24$WINDOW" : "P1$WINDOW", 355);
    w.centred = program == Program::Chronaut3;
    w.alertKeys = {disp::kCtrlR};
    // Prompt labels do not always match the field they describe: ?TESTDATE:PROMPT stands beside
    // ?BEGINDATE. What pairs them is sharing a line, and a small offset is tolerated, as with
    // "Difference:" at y 103 and its output at 102.
    w.controls = {
        prompt("?TESTDATE:PROMPT", SUITE_TEXT("Window", "Beginning Date:"), 11, 11),
        dateSpin("?BEGINDATE", 62, 11),
        prompt("?TESTTIME:PROMPT", SUITE_TEXT("Window", "Time:"), 116, 11),
        named(input("?BEGINTIME", "t7", 138, 11), SUITE_TEXT("Window", "Beginning time")),
        prompt("?ENDDATE:PROMPT", SUITE_TEXT("Window", "End Date:"), 29, 27),
        dateSpin("?ENDDATE", 62, 27),
        prompt("?ENDTIME:PROMPT", SUITE_TEXT("Window", "Time:"), 116, 27),
        named(input("?ENDTIME", "t7", 138, 27), SUITE_TEXT("Window", "End time")),
        closeButton(162, 179),
        group("?GROUP1", SUITE_TEXT("Window", "  Beginning Date Computations  "), 6, 48, 166, 48,
              {
                  output("?RBNBEGINDATE", "n-27.0", 104, 76),
                  prompt("?REALBIGNUMBERFROMSTAR:PROMPT",
                         SUITE_TEXT("Window", "Real Big Number from Begin:"), 12, 76),
                  prompt("?STARDATE:PROMPT", SUITE_TEXT("Window", "Beginning Star Date:"), 38, 62),
                  output("?BEGINSTARDATE", "n-_19.7", 104, 62),
              }),
        timeSplit(SUITE_TEXT("Window", "  Time Split  "), 81, 116, 186, {128, 138, 150, 160}),
        group("?GROUP3", SUITE_TEXT("Window", "  Ending Date Computations  "), 184, 48, 166, 48,
              {
                  prompt("?ENDSTARDATE:PROMPT", SUITE_TEXT("Window", "Ending Star Date:"), 226, 62),
                  output("?ENDSTARDATE", "n-_19.7", 283, 62),
                  prompt("?RBNENDDATE:PROMPT", SUITE_TEXT("Window", "Really Big Number from End:"),
                         192, 76),
                  output("?RBNENDDATE", "n-27.0", 283, 76),
              }),
        prompt("?DIFFERENCE:PROMPT", SUITE_TEXT("Window", "Difference:"), 128, 103),
        output("?GROSSDIFFERENCE", "n-27.0", 167, 102),
    };
    return w;
}

// The items become the menu's children in the given order. Message and action have defaults
// because most menus here need neither; only the Window menu sets an action of its own.
Control menu(std::string label, std::string text, std::vector<Control> items,
             std::string message = {}, StandardAction action = StandardAction::None) {
    Control c =
        disp::MakeControl(ControlKind::Menu, std::move(label), std::move(text), 0, 0, kAuto, kAuto);
    c.message = std::move(message);
    c.action = action;
    c.children = std::move(items);
    return c;
}

// The message has no default, so each call must state it. An item with a standard action needs a
// text, and one without passes an empty string; the tests hold both directions.
Control item(std::string label, std::string text, std::string message,
             StandardAction action = StandardAction::None) {
    Control c =
        disp::MakeControl(ControlKind::Item, std::move(label), std::move(text), 0, 0, kAuto, kAuto);
    c.message = std::move(message);
    c.action = action;
    return c;
}

disp::WindowDescription appFrame() {
    disp::WindowDescription w =
        disp::MakeWindow("P11$APPFRAME", SUITE_TEXT("Window", "Chronaut 2"), 310, 190);
    w.frame = true;
    // Entry 0 is section 1 of the status bar, so the positions run one below the section constants
    // in the header. The -1 gives the first section the room that the other three, 245 together,
    // leave over.
    w.statusWidths = {-1, 100, 100, 45};
    // The separator counts as a control and takes number -4, which is why ?EXIT is -5.
    Control separator =
        disp::MakeControl(ControlKind::Separator, "?SEPARATOR1", "", 0, 0, kAuto, kAuto);
    Control bar = disp::MakeControl(ControlKind::MenuBar, "?MENUBAR1", "", 0, 0, kAuto, kAuto);
    // Menu entries are numbered downwards through this list, each menu before its items. The Tests
    // items have no standard action, so the frame's own code has to recognise them by label and
    // start the windows.
    bar.children = {
        menu("?FILEMENU", SUITE_TEXT("Window", "&File"),
             {
                 item("?PRINTSETUP", SUITE_TEXT("Window", "P&rint Setup..."),
                      SUITE_TEXT("Window", "Setup Printer"), StandardAction::PrintSetup),
                 separator,
                 item("?EXIT", SUITE_TEXT("Window", "E&xit"),
                      SUITE_TEXT("Window", "Exit this application"), StandardAction::Close),
             }),
        menu("?MENU3", SUITE_TEXT("Window", "&Tests"),
             {
                 item("?ITEM3", SUITE_TEXT("Window", "Make / Parse RBN (Longs)"), ""),
                 item("?ITEM1", SUITE_TEXT("Window", "Make / Parse RBN"), ""),
                 item("?ITEM2", SUITE_TEXT("Window", "Compare Dates"), ""),
             }),
        menu(
            "?EDITMENU", SUITE_TEXT("Window", "&Edit"),
            {
                item("?CUT", SUITE_TEXT("Window", "Cu&t"),
                     SUITE_TEXT("Window", "Remove item to Windows Clipboard"), StandardAction::Cut),
                item("?COPY", SUITE_TEXT("Window", "&Copy"),
                     SUITE_TEXT("Window", "Copy item to Windows Clipboard"), StandardAction::Copy),
                item("?PASTE", SUITE_TEXT("Window", "&Paste"),
                     SUITE_TEXT("Window", "Paste contents of Windows Clipboard"),
                     StandardAction::Paste),
            }),
        menu("?MENU1", SUITE_TEXT("Window", "&Window"),
             {
                 item("?TILE", SUITE_TEXT("Window", "T&ile"),
                      SUITE_TEXT("Window", "Make all open windows visible"), StandardAction::Tile),
                 item("?CASCADE", SUITE_TEXT("Window", "&Cascade"),
                      SUITE_TEXT("Window", "Stack all open windows"), StandardAction::Cascade),
                 item("?ARRANGE", SUITE_TEXT("Window", "&Arrange Icons"),
                      SUITE_TEXT("Window", "Align all window icons"), StandardAction::ArrangeIcons),
             },
             // The menu ends with the list of the frame's child windows.
             SUITE_TEXT("Window", "Create and Arrange windows"), StandardAction::WindowList),
        menu("?MENU2", SUITE_TEXT("Window", "&Help"),
             {
                 item("?HELPINDEX", SUITE_TEXT("Window", "&Contents"),
                      SUITE_TEXT("Window", "View the contents of the help file"),
                      StandardAction::HelpIndex),
                 item("?HELPSEARCH", SUITE_TEXT("Window", "&Search for Help On..."),
                      SUITE_TEXT("Window", "Search for help on a subject"),
                      StandardAction::HelpSearch),
                 item("?HELPONHELP", SUITE_TEXT("Window", "&How to Use Help"),
                      SUITE_TEXT("Window", "How to use Windows Help"), StandardAction::HelpOnHelp),
             },
             SUITE_TEXT("Window", "Windows Help")),
    };
    w.menuBar = {bar};
    return w;
}

}  // namespace

// Relies on the output labels that timeSplit gave out from the same table, so it fits either
// calculator layout.
void BindTimeSplit(disp::Window& window, TimeSplit& split) {
    for (const SplitRow& row : kSplitRows) {
        window.Bind(row.label, disp::Binding::Of(split.*row.value));
    }
}

// The local static is initialised once even if several threads make the first call together, and
// the reference stays good for as long as the program runs normally.
const disp::WindowDescription& MakeParseWindow() {
    static const disp::WindowDescription w = makeParse("P1$WINDOW");
    return w;
}

// Runs the same builder again for a separate object, so the two windows can differ in label and
// still not drift apart in layout.
const disp::WindowDescription& MakeParseLongsWindow() {
    static const disp::WindowDescription w = makeParse("P37$WINDOW");
    return w;
}

// The first call builds both descriptions, whichever program asks, and later calls only choose
// between them.
const disp::WindowDescription& CompareDatesWindow(Program program) {
    static const disp::WindowDescription chronaut2 = compareDates(Program::Chronaut2);
    static const disp::WindowDescription chronaut3 = compareDates(Program::Chronaut3);
    return program == Program::Chronaut2 ? chronaut2 : chronaut3;
}

const disp::WindowDescription& AppFrameWindow() {
    static const disp::WindowDescription w = appFrame();
    return w;
}

}  // namespace calc
