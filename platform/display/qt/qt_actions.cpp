// The standard actions of a window's menus: closing, the clipboard, printer set-up and help.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLineEdit>
#include <QMessageBox>

#include "platform/display/qt/print/print_setup.h"
#include "platform/display/qt/qt_boxes.h"
#include "platform/display/qt/qt_controls.h"
#include "platform/display/qt/qt_display.h"
#include "platform/display/qt/qt_gui_calls.h"
#include "platform/display/qt/qt_translation.h"
#include "platform/display/qt/qt_window.h"
#include "platform/runtime/translation.h"

namespace qtdisp {
namespace {

// The printer set-up module's entry, loaded on first use and kept for the program's life; null
// (with the reason in `error`) when it cannot be loaded. An installed program looks only beside
// its install; the build tree's module serves only programs run from the build tree.
PrintSetupDialogFn PrintSetupEntry(QString& error) {
    static QLibrary* library = nullptr;
    static PrintSetupDialogFn entry = nullptr;
    if (entry) {
        return entry;
    }
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString name = QString::fromLatin1(kPrintSetupModule);
    QString path = QDir(appDir).filePath(QStringLiteral(SUITE_PRINT_MODULE_FROM_BIN "/") + name);
    const QString buildTree = QDir::cleanPath(QStringLiteral(SUITE_BUILD_TREE)) + u'/';
    if (!QFileInfo::exists(path) && (QDir::cleanPath(appDir) + u'/').startsWith(buildTree)) {
        path = QStringLiteral(SUITE_BUILD_PRINT_MODULE_DIR "/") + name;
    }
    if (!library) {
        library = new QLibrary;
    }
    library->setFileName(QDir::cleanPath(path));
    entry = reinterpret_cast<PrintSetupDialogFn>(library->resolve(kPrintSetupEntry));
    if (!entry) {
        error = library->errorString();
    }
    return entry;
}

}  // namespace

void QtDisplay::printSetup(QtWindow* w) {
    QString error;
    PrintSetupDialogFn makeDialog = PrintSetupEntry(error);
    QDialog* dialog = makeDialog ? makeDialog(w) : nullptr;
    if (!dialog) {
        auto* box = new QMessageBox(
            QMessageBox::Warning, ShownPlatform(SUITE_TEXT("Platform", "Print Setup")),
            ShownPlatform(SUITE_TEXT("Platform", "Printing is not available: %1")).arg(error),
                                    QMessageBox::Ok, w, kDialogFlags);
        box->setAttribute(Qt::WA_DeleteOnClose);
        FitTitle(box);
        dialog = box;
    } else {
        dialog->setWindowTitle(ShownPlatform(SUITE_TEXT("Platform", "Print Setup")));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    BelongTo(w, dialog, m_context.get());
    dialog->open();
}

void QtDisplay::StandardActionOf(disp::WindowId id, disp::StandardAction action) {
    using disp::StandardAction;
    onGui([&] {
        QtWindow* w = Window(id);
        if (!w) {
            return;
        }
        QLineEdit* edit = qobject_cast<QLineEdit*>(w->focusWidget());
        if (!edit) {
            if (auto* spin = dynamic_cast<SpinField*>(w->focusWidget())) {
                edit = spin->Edit();
            }
        }
        switch (action) {
            case StandardAction::Close:
                w->Post(disp::EventKind::CloseWindow, 0);
                break;
            case StandardAction::Cut:
                if (edit) {
                    if (edit->isReadOnly()) {
                        edit->copy();
                    } else {
                        edit->cut();
                    }
                }
                break;
            case StandardAction::Copy:
                if (edit) {
                    edit->copy();
                }
                break;
            case StandardAction::Paste:
                if (edit && !edit->isReadOnly()) {
                    edit->paste();
                }
                break;
            case StandardAction::PrintSetup:
                printSetup(w);
                break;
            case StandardAction::Help:
            case StandardAction::HelpIndex:
            case StandardAction::HelpSearch:
            case StandardAction::HelpOnHelp:
                showHelp(w);
                break;
            default:
                break;  // the frames have no child windows to arrange
        }
    });
}

}  // namespace qtdisp
