// The style under the offscreen platform: a frame with a menu bar and a group and a message box,
// made and drawn, and the icons of a box's buttons drawn, load no image reader; the icons are
// there all the same.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <fstream>
#include <string>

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

}  // namespace
