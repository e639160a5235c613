/*
 * Describes two windows as data, without opening either. Small builders each make one kind of
 * control with shared sizes, and makeBrowse and makeForm fill in a window from them. BrowseWindow
 * and FormWindow then build each description once and give out that same object on later calls.
 * Controls nest in two ways: the form's fields are children of its tab, while the browse's list
 * and buttons belong to the window itself.
 */
#include "roster/roster_windows.h"

#include "platform/runtime/translation.h"

namespace roster {
namespace {

using disp::Control;
using disp::ControlKind;
using disp::StandardAction;

// Buttons are flat and 49 by 14, so a row that steps by 53 leaves gaps of 4: x is 8, 61, 114, 167,
// 220 in the browse.
Control button(std::string label, std::string text, int x, int y, std::string icon,
               std::string tip) {
    Control c =
        disp::MakeControl(ControlKind::Button, std::move(label), std::move(text), x, y, 49, 14);
    c.flat = true;
    c.icon = std::move(icon);
    // Copied before the next line moves tip away; in the other order message would read a
    // moved-from string.
    c.message = tip;
    c.tip = std::move(tip);
    return c;
}

Control tab(std::string label, std::string text) {
    return disp::MakeControl(ControlKind::Tab, std::move(label), std::move(text));
}

// The label is fixed, so a second sheet in one window would make a lookup of ?CURRENTTAB
// ambiguous.
Control sheet(int x, int y, int width, int height, std::vector<Control> tabs) {
    Control c = disp::MakeControl(ControlKind::Sheet, "?CURRENTTAB", {}, x, y, width, height);
    c.children = std::move(tabs);
    return c;
}

Control prompt(std::string label, std::string text, int x, int y) {
    return disp::MakeControl(ControlKind::Prompt, std::move(label), std::move(text), x, y);
}

// The picture goes in the argument where the other builders pass their caption.
Control entry(std::string label, std::string picture, int x, int y, int width) {
    return disp::MakeControl(ControlKind::Entry, std::move(label), std::move(picture), x, y, width,
                             10);
}

// What the browse and the form share: the font, centred, and help by its context.
disp::WindowDescription rosterWindow(std::string label, std::string caption, int width, int height,
                                     std::string helpContext) {
    disp::WindowDescription w =
        disp::MakeWindow(std::move(label), std::move(caption), width, height);
    w.font = {"MS Sans Serif", 8, 400};
    w.centred = true;
    w.helpContext = std::move(helpContext);
    return w;
}

Control helpButton(int x, int y) {
    Control help = button("?HELP", SUITE_TEXT("Window", "&Help"), x, y, "help",
                          SUITE_TEXT("Window", "See Help Window"));
    help.action = StandardAction::Help;
    return help;
}

disp::WindowDescription makeBrowse() {
    disp::WindowDescription w = rosterWindow(
        "P1$QUICKWINDOW", SUITE_TEXT("Window", "Browse the people file"), 277, 198, "Main");

    // One list serves both tabs, since it is not a child of either. Its columns use the pictures
    // S10, S30, S30 and S1, the same as the form's fields, so a change of field length belongs in
    // both places.
    Control list = disp::MakeControl(ControlKind::List, "?BROWSE:1", {}, 8, 30, 261, 124);
    list.message = SUITE_TEXT("Window", "Browsing the people file");
    // The headings marked one by one: the display translates each, never the format.
    list.listFormat = std::string("44L(2)|M~") + SUITE_TEXT("Window", "Id") +
                      "~L(2)@S10@80L(2)|M~" + SUITE_TEXT("Window", "First Name") +
                      "~L(2)@S30@80L(2)|M~" + SUITE_TEXT("Window", "Last Name") +
                      "~L(2)@S30@28L(2)|M~" + SUITE_TEXT("Window", "Gender") + "~L(2)@S1@";
    w.controls.push_back(list);
    w.controls.push_back(button("?SELECT:2", SUITE_TEXT("Window", "&Select"), 8, 158, "select",
                                SUITE_TEXT("Window", "Select the Record")));
    w.controls.push_back(button("?VIEW:3", SUITE_TEXT("Window", "&View"), 61, 158, "view",
                                SUITE_TEXT("Window", "View Record")));
    w.controls.push_back(button("?INSERT:4", SUITE_TEXT("Window", "&Insert"), 114, 158, "insert",
                                SUITE_TEXT("Window", "Insert a Record")));
    Control change = button("?CHANGE:4", SUITE_TEXT("Window", "&Change"), 167, 158, "change",
                            SUITE_TEXT("Window", "Change the Record"));
    // Set before the push_back below, which copies the control; a later change to the local would
    // not reach the window.
    change.defaultButton = true;
    w.controls.push_back(change);
    w.controls.push_back(button("?DELETE:4", SUITE_TEXT("Window", "&Delete"), 220, 158, "delete",
                                SUITE_TEXT("Window", "Delete the Record")));
    // Frames the list and the five buttons above by position only: it spans y 4 to 176, the button
    // row ends at 158 + 14 = 172, and Close and Help start below it at 180.
    w.controls.push_back(sheet(4, 4, 269, 172,
                               {tab("?TAB:2", SUITE_TEXT("Window", "&1) KeyId")),
                                tab("?TAB:3", SUITE_TEXT("Window", "&2) KeyLastName"))}));
    w.controls.push_back(button("?CLOSE", SUITE_TEXT("Window", "&Close"), 171, 180, "close",
                                SUITE_TEXT("Window", "Close Window")));
    w.controls.push_back(helpButton(224, 180));
    return w;
}

disp::WindowDescription makeForm() {
    disp::WindowDescription w = rosterWindow("P10$QUICKWINDOW", SUITE_TEXT("Window", "Form people"),
                                             193, 98, "Updatepeople");

    Control general = tab("?TAB:1", SUITE_TEXT("Window", "&1) General"));
    general.children.push_back(prompt("?PEO:ID:PROMPT", SUITE_TEXT("Window", "&Id:"), 8, 20));
    // The identifier is a String control, unlike the three Entry fields under it. Rows step by 14
    // from y 20, with prompts at x 8 and values at x 61.
    Control id = disp::MakeControl(ControlKind::String, "?PEO:ID", "S10", 61, 20, 44, 10);
    id.align = disp::Align::Right;
    id.indent = 1;
    general.children.push_back(id);
    general.children.push_back(
        prompt("?PEO:FIRSTNAME:PROMPT", SUITE_TEXT("Window", "&First Name:"), 8, 34));
    general.children.push_back(entry("?PEO:FIRSTNAME", "S30", 61, 34, 124));
    general.children.push_back(
        prompt("?PEO:LASTNAME:PROMPT", SUITE_TEXT("Window", "&Last Name:"), 8, 48));
    general.children.push_back(entry("?PEO:LASTNAME", "S30", 61, 48, 124));
    general.children.push_back(
        prompt("?PEO:GENDER:PROMPT", SUITE_TEXT("Window", "&Gender:"), 8, 62));
    general.children.push_back(entry("?PEO:GENDER", "S1", 61, 62, 40));
    // The braces copy the tab, so its children must all be in place by now. The sheet ends at 4 +
    // 72 = 76, just above the buttons at 80.
    w.controls.push_back(sheet(4, 4, 185, 72, {general}));

    Control ok = button("?OK", SUITE_TEXT("Window", "&OK"), 34, 80, "ok",
                        SUITE_TEXT("Window", "Accept data and close the window"));
    ok.defaultButton = true;
    w.controls.push_back(ok);
    w.controls.push_back(button("?CANCEL", SUITE_TEXT("Window", "&Cancel"), 87, 80, "cancel",
                                SUITE_TEXT("Window", "Cancel operation")));
    w.controls.push_back(helpButton(140, 80));
    return w;
}

}  // namespace

// Built on the first call, which C++ makes safe even when threads race to it; the reference then
// stays valid until static objects are destroyed at exit.
const disp::WindowDescription& BrowseWindow() {
    static const disp::WindowDescription w = makeBrowse();
    return w;
}

const disp::WindowDescription& FormWindow() {
    static const disp::WindowDescription w = makeForm();
    return w;
}

}  // namespace roster
