#pragma once
// The Qt display: real windows with Qt Widgets, on the process's main (GUI) thread.
//
// Runtime threads call the Display interface; each call is carried out on the GUI thread and
// returns once done (a call made on the GUI thread itself runs at once). Events go into the
// owning thread's queue. Message boxes and popups never run a nested event loop: they are shown
// with open()/popup() and the asking thread waits for the answer, so a box blocks only that
// thread and, window-modally, that thread's own windows.
//
// A later window of a thread is a window-modal child of the thread's previous open window, so
// the earlier ones take no input while it is open; other threads' windows keep working.
//
// Construct and destroy it on the GUI thread, after the QApplication and before its end.

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/help_book.h"

class QLineEdit;

namespace qtdisp {

class QtWindow;

class QtDisplay : public disp::Display {
public:
    QtDisplay();
    ~QtDisplay() override;
    QtDisplay(const QtDisplay&) = delete;
    QtDisplay& operator=(const QtDisplay&) = delete;

    disp::WindowId Create(const disp::WindowDescription& window, disp::EventQueue& queue) override;
    void Open(disp::WindowId id) override;
    void Destroy(disp::WindowId id) override;
    void SetText(disp::WindowId id, int control, const std::string& text) override;
    std::string Text(disp::WindowId id, int control) override;
    void SetStatusText(disp::WindowId id, int section, const std::string& text) override;
    void SetState(disp::WindowId id, int control, disp::State state, bool on) override;
    void SetRefusal(disp::WindowId id, int control, const std::string& why) override;
    void SetFieldRules(disp::WindowId id, int control, const disp::FieldRules& rules) override;
    void SetFocus(disp::WindowId id, int control) override;
    void SetAlertKeys(disp::WindowId id, const std::vector<int>& keys) override;
    int GetProperty(disp::WindowId id, disp::Property property) override;
    void SetProperty(disp::WindowId id, disp::Property property, int value) override;
    disp::Placement GetPlacement(disp::WindowId id) override;
    void SetPlacement(disp::WindowId id, const disp::Placement& placement) override;
    disp::FocusedText Focused(disp::WindowId id) override;
    void MoveControl(disp::WindowId id, int control, int x, int y, int width, int height) override;
    void SetListRows(disp::WindowId id, int list, const std::vector<std::vector<std::string>>& rows,
                     int selected) override;
    int ListPageRows(disp::WindowId id, int list) override;
    void SetScrollThumb(disp::WindowId id, int list, int position) override;
    int SheetTab(disp::WindowId id, int sheet) override;
    void SetSheetTab(disp::WindowId id, int sheet, int tab) override;
    int Popup(disp::WindowId id, const std::vector<disp::PopupItem>& items) override;
    rt::Button ShowMessage(const rt::MessageRequest& request) override;
    void StandardActionOf(disp::WindowId id, disp::StandardAction action) override;
    void CloseWindowsOfOtherThreads(int thread) override;
    // QGuiApplication's override cursor, set on the GUI thread while any pair is open.
    void SetBusy(bool on) override;
    void ShowProgress(std::shared_ptr<rt::Progress> progress) override;

    // GUI thread only, once rt::RequestEnd has been made: answers every open box and menu with
    // its way out and asks every window to close; a window opened later is asked at its opening.
    void CloseForEnd();

    // The program's manual, which the help actions open; before the first window.
    void SetHelpBook(disp::HelpBook book);

    // GUI thread only (tests look at the widgets): the window of `id`, or null.
    QtWindow* Window(disp::WindowId id) const;

private:
    template <class F>
    void onGui(F&& f);
    void postGui(std::function<void()> f);
    template <class F>
    void postTo(disp::WindowId id, F f);
    template <class T, class F>
    T ask(disp::WindowId id, T none, F f);
    void drain();  // GUI thread
    QtWindow* latestOpen(int thread) const;
    void showHelp(QtWindow* window, disp::StandardAction action);
    void printSetup(QtWindow* window);
    // The clipboard entries of a window's menus: their shortcuts, and greyed while there is
    // nothing for them to act on.
    void prepareClipboardItems(QtWindow* window);
    // The platform's keys beside the designed ones: Quit on a frame's closing item, Close on a
    // window that closes, HelpContents for the window's help.
    void prepareStandardKeys(QtWindow* window);
    // The field the clipboard actions of `window`'s menus act on, or null.
    QLineEdit* clipboardField(QtWindow* window) const;

    std::unique_ptr<QObject> m_context;  // lives on the GUI thread; calls are queued to it
    std::mutex m_workLock;
    std::deque<std::function<void()>> m_work;  // GUARDED_BY(m_workLock)
    bool m_drainPosted = false;                // GUARDED_BY(m_workLock)
    // GUI thread only:
    std::map<disp::WindowId, QPointer<QtWindow>> m_windows;
    std::vector<disp::WindowId> m_openOrder;
    std::vector<disp::WindowId> m_activation;  // by their last activation, the latest last
    disp::WindowId m_next = 1;
    int m_busy = 0;         // open busy pairs
    disp::HelpBook m_help;  // set before the first window
};

}  // namespace qtdisp
