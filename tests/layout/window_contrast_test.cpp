// Every window of the three programs drawn by the Qt display under the style's light palette and
// a dark one as a desktop gives it, and after a switch from one to the other while it is open:
// what each control shows stands out from its background as text must to read well (an icon as
// a control's parts must), fields take the background of their kind from the palette of the
// moment, and a refused field reads as refused. Read from the drawn pixels, not from the
// palettes asked for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_field.h"
#include "platform/display/qt/qt_list.h"
#include "platform/display/qt/qt_style.h"
#include "platform/display/qt/qt_window.h"
#include "tests/layout/every_window.h"

namespace {

using disp::ControlKind;
using Case = suite_test::WindowCase;
using qtdisp::QtWindow;

// QApplication keeps a reference to argc and the argv pointer for its whole life, so these are
// globals and outlast the application made in SetUpTestSuite().
int g_argc = 1;
char g_name[] = "window_contrast_test";
char* g_argv[] = {g_name, nullptr};

constexpr double kReadable = 4.5;

// The dark palette desktops give the base style.
QPalette Dark() {
    // QPalette(button, window) works out the roles not named below from these two colours.
    const QColor window(53, 53, 53), base(42, 42, 42), text(Qt::white), off(127, 127, 127);
    QPalette p(window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, off);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    // setColor() without a group writes the active, inactive and disabled colours alike, so the
    // disabled ones must be set after the calls above or they would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, off);
    }
    return p;
}

// Leaves alpha out. check() also compares these strings for equality, so that a failure prints two
// colours a person can read.
std::string Rgb(QRgb c) {
    std::ostringstream out;
    out << "rgb(" << qRed(c) << "," << qGreen(c) << "," << qBlue(c) << ")";
    return out.str();
}

// What is drawn in an area: the colour most of it has, and the one that stands out from that
// the most, which is the text's where there is text.
struct Ink {
    // The values of an area of one colour: a colour against itself has a ratio of 1, so a blank
    // area fails any limit above that and text stays 0.
    QRgb background = 0;
    QRgb text = 0;
    double ratio = 1;
};

// Counts every pixel's colour, takes the most frequent as the background, then looks for the
// colour with the highest contrast to it. The blended pixels at the edges of letters lie between
// the two colours, so the solid part of a stroke decides the ratio. An area wholly outside the
// image counts nothing and comes back with a ratio of 1.
Ink InkIn(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    const QRect within = area.intersected(image.rect());
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            // Alpha is forced to opaque so that one colour is not counted as two because of
            // differing alpha.
            ++counts[image.pixel(x, y) | 0xff000000u];
        }
    }
    Ink ink;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ink.background = it.key();
        }
    }
    // A second pass is needed because the background is not known until every count has been
    // compared.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = qtdisp::ContrastRatio(QColor(it.key()), QColor(ink.background));
        if (ratio > ink.ratio) {
            ink.ratio = ratio;
            ink.text = it.key();
        }
    }
    return ink;
}

// Told apart at a glance: one channel at least an eighth of its range away.
bool Distinct(QRgb a, QRgb b) {
    // White beside (255,220,220) differs by 35 in green and is distinct; (42,42,42) beside
    // (70,42,42) differs by 28 at most and is not.
    return std::abs(qRed(a) - qRed(b)) >= 32 || std::abs(qGreen(a) - qGreen(b)) >= 32 ||
           std::abs(qBlue(a) - qBlue(b)) >= 32;
}

// One application serves the whole suite, while the display is made anew for each case. fill()
// puts values and states into a window and check() measures what is drawn; the two share the
// numbers of the refused and the read-only entry.
class WindowContrastTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        s_app = std::make_unique<QApplication>(g_argc, g_argv);
        qtdisp::InstallStyle();
    }
    // Destroyed here rather than with the other statics at exit, while Qt's own statics still
    // exist.
    static void TearDownTestSuite() { s_app.reset(); }
    void SetUp() override {
        // The application palette is global and the test changes it, so a case begins from the
        // standard one whatever ran before.
        QApplication::setPalette(QApplication::style()->standardPalette());
        display = std::make_unique<qtdisp::QtDisplay>();
    }
    void TearDown() override {
        display.reset();
        // Events still posted once the display is gone are delivered now, before the palette
        // changes and the next case begins.
        QCoreApplication::processEvents();
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    // Something to show in every control that shows a value; one entry refused, one read-only.
    void fill(QtWindow* w) {
        for (const disp::NumberedControl& n : disp::NumberControls(w->Description())) {
            if (n.number <= 0 || w->Widget(n.number) == nullptr) {
                continue;
            }
            switch (n.control->kind) {
                case ControlKind::Entry:
                case ControlKind::SpinBox:
                case ControlKind::String:
                    w->SetText(n.number, "Ag 1234");
                    // Spin boxes, strings and output entries are done once they have a text; an
                    // entry open to typing goes on to be given a state.
                    if (n.control->kind != ControlKind::Entry || n.control->output) {
                        break;
                    }
                    // 0 means none chosen yet, which works because numbers of 0 and below were
                    // skipped above. With open entries numbered 3, 5 and 8, number 3 is refused, 5
                    // becomes read-only and 8 stays plain.
                    if (refused == 0) {
                        refused = n.number;
                        w->SetState(n.number, disp::State::Refused, true);
                    } else if (readOnly == 0) {
                        readOnly = n.number;
                        w->SetState(n.number, disp::State::ReadOnly, true);
                    }
                    break;
                case ControlKind::List:
                    // Two rows, because check() measures row 0 as the chosen row and row 1 as an
                    // ordinary one.
                    w->SetListRows(n.number, {{"1", "Ada", "Lovelace"}, {"2", "Alan", "Turing"}},
                                   0);
                    break;
                default:
                    break;
            }
        }
        // check() measures a frame's first status section, and a section without text would give a
        // ratio of 1 and fail.
        if (w->Description().frame) {
            w->SetStatusText(calc::frame::kCredit1, calc::frame::kCreditText1);
        }
    }

    // Every text of the window, as drawn now, against its background.
    void check(QtWindow* w, const QPalette& palette, const char* which) {
        SCOPED_TRACE(std::string(which) + " palette");
        const QImage image = w->grab().toImage();
        // Widget coordinates are used directly as pixel coordinates below; at a ratio of 2 they
        // would point at the wrong places.
        ASSERT_DOUBLE_EQ(image.devicePixelRatio(), 1.0);
        const auto readable = [&](const QWidget* widget, const QRect& local,
                                  const std::string& what, double needed = kReadable) {
            // The area is given in the widget's own coordinates and moved into the window's: (3,3)
            // in a widget standing at (100,50) becomes (103,53).
            const QRect area(widget->mapTo(w, local.topLeft()), local.size());
            const Ink ink = InkIn(image, area);
            // A failure is recorded without leaving, and the ink is returned so that the caller
            // can go on to judge the background.
            EXPECT_GE(ink.ratio, needed)
                << what << ": " << Rgb(ink.text) << " on " << Rgb(ink.background);
            return ink;
        };
        const QRgb window = palette.color(QPalette::Window).rgb();
        const QRgb base = palette.color(QPalette::Base).rgb();

        for (const disp::NumberedControl& n : disp::NumberControls(w->Description())) {
            QWidget* widget = n.number > 0 ? w->Widget(n.number) : nullptr;
            // Controls on a tab page that is not showing are not visible and so are not in the
            // image; disabled ones are dim on purpose and are not held to the limit.
            if (widget == nullptr || !widget->isVisible() || !widget->isEnabled()) {
                continue;
            }
            const std::string where =
                "control " + std::to_string(n.number) + " " + n.control->label;
            // Within a field's frame.
            const QRect inside = widget->rect().adjusted(3, 3, -3, -3);
            switch (n.control->kind) {
                case ControlKind::Prompt:
                case ControlKind::String:
                    // An empty text draws nothing, and its ratio of 1 would be taken for
                    // unreadable.
                    if (!qobject_cast<QLabel*>(widget)->text().isEmpty()) {
                        readable(widget, widget->rect(), where);
                    }
                    break;
                case ControlKind::Button: {
                    const Ink ink = readable(widget, inside, where);
                    // An icon drawn on the button's background has parts that stand out from
                    // it as much as a control's parts must (3:1).
                    const QIcon icon = qobject_cast<QPushButton*>(widget)->icon();
                    if (!icon.isNull()) {
                        const QSize size = qobject_cast<QPushButton*>(widget)->iconSize();
                        QImage drawn(size, QImage::Format_ARGB32);
                        // Starting from the button's drawn background turns the icon's transparent
                        // parts into that colour, so they add no contrast of their own.
                        drawn.fill(ink.background);
                        // The temporary painter ends with this statement, so the drawing is
                        // finished before the pixels are read.
                        QPainter(&drawn).drawPixmap(0, 0, icon.pixmap(size));
                        double most = 1;
                        for (int y = 0; y < drawn.height(); ++y) {
                            for (int x = 0; x < drawn.width(); ++x) {
                                most =
                                    std::max(most, qtdisp::ContrastRatio(QColor(drawn.pixel(x, y)),
                                                                         QColor(ink.background)));
                            }
                        }
                        EXPECT_GE(most, 3.0) << where << " icon on " << Rgb(ink.background);
                    }
                    break;
                }
                case ControlKind::Group:
                    if (!qobject_cast<QGroupBox*>(widget)->title().isEmpty()) {
                        // A strip one line of text high along the top of the box, where the
                        // caption is drawn.
                        readable(widget,
                                 QRect(0, 0, widget->width(), widget->fontMetrics().height()),
                                 where);
                    }
                    break;
                case ControlKind::Entry:
                case ControlKind::SpinBox: {
                    const Ink ink = readable(widget, inside, where);
                    if (n.number == refused) {
                        // Two limits from opposite sides: the tint must differ from the plain
                        // field by at least 32 in some channel, yet keep a contrast below 2 to it,
                        // so neither an unchanged field nor a glaring one passes.
                        EXPECT_TRUE(Distinct(ink.background, base))
                            << where << " refused: " << Rgb(ink.background) << " beside "
                            << Rgb(base);
                        // Still of the palette's lightness: a pale tint or a dark one.
                        EXPECT_LT(qtdisp::ContrastRatio(QColor(ink.background), QColor(base)), 2.0)
                            << where << " refused: " << Rgb(ink.background);
                    } else if (n.control->output || n.number == readOnly) {
                        EXPECT_EQ(Rgb(ink.background), Rgb(window)) << where << " read-only";
                    } else {
                        EXPECT_EQ(Rgb(ink.background), Rgb(base)) << where;
                    }
                    break;
                }
                case ControlKind::List: {
                    QTreeWidget* rows = dynamic_cast<qtdisp::ListControl*>(widget)->Rows();
                    QHeaderView* header = rows->header();
                    for (int column = 0; column < header->count(); ++column) {
                        const int x = header->sectionViewportPosition(column);
                        // Two pixels are trimmed from each side, since a dividing line between
                        // sections could otherwise be taken for the ink.
                        readable(header,
                                 QRect(x, 0, header->sectionSize(column), header->height())
                                     .adjusted(2, 2, -2, -2),
                                 where + " heading " + std::to_string(column));
                    }
                    // The chosen row as readable as the palette's own pairing for a selection
                    // (the base style's light one gives less than text needs), less what the
                    // blending of the text's edges takes from light text; and another row.
                    const double chosen = std::min(
                        kReadable,
                        0.85 * qtdisp::ContrastRatio(palette.color(QPalette::HighlightedText),
                                                     palette.color(QPalette::Highlight)));
                    // A selection pairing of 4.0 asks 3.4 of row 0, while one of 6.0 gives 5.1 and
                    // is held to 4.5. Row 1 needs 4.5 either way.
                    for (int row = 0; row < 2; ++row) {
                        // visualItemRect() answers in the viewport's coordinates, so the viewport,
                        // not the tree, is the widget to map from.
                        readable(rows->viewport(), rows->visualItemRect(rows->topLevelItem(row)),
                                 where + " row " + std::to_string(row),
                                 row == 0 ? chosen : kReadable);
                    }
                    break;
                }
                case ControlKind::Sheet: {
                    QTabBar* tabs = qobject_cast<QTabWidget*>(widget)->tabBar();
                    for (int tab = 0; tab < tabs->count(); ++tab) {
                        readable(tabs, tabs->tabRect(tab).adjusted(3, 3, -3, -3),
                                 where + " tab " + std::to_string(tab));
                    }
                    break;
                }
                default:
                    break;
            }
        }

        if (w->Description().frame) {
            QStatusBar* status = w->statusBar();
            // value(0) gives null for an empty list, where indexing would not be allowed.
            if (auto* section = status->findChildren<QLabel*>().value(0)) {
                readable(section, section->rect(), "status section");
            }
        }
        // menuBar() creates a bar when the window has none, so menuWidget() is asked first to
        // leave such a window unchanged.
        if (QMenuBar* bar = w->menuWidget() ? w->menuBar() : nullptr) {
            for (QAction* action : bar->actions()) {
                const std::string title = action->text().toStdString();
                readable(bar, bar->actionGeometry(action), "menu " + title);
                QMenu* menu = action->menu();
                if (menu == nullptr) {
                    continue;
                }
                // The menu is never popped up, so it is styled and sized by hand; its items need
                // their places before it is drawn and measured.
                menu->ensurePolished();
                menu->adjustSize();
                const QImage items = menu->grab().toImage();
                for (QAction* item : menu->actions()) {
                    if (item->isSeparator() || !item->isEnabled() || !item->isVisible()) {
                        continue;
                    }
                    // The menu has an image of its own and the item's rectangle is already in its
                    // coordinates, so nothing is mapped to the window.
                    const Ink ink = InkIn(items, menu->actionGeometry(item));
                    EXPECT_GE(ink.ratio, kReadable)
                        << "menu " << title << " item " << item->text().toStdString() << ": "
                        << Rgb(ink.text) << " on " << Rgb(ink.background);
                }
            }
        }
    }

    static std::unique_ptr<QApplication> s_app;
    std::unique_ptr<qtdisp::QtDisplay> display;
    // Numbers of the entries fill() put into these states, read by check(); 0 when the window has
    // no such entry.
    int refused = 0;
    int readOnly = 0;
};
std::unique_ptr<QApplication> WindowContrastTest::s_app;

TEST_P(WindowContrastTest, TextReadsWellOnLightAndDarkAndFollowsASwitch) {
    const QPalette light = QApplication::style()->standardPalette();
    const QPalette dark = Dark();
    // Holds references to the two local palettes, which outlive the loop.
    struct Start {
        const char* name;
        const QPalette& palette;
        const QPalette& other;
    };
    // Made under each palette, then switched to the other while open.
    for (const Start& start : {Start{"light", light, dark}, Start{"dark", dark, light}}) {
        SCOPED_TRACE(std::string("made under the ") + start.name + " palette");
        QApplication::setPalette(start.palette);
        disp::EventQueue queue;
        // Left over from the first window, these numbers would keep fill() from giving either
        // state to an entry of the second.
        refused = readOnly = 0;
        const disp::WindowId id = display->Create(GetParam().window(), queue);
        QtWindow* w = display->Window(id);
        ASSERT_NE(w, nullptr);
        fill(w);
        display->Open(id);
        // check() passes over widgets that are not visible, so the window must be on the display
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        check(w, start.palette, start.name);
        QApplication::setPalette(start.other);
        // The switch reaches the windows by posted events.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return w->palette().color(QPalette::Window) == start.other.color(QPalette::Window);
        }));
        // Compared as text, not as pointers, to name the palette now in force.
        check(w, start.other, start.name == std::string("light") ? "dark" : "light");
        display->Destroy(id);
        // Lets events posted by the destruction run before the next palette is set.
        QCoreApplication::processEvents();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WindowContrastTest,
                         ::testing::ValuesIn(suite_test::kEveryWindow),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             // Test names must be unique and made of letters, digits and
                             // underscores, so the names in kEveryWindow have to keep to that.
                             return std::string(param.param.name);
                         });

}  // namespace
