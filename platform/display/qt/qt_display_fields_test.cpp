// Entries, spin boxes and prompts: the focus, what leaving or Enter reports, refused and
// read-only fields, and what assistive tools read.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTestEventList>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "platform/display/qt/qt_controls.h"
#include "platform/display/qt/qt_units.h"
#include "platform/display/qt/testing/qt_display_fixture.h"

namespace {

using disp::Event;
using disp::EventKind;
using qtdisp::QtWindow;
using qtdisp::ToQ;
using namespace qtdisp::testing;

TEST_F(QtDisplayTest, TabPassesOverOutputFieldsWhichAllLookAlike) {
    disp::EventQueue queue;
    QtWindow* w = Show(Calculator(), queue);
    display->SetFocus(w->Id(), 2);
    ASSERT_TRUE(WaitFor([w] { return w->Get(disp::Property::Focus) == 2; }));
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(w->Get(disp::Property::Focus));
    }
    EXPECT_EQ(order, (std::vector<int>{4, 5, 2}));

    QWidget* input = w->Widget(4);
    QWidget* out1 = w->Widget(7);
    QWidget* out2 = w->Widget(9);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(out1)->isReadOnly());
    EXPECT_EQ(out1->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(out1->palette().color(QPalette::Base), out2->palette().color(QPalette::Base));
    EXPECT_NE(out1->palette().color(QPalette::Base), input->palette().color(QPalette::Base));

    // Each focus move was reported as the control's selection (the first field had it already).
    std::vector<int> selected;
    for (const Event& e : Only(Drain(queue, w->Id()), EventKind::Selected)) {
        selected.push_back(e.control);
    }
    EXPECT_EQ(selected, (std::vector<int>{4, 5, 2}));
}

// An output takes the focus by a click, so that the clipboard keys copy what is selected there;
// a double-click selects the whole number, commas and all; Enter there reports nothing.
TEST_F(QtDisplayTest, AnOutputClickedTakesTheFocusAndCopiesItsWholeNumber) {
    disp::EventQueue queue;
    QtWindow* w = Show(Calculator(), queue);
    display->SetText(w->Id(), 7, "663,711,840,001");
    display->SetFocus(w->Id(), 2);
    ASSERT_TRUE(WaitFor([w] { return w->Get(disp::Property::Focus) == 2; }));
    auto* out = qobject_cast<QLineEdit*>(w->Widget(7));
    const QPoint inGroup = out->rect().center() + QPoint(out->width() / 4, 0);
    QTest::mouseClick(out, Qt::LeftButton, {}, inGroup);
    EXPECT_EQ(w->Get(disp::Property::Focus), 7);
    QTest::mouseDClick(out, Qt::LeftButton, {}, inGroup);
    EXPECT_EQ(out->selectedText(), QStringLiteral("663,711,840,001"));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(out, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("663,711,840,001"));
    Drain(queue, w->Id());
    QTest::keyClick(out, Qt::Key_Return);
    EXPECT_TRUE(Only(Drain(queue, w->Id()), EventKind::Accepted).empty());

    // Assistive tools find its characters where they are drawn: at the field's right edge.
    QAccessibleInterface* readOut = QAccessible::queryAccessibleInterface(out);
    ASSERT_NE(readOut, nullptr);
    ASSERT_NE(readOut->textInterface(), nullptr);
    const int count = readOut->textInterface()->characterCount();
    ASSERT_EQ(count, 15);
    const QRect first = readOut->textInterface()->characterRect(0);
    const QRect last = readOut->textInterface()->characterRect(count - 1);
    const QRect field(out->mapToGlobal(QPoint(0, 0)), out->size());
    EXPECT_GE(last.right(), field.right() - 8) << "the last digit at the right edge";
    EXPECT_LE(last.right(), field.right());
    EXPECT_EQ(last.right() + 1 - first.left(), out->fontMetrics().horizontalAdvance(out->text()));
    EXPECT_EQ(readOut->textInterface()->offsetAtPoint(last.center()), count - 1);
}

TEST_F(QtDisplayTest, PromptsNameTheirFieldsAndTheirAccessKeysMoveTheFocus) {
    disp::EventQueue queue;
    QtWindow* w = Show(Form(), queue);
    const std::pair<int, const char*> names[] = {
        {4, "Id"}, {6, "First Name"}, {8, "Last Name"}, {10, "Gender"}};
    for (const auto& [control, name] : names) {
        EXPECT_EQ(w->Widget(control)->accessibleName(), QString::fromLatin1(name)) << control;
    }
    EXPECT_EQ(w->Widget(11)->accessibleName(), QStringLiteral("OK"));
    // A centred window stands in the middle of the screen.
    const QPoint middle = w->screen()->availableGeometry().center();
    EXPECT_LE((w->geometry().center() - middle).manhattanLength(), 4);
    // The Id prompt names a field that takes no focus; its key goes on to the next field.
    EXPECT_EQ(qobject_cast<QLabel*>(w->Widget(3))->buddy(), w->Widget(6));
    EXPECT_EQ(qobject_cast<QLabel*>(w->Widget(7))->buddy(), w->Widget(8));

    const std::pair<Qt::Key, int> keys[] = {{Qt::Key_L, 8}, {Qt::Key_G, 10}, {Qt::Key_F, 6}};
    for (const auto& [key, control] : keys) {
        QTest::keyClick(w->windowHandle(), key, Qt::AltModifier);
        EXPECT_EQ(w->Get(disp::Property::Focus), control);
    }
    // The string is right-justified one unit in and takes no focus.
    auto* id = qobject_cast<QLabel*>(w->Widget(4));
    EXPECT_TRUE(id->alignment() & Qt::AlignRight);
    EXPECT_EQ(id->focusPolicy(), Qt::NoFocus);
    auto* ok = qobject_cast<QPushButton*>(w->Widget(11));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_TRUE(ok->isFlat());
    EXPECT_FALSE(ok->icon().isNull());
    EXPECT_FALSE(qobject_cast<QPushButton*>(w->Widget(12))->isDefault());
}

TEST_F(QtDisplayTest, AnEntryLeftWithChangedTextIsAcceptedAndARefusedOneShowsIt) {
    disp::EventQueue queue;
    QtWindow* w = Show(Form(), queue);
    display->SetText(w->Id(), 6, "Ann");
    display->SetText(w->Id(), 8, "Lee");
    auto* first = qobject_cast<QLineEdit*>(w->Widget(6));
    first->setFocus();
    Drain(queue, w->Id());

    // Unchanged: leaving says nothing.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(Only(Drain(queue, w->Id()), EventKind::Accepted).empty());

    first->setFocus();
    QTest::keyClicks(first, "e");
    QTest::keyClick(first, Qt::Key_Tab);
    auto accepted = Only(Drain(queue, w->Id()), EventKind::Accepted);
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].control, 6);
    EXPECT_EQ(accepted[0].text, "Anne");

    // Enter reports the field first, then presses the default button.
    auto* last = qobject_cast<QLineEdit*>(w->Widget(8));
    last->setFocus();
    QTest::keyClick(last, Qt::Key_End);
    QTest::keyClicks(last, "x");
    QTest::keyClick(last, Qt::Key_Return);
    accepted = Only(Drain(queue, w->Id()), EventKind::Accepted);
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_EQ(accepted[0].control, 8);
    EXPECT_EQ(accepted[0].text, "Leex");
    EXPECT_EQ(accepted[1].control, 11);

    const QColor normal = last->palette().color(QPalette::Base);
    display->SetState(w->Id(), 8, disp::State::Refused, true);
    EXPECT_NE(last->palette().color(QPalette::Base), normal);
    // Refused, the same text left again is reported again.
    QTest::keyClick(last, Qt::Key_Tab);
    EXPECT_EQ(Only(Drain(queue, w->Id()), EventKind::Accepted).size(), 1u);
    display->SetText(w->Id(), 8, "Lee");
    EXPECT_EQ(last->palette().color(QPalette::Base), normal);
}

// Keys typed in turn: a key, or each character of a text.
QTestEventList Keys(std::initializer_list<std::variant<Qt::Key, const char*>> steps) {
    QTestEventList keys;
    for (const auto& step : steps) {
        if (const auto* key = std::get_if<Qt::Key>(&step)) {
            keys.addKeyClick(*key);
        } else {
            keys.addKeyClicks(QString::fromLatin1(std::get<const char*>(step)));
        }
    }
    return keys;
}

TEST_F(QtDisplayTest, AnEditEndsAsAcceptedEvenBackToTheSameTextAndEnterAlwaysAccepts) {
    disp::EventQueue queue;
    QtWindow* w = Show(Calculator(), queue);
    display->SetText(w->Id(), 4, "12:00 PM");
    auto* time = qobject_cast<QLineEdit*>(w->Widget(4));
    time->setFocus();
    Drain(queue, w->Id());

    // Where each case's keys start: in the field as the last case left it, in it again, or in
    // it again with its text selected.
    enum Start { Stay, Refocus, Retype };
    struct Case {
        const char* what;
        Start start;
        QTestEventList keys;
        int accepted;
    };
    Case cases[] = {
        {"Tab through untouched", Stay, Keys({Qt::Key_Tab}), 0},
        {"retyped unchanged, then Tab", Retype, Keys({"12:00 PM", Qt::Key_Tab}), 1},
        {"a character deleted and typed again, then Tab", Refocus,
         Keys({Qt::Key_End, Qt::Key_Backspace, "M", Qt::Key_Tab}), 1},
        {"Enter untouched", Refocus, Keys({Qt::Key_Return}), 1},
        {"Enter twice", Stay, Keys({"\r\r"}), 2},
        {"Enter, then Tab without an edit", Stay, Keys({Qt::Key_Return, Qt::Key_Tab}), 1},
    };
    for (Case& c : cases) {
        if (c.start != Stay) {
            time->setFocus();
        }
        if (c.start == Retype) {
            time->selectAll();
        }
        c.keys.simulate(time);
        const auto accepted = Only(Drain(queue, w->Id()), EventKind::Accepted);
        EXPECT_EQ(static_cast<int>(accepted.size()), c.accepted) << c.what;
        for (const Event& e : accepted) {
            EXPECT_EQ(e.control, 4) << c.what;
            EXPECT_EQ(e.text, "12:00 PM") << c.what;
        }
    }
}

TEST_F(QtDisplayTest, ATextFieldTakesOnlyWholeCharactersWithinItsBytes) {
    disp::EventQueue queue;
    QtWindow* w = Show(Form(), queue);
    display->SetFieldRules(w->Id(), 10, {1, {}});
    display->SetFieldRules(w->Id(), 6, {6, {}});
    auto* gender = qobject_cast<QLineEdit*>(w->Widget(10));
    auto* first = qobject_cast<QLineEdit*>(w->Widget(6));
    gender->setFocus();
    // Typed as a keyboard gives a character without a key of its own: two bytes.
    QKeyEvent accent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u00e9"));
    QCoreApplication::sendEvent(gender, &accent);
    EXPECT_EQ(gender->text(), QString());
    QTest::keyClicks(gender, "MF");
    EXPECT_EQ(gender->text(), QStringLiteral("M"));

    // Pasted or typed in the middle, what does not fit is cut from what was just inserted.
    first->setFocus();
    first->insert(QStringLiteral("Zo\u00eb"));  // 4 bytes
    first->setCursorPosition(1);
    first->insert(QStringLiteral("\u00e9\u00e9"));  // one fits
    EXPECT_EQ(first->text(), QStringLiteral("Z\u00e9o\u00eb"));
    first->clear();
    first->insert(QStringLiteral("abc\U0001F600"));  // 3 + 4 bytes: the emoji is left out whole
    EXPECT_EQ(first->text(), QStringLiteral("abc"));
}

TEST_F(QtDisplayTest, ARefusedFieldSaysWhatItExpectsAndEscapePutsBackTheLastValue) {
    disp::WindowDescription d = Calculator();
    d.frame = true;
    d.statusWidths = {-1, 60};
    disp::EventQueue queue;
    QtWindow* w = Show(d, queue);
    const std::string hint = "Expected: a time such as 2:30 PM";
    display->SetFieldRules(w->Id(), 4, {0, hint});
    display->SetText(w->Id(), 4, "12:00 PM");
    display->SetStatusText(w->Id(), 1, "Ready");
    auto* time = qobject_cast<QLineEdit*>(w->Widget(4));
    EXPECT_EQ(time->toolTip(), ToQ(hint));  // always, refused or not
    const auto sections = w->statusBar()->findChildren<QLabel*>();
    ASSERT_EQ(sections.size(), 2);

    time->setFocus();
    time->selectAll();
    QTest::keyClicks(time, "25:99");
    display->SetState(w->Id(), 4, disp::State::Refused, true);
    EXPECT_EQ(sections[0]->text(), ToQ(hint));
    QAccessibleInterface* readOut = QAccessible::queryAccessibleInterface(time);
    ASSERT_NE(readOut, nullptr);
    const auto invalid = [readOut] {
        int start = 0, end = 0;
        return readOut->textInterface()
                   ->attributes(1, &start, &end)
                   .contains(QStringLiteral("invalid:true")) &&
               start == 0 && end == readOut->textInterface()->characterCount();
    };
    EXPECT_TRUE(invalid()) << "an invalid entry for assistive tools";
    EXPECT_EQ(readOut->text(QAccessible::Description), ToQ(hint));
    // Refused again with a reason: the reason in place of the hint, until the refusal ends.
    display->SetRefusal(w->Id(), 4, "25 is no hour");
    display->SetState(w->Id(), 4, disp::State::Refused, true);
    EXPECT_EQ(sections[0]->text(), QStringLiteral("25 is no hour"));
    EXPECT_EQ(readOut->text(QAccessible::Description), QStringLiteral("25 is no hour"));
    QTest::keyClick(time, Qt::Key_Escape);
    EXPECT_EQ(time->text(), QStringLiteral("12:00 PM"));
    EXPECT_FALSE(time->property("refused").toBool());
    EXPECT_FALSE(invalid());
    EXPECT_EQ(sections[0]->text(), QStringLiteral("Ready"));
    display->SetState(w->Id(), 4, disp::State::Refused, true);
    EXPECT_EQ(sections[0]->text(), ToQ(hint)) << "the reason went with its refusal";
    QTest::keyClick(time, Qt::Key_Escape);

    // A spin box reads its text through its line edit: refused, that text is invalid too.
    display->SetText(w->Id(), 2, "4/31/11");
    display->SetRefusal(w->Id(), 2, "2011 has no 31 April");
    display->SetState(w->Id(), 2, disp::State::Refused, true);
    QAccessibleInterface* date = QAccessible::queryAccessibleInterface(w->Widget(2));
    ASSERT_NE(date, nullptr);
    ASSERT_NE(date->textInterface(), nullptr);
    int start = 0, end = 0;
    EXPECT_TRUE(date->textInterface()
                    ->attributes(2, &start, &end)
                    .contains(QStringLiteral("invalid:true")));
    EXPECT_EQ(date->text(QAccessible::Description), QStringLiteral("2011 has no 31 April"));
    display->SetState(w->Id(), 2, disp::State::Refused, false);
    // Put back, the field is as the program left it: leaving says nothing.
    Drain(queue, w->Id());
    QTest::keyClick(time, Qt::Key_Tab);
    EXPECT_TRUE(Only(Drain(queue, w->Id()), EventKind::Accepted).empty());
}

TEST_F(QtDisplayTest, SpinArrowsAndAlertKeysAreReported) {
    disp::EventQueue queue;
    QtWindow* w = Show(Calculator(), queue);
    display->SetText(w->Id(), 2, "1/2/2000");
    display->SetFocus(w->Id(), 2);
    ASSERT_TRUE(WaitFor([w] { return w->Get(disp::Property::Focus) == 2; }));
    Drain(queue, w->Id());
    QWidget* spin = w->Widget(2);
    QTest::keyClick(spin, Qt::Key_Up);
    QTest::keyClick(spin, Qt::Key_Down);
    QTest::keyClick(spin, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(spin, Qt::Key_F2);  // not an alert key yet
    display->SetAlertKeys(w->Id(), {113});
    QTest::keyClick(spin, Qt::Key_F2);
    std::vector<std::tuple<EventKind, int, int>> got;
    for (const Event& e : Drain(queue, w->Id())) {
        got.emplace_back(e.kind, e.control, e.value);
    }
    const std::vector<std::tuple<EventKind, int, int>> want = {
        {EventKind::SpinUp, 2, 0},
        {EventKind::SpinDown, 2, 0},
        {EventKind::AlertKey, 2, disp::kCtrlR},
        {EventKind::AlertKey, 2, 113},
    };
    EXPECT_EQ(got, want);

    // Typed text in a spin box is reported on leaving and stays shown.
    QTest::keyClick(spin, Qt::Key_End);
    QTest::keyClicks(spin, "9");
    QTest::keyClick(spin, Qt::Key_Tab);
    const auto accepted = Only(Drain(queue, w->Id()), EventKind::Accepted);
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].text, "1/2/20009");
    EXPECT_EQ(display->Text(w->Id(), 2), "1/2/20009");
}

// An assistive tool puts a text in whole, in a window that need not be active: it is reported
// at once, as if typed and left; a text the program shows is not, nor is typing before it is
// left.
TEST_F(QtDisplayTest, ATextPutInByAnAssistiveToolIsReportedAtOnce) {
    disp::EventQueue queue;
    QtWindow* w = Show(Calculator(), queue);
    display->SetText(w->Id(), 2, "1/2/2000");
    display->SetText(w->Id(), 4, "12:00 PM");
    EXPECT_TRUE(Only(Drain(queue, w->Id()), EventKind::Accepted).empty());

    for (const int control : {2, 4}) {  // a spin box and an entry
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(w->Widget(control));
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->editableTextInterface(), nullptr);
        field->editableTextInterface()->replaceText(0, field->textInterface()->characterCount(),
                                                    QStringLiteral("4/24/2011"));
        const auto accepted = Only(Drain(queue, w->Id()), EventKind::Accepted);
        ASSERT_EQ(accepted.size(), 1u) << control;
        EXPECT_EQ(accepted[0].control, control);
        EXPECT_EQ(accepted[0].text, "4/24/2011");
    }

    auto* time = qobject_cast<QLineEdit*>(w->Widget(4));
    time->setFocus();
    QTest::keyClicks(time, "1");
    EXPECT_TRUE(Only(Drain(queue, w->Id()), EventKind::Accepted).empty());
    QTest::keyClick(time, Qt::Key_Tab);
    EXPECT_EQ(Only(Drain(queue, w->Id()), EventKind::Accepted).size(), 1u);
}

// In view mode the entries look read-only and still take the focus; the default button is
// drawn apart from the flat ones; assistive tools read a display-only value and the list's name.
TEST_F(QtDisplayTest, ReadOnlyLookDefaultButtonAndWhatAssistiveToolsRead) {
    disp::EventQueue queue;
    QtWindow* w = Show(Form(), queue);
    QWidget* first = w->Widget(6);
    const QColor editable = first->palette().color(QPalette::Base);
    ASSERT_NE(editable, first->palette().color(QPalette::Window));
    w->SetState(6, disp::State::ReadOnly, true);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(first)->isReadOnly());
    EXPECT_EQ(first->palette().color(QPalette::Base), first->palette().color(QPalette::Window));
    EXPECT_NE(first->focusPolicy(), Qt::NoFocus);
    w->SetState(6, disp::State::ReadOnly, false);
    EXPECT_EQ(first->palette().color(QPalette::Base), editable);

    // The same flat button drawn as the default and as an ordinary one looks different.
    auto* ok = qobject_cast<QPushButton*>(w->Widget(11));
    ASSERT_TRUE(ok->isDefault() && ok->isFlat());
    const QImage marked = ok->grab().toImage();
    ok->setDefault(false);
    const QImage plain = ok->grab().toImage();
    ok->setDefault(true);
    EXPECT_NE(marked, plain);

    w->SetText(4, "17");
    QAccessibleInterface* id = QAccessible::queryAccessibleInterface(w->Widget(4));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->text(QAccessible::Name), QStringLiteral("Id"));
    EXPECT_EQ(id->text(QAccessible::Value), QStringLiteral("17"));
    ASSERT_NE(id->textInterface(), nullptr);
    EXPECT_EQ(id->textInterface()->text(0, id->textInterface()->characterCount()),
              QStringLiteral("17"));

    disp::EventQueue other;
    QtWindow* browse = Show(Browse(), other);
    auto* list = dynamic_cast<qtdisp::ListControl*>(browse->Widget(1));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Rows()->accessibleName(), QStringLiteral("Browsing the people file"));
    display->Destroy(browse->Id());
    display->Destroy(w->Id());
}

}  // namespace
