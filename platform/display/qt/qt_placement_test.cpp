// Placements read from settings files, given in one call to real windows of the Qt display:
// damaged, far-off and out-of-range values, a window closed minimised, and a second window of
// the same kind opened at the same place. The sanitizer build runs it too.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/classes/settings_manager.h"
#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_window.h"
#include "platform/display/qt/testing/qt_test_app.h"
#include "platform/runtime/testing/test_files.h"
#include "shell/procedure_frame.h"

namespace {

namespace fs = std::filesystem;
using qtdisp::QtWindow;

// The environment below is registered while statics are initialised, before any test runs, and
// GoogleTest then owns and deletes it.
char g_name[] = "qt_placement_test";
::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new qtdisp::testing::AppEnvironment(g_name));

using qtdisp::testing::WaitFor;

// Gives the window the placement of the section "CompareDates", as a procedure's frame does;
// whether the section held one.
bool Place(classes::SettingsManager& settings, qtdisp::QtDisplay& display, disp::WindowId id) {
    const classes::WindowPlacement p = settings.FetchPlacement("CompareDates");
    if (p.GOT != 0) {
        display.SetPlacement(id, shell::ToDisplay(p));
    }
    return p.GOT != 0;
}

disp::WindowDescription Calculator(const std::string& label = "P24$WINDOW") {
    disp::WindowDescription d;
    d.label = label;
    d.caption = "Chronaut2";
    d.width = 229;
    d.height = 120;
    d.controls.push_back(disp::MakeControl(disp::ControlKind::Button, "?CLOSE", "&Close", 98, 100));
    return d;
}

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override { display = std::make_unique<qtdisp::QtDisplay>(); }
    void TearDown() override {
        settings.Kill();
        display.reset();
        QCoreApplication::processEvents();
    }
    void Write(const std::string& text) {
        rt::testing::WriteAll(m_path, text);
        settings.Init(m_path.string(), classes::SettingsKind::SettingsFile);
    }
    // Opens a window and applies the section "CompareDates" to it, as a procedure does.
    QtWindow* Open(const disp::WindowDescription& d = Calculator()) {
        const disp::WindowId id = display->Create(d, m_queue);
        display->Open(id);
        QtWindow* w = display->Window(id);
        EXPECT_TRUE(WaitFor([w] { return w->isVisible(); }));
        Place(settings, *display, id);
        QCoreApplication::processEvents();
        return w;
    }

    // Declared before m_path, whose initialiser asks it for the folder; members are initialised in
    // the order of their declaration.
    rt::testing::TempFolder m_folder{"qt_placement_test"};
    fs::path m_path = m_folder.Path() / "placement.ini";
    disp::EventQueue m_queue;
    std::unique_ptr<qtdisp::QtDisplay> display;
    classes::SettingsManager settings;
};

// The part of the primary screen that panels and docks leave free, in the same coordinates as a
// top-level window's geometry.
QRect Available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST_F(PlacementTest, StoredValuesNearAndBeyondTheLimitsOpenTheWindowOnTheScreen) {
    struct Case {
        const char* name;
        const char* keys;
        bool sizeKept;  // the designed size stays
    };
    const Case cases[] = {
        {"far left and below", "XPos=-100000\nYPos=100000\n", true},
        {"far right and above", "XPos=100000\nYPos=-100000\n", true},
        {"just off the right edge", "XPos=2000\nYPos=20\n", true},
        {"ends of int", "XPos=2147483647\nYPos=-2147483647\nWidth=2147483647\nHeight=2147483647\n",
         false},
        {"lowest ints",
         "XPos=-2147483647\nYPos=2147483647\nWidth=-2147483647\nHeight=-2147483647\n", true},
        {"beyond int", "XPos=2147483648\nYPos=-9999999999\nWidth=99999999999\nHeight=0\n", true},
        {"garbage", "XPos=12abc\nYPos=\nWidth=+\nHeight=--5\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(std::string("[CompareDates]\nMaximize=No\nMinimize=No\n") + c.keys);
        const disp::WindowId id = display->Create(Calculator(), m_queue);
        display->Open(id);
        QtWindow* w = display->Window(id);
        ASSERT_TRUE(WaitFor([w] { return w->isVisible(); }));
        const QSize designed = w->size();
        EXPECT_TRUE(Place(settings, *display, id));
        QCoreApplication::processEvents();
        // Whole on the screen, where it fits.
        EXPECT_TRUE(Available().contains(w->geometry()))
            << w->geometry().x() << "," << w->geometry().y();
        if (c.sizeKept) {
            EXPECT_EQ(w->size(), designed);
        }
        EXPECT_FALSE(w->isMinimized());
        display->Destroy(id);
        settings.Kill();
    }
}

// Positions are stored in dialog units while geometry is in pixels, so the expected corner is
// converted with the window's own units. The size is read back through Get, in the units it was
// stored in. The height of 100 is below the designed 120, so this covers shrinking as well.
TEST_F(PlacementTest, APlacementOnTheScreenIsTakenAsStored) {
    Write("[CompareDates]\nMaximize=No\nMinimize=No\nXPos=40\nYPos=30\nWidth=250\nHeight=100\n");
    QtWindow* w = Open();
    EXPECT_EQ(w->geometry().topLeft(), QPoint(w->DialogUnits().X(40), w->DialogUnits().Y(30)));
    EXPECT_EQ(w->Get(disp::Property::Width), 250);
    EXPECT_EQ(w->Get(disp::Property::Height), 100);
    display->Destroy(w->Id());
}

TEST_F(PlacementTest, ASizeWithoutAPositionLeavesTheWindowWhereItOpened) {
    Write("[CompareDates]\nMaximize=No\nWidth=250\nHeight=100\n");
    const disp::WindowId id = display->Create(Calculator(), m_queue);
    display->Open(id);
    QtWindow* w = display->Window(id);
    ASSERT_TRUE(WaitFor([w] { return w->isVisible(); }));
    const QPoint opened = w->geometry().topLeft();
    Place(settings, *display, id);
    EXPECT_EQ(w->geometry().topLeft(), opened);
    EXPECT_EQ(w->Get(disp::Property::Width), 250);
    display->Destroy(id);
}

TEST_F(PlacementTest, AWindowClosedMinimisedOpensMinimised) {
    Write("[CompareDates]\nMaximize=No\nMinimize=Yes\n");
    QtWindow* w = Open();
    // The window system may take the state over later than the call, hence the wait; the property
    // is then checked against what Qt reports.
    EXPECT_TRUE(WaitFor([w] { return w->isMinimized(); }));
    EXPECT_EQ(w->Get(disp::Property::Minimized), 1);
    display->Destroy(w->Id());
}

TEST_F(PlacementTest, AHugeSectorsCountStartsAndEndsCleanly) {
    Write(
        "[__Dont_Touch_Me__]\nSectors=2147483647\n[CompareDates]\nMaximize=No\nMinimize=No\n"
        "XPos=20\nYPos=20\n");
    QtWindow* w = Open();
    EXPECT_TRUE(w->isVisible());
    display->Destroy(w->Id());
    settings.Kill();
    EXPECT_LT(fs::file_size(m_path), 16u * 1024u);
}

// Windows of one description placed at the same spot step down and right by a title bar each;
// a window of another description is left where it is placed.
TEST_F(PlacementTest, ASecondWindowAtTheSamePlaceIsOffsetByATitleBar) {
    Write("[CompareDates]\nMaximize=No\nMinimize=No\nXPos=20\nYPos=20\n");
    QtWindow* first = Open();
    // The earlier windows stay open while the later ones are placed, since the offset depends on
    // them.
    QtWindow* second = Open();
    QtWindow* third = Open();
    QtWindow* other = Open(Calculator("P37$WINDOW"));
    const int bar = first->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // With a height of 0 the offsets below would vanish, and the test would pass without any
    // window having moved.
    ASSERT_GT(bar, 0);
    const QPoint at = first->geometry().topLeft();
    EXPECT_EQ(at, QPoint(first->DialogUnits().X(20), first->DialogUnits().Y(20)));
    // With a title bar of 20 and the first window at (30, 35), the second is expected at (50, 55)
    // and the third at (70, 75).
    EXPECT_EQ(second->geometry().topLeft(), at + QPoint(bar, bar));
    EXPECT_EQ(third->geometry().topLeft(), at + QPoint(2 * bar, 2 * bar));
    EXPECT_EQ(other->geometry().topLeft(), at);
    for (QtWindow* w : {first, second, third, other}) {
        display->Destroy(w->Id());
    }
}

// The requests of a placement make one placement however the window system's reports fall
// between them: each builds on the ones before, also once those are reported back, so a window
// brought back from far off stays whole on the screen as it grows.
TEST_F(PlacementTest, RequestsReportedOneByOneStillMakeOnePlacement) {
    const disp::WindowId id = display->Create(Calculator(), m_queue);
    display->Open(id);
    QtWindow* w = display->Window(id);
    ASSERT_TRUE(WaitFor([w] { return w->isVisible(); }));
    // The window system's own reports, as they reach the window.
    QWindow* handle = w->windowHandle();
    QRect seen = handle->geometry();
    QObject::connect(handle, &QWindow::xChanged, handle, [&seen](int x) { seen.moveLeft(x); });
    QObject::connect(handle, &QWindow::yChanged, handle, [&seen](int y) { seen.moveTop(y); });
    QObject::connect(handle, &QWindow::widthChanged, handle, [&seen](int v) { seen.setWidth(v); });
    QObject::connect(handle, &QWindow::heightChanged, handle,
                     [&seen](int v) { seen.setHeight(v); });
    const auto reported = [w, &seen] { return seen == w->geometry(); };
    const qtdisp::Units& du = w->DialogUnits();
    display->SetProperty(id, disp::Property::X, 100000);
    ASSERT_TRUE(WaitFor(reported));
    display->SetProperty(id, disp::Property::Y, 20);
    ASSERT_TRUE(WaitFor(reported));
    const int width = du.ToDuX(Available().width() * 3 / 4);
    display->SetProperty(id, disp::Property::Width, width);
    ASSERT_TRUE(WaitFor(reported));
    EXPECT_TRUE(Available().contains(w->geometry()))
        << w->geometry().x() << "+" << w->geometry().width();
    EXPECT_EQ(w->geometry().y(), du.Y(20));
    EXPECT_EQ(w->Get(disp::Property::Width), width);
    display->Destroy(id);
}

}  // namespace
