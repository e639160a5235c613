#include "platform/display/qt/qt_display.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/display/qt/print/print_setup.h"
#include "platform/display/qt/qt_controls.h"
#include "platform/display/qt/qt_units.h"
#include "platform/display/qt/qt_window.h"
#include "platform/runtime/program.h"

namespace qtdisp {
namespace {

// An answer handed from the GUI thread to the waiting runtime thread exactly once. Our own lock
// and condition, so the hand-over is visible to the thread sanitizer (Qt's are not).
template <class T>
class Answer {
public:
    void Give(T value) {
        std::lock_guard guard(m_lock);
        if (!m_value) {
            m_value = value;
            m_given.notify_all();  // under the lock: the waiter may free us once it sees the value
        }
    }
    T Wait() {
        std::unique_lock guard(m_lock);
        m_given.wait(guard, [this] { return m_value.has_value(); });
        return *m_value;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_given;
    std::optional<T> m_value;  // GUARDED_BY(m_lock)
};

rt::Button toButton(QMessageBox::StandardButton b) {
    switch (b) {
        case QMessageBox::Ok:
            return rt::ButtonOk;
        case QMessageBox::Yes:
            return rt::ButtonYes;
        case QMessageBox::No:
            return rt::ButtonNo;
        case QMessageBox::Cancel:
            return rt::ButtonCancel;
        default:
            return rt::ButtonNone;
    }
}

QMessageBox::StandardButton fromButton(rt::Button b) {
    switch (b) {
        case rt::ButtonYes:
            return QMessageBox::Yes;
        case rt::ButtonNo:
            return QMessageBox::No;
        case rt::ButtonCancel:
            return QMessageBox::Cancel;
        case rt::ButtonOk:
            return QMessageBox::Ok;
        default:
            return QMessageBox::NoButton;
    }
}

QMessageBox::Icon toIcon(rt::Icon icon) {
    switch (icon) {
        case rt::Icon::Information:
            return QMessageBox::Information;
        case rt::Icon::Question:
            return QMessageBox::Question;
        case rt::Icon::Exclamation:
            return QMessageBox::Warning;
        case rt::Icon::Hand:
            return QMessageBox::Critical;
        default:
            return QMessageBox::NoIcon;
    }
}

bool onGuiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A box belongs to its window: a dialog of the window system, transient for its owner, with
// a close button and no buttons to minimise or maximise it.
constexpr Qt::WindowFlags kBoxFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Wide enough for its title: the window system cuts a title that does not fit its title bar.
// The title bar's font is the window system's, so the measure is generous: the box's font in
// bold, and room for the icon and three buttons a title bar may carry.
void fitTitle(QMessageBox* box) {
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (grid == nullptr || box->windowTitle().isEmpty()) {
        return;
    }
    QFont font = box->font();
    font.setBold(true);
    const int bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int need = QFontMetrics(font).horizontalAdvance(box->windowTitle()) + 4 * bar + 16;
    grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// A file path in a message breaks only after its separators: a word joiner binds every other
// pair of its characters (no line break at a hyphen or blank of a name), a zero-width space
// after each '/' offers the breaks.
QString withPathsWhole(const QString& text, const std::vector<std::string>& paths) {
    QString out = text;
    for (const std::string& path : paths) {
        const QString p = ToQ(path);
        if (p.size() < 2) {
            continue;
        }
        QString bound;
        for (qsizetype i = 0; i < p.size(); ++i) {
            bound += p[i];
            if (i + 1 == p.size()) {
                break;
            }
            if (p[i] == QLatin1Char('/')) {
                bound += QChar(0x200B);
            } else if (!p[i].isHighSurrogate() && p[i + 1] != QLatin1Char('/')) {
                bound += QChar(0x2060);
            }
        }
        out.replace(p, bound);
    }
    return out;
}

}  // namespace

QtDisplay::QtDisplay() : m_context(std::make_unique<QObject>()) {
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, m_context.get(),
                     [this](QWindow* active) {
                         for (const auto& [id, w] : m_windows) {
                             if (w) {
                                 w->ActiveWindowChanged(active);
                             }
                         }
                     });
}

QtDisplay::~QtDisplay() {
    while (m_busy > 0) {
        --m_busy;
        QGuiApplication::restoreOverrideCursor();
    }
    for (auto& [id, w] : m_windows) {
        if (w) {
            w->Retire();
        }
    }
    for (auto& [id, w] : m_windows) {
        delete w.data();
    }
}

template <class F>
void QtDisplay::onGui(F&& f) {
    if (onGuiThread()) {
        drain();
        f();
        return;
    }
    Answer<bool> done;
    QMetaObject::invokeMethod(
        m_context.get(),
        [&] {
            drain();  // what this thread posted before comes first
            f();
            done.Give(true);
        },
        Qt::QueuedConnection);
    done.Wait();
}

// A call that answers nothing need not wait: it joins one ordered queue of our own (a lock the
// thread sanitizer sees), which the GUI thread drains before any later call. A window shown or
// a page of rows no longer costs a round trip between the threads per field.
void QtDisplay::postGui(std::function<void()> f) {
    if (onGuiThread()) {
        drain();
        f();
        return;
    }
    bool post = false;
    {
        std::lock_guard guard(m_workLock);
        m_work.push_back(std::move(f));
        post = !m_drainPosted;
        m_drainPosted = true;
    }
    if (post) {
        QMetaObject::invokeMethod(
            m_context.get(), [this] { drain(); }, Qt::QueuedConnection);
    }
}

void QtDisplay::drain() {
    for (;;) {
        std::function<void()> f;
        {
            std::lock_guard guard(m_workLock);
            if (m_work.empty()) {
                m_drainPosted = false;
                return;
            }
            f = std::move(m_work.front());
            m_work.pop_front();
        }
        f();
    }
}

QtWindow* QtDisplay::Window(disp::WindowId id) const {
    auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : it->second.data();
}

QtWindow* QtDisplay::latestOpen(int thread) const {
    for (auto it = m_openOrder.rbegin(); it != m_openOrder.rend(); ++it) {
        QtWindow* w = Window(*it);
        if (w && w->Thread() == thread && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

disp::WindowId QtDisplay::Create(const disp::WindowDescription& window, disp::EventQueue& queue) {
    const int thread = rt::ThreadNumber();
    disp::WindowId id = 0;
    onGui([&] {
        id = m_next++;
        m_windows[id] = new QtWindow(id, window, queue, thread);
    });
    return id;
}

void QtDisplay::Open(disp::WindowId id) {
    onGui([&] {
        QtWindow* w = Window(id);
        if (!w || w->IsOpen()) {
            return;
        }
        // The thread's earlier windows take no input while this one is open.
        // A later window is a dialog of the window system, transient for the earlier one: it
        // stays above its owner and goes with it.
        if (QtWindow* previous = latestOpen(w->Thread())) {
            Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                    Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (w->Get(disp::Property::Resizable) != 0) {
                flags |= Qt::WindowMaximizeButtonHint;
            }
            w->setParent(previous, flags);
            w->setWindowModality(Qt::WindowModal);
        }
        m_openOrder.push_back(id);
        w->Open();
        if (rt::EndRequested()) {
            w->Post(disp::EventKind::CloseWindow, 0);  // opened too late to be asked with the rest
        }
    });
}

void QtDisplay::Destroy(disp::WindowId id) {
    onGui([&] {
        QtWindow* w = Window(id);
        m_windows.erase(id);
        std::erase(m_openOrder, id);
        if (!w) {
            return;
        }
        w->Retire();
        // Windows opened over it outlive it: they move to its own owner.
        for (auto& [other, child] : m_windows) {
            if (child && child->parentWidget() == w) {
                const bool shown = child->isVisible();
                child->setParent(w->parentWidget(), child->windowFlags() | Qt::Window);
                if (shown) {
                    child->show();
                }
            }
        }
        // As the window system hands the activation to the owner of a closed window.
        auto* owner = dynamic_cast<QtWindow*>(w->parentWidget());
        const bool wasActive = w->isActiveWindow();
        w->hide();
        w->deleteLater();
        if (owner && wasActive && owner->isVisible()) {
            owner->activateWindow();
        }
    });
}

void QtDisplay::SetText(disp::WindowId id, int control, const std::string& text) {
    postGui([this, id, control, text] {
        if (QtWindow* w = Window(id)) {
            w->SetText(control, text);
        }
    });
}

std::string QtDisplay::Text(disp::WindowId id, int control) {
    std::string text;
    onGui([&] {
        if (QtWindow* w = Window(id)) {
            text = w->Text(control);
        }
    });
    return text;
}

void QtDisplay::SetStatusText(disp::WindowId id, int section, const std::string& text) {
    postGui([this, id, section, text] {
        if (QtWindow* w = Window(id)) {
            w->SetStatusText(section, text);
        }
    });
}

void QtDisplay::SetState(disp::WindowId id, int control, disp::State state, bool on) {
    postGui([this, id, control, state, on] {
        if (QtWindow* w = Window(id)) {
            w->SetState(control, state, on);
        }
    });
}

void QtDisplay::SetFieldRules(disp::WindowId id, int control, const disp::FieldRules& rules) {
    postGui([this, id, control, rules] {
        if (QtWindow* w = Window(id)) {
            w->SetFieldRules(control, rules);
        }
    });
}

void QtDisplay::SetFocus(disp::WindowId id, int control) {
    postGui([this, id, control] {
        if (QtWindow* w = Window(id)) {
            w->FocusControl(control);
        }
    });
}

void QtDisplay::SetAlertKeys(disp::WindowId id, const std::vector<int>& keys) {
    postGui([this, id, keys] {
        if (QtWindow* w = Window(id)) {
            w->SetAlertKeys(keys);
        }
    });
}

int QtDisplay::GetProperty(disp::WindowId id, disp::Property property) {
    int value = 0;
    onGui([&] {
        if (QtWindow* w = Window(id)) {
            value = w->Get(property);
        }
    });
    return value;
}

void QtDisplay::SetProperty(disp::WindowId id, disp::Property property, int value) {
    postGui([this, id, property, value] {
        if (QtWindow* w = Window(id)) {
            w->Set(property, value);
        }
    });
}

void QtDisplay::MoveControl(disp::WindowId id, int control, int x, int y, int width, int height) {
    postGui([this, id, control, x, y, width, height] {
        if (QtWindow* w = Window(id)) {
            w->MoveControl(control, x, y, width, height);
        }
    });
}

void QtDisplay::SetListRows(disp::WindowId id, int list,
                            const std::vector<std::vector<std::string>>& rows, int selected) {
    postGui([this, id, list, rows, selected] {
        if (QtWindow* w = Window(id)) {
            w->SetListRows(list, rows, selected);
        }
    });
}

int QtDisplay::ListPageRows(disp::WindowId id, int list) {
    int rows = 0;
    onGui([&] {
        if (QtWindow* w = Window(id)) {
            rows = w->ListPageRows(list);
        }
    });
    return rows;
}

void QtDisplay::SetScrollThumb(disp::WindowId id, int list, int position) {
    postGui([this, id, list, position] {
        if (QtWindow* w = Window(id)) {
            w->SetScrollThumb(list, position);
        }
    });
}

int QtDisplay::SheetTab(disp::WindowId id, int sheet) {
    int tab = -1;
    onGui([&] {
        if (QtWindow* w = Window(id)) {
            tab = w->SheetTab(sheet);
        }
    });
    return tab;
}

void QtDisplay::SetSheetTab(disp::WindowId id, int sheet, int tab) {
    postGui([this, id, sheet, tab] {
        if (QtWindow* w = Window(id)) {
            w->SetSheetTab(sheet, tab);
        }
    });
}

int QtDisplay::Popup(disp::WindowId id, const std::vector<disp::PopupItem>& items) {
    if (onGuiThread()) {
        return -1;  // the GUI thread cannot wait for its own answer
    }
    auto answer = std::make_shared<Answer<int>>();
    onGui([&] {
        QtWindow* w = Window(id);
        if (!w || items.empty()) {
            answer->Give(-1);
            return;
        }
        auto* menu = new QMenu(w);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (std::size_t i = 0; i < items.size(); ++i) {
            QAction* a = menu->addAction(StockIcon(items[i].icon), ToQ(items[i].text));
            a->setEnabled(items[i].enabled);
            const int index = static_cast<int>(i);
            QObject::connect(a, &QAction::triggered, m_context.get(),
                             [answer, index] { answer->Give(index); });
        }
        QPointer<QtWindow> owner(w);
        QObject::connect(menu, &QMenu::aboutToHide, m_context.get(), [answer, owner, menu] {
            if (owner) {
                owner->BoxClosed(menu);
            }
            // The chosen item, if any, reports just after the menu hides.
            QTimer::singleShot(0, qApp, [answer] { answer->Give(-1); });
        });
        QObject::connect(menu, &QObject::destroyed, qApp,
                         [answer] { QTimer::singleShot(0, qApp, [answer] { answer->Give(-1); }); });
        QPoint at = QCursor::pos();
        if (!w->frameGeometry().contains(at)) {
            QWidget* focus = w->focusWidget() ? w->focusWidget() : w;
            at = focus->mapToGlobal(focus->rect().center());
        }
        w->BoxOpened(menu);
        menu->popup(at);
    });
    return answer->Wait();
}

rt::Button QtDisplay::ShowMessage(const rt::MessageRequest& request) {
    if (onGuiThread()) {
        return request.defaultButton;  // no nested event loop to wait in
    }
    const int thread = request.thread != 0 ? request.thread : rt::ThreadNumber();
    auto answer = std::make_shared<Answer<rt::Button>>();
    onGui([&] {
        QtWindow* owner = latestOpen(thread);
        auto* box = new QMessageBox(owner);
        box->setWindowFlags(kBoxFlags);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowTitle(request.caption.empty() ? QGuiApplication::applicationDisplayName()
                                                    : ToQ(request.caption));
        box->setTextFormat(Qt::PlainText);
        box->setText(withPathsWhole(ToQ(request.text), request.paths));
        box->setIcon(toIcon(request.icon));
        const unsigned buttons = request.buttons != 0 ? request.buttons : rt::ButtonOk;
        for (rt::Button b : {rt::ButtonOk, rt::ButtonYes, rt::ButtonNo, rt::ButtonCancel}) {
            if (buttons & b) {
                box->addButton(fromButton(b));
            }
        }
        if (QAbstractButton* d = box->button(fromButton(request.defaultButton))) {
            box->setDefaultButton(qobject_cast<QPushButton*>(d));
        }
        fitTitle(box);
        const rt::Button fallback =
            (buttons & rt::ButtonCancel) ? rt::ButtonCancel : request.defaultButton;
        QPointer<QtWindow> ownerRef(owner);
        QObject::connect(
            box, &QDialog::finished, m_context.get(), [answer, box, ownerRef, fallback](int) {
                if (ownerRef) {
                    ownerRef->BoxClosed(box);
                }
                QAbstractButton* clicked = box->clickedButton();
                const rt::Button b = clicked ? toButton(box->standardButton(clicked)) : fallback;
                answer->Give(b != rt::ButtonNone ? b : fallback);
            });
        // A box that goes with its window still answers its thread.
        QObject::connect(box, &QObject::destroyed, m_context.get(),
                         [answer, fallback] { answer->Give(fallback); });
        if (owner) {
            owner->BoxOpened(box);
        }
        box->open();
    });
    return answer->Wait();
}

void QtDisplay::showHelp(QtWindow* w) {
    const std::string& context = w->Description().helpContext;
    auto* box = new QMessageBox(
        QMessageBox::Information, w->windowTitle(),
        context.empty() ? QStringLiteral("No help is installed.")
                        : QStringLiteral("No help is installed for \"%1\".").arg(ToQ(context)),
        QMessageBox::Ok, w, kBoxFlags);
    box->setAttribute(Qt::WA_DeleteOnClose);
    fitTitle(box);
    QPointer<QtWindow> owner(w);
    QObject::connect(box, &QDialog::finished, m_context.get(), [owner, box](int) {
        if (owner) {
            owner->BoxClosed(box);
        }
    });
    w->BoxOpened(box);
    box->open();
}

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
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Print Setup"),
                                    QStringLiteral("Printing is not available: %1").arg(error),
                                    QMessageBox::Ok, w, kBoxFlags);
        box->setAttribute(Qt::WA_DeleteOnClose);
        fitTitle(box);
        dialog = box;
    } else {
        dialog->setWindowTitle(QStringLiteral("Print Setup"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    QPointer<QtWindow> owner(w);
    QObject::connect(dialog, &QDialog::finished, m_context.get(), [owner, dialog](int) {
        if (owner) {
            owner->BoxClosed(dialog);
        }
    });
    w->BoxOpened(dialog);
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

void QtDisplay::CloseForEnd() {
    // The boxes and menus first: the threads waiting in them take their way out and go on to
    // the closing of their windows.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (dynamic_cast<QtWindow*>(top) != nullptr || !top->isVisible()) {
            continue;
        }
        if (auto* menu = qobject_cast<QMenu*>(top)) {
            menu->close();
        } else if (auto* dialog = qobject_cast<QDialog*>(top)) {
            dialog->reject();
        }
    }
    for (auto& [id, w] : m_windows) {
        if (w) {
            w->Post(disp::EventKind::CloseWindow, 0);
        }
    }
}

void QtDisplay::CloseWindowsOfOtherThreads(int thread) {
    onGui([&] {
        for (auto& [id, w] : m_windows) {
            if (w && w->Thread() != thread) {
                w->Post(disp::EventKind::CloseWindow, 0);
            }
        }
    });
}

void QtDisplay::SetBusy(bool on) {
    postGui([this, on] {
        if (on) {
            if (m_busy++ == 0) {
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            }
        } else if (m_busy > 0 && --m_busy == 0) {
            QGuiApplication::restoreOverrideCursor();
        }
    });
}

}  // namespace qtdisp
