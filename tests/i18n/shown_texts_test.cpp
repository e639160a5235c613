// The texts every window and message shows, with the catalogues built in, against the texts as
// written. Run in an English locale, each is the written text byte for byte; run in German
// (SUITE_SHOWN=translated), each has a translation that keeps the blanks padding its ends and
// shows it, the fields of a message survive it, each window's and each menu's access keys stay
// apart, and Qt's own buttons follow.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/classes/error_manager.h"
#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_translation.h"
#include "platform/display/qt/qt_window.h"
#include "platform/runtime/regional_text.h"
#include "platform/runtime/translation.h"
#include "tests/layout/every_window.h"

namespace {

using disp::ControlKind;

// QApplication keeps references to argc and argv for as long as it lives, so they are globals and
// not locals of the set-up.
int g_argc = 1;
char g_name[] = "shown_texts_test";
char* g_argv[] = {g_name, nullptr};

bool Translated() {
    return qgetenv("SUITE_SHOWN") == "translated";
}

// One text on the screen: where it stands, what it was written as, what is shown.
struct ShownText {
    std::string where;
    std::string source;
    QString shown;
};

// How many blanks a text has before its first and after its last other character.
std::pair<std::size_t, std::size_t> EndBlanks(const std::string& text) {
    // For "  ab " this gives 2 and 1: the last other character is at 3, and 5 - 1 - 3 is 1. A text
    // of blanks alone counts them at both ends, three blanks giving 3 and 3, and an empty text
    // gives 0 and 0.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {text.size(), text.size()};
    }
    return {first, text.size() - 1 - text.find_last_not_of(' ')};
}

// Finds the letter after the first single ampersand, in lower case so that "&Close" and "&copy"
// count as the same key. A doubled ampersand is a literal one and is skipped as a pair: "A && &B"
// gives b. An ampersand at the very end marks nothing, and a text without a key gives a null
// QChar.
QChar AccessKey(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'&') {
            if (text[i + 1] != u'&') {
                return text[i + 1].toLower();
            }
            ++i;
        }
    }
    return {};
}

// Shares one application and one catalogue among the tests. WindowTexts builds a window and reads
// its texts back from the widgets, so a test can run it once without the catalogue and once with
// it and compare the two lists.
class ShownTextsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_app = std::make_unique<QApplication>(g_argc, g_argv);
        qtdisp::InstallTranslations();
        qtdisp::InstallQtTranslations(*s_app);
        // SetTranslator returns the translator it replaces, so taking the catalogue out and
        // putting it back is how the suite gets hold of it. It is empty when no translation was
        // installed.
        s_catalogue = rt::SetTranslator({});
        rt::SetTranslator(s_catalogue);
    }
    static void TearDownTestSuite() { s_app.reset(); }

    // Every text of the window as the Qt display shows it, built with the catalogue or without.
    std::vector<ShownText> WindowTexts(const disp::WindowDescription& description,
                                       bool withCatalogue) {
        // Swapped before the window is created, as the texts are translated while it is built, and
        // put back once it is destroyed.
        const rt::Translator kept = rt::SetTranslator(withCatalogue ? s_catalogue : nullptr);
        qtdisp::QtDisplay display;
        disp::EventQueue queue;
        const disp::WindowId id = display.Create(description, queue);
        qtdisp::QtWindow* w = display.Window(id);
        // Filled in an order that depends on the description alone, not on the language, so that
        // entry i of one run matches entry i of another.
        std::vector<ShownText> texts;
        texts.push_back({"caption", description.caption, w->windowTitle()});
        for (const disp::NumberedControl& n : disp::NumberControls(w->Description())) {
            const disp::Control& c = *n.control;
            const std::string where = description.label + " " + c.label;
            switch (c.kind) {
                case ControlKind::Prompt:
                case ControlKind::Button:
                case ControlKind::Group:
                case ControlKind::Tab:
                    texts.push_back({where, c.text, QString::fromStdString(w->Text(n.number))});
                    break;
                case ControlKind::Menu:
                case ControlKind::Item:
                    texts.push_back({where, c.text, w->MenuAction(n.number)->text()});
                    texts.push_back(
                        {where + " message", c.message, w->MenuAction(n.number)->statusTip()});
                    break;
                case ControlKind::List: {
                    // The headings shown belong to the tree widget inside the list's own widget;
                    // the written ones are parsed from the format string, column by column in the
                    // same order.
                    const auto* rows = w->Widget(n.number)->findChild<QTreeWidget*>();
                    const auto columns = disp::ParseListFormat(c.listFormat);
                    for (std::size_t i = 0; i < columns.size(); ++i) {
                        texts.push_back({where + " heading", columns[i].header,
                                         rows->headerItem()->text(static_cast<int>(i))});
                    }
                    break;
                }
                default:
                    break;
            }
            // A field is named for assistive tools by its prompt, else by its status help.
            const bool field = c.kind == ControlKind::Entry || c.kind == ControlKind::SpinBox ||
                               c.kind == ControlKind::String || c.kind == ControlKind::List;
            if (field) {
                // LabelFor gives 0 for a field without a prompt; the name is then expected from
                // the field's message, and with that empty too there is nothing to compare.
                const int prompt = disp::LabelFor(w->Description(), n.number);
                const std::string& name =
                    prompt != 0 ? disp::ControlByNumber(w->Description(), prompt)->text : c.message;
                if (!name.empty()) {
                    texts.push_back({where + " name", name, w->Widget(n.number)->accessibleName()});
                }
            }
            // Menus and items are read through MenuAction above; tips and messages here need a
            // widget, which not every control has.
            if (n.number > 0 && w->Widget(n.number) != nullptr) {
                if (!c.tip.empty()) {
                    texts.push_back({where + " tip", c.tip, w->Widget(n.number)->toolTip()});
                }
                if (!c.message.empty()) {
                    texts.push_back(
                        {where + " message", c.message, w->Widget(n.number)->statusTip()});
                }
            }
        }
        display.Destroy(id);
        // Lets Qt deal with what the destroyed window left in the event queue before the next one
        // is built.
        QCoreApplication::processEvents();
        rt::SetTranslator(kept);
        return texts;
    }

    static std::unique_ptr<QApplication> s_app;
    static rt::Translator s_catalogue;
};
std::unique_ptr<QApplication> ShownTextsTest::s_app;
rt::Translator ShownTextsTest::s_catalogue;

TEST_F(ShownTextsTest, EveryWindowShowsItsTextsInTheLanguageOfTheEnvironment) {
    ASSERT_EQ(static_cast<bool>(s_catalogue), Translated())
        << "a catalogue is loaded exactly when the locale asks for a translation";
    for (const suite_test::WindowCase& window : suite_test::kEveryWindow) {
        SCOPED_TRACE(window.name);
        // The description is made afresh for each pass, so nothing from the first window carries
        // over into the second.
        const std::vector<ShownText> written = WindowTexts(window.window(), false);
        const std::vector<ShownText> shown = WindowTexts(window.window(), true);
        // The loop below pairs the two lists by index, so a difference in length has to stop the
        // test.
        ASSERT_EQ(shown.size(), written.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const ShownText& s = shown[i];
            // In English both passes must show the same characters. The checks further down make
            // sense with a translation alone.
            if (!Translated()) {
                EXPECT_EQ(s.shown.toStdString(), written[i].shown.toStdString()) << s.where;
                continue;
            }
            if (s.source.empty()) {
                continue;
            }
            const std::string translation = s_catalogue(rt::kWindowTexts, s.source);
            EXPECT_FALSE(translation.empty()) << s.where << ": \"" << s.source << "\" untranslated";
            // The blanks that pad a text (a group's caption off its frame's line) stay.
            EXPECT_EQ(EndBlanks(translation), EndBlanks(s.source))
                << s.where << ": \"" << translation << "\" for \"" << s.source << "\"";
            // A word that is the same in both languages is a valid translation, but cannot look
            // different on the screen, so it is left out of this comparison.
            if (!translation.empty() && translation != s.source) {
                EXPECT_NE(s.shown, written[i].shown) << s.where << ": the translation is not shown";
            }
        }
        if (!Translated()) {
            continue;
        }
        // Access keys: one of each letter among the window's controls, among the menu bar's
        // menus, and within each menu.
        std::map<std::string, std::map<QChar, std::string>> keys;
        const disp::WindowDescription& d = window.window();
        for (const disp::NumberedControl& n : disp::NumberControls(d)) {
            const ControlKind kind = n.control->kind;
            if (kind == ControlKind::MenuBar || kind == ControlKind::Separator ||
                kind == ControlKind::Line) {
                continue;
            }
            // WindowTexts has put the catalogue back by now, so Shown gives the translated text,
            // whose access key may differ from the written one.
            const QChar key = AccessKey(qtdisp::Shown(n.control->text));
            if (key.isNull()) {
                continue;
            }
            // Keys have to differ only within a group. Two controls of the window with the key c
            // clash, while an item with c under a menu falls into that menu's group and does not.
            const std::string group = n.number > 0 ? "window" : "menu " + std::to_string(n.parent);
            // emplace keeps the first holder of a key when a second one comes, so on a clash `at`
            // still names the control that had it, for the failure message.
            auto [at, fresh] = keys[group].emplace(key, n.control->label);
            EXPECT_TRUE(fresh) << group << ": " << n.control->label << " and " << at->second
                               << " share the access key " << QString(key).toStdString();
        }
    }
}

TEST_F(ShownTextsTest, EveryMessageShowsItsTextWithItsFieldsFilled) {
    classes::ErrorManager errors;
    // Marker values that come through translation unchanged, so they can be counted in the written
    // and the shown text alike.
    errors.SetFile("FILE#");
    errors.SetKey("KEY#");
    errors.SetErrorText("ERROR#");
    // The loop relies on the ids running from 0 up to this one without gaps. An id added after it
    // would not be checked until this line names the new last one.
    const auto last = static_cast<int>(classes::Msg::ReservationLost);
    for (int m = 0; m <= last; ++m) {
        const auto id = static_cast<classes::Msg>(m);
        // The catalogue is out just long enough to get the written title and text, and back before
        // the calls that are compared with them.
        const rt::Translator kept = rt::SetTranslator({});
        const std::string title = errors.Title(id), text = errors.Text(id);
        rt::SetTranslator(kept);
        SCOPED_TRACE(title);
        if (!Translated()) {
            EXPECT_EQ(errors.Title(id), title);
            EXPECT_EQ(errors.Text(id), text);
            continue;
        }
        const classes::MessageText& entry = classes::ErrorManager::Entry(id);
        // The lookup takes the texts of the table itself, with their fields not yet filled in,
        // because those are the catalogue's keys; the filled text would not be found.
        for (const char* source : {entry.title, entry.text}) {
            EXPECT_FALSE(s_catalogue(rt::kMessageTexts, source).empty())
                << "\"" << source << "\" untranslated";
        }
        // Stricter than for the windows: a message whose translation equals its source fails here.
        EXPECT_NE(errors.Title(id), title);
        EXPECT_NE(errors.Text(id), text);
        const QString shown = QString::fromStdString(errors.Text(id));
        const QString written = QString::fromStdString(text);
        for (const char* field : {"FILE#", "KEY#", "ERROR#"}) {
            // Counts and not positions are compared, since another language may put the fields in
            // a different order but must not drop or repeat one.
            EXPECT_EQ(shown.count(QLatin1String(field)), written.count(QLatin1String(field)))
                << field << " in \"" << shown.toStdString() << "\"";
        }
        EXPECT_EQ(shown.count(u'\n'), written.count(u'\n')) << "lines";
    }
}

TEST_F(ShownTextsTest, HintsAndStandardButtonsFollowTheLanguage) {
    const std::string time = rt::regional::ShortTimeHint();
    // Looking backwards from position 0 can match at the very start alone, so 0 means the hint
    // begins with this phrase. The example time after it is left unchecked, as it depends on the
    // regional format.
    EXPECT_EQ(
        time.rfind(Translated() ? "Erwartet: eine Uhrzeit wie " : "Expected: a time such as ", 0),
        0U)
        << time;
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The ampersand is part of the text compared, so the access keys are checked too; Cancel is
    // expected without one in both languages.
    const std::pair<QMessageBox::StandardButton, const char*> expected[] = {
        {QMessageBox::Yes, Translated() ? "&Ja" : "&Yes"},
        {QMessageBox::No, Translated() ? "&Nein" : "&No"},
        {QMessageBox::Cancel, Translated() ? "Abbrechen" : "Cancel"},
    };
    for (const auto& [button, text] : expected) {
        EXPECT_EQ(box.button(button)->text().toStdString(), text);
    }
}

}  // namespace
