#pragma once
// Window descriptions as data: the layout tables of the programs are written once in this form
// and realised by a display. Positions and sizes are dialog units of the window's font (a
// horizontal unit is a quarter of the font's average character width, a vertical unit an eighth
// of its height); kAuto sizes follow the content.
//
// Controls are numbered 1, 2, ... depth-first in description order (a group or sheet is followed
// by its members); the menu bar and its entries -1, -2, ... in the same order. Descriptions are
// immutable values: any thread may read one.

#include <string>
#include <vector>

namespace disp {

constexpr int kAuto = -1;

enum class ControlKind {
    Prompt,   // static label; '&' marks the access key; buddy of the next field
    Entry,    // one-line field bound to a variable through a picture
    SpinBox,  // entry with arrows; the arrows step the bound value by one
    String,   // display-only text bound to a variable through a picture
    Button,
    Group,  // frame with caption; children are its members
    Line,   // from (x, y) to (x + width, y + height)
    List,   // rows of columns, from `listFormat`
    Sheet,  // children are Tab controls
    Tab,    // children are the tab's own controls
    MenuBar,
    Menu,
    Item,
    Separator,
};

enum class StandardAction {
    None,
    Close,
    Cut,
    Copy,
    Paste,
    PrintSetup,
    Help,  // help for the window's help context
    HelpIndex,
    HelpSearch,
    HelpOnHelp,
    Tile,
    Cascade,
    ArrangeIcons,
    WindowList,  // the menu lists the frame's child windows
};

enum class Align { Default, Left, Right };

struct Control {
    ControlKind kind = ControlKind::Prompt;
    std::string label;  // field label: "?TESTDATE", "?CLOSE", "?MENU3"
    std::string text;   // text of prompts, buttons, groups, tabs, menus; the picture of fields
    int x = 0, y = 0, width = kAuto, height = kAuto;
    bool output =
        false;  // read-only output field, passed over by Tab; all output fields look alike
    bool defaultButton = false;
    bool flat = false;
    StandardAction action = StandardAction::None;
    std::string icon;  // stock icon: select, view, insert, change, delete, close, help, ok, cancel
    std::string tip;   // tool tip
    std::string message;  // status-bar help while highlighted or focused
    // What assistive tools call a field whose prompt alone does not tell it from another (two
    // "Time:" prompts); empty: the prompt beside it names it.
    std::string name;
    std::string listFormat;
    Align align = Align::Default;
    int indent = 0;  // dialog units in from the aligned edge
    std::vector<Control> children;
};

struct Font {
    std::string face = "Microsoft Sans Serif";
    int points = 10;
    int weight = 400;
};

struct WindowDescription {
    std::string label;  // window label: "P1$WINDOW"
    std::string caption;
    int width = 0, height = 0;
    Font font;
    bool centred = false;  // otherwise placed by the window system
    bool frame = false;    // an application frame: menu bar and status bar, no controls
    bool resizable = true;
    std::vector<int> alertKeys;     // key codes raising the alert-key event
    int timerPeriod = 0;            // hundredths of a second; 0: no timer
    std::vector<int> statusWidths;  // dialog units; -1 takes the rest
    std::string helpContext;
    std::vector<Control> controls;
    std::vector<Control> menuBar;  // empty, or one MenuBar control whose children are menus
};

// A control of `kind` at (x, y); the other members keep their defaults.
Control MakeControl(ControlKind kind, std::string label, std::string text = {}, int x = 0,
                    int y = 0, int width = kAuto, int height = kAuto);

// A window of `width` by `height` dialog units with no controls yet; the other members keep
// their defaults.
WindowDescription MakeWindow(std::string label, std::string caption, int width, int height);

// A control with its number, found by walking the description depth-first.
struct NumberedControl {
    int number;
    const Control* control;
    int parent;  // number of the enclosing group, sheet, tab or menu; 0 at top level
};

// Controls 1..n in depth-first order, then menu entries -1..-m.
std::vector<NumberedControl> NumberControls(const WindowDescription& window);
// The number of the control with `label`, or 0.
int FindControl(const WindowDescription& window, const std::string& label);
// The number of the control with `label`, for a program that refers to it. A label the
// description lacks is a fault of the program, not of anything a person did, and no later step
// could make up for it: the window and the label are named on standard error and the process
// stops, in every build. Procedures look their labels up while their window is built, so the
// fault shows the first time a window is opened, by the tests before anyone else.
int RequireControl(const WindowDescription& window, const std::string& label);
const Control* ControlByNumber(const WindowDescription& window, int number);
// Whether Tab stops at the control: entries, spin boxes and buttons that are not output fields.
bool TakesFocus(const Control& control);

// The prompt that names a field for assistive tools: the prompt standing beside it on the screen
// (on its line, to its left, nearest), whatever its place in the description. 0 if none.
int LabelFor(const WindowDescription& window, int field);

// A list's columns, read from a list format such as "44L(2)|M~Id~L(2)@S10@".
struct ListColumn {
    int width = 0;  // dialog units
    char align = 'L';
    int indent = 0;
    bool rightBorder = false;
    bool resizable = false;
    std::string header;
    char headerAlign = 'L';
    int headerIndent = 0;
    std::string picture;
};
// Empty when the format cannot be read.
std::vector<ListColumn> ParseListFormat(const std::string& format);

}  // namespace disp
