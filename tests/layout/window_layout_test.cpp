// Every window description of the three programs, built by the real Qt display with the font it
// resolves: no prompt's text meets another control, every output field shows the widest text of
// its picture whole and right-aligned (the minus sign of the most negative value included), a
// list's headings stand whole over their columns, and the frame's first status section holds its
// text.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_style.h"
#include "platform/display/qt/qt_translation.h"
#include "platform/display/qt/qt_units.h"
#include "platform/display/qt/qt_window.h"
#include "platform/runtime/picture.h"
#include "tests/layout/every_window.h"

namespace {

using disp::ControlKind;
using qtdisp::GroupCaption;
using qtdisp::GroupFrameTop;
using qtdisp::QtWindow;

int g_argc = 1;
char g_name[] = "window_layout_test";
char* g_argv[] = {g_name, nullptr};

using Case = suite_test::WindowCase;

QString Plain(QString text) {
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text;
}

// The texts of the most characters a picture shows: its largest value and, where it has a sign,
// its most negative one; found by growing the value until the picture gives up on it. A text
// picture shows a number as its digits.
std::vector<std::string> WidestTexts(const rt::Picture& picture) {
    const rt::Clock& clock = rt::SystemClock();  // numbers and texts: the day plays no part
    std::vector<std::string> texts;
    for (int sign : {1, -1}) {
        std::string best;
        rt::Int128 value = 0;
        for (int digits = 1; digits <= 36; ++digits) {
            value = value * 10 + 9;
            std::string shown;
            if (picture.Kind() == rt::PictureKind::Text) {
                if (sign < 0) {
                    break;
                }
                shown = picture.Format(rt::Decimal::FromScaled(value, 0), clock);
            } else {
                shown =
                    picture.Format(rt::Decimal::FromScaled(sign * value, picture.Places()), clock);
            }
            if (shown.empty() || shown.front() == '#' ||
                shown.size() > static_cast<std::size_t>(picture.Width())) {
                break;
            }
            best = shown;
        }
        if (!best.empty()) {
            texts.push_back(best);
        }
    }
    texts.push_back(picture.Kind() == rt::PictureKind::Text
                        ? picture.Format(rt::Decimal::FromInt(0), clock)
                        : picture.Format(rt::Decimal::FromScaled(0, picture.Places()), clock));
    return texts;
}

// The rectangle a line edit lays its text out in: the style's contents, less the edit's own
// text margins and the two pixels it keeps on either side.
QRect TextRect(const QLineEdit& edit) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    option.lineWidth = edit.hasFrame()
                           ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit)
                           : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (edit.isReadOnly()) {
        option.state |= QStyle::State_ReadOnly;
    }
    QRect r = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    r = r.marginsRemoved(edit.textMargins());
    return r.adjusted(2, 0, -2, 0);
}

class WindowLayoutTest : public ::testing::TestWithParam<Case> {
protected:
    // The application lives through the suite, not into the exit handlers, where Qt's own
    // statics are already gone.
    // The texts in the language of the environment, as a program shows them.
    static void SetUpTestSuite() {
        s_app = std::make_unique<QApplication>(g_argc, g_argv);
        qtdisp::InstallTranslations();
        qtdisp::InstallQtTranslations(*s_app);
    }
    static void TearDownTestSuite() { s_app.reset(); }
    void SetUp() override { display = std::make_unique<qtdisp::QtDisplay>(); }
    void TearDown() override {
        display.reset();
        QCoreApplication::processEvents();
    }

    enum class Clock { Off, On };
    // The case's window opened, a frame's status bar holding the credits (and, with Clock::On,
    // a long date and a time); null unless it shows.
    QtWindow* Opened(disp::EventQueue& queue, Clock clock) {
        const disp::WindowDescription& description = GetParam().window();
        const disp::WindowId id = display->Create(description, queue);
        QtWindow* w = display->Window(id);
        if (w == nullptr) {
            return nullptr;
        }
        if (description.frame) {
            w->SetStatusText(calc::frame::kCredit1, calc::frame::kCreditText1);
            w->SetStatusText(calc::frame::kCredit2, calc::frame::kCreditText2);
            if (clock == Clock::On) {
                w->SetStatusText(calc::frame::kDate, "Wednesday, September 30, 2026");
                w->SetStatusText(calc::frame::kTime, "12:59PM");
            }
        }
        display->Open(id);
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }

    static std::unique_ptr<QApplication> s_app;
    std::unique_ptr<qtdisp::QtDisplay> display;
};
std::unique_ptr<QApplication> WindowLayoutTest::s_app;

TEST_P(WindowLayoutTest, PromptsClearOfControlsAndValuesShownWhole) {
    const disp::WindowDescription& description = GetParam().window();
    disp::EventQueue queue;
    QtWindow* w = Opened(queue, Clock::Off);
    ASSERT_NE(w, nullptr);
    const disp::WindowId id = w->Id();

    // The designed face, or the stand-in picked for it, really is the one drawn with.
    const QFontInfo font(w->font());
    EXPECT_EQ(font.family().toStdString(), "Liberation Sans") << description.font.face;
    // Run scaled (QT_SCALE_FACTOR), the window really is drawn at that device pixel ratio.
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    EXPECT_DOUBLE_EQ(w->devicePixelRatio(), scale.isEmpty() ? 1.0 : scale.toDouble());
    const QFontMetrics fm(w->font());

    const auto controls = disp::NumberControls(w->Description());
    const QRect client = w->centralWidget()->rect();
    for (const disp::NumberedControl& n : controls) {
        if (n.number <= 0 || w->Widget(n.number) == nullptr) {
            continue;
        }
        const std::string where =
            description.label + " control " + std::to_string(n.number) + " " + n.control->label;
        QWidget* widget = w->Widget(n.number);
        EXPECT_TRUE(client.contains(widget->geometry())) << where << " lies outside the window";

        if (auto* button = qobject_cast<QPushButton*>(widget); button && !button->icon().isNull()) {
            // An icon is drawn from pixels of the screen's own density, not blown up.
            const QPixmap pixels = button->icon().pixmap(button->iconSize(), w->devicePixelRatio());
            EXPECT_DOUBLE_EQ(pixels.devicePixelRatio(), w->devicePixelRatio()) << where;
        }

        if (n.control->kind == ControlKind::Prompt) {
            auto* label = qobject_cast<QLabel*>(widget);
            ASSERT_NE(label, nullptr) << where;
            const QRect text(label->geometry().topLeft(),
                             QSize(fm.horizontalAdvance(Plain(label->text())), label->height()));
            for (const disp::NumberedControl& other : controls) {
                QWidget* o = other.number > 0 ? w->Widget(other.number) : nullptr;
                if (o == nullptr || o == widget) {
                    continue;
                }
                const QRect g = o->geometry();
                if (other.control->kind == ControlKind::Group && g.contains(text)) {
                    // Inside a frame: clear of its caption and its edges.
                    const QRect inner = g.adjusted(2, fm.height(), -2, -2);
                    EXPECT_TRUE(inner.contains(text))
                        << where << " meets the frame of " << other.control->label;
                } else if (other.control->kind == ControlKind::Sheet && g.contains(text)) {
                    auto* sheet = qobject_cast<QTabWidget*>(o);
                    const QRect page = g.adjusted(0, sheet->tabBar()->height(), 0, 0);
                    EXPECT_TRUE(page.contains(text)) << where << " meets the tabs";
                } else {
                    EXPECT_FALSE(g.intersects(text))
                        << where << " \"" << label->text().toStdString() << "\" meets "
                        << other.control->label;
                }
            }
        }

        const bool output = (n.control->kind == ControlKind::Entry && n.control->output) ||
                            n.control->kind == ControlKind::String;
        if (!output) {
            continue;
        }
        const auto picture = rt::Picture::Parse(n.control->text);
        ASSERT_TRUE(picture.has_value()) << where;
        const bool number = picture->Kind() == rt::PictureKind::Number;
        for (const std::string& value : WidestTexts(*picture)) {
            SCOPED_TRACE(where + " showing \"" + value + "\"");
            w->SetText(n.number, value);
            const QString shown = QString::fromStdString(w->Text(n.number));
            EXPECT_EQ(shown.toStdString(), QString::fromStdString(value).trimmed().toStdString())
                << "no padding blanks";
            const int advance = fm.horizontalAdvance(shown);
            if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
                if (number) {
                    EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
                }
                // The edit scrolls, cutting the first characters, once the text and the cursor
                // after it no longer fit.
                const QRect room = TextRect(*edit);
                EXPECT_LE(advance + 1, room.width())
                    << "cut: needs " << advance + 1 << " px of " << room.width();
                if (!shown.isEmpty() && shown.front() == QLatin1Char('-')) {
                    EXPECT_GE(room.right() + 1 - advance, room.left()) << "minus sign cut";
                }
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                EXPECT_LE(advance + label->indent(), label->contentsRect().width());
            } else {
                ADD_FAILURE() << where << " is neither an edit nor a text";
            }
        }
    }

    for (const QTreeWidget* list : w->findChildren<QTreeWidget*>()) {
        const QHeaderView* header = list->header();
        for (int i = 0; i < header->count(); ++i) {
            // The header draws a heading as far as a pixel from its section's edge.
            const QString heading = list->headerItem()->text(i);
            EXPECT_EQ(header->fontMetrics().elidedText(heading, Qt::ElideRight,
                                                       header->sectionSize(i) - 2),
                      heading)
                << description.label << " cuts the heading \"" << heading.toStdString() << "\"";
        }
    }

    if (description.frame) {
        auto* section = w->statusBar()->findChildren<QLabel*>().value(0);
        ASSERT_NE(section, nullptr);
        EXPECT_LE(fm.horizontalAdvance(section->text()),
                  section->contentsRect().width() - 2 * section->margin())
            << "the first status section cuts \"" << section->text().toStdString() << "\"";
    }
    display->Destroy(id);
}

// Where a field draws the top of its text, in the window's client area: a line edit centres its
// text in its contents, as a spin box's own line edit does in the spin box.
int TextTop(const QWidget& field, const QWidget& client) {
    const auto* edit = qobject_cast<const QLineEdit*>(&field);
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&field)) {
        edit = spin->findChild<QLineEdit*>();
    }
    if (edit == nullptr) {
        return field.mapTo(&client, QPoint(0, 0)).y();
    }
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    option.state |= QStyle::State_Sunken;
    const QRect r = edit->style()
                        ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                        .marginsRemoved(edit->textMargins());
    const int top = r.y() + (r.height() - edit->fontMetrics().height() + 1) / 2;
    return edit->mapTo(&client, QPoint(0, top)).y();
}

bool IsTyped(ControlKind kind) {
    return kind == ControlKind::Entry || kind == ControlKind::SpinBox ||
           kind == ControlKind::String;
}

// The window stands whole on the screen, however small the screen or large the scale; a prompt
// keeps at least a dialog unit of room from every field on its line, and every member of a frame
// stands below the frame's caption; the fields of one line show their texts on one line.
TEST_P(WindowLayoutTest, WholeOnTheScreenWithRoomRoundPromptsAndTextsInLine) {
    const disp::WindowDescription& description = GetParam().window();
    disp::EventQueue queue;
    QtWindow* w = Opened(queue, Clock::On);
    ASSERT_NE(w, nullptr);
    const disp::WindowId id = w->Id();

    const QRect area = w->screen()->availableGeometry();
    // No window-manager frame under this platform: a title bar as the style draws one.
    const int bar = w->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QRect outer = w->frameGeometry().adjusted(0, -bar, 0, 0);
    EXPECT_LE(outer.width(), area.width()) << description.label << " wider than the screen";
    EXPECT_LE(outer.height(), area.height()) << description.label << " taller than the screen";
    if (description.frame && w->statusBar() != nullptr) {
        for (const QLabel* section : w->statusBar()->findChildren<QLabel*>()) {
            EXPECT_LE(section->fontMetrics().horizontalAdvance(section->text()),
                      section->contentsRect().width())
                << "a status section cuts \"" << section->text().toStdString() << "\"";
        }
    }

    const QFontMetrics fm(w->font());
    // A dialog unit, and never less than the eye sees as room between two things.
    const int unit = std::max(2, qtdisp::Units(w->font()).X(1));
    QWidget* client = w->centralWidget();
    const auto controls = disp::NumberControls(w->Description());
    for (const disp::NumberedControl& n : controls) {
        QWidget* widget = n.number > 0 ? w->Widget(n.number) : nullptr;
        if (widget == nullptr) {
            continue;
        }
        const std::string where =
            description.label + " control " + std::to_string(n.number) + " " + n.control->label;
        if (n.control->kind == ControlKind::Prompt) {
            auto* label = qobject_cast<QLabel*>(widget);
            ASSERT_NE(label, nullptr) << where;
            const QRect text(label->geometry().topLeft(),
                             QSize(fm.horizontalAdvance(Plain(label->text())), label->height()));
            for (const disp::NumberedControl& other : controls) {
                QWidget* o = other.number > 0 ? w->Widget(other.number) : nullptr;
                if (o == nullptr || !IsTyped(other.control->kind) || o->isHidden()) {
                    continue;
                }
                const QRect g = o->geometry();
                if (g.bottom() < text.top() || g.top() > text.bottom()) {
                    continue;  // another line
                }
                const int room = g.left() >= text.center().x() ? g.left() - (text.right() + 1)
                                                               : text.left() - (g.right() + 1);
                EXPECT_GE(room, unit) << where << " \"" << label->text().toStdString() << "\" is "
                                      << room << " px from " << other.control->label;
            }
        }
        if (n.parent > 0 &&
            disp::ControlByNumber(w->Description(), n.parent)->kind == ControlKind::Group) {
            auto* box = qobject_cast<QGroupBox*>(w->Widget(n.parent));
            ASSERT_NE(box, nullptr) << where;
            const int below =
                std::max(GroupCaption(*box).bottom() + 1, GroupFrameTop(*box) + 1 + unit);
            EXPECT_GE(widget->geometry().top(), box->y() + below)
                << where << " meets the caption of " << n.parent;
        }
        if (n.control->kind != ControlKind::Entry && n.control->kind != ControlKind::SpinBox) {
            continue;
        }
        for (const disp::NumberedControl& other : controls) {
            QWidget* o = other.number > n.number ? w->Widget(other.number) : nullptr;
            if (o != nullptr && other.control->y == n.control->y &&
                (other.control->kind == ControlKind::Entry ||
                 other.control->kind == ControlKind::SpinBox)) {
                EXPECT_NEAR(TextTop(*o, *client), TextTop(*widget, *client), 1)
                    << where << " and " << other.control->label << " show their texts apart";
            }
        }
    }
    display->Destroy(id);
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WindowLayoutTest,
                         ::testing::ValuesIn(suite_test::kEveryWindow),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
