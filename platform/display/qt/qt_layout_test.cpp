#include "platform/display/qt/qt_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using disp::Control;
using disp::ControlKind;
using disp::MakeControl;

// Prompts four units a character; fields need what the table says, by label.
qtdisp::FitMeasures Measures(std::map<std::string, int> needs) {
    qtdisp::FitMeasures m;
    m.fieldNeed = [needs](const Control& c) {
        auto it = needs.find(c.label);
        return it == needs.end() ? 0 : it->second;
    };
    m.promptWidth = [](const Control& c) { return static_cast<int>(c.text.size()) * 4; };
    return m;
}

Control Output(std::string label, int x, int y, int width) {
    Control c = MakeControl(ControlKind::Entry, std::move(label), "n-14", x, y, width, 10);
    c.output = true;
    return c;
}

// Two groups side by side, a field below them and a button: the shape of the calculators.
disp::WindowDescription Window() {
    disp::WindowDescription d;
    d.width = 200;
    d.height = 100;
    Control left = MakeControl(ControlKind::Group, "?LEFT", "Left", 4, 4, 90, 40);
    left.children.push_back(MakeControl(ControlKind::Prompt, "?A:PROMPT", "A:", 10, 12));
    left.children.push_back(Output("?A", 30, 12, 56));
    left.children.push_back(MakeControl(ControlKind::Prompt, "?B:PROMPT", "B:", 10, 26));
    left.children.push_back(Output("?B", 30, 26, 56));
    d.controls.push_back(left);
    Control right = MakeControl(ControlKind::Group, "?RIGHT", "Right", 104, 4, 90, 40);
    right.children.push_back(MakeControl(ControlKind::Prompt, "?C:PROMPT", "C:", 110, 12));
    right.children.push_back(Output("?C", 130, 12, 56));
    d.controls.push_back(right);
    d.controls.push_back(MakeControl(ControlKind::Prompt, "?D:PROMPT", "Difference:", 40, 52));
    d.controls.push_back(Output("?D", 100, 52, 56));
    d.controls.push_back(MakeControl(ControlKind::Button, "?CLOSE", "Close", 80, 80, 40, 14));
    return d;
}

const Control& At(const disp::WindowDescription& d, const char* label) {
    return *disp::ControlByNumber(d, disp::FindControl(d, label));
}

TEST(FitLayout, NothingMovesWhenEverythingFits) {
    const disp::WindowDescription d = Window();
    const disp::WindowDescription fitted = qtdisp::FitLayout(d, Measures({{"?A", 56}, {"?D", 40}}));
    for (const auto& n : disp::NumberControls(d)) {
        const Control* f = disp::ControlByNumber(fitted, n.number);
        EXPECT_EQ(f->x, n.control->x) << n.control->label;
        EXPECT_EQ(f->width, n.control->width) << n.control->label;
    }
    EXPECT_EQ(fitted.width, d.width);
}

TEST(FitLayout, AShortFieldWidensItsColumnAndMovesWhatLiesRightOfIt) {
    const disp::WindowDescription d = Window();
    // ?A is 10 units short; ?B shares its right edge.
    const disp::WindowDescription f = qtdisp::FitLayout(d, Measures({{"?A", 66}}));
    EXPECT_EQ(At(f, "?A").x, 30);
    EXPECT_EQ(At(f, "?A").width, 66);
    EXPECT_EQ(At(f, "?B").width, 66) << "the column's numbers stay lined up";
    EXPECT_EQ(At(f, "?LEFT").width, 100) << "its frame keeps its margin";
    EXPECT_EQ(At(f, "?RIGHT").x, 114);
    EXPECT_EQ(At(f, "?C").x, 140);
    EXPECT_EQ(At(f, "?C:PROMPT").x, 120) << "a prompt moves with its field";
    // Below the groups: the field right of the edge moves, and its prompt with it.
    EXPECT_EQ(At(f, "?D").x, 110);
    EXPECT_EQ(At(f, "?D:PROMPT").x, 50);
    EXPECT_EQ(At(f, "?CLOSE").x, 90) << "a button moves by its middle";
    EXPECT_EQ(f.width, 210);
}

TEST(FitLayout, ShortfallsAddUpAlongTheLine) {
    const disp::WindowDescription d = Window();
    const disp::WindowDescription f =
        qtdisp::FitLayout(d, Measures({{"?A", 66}, {"?C", 76}, {"?D", 60}}));
    EXPECT_EQ(At(f, "?C").x, 140);
    EXPECT_EQ(At(f, "?C").width, 76);
    EXPECT_EQ(At(f, "?RIGHT").x, 114);
    EXPECT_EQ(At(f, "?RIGHT").width, 110);
    EXPECT_EQ(At(f, "?D").width, 60);
    EXPECT_EQ(At(f, "?D").x, 110);
    // ?D's edge falls inside ?C, on another line: it moves nothing there. The window holds the
    // right group, moved by 10 and widened by 20.
    EXPECT_EQ(f.width, 200 + 10 + 20);
}

TEST(FitLayout, APromptWiderThanItsRoomMovesLeftClearOfItsField) {
    disp::WindowDescription d = Window();
    // "Difference:" takes 44 units: from 40 it would reach 84 of the field at 100; make the
    // field start at 80.
    d.controls[3].x = 80;
    const disp::WindowDescription f = qtdisp::FitLayout(d, Measures({}));
    EXPECT_EQ(At(f, "?D:PROMPT").x, 80 - 1 - 44);
}

// A prompt that would push its frame past the window's edge takes it to the edge and no
// further: the rest opens up before its field, and what lies right of that moves along.
TEST(FitLayout, APromptMovesLeftOnlyAsFarAsItsFrameCanAndTheRestOpensUpBeforeItsField) {
    disp::WindowDescription d = Window();
    d.controls[0].children[0].text = "A long prompt:";  // 56 units from 10, before the field at 30
    const disp::WindowDescription f = qtdisp::FitLayout(d, Measures({}));
    // It reaches 37 units past the field's edge; the group lets it move 4 to the left.
    EXPECT_EQ(At(f, "?A").x, 30 + 33);
    EXPECT_EQ(At(f, "?B").x, 30 + 33);
    EXPECT_EQ(At(f, "?LEFT").x, 0);
    EXPECT_EQ(At(f, "?A:PROMPT").x, 10 - 4);
    EXPECT_EQ(At(f, "?A:PROMPT").x + 56 + 1, At(f, "?A").x);
    EXPECT_EQ(At(f, "?LEFT").x + At(f, "?LEFT").width, 4 + 90 + 33);
    EXPECT_EQ(At(f, "?RIGHT").x, 104 + 33);
    EXPECT_EQ(f.width, 200 + 33);
}

TEST(FitLayout, AFieldOfAutomaticWidthMakesRoomBeforeTheNextControlOnItsLine) {
    disp::WindowDescription d;
    d.width = 150;
    d.height = 30;
    d.controls.push_back(MakeControl(ControlKind::Prompt, "?DATE:PROMPT", "Date:", 4, 4));
    d.controls.push_back(MakeControl(ControlKind::SpinBox, "?DATE", "d17", 30, 4, disp::kAuto, 10));
    d.controls.push_back(MakeControl(ControlKind::Prompt, "?TIME:PROMPT", "Time:", 80, 4));
    d.controls.push_back(MakeControl(ControlKind::Entry, "?TIME", "t7", 104, 4, disp::kAuto, 10));
    const disp::WindowDescription f =
        qtdisp::FitLayout(d, Measures({{"?DATE", 60}, {"?TIME", 30}}));
    EXPECT_EQ(At(f, "?DATE").x, 30);
    EXPECT_EQ(At(f, "?DATE").width, disp::kAuto);
    // The date needs 60 of the 49 units before "Time:".
    EXPECT_EQ(At(f, "?TIME:PROMPT").x, 80 + 11);
    EXPECT_EQ(At(f, "?TIME").x, 104 + 11);
    EXPECT_EQ(f.width, 150 + 11);
}

}  // namespace
