// The help actions: the page of the program's manual that a Help menu item, a Help button or F1
// asks for, opened in the desktop's web browser.

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "platform/display/qt/qt_boxes.h"
#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_translation.h"
#include "platform/display/qt/qt_window.h"
#include "platform/runtime/translation.h"

namespace qtdisp {
namespace {

// The folder of the installed manual beside the program's install; a program run from the build
// tree reads the tree's copy.
QString ManualFolder() {
    const QString appDir = QCoreApplication::applicationDirPath();
#ifdef SUITE_BUILD_TREE
    const QString buildTree = QDir::cleanPath(QStringLiteral(SUITE_BUILD_TREE)) + u'/';
    if ((QDir::cleanPath(appDir) + u'/').startsWith(buildTree)) {
        return QStringLiteral(SUITE_BUILD_MANUAL_DIR);
    }
#endif
    return QDir::cleanPath(QDir(appDir).filePath(QStringLiteral(SUITE_MANUAL_FROM_BIN)));
}

}  // namespace

void QtDisplay::SetHelpBook(disp::HelpBook book) {
    m_help = std::move(book);
}

void QtDisplay::showHelp(QtWindow* w, disp::StandardAction action) {
    using disp::StandardAction;
    const std::string page = action == StandardAction::HelpIndex    ? disp::kManualContentsPage
                             : action == StandardAction::HelpSearch ? disp::kManualIndexPage
                             : action == StandardAction::HelpOnHelp
                                 ? disp::kManualOnManualPage
                                 : m_help.PageOf(w->Description().helpContext);
    QString text;
    if (m_help.programPage.empty()) {
        text = ShownPlatform(SUITE_TEXT("Platform", "No help is installed."));
    } else {
        const QString path = QDir(ManualFolder()).filePath(QString::fromStdString(page));
        if (!QFileInfo(path).isFile()) {
            text =
                ShownPlatform(SUITE_TEXT("Platform", "The manual is not installed: %1 is missing."))
                    .arg(path);
        } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
            text = ShownPlatform(SUITE_TEXT("Platform",
                                            "No web browser could be started to show the "
                                            "manual, %1."))
                       .arg(path);
        } else {
            return;
        }
    }
    auto* box = new QMessageBox(QMessageBox::Information, w->windowTitle(), text, QMessageBox::Ok,
                                w, kDialogFlags);
    box->setAttribute(Qt::WA_DeleteOnClose);
    FitTitle(box);
    BelongTo(w, box, m_context.get());
    box->open();
}

}  // namespace qtdisp
