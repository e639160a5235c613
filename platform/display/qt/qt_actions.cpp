// The standard actions of a window's menus: closing, the clipboard, printer set-up and help, and
// the platform's keys for them.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLibrary>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QShortcut>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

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
    const QString name = QString::fromLatin1(kPrintSetupModule);
    // Without the program's own path Qt would guess it from the command line, relative to the
    // current folder: the install prefix compiled in is taken instead.
    std::error_code unread;
    (void)std::filesystem::read_symlink("/proc/self/exe", unread);
    const QString appDir = unread ? QString() : QCoreApplication::applicationDirPath();
    QString path =
        unread ? QStringLiteral(SUITE_INSTALLED_PRINT_MODULE_DIR "/") + name
               : QDir(appDir).filePath(QStringLiteral(SUITE_PRINT_MODULE_FROM_BIN "/") + name);
#ifdef SUITE_BUILD_TREE
    const QString buildTree = QDir::cleanPath(QStringLiteral(SUITE_BUILD_TREE)) + u'/';
    if (!unread && !QFileInfo::exists(path) &&
        (QDir::cleanPath(appDir) + u'/').startsWith(buildTree)) {
        path = QStringLiteral(SUITE_BUILD_PRINT_MODULE_DIR "/") + name;
    }
#endif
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

bool IsClipboardAction(disp::StandardAction action) {
    using disp::StandardAction;
    return action == StandardAction::Cut || action == StandardAction::Copy ||
           action == StandardAction::Paste;
}

QLineEdit* FocusedEdit(const QWidget* window) {
    QWidget* focus = window->focusWidget();
    if (auto* spin = dynamic_cast<SpinField*>(focus)) {
        return spin->Edit();
    }
    return qobject_cast<QLineEdit*>(focus);
}

bool Writable(const QLineEdit* edit) {
    return edit && edit->isEnabled() && !edit->isReadOnly();
}

}  // namespace

QLineEdit* QtDisplay::clipboardField(QtWindow* window) const {
    if (!window->Description().frame) {
        return FocusedEdit(window);
    }
    // A frame has no fields: opening its menu made it the active window, so its Edit menu
    // serves the window the user was working in before, if that is still open.
    for (auto it = m_activation.rbegin(); it != m_activation.rend(); ++it) {
        QtWindow* other = Window(*it);
        if (other && other != window && other->isVisible() && !other->Description().frame) {
            return FocusedEdit(other);
        }
    }
    return nullptr;
}

void QtDisplay::prepareClipboardItems(QtWindow* window) {
    using disp::StandardAction;
    std::map<QMenu*, std::vector<std::pair<QAction*, StandardAction>>> menus;
    for (const disp::NumberedControl& n : disp::NumberControls(window->Description())) {
        QAction* item = n.number < 0 ? window->MenuAction(n.number) : nullptr;
        QAction* parent = window->MenuAction(n.parent);
        if (!item || !parent || !parent->menu() || !IsClipboardAction(n.control->action)) {
            continue;
        }
        const StandardAction action = n.control->action;
        item->setShortcuts(action == StandardAction::Cut    ? QKeySequence::Cut
                           : action == StandardAction::Copy ? QKeySequence::Copy
                                                            : QKeySequence::Paste);
        menus[parent->menu()].emplace_back(item, action);
    }
    for (const auto& [menu, items] : menus) {
        QObject::connect(menu, &QMenu::aboutToShow, menu, [this, window, items] {
            const QLineEdit* field = clipboardField(window);
            const bool selected = field && field->hasSelectedText();
            const bool pastable =
                Writable(field) && !QGuiApplication::clipboard()->text().isEmpty();
            for (const auto& [item, action] : items) {
                item->setEnabled(action == StandardAction::Paste ? pastable : selected);
            }
        });
        // Greyed only for the eye: a shortcut always reaches the action, which looks again.
        QObject::connect(menu, &QMenu::aboutToHide, menu, [items] {
            for (const auto& [item, action] : items) {
                item->setEnabled(true);
            }
        });
    }
}

void QtDisplay::prepareStandardKeys(QtWindow* window) {
    using disp::StandardAction;
    const bool frame = window->Description().frame;
    bool helpItem = false;
    for (const disp::NumberedControl& n : disp::NumberControls(window->Description())) {
        QAction* item = n.number < 0 ? window->MenuAction(n.number) : nullptr;
        if (!item || item->menu()) {
            continue;
        }
        if (n.control->action == StandardAction::Close && frame) {
            // Closing the frame ends the program.
            item->setShortcuts(QKeySequence::Quit);
        } else if (n.control->action == StandardAction::HelpIndex) {
            item->setShortcuts(QKeySequence::HelpContents);
            helpItem = true;
        }
    }
    if (!helpItem) {
        auto* help = new QShortcut(QKeySequence::HelpContents, window);
        QObject::connect(help, &QShortcut::activated, window,
                         [this, window] { showHelp(window, StandardAction::Help); });
    }
    if (!frame) {
        // As the window system's close: the window's own closing runs.
        auto* close = new QShortcut(QKeySequence::Close, window);
        QObject::connect(close, &QShortcut::activated, window,
                         [window] { window->Post(disp::EventKind::CloseWindow, 0); });
    }
}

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
        QLineEdit* edit = IsClipboardAction(action) ? clipboardField(w) : nullptr;
        switch (action) {
            case StandardAction::Close:
                w->Post(disp::EventKind::CloseWindow, 0);
                break;
            case StandardAction::Cut:
                if (Writable(edit)) {
                    edit->cut();
                } else if (edit) {
                    edit->copy();
                }
                break;
            case StandardAction::Copy:
                if (edit) {
                    edit->copy();
                }
                break;
            case StandardAction::Paste:
                // As typed text: within the field's limit, and reported when the field is left.
                if (Writable(edit)) {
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
                showHelp(w, action);
                break;
            default:
                break;  // the frames have no child windows to arrange
        }
    });
}

}  // namespace qtdisp
