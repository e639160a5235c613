#include "roster/roster_windows.h"

namespace roster {
namespace {

using disp::Control;
using disp::ControlKind;
using disp::StandardAction;

Control button(std::string label, std::string text, int x, int y, std::string icon,
               std::string tip) {
    Control c =
        disp::MakeControl(ControlKind::Button, std::move(label), std::move(text), x, y, 49, 14);
    c.flat = true;
    c.icon = std::move(icon);
    c.message = tip;
    c.tip = std::move(tip);
    return c;
}

Control tab(std::string label, std::string text) {
    return disp::MakeControl(ControlKind::Tab, std::move(label), std::move(text));
}

Control sheet(int x, int y, int width, int height, std::vector<Control> tabs) {
    Control c = disp::MakeControl(ControlKind::Sheet, "?CURRENTTAB", {}, x, y, width, height);
    c.children = std::move(tabs);
    return c;
}

Control prompt(std::string label, std::string text, int x, int y) {
    return disp::MakeControl(ControlKind::Prompt, std::move(label), std::move(text), x, y);
}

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
    Control help = button("?HELP", "&Help", x, y, "help", "See Help Window");
    help.action = StandardAction::Help;
    return help;
}

disp::WindowDescription makeBrowse() {
    disp::WindowDescription w =
        rosterWindow("P1$QUICKWINDOW", "Browse the people file", 277, 198, "Main");

    Control list = disp::MakeControl(ControlKind::List, "?BROWSE:1", {}, 8, 30, 261, 124);
    list.message = "Browsing the people file";
    list.listFormat =
        "44L(2)|M~Id~L(2)@S10@80L(2)|M~First Name~L(2)@S30@80L(2)|M~Last "
        "Name~L(2)@S30@28L(2)|M~Gender~L(2)@S1@";
    w.controls.push_back(list);
    w.controls.push_back(button("?SELECT:2", "&Select", 8, 158, "select", "Select the Record"));
    w.controls.push_back(button("?VIEW:3", "&View", 61, 158, "view", "View Record"));
    w.controls.push_back(button("?INSERT:4", "&Insert", 114, 158, "insert", "Insert a Record"));
    Control change = button("?CHANGE:4", "&Change", 167, 158, "change", "Change the Record");
    change.defaultButton = true;
    w.controls.push_back(change);
    w.controls.push_back(button("?DELETE:4", "&Delete", 220, 158, "delete", "Delete the Record"));
    w.controls.push_back(
        sheet(4, 4, 269, 172, {tab("?TAB:2", "&1) KeyId"), tab("?TAB:3", "&2) KeyLastName")}));
    w.controls.push_back(button("?CLOSE", "&Close", 171, 180, "close", "Close Window"));
    w.controls.push_back(helpButton(224, 180));
    return w;
}

disp::WindowDescription makeForm() {
    disp::WindowDescription w =
        rosterWindow("P10$QUICKWINDOW", "Form people", 193, 98, "Updatepeople");

    Control general = tab("?TAB:1", "&1) General");
    general.children.push_back(prompt("?PEO:ID:PROMPT", "&Id:", 8, 20));
    Control id = disp::MakeControl(ControlKind::String, "?PEO:ID", "S10", 61, 20, 44, 10);
    id.align = disp::Align::Right;
    id.indent = 1;
    general.children.push_back(id);
    general.children.push_back(prompt("?PEO:FIRSTNAME:PROMPT", "&First Name:", 8, 34));
    general.children.push_back(entry("?PEO:FIRSTNAME", "S30", 61, 34, 124));
    general.children.push_back(prompt("?PEO:LASTNAME:PROMPT", "&Last Name:", 8, 48));
    general.children.push_back(entry("?PEO:LASTNAME", "S30", 61, 48, 124));
    general.children.push_back(prompt("?PEO:GENDER:PROMPT", "&Gender:", 8, 62));
    general.children.push_back(entry("?PEO:GENDER", "S1", 61, 62, 40));
    w.controls.push_back(sheet(4, 4, 185, 72, {general}));

    Control ok = button("?OK", "&OK", 34, 80, "ok", "Accept data and close the window");
    ok.defaultButton = true;
    w.controls.push_back(ok);
    w.controls.push_back(button("?CANCEL", "&Cancel", 87, 80, "cancel", "Cancel operation"));
    w.controls.push_back(helpButton(140, 80));
    return w;
}

}  // namespace

const disp::WindowDescription& BrowseWindow() {
    static const disp::WindowDescription w = makeBrowse();
    return w;
}

const disp::WindowDescription& FormWindow() {
    static const disp::WindowDescription w = makeForm();
    return w;
}

}  // namespace roster
