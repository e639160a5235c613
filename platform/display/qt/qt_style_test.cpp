// The style under the offscreen platform: a frame with a menu bar and a group and a message box,
// made and drawn, and the icons of a box's buttons drawn, load no image reader; the icons are
// there all the same. The stock icons follow the desktop's icon theme.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <string>

#include "platform/display/qt/qt_controls.h"
#include "platform/display/qt/qt_style.h"

namespace {

bool ImageReaderLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/imageformats/") != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(QtStyle, FirstWindowsLoadNoImageReader) {
    int argc = 1;
    char name[] = "qt_style_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    qtdisp::InstallStyle();

    QMainWindow frame;
    frame.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Item"));
    frame.setCentralWidget(new QGroupBox(QStringLiteral("Group")));
    frame.show();
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Caption"), QStringLiteral("Text"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Help, &frame);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    frame.grab();
    box.grab();
    // The buttons' icons as the box takes them where the platform gives buttons icons (this
    // one gives none), drawn.
    for (const auto which : {QStyle::SP_DialogOkButton, QStyle::SP_DialogCancelButton,
                             QStyle::SP_DialogHelpButton, QStyle::SP_DialogCloseButton}) {
        EXPECT_FALSE(QApplication::style()->standardIcon(which).pixmap(16).isNull()) << which;
    }
    EXPECT_FALSE(ImageReaderLoaded());

    // The menu bar's arrow for menus that do not fit is read when it is drawn.
    EXPECT_FALSE(QApplication::style()
                     ->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)
                     .pixmap(16)
                     .isNull());
}

// A stock icon is the desktop theme's where the theme has one of its name, the program's own
// drawing where it has none or no theme is set.
TEST(QtStyle, StockIconsFollowTheTheme) {
    int argc = 1;
    char name[] = "qt_style_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("test-theme/16x16/actions"));
    {
        QFile index(dir.filePath(QStringLiteral("test-theme/index.theme")));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write(
            "[Icon Theme]\nName=test-theme\nDirectories=16x16/actions\n\n"
            "[16x16/actions]\nSize=16\nType=Fixed\n");
    }
    QImage green(16, 16, QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(dir.filePath(QStringLiteral("test-theme/16x16/actions/dialog-ok.png"))));

    const auto centre = [](const QIcon& icon) {
        return icon.pixmap(16).toImage().pixelColor(8, 8);
    };
    QIcon::setThemeName(QString());
    const QColor ownOk = centre(qtdisp::StockIcon("ok"));
    EXPECT_NE(ownOk, QColor(Qt::green));

    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName(QStringLiteral("test-theme"));
    EXPECT_EQ(centre(qtdisp::StockIcon("ok")), QColor(Qt::green));
    // The theme has no cancel icon: the program's own, as without a theme.
    const QIcon cancel = qtdisp::StockIcon("cancel");
    ASSERT_FALSE(cancel.isNull());
    EXPECT_NE(centre(cancel), QColor(Qt::green));
    EXPECT_TRUE(qtdisp::StockIcon("no-such-icon").isNull());
    QIcon::setThemeName(QString());
    EXPECT_EQ(centre(qtdisp::StockIcon("ok")), ownOk);
}

}  // namespace
