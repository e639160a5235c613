// The display itself: its windows and how the runtime threads' calls reach them on the GUI
// thread. Boxes and menus are in qt_boxes.cpp, the menus' standard actions in qt_actions.cpp.
#include "platform/display/qt/qt_display.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QWindow>

#include "platform/display/qt/qt_boxes.h"
#include "platform/display/qt/qt_gui_calls.h"
#include "platform/display/qt/qt_progress.h"
#include "platform/display/qt/qt_window.h"
#include "platform/runtime/program.h"

namespace qtdisp {

// Turns calls from the runtime threads into work on the GUI thread, addressed to windows by id.
// Calls that need an answer or a finished result go through onGui and wait; plain setters go
// through postGui, whose queue keeps their order. The window maps and lists have no lock because
// the GUI thread alone touches them; the queue and its flag are shared under m_workLock. A window
// passes through Create, Open and Destroy, and a call that reaches it after Destroy finds no
// window and does nothing.
QtDisplay::QtDisplay() : m_context(std::make_unique<QObject>()) {
    // With m_context as the receiver, the connection ends when the display's context object does,
    // so the captured `this` is not used afterwards.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, m_context.get(),
                     [this](QWindow* active) {
                         for (const auto& [id, w] : m_windows) {
                             if (w) {
                                 w->ActiveWindowChanged(active);
                                 // Both sides can be null: `active` when no window of the program
                                 // has the focus, windowHandle() before the native window exists.
                                 // Without the first test the two nulls would match.
                                 if (active && w->windowHandle() == active) {
                                     // Moves the id to the end: {1, 2, 3} becomes {2, 3, 1} when 1
                                     // is activated. A box or menu taking the activation matches
                                     // no entry and leaves the order as it was.
                                     std::erase(m_activation, id);
                                     m_activation.push_back(id);
                                 }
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
        // Deleting a window deletes its child windows too. Their QPointers then read null, and
        // deleting null does nothing, so no window is deleted twice.
        delete w.data();
    }
}

// A call that answers nothing need not wait: it joins one ordered queue of our own (a lock the
// thread sanitizer sees), which the GUI thread drains before any later call: showing a window or
// a page of rows then waits on the GUI thread once, not once per field.
void QtDisplay::postGui(std::function<void()> f) {
    if (OnGuiThread()) {
        // Work queued earlier by other threads runs first, so a direct call does not overtake it.
        drain();
        f();
        return;
    }
    bool post = false;
    {
        std::lock_guard guard(m_workLock);
        m_work.push_back(std::move(f));
        // One queued drain serves every item added before it finishes: ten setters in a row may
        // cost one event. The flag changes under the same lock as the queue, so an item cannot be
        // left behind without a drain to come.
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
                // Cleared only while the queue is seen empty under the lock; the next postGui from
                // another thread then posts a new drain. A drain event that arrives after the work
                // was done elsewhere ends here at once.
                m_drainPosted = false;
                return;
            }
            f = std::move(m_work.front());
            m_work.pop_front();
        }
        // Runs with the lock released, as the work may itself call postGui or drain, which take
        // the same lock.
        f();
    }
}

QtWindow* QtDisplay::Window(disp::WindowId id) const {
    auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : it->second.data();
}

QtWindow* QtDisplay::latestOpen(int thread) const {
    // Searches from the newest opening back. With 1 and 3 of thread A and 2 of thread B opened in
    // that order, A gets 3, or 1 if 3 is hidden.
    for (auto it = m_openOrder.rbegin(); it != m_openOrder.rend(); ++it) {
        QtWindow* w = Window(*it);
        if (w && w->Thread() == thread && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

disp::WindowId QtDisplay::Create(const disp::WindowDescription& window, disp::EventQueue& queue) {
    // Read before the switch of threads: inside the lambda it would be the GUI thread's number,
    // not the caller's.
    const int thread = rt::ThreadNumber();
    disp::WindowId id = 0;
    onGui([&] {
        id = m_next++;
        // The map holds a QPointer, which does not own the window. Destroy, the destructor or a
        // parent window deletes it.
        m_windows[id] = new QtWindow(id, window, queue, thread);
        prepareClipboardItems(m_windows[id]);
        prepareStandardKeys(m_windows[id]);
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
            // The flags keep the window top-level; setParent without them would embed it in its
            // owner. Parent and modality are set before Open shows it, as Qt ignores a change of
            // modality on a visible window.
            Qt::WindowFlags flags = kDialogFlags;
            if (w->Get(disp::Property::Resizable) != 0) {
                flags |= Qt::WindowMaximizeButtonHint;
            }
            w->setParent(previous, flags);
            w->setWindowModality(Qt::WindowModal);
        }
        // Added after the search for the owner, so that the window cannot find itself.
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
        // The id goes first, even if the widget is already gone; calls still queued for it then
        // find nothing.
        m_windows.erase(id);
        std::erase(m_openOrder, id);
        std::erase(m_activation, id);
        if (!w) {
            return;
        }
        w->Retire();
        // Windows opened over it outlive it: they move to its own owner.
        for (auto& [other, child] : m_windows) {
            if (child && child->parentWidget() == w) {
                // Read beforehand because setParent hides the widget. If 3 was opened over 2 and 2
                // over 1, destroying 2 leaves 3 owned by 1; without this step Qt would delete 3
                // along with 2.
                const bool shown = child->isVisible();
                child->setParent(w->parentWidget(), child->windowFlags() | Qt::Window);
                if (shown) {
                    child->show();
                }
            }
        }
        // As the window system hands the activation to the owner of a closed window.
        auto* owner = dynamic_cast<QtWindow*>(w->parentWidget());
        // Asked before hide(), after which the window is no longer the active one.
        const bool wasActive = w->isActiveWindow();
        w->hide();
        // Deletion waits for the event loop, so code of the window still on the call stack can
        // return first.
        w->deleteLater();
        if (owner && wasActive && owner->isVisible()) {
            owner->activateWindow();
        }
    });
}

// A window's call on the GUI thread, posted or answered; a window already gone does nothing
// and answers `none`.
template <class F>
void QtDisplay::postTo(disp::WindowId id, F f) {
    postGui([this, id, f = std::move(f)] {
        // Looked up when the work runs, not when it is posted: the window may have been destroyed
        // in between.
        if (QtWindow* w = Window(id)) {
            f(*w);
        }
    });
}

template <class T, class F>
T QtDisplay::ask(disp::WindowId id, T none, F f) {
    T answer = none;
    // Capturing by reference works here only because onGui returns after the lambda has run. What
    // postTo queues must hold copies instead, as the caller may be gone by then.
    onGui([&] {
        if (QtWindow* w = Window(id)) {
            answer = f(*w);
        }
    });
    return answer;
}

void QtDisplay::SetText(disp::WindowId id, int control, const std::string& text) {
    postTo(id, [control, text](QtWindow& w) { w.SetText(control, text); });
}

std::string QtDisplay::Text(disp::WindowId id, int control) {
    return ask(id, std::string(), [control](QtWindow& w) { return w.Text(control); });
}

void QtDisplay::SetStatusText(disp::WindowId id, int section, const std::string& text) {
    postTo(id, [section, text](QtWindow& w) { w.SetStatusText(section, text); });
}

void QtDisplay::SetState(disp::WindowId id, int control, disp::State state, bool on) {
    postTo(id, [control, state, on](QtWindow& w) { w.SetState(control, state, on); });
}

void QtDisplay::SetRefusal(disp::WindowId id, int control, const std::string& why) {
    postTo(id, [control, why](QtWindow& w) { w.SetRefusal(control, why); });
}

void QtDisplay::SetFieldRules(disp::WindowId id, int control, const disp::FieldRules& rules) {
    postTo(id, [control, rules](QtWindow& w) { w.SetFieldRules(control, rules); });
}

void QtDisplay::SetFocus(disp::WindowId id, int control) {
    postTo(id, [control](QtWindow& w) { w.FocusControl(control); });
}

void QtDisplay::SetAlertKeys(disp::WindowId id, const std::vector<int>& keys) {
    postTo(id, [keys](QtWindow& w) { w.SetAlertKeys(keys); });
}

int QtDisplay::GetProperty(disp::WindowId id, disp::Property property) {
    return ask(id, 0, [property](QtWindow& w) { return w.Get(property); });
}

void QtDisplay::SetProperty(disp::WindowId id, disp::Property property, int value) {
    postTo(id, [property, value](QtWindow& w) { w.Set(property, value); });
}

disp::Placement QtDisplay::GetPlacement(disp::WindowId id) {
    return ask(id, disp::Placement{}, [](QtWindow& w) {
        using disp::Property;
        // All seven values are read in one visit to the GUI thread, so they describe the same
        // moment.
        return disp::Placement{w.Get(Property::Maximized) != 0,
                               w.Get(Property::Minimized) != 0,
                               w.Get(Property::Resizable) != 0,
                               w.Get(Property::X),
                               w.Get(Property::Y),
                               w.Get(Property::Width),
                               w.Get(Property::Height)};
    });
}

void QtDisplay::SetPlacement(disp::WindowId id, const disp::Placement& placement) {
    postTo(id, [placement](QtWindow& w) {
        disp::ApplyPlacement(
            placement, [&w](disp::Property p) { return w.Get(p); },
            [&w](disp::Property p, int value) { w.Set(p, value); });
    });
}

disp::FocusedText QtDisplay::Focused(disp::WindowId id) {
    // Focus and text are taken together, so the focus cannot move to another control between the
    // two.
    return ask(id, disp::FocusedText{}, [](QtWindow& w) {
        const int control = w.Get(disp::Property::Focus);
        return disp::FocusedText{control, w.Text(control)};
    });
}

void QtDisplay::MoveControl(disp::WindowId id, int control, int x, int y, int width, int height) {
    postTo(id, [=](QtWindow& w) { w.MoveControl(control, x, y, width, height); });
}

void QtDisplay::SetListRows(disp::WindowId id, int list,
                            const std::vector<std::vector<std::string>>& rows, int selected) {
    postTo(id, [list, rows, selected](QtWindow& w) { w.SetListRows(list, rows, selected); });
}

int QtDisplay::ListPageRows(disp::WindowId id, int list) {
    return ask(id, 0, [list](QtWindow& w) { return w.ListPageRows(list); });
}

void QtDisplay::SetScrollThumb(disp::WindowId id, int list, int position) {
    postTo(id, [list, position](QtWindow& w) { w.SetScrollThumb(list, position); });
}

int QtDisplay::SheetTab(disp::WindowId id, int sheet) {
    return ask(id, -1, [sheet](QtWindow& w) { return w.SheetTab(sheet); });
}

void QtDisplay::SetSheetTab(disp::WindowId id, int sheet, int tab) {
    postTo(id, [sheet, tab](QtWindow& w) { w.SetSheetTab(sheet, tab); });
}

void QtDisplay::CloseForEnd() {
    // The boxes and menus first: the threads waiting in them take their way out and go on to
    // the closing of their windows.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The program's own windows are not closed directly; they get an event below. Hidden boxes
        // and menus have nobody waiting for an answer.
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
            // Only a request: the window stays, and the map unchanged, until its thread calls
            // Destroy.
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
            // Only the first of the open pairs sets the cursor and only the last restores it: on,
            // on, off, off counts 1, 2, 1, 0. An off without an on is ignored, so the count never
            // drops below zero.
            if (m_busy++ == 0) {
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            }
        } else if (m_busy > 0 && --m_busy == 0) {
            QGuiApplication::restoreOverrideCursor();
        }
    });
}

void QtDisplay::ShowProgress(std::shared_ptr<rt::Progress> progress) {
    // `mutable` lets the captured pointer be moved on, which is enough because queued work runs
    // once.
    postGui([this, progress = std::move(progress)]() mutable {
        ShowProgressWindow(std::move(progress), [this] { CloseForEnd(); });
    });
}

}  // namespace qtdisp
