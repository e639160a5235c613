#pragma once
// The window manager: the platform's set-up, event loop and tear-down of one window, whose
// steps and handlers a procedure overrides.
//
// RunLoop: Prepare; if it gives 0, EventLoop; in every case Finish; the result is the response
// the manager holds, or cancelled (2) when none was set. EventLoop takes the window's events one
// at a time and hands each to OnEvent, whose platform part dispatches: accepted controls to
// OnAccepted, a control gaining the focus to OnSelected, window events (gain focus, timer, alert
// key, close, resize) to OnWindowEvent, list and sheet events to the attached components.
// Components (browse, resizer, toolbar) see every event first and can take part in set-up,
// redisplay and tear-down. A manager is used by its own thread only.

#include <cstdint>
#include <map>
#include <vector>

#include "platform/classes/error_manager.h"
#include "platform/display/window.h"

namespace classes {

// Results of the steps.
enum Level : int {
    LevelBenign = 0,  // done
    LevelFatal = 3,   // set-up failed
    LevelNotify = 5,  // end quietly, without showing the window
};

// Run results and requests, as kept in RequestCode / ResponseCode.
enum RequestKind : std::uint8_t {
    RequestNone = 0,
    InsertRecord = 1,
    ChangeRecord = 2,
    DeleteRecord = 3,
    SelectRecord = 4,
    ViewRecord = 6,
};
enum ResponseKind : std::uint8_t { ResponseNone = 0, RequestCompleted = 1, RequestCancelled = 2 };

// What a handler tells the loop.
enum class Flow {
    Continue,  // go on handling this event
    Cycle,     // this event is done; take the next
    Stop,      // end the event loop
};

class WindowManager;

class WindowComponent {
public:
    // Sees every event before the manager's own handling; Continue lets it go on.
    virtual ~WindowComponent() = default;
    virtual Flow TakeEvent(WindowManager& manager, const disp::Event& event) = 0;
    virtual void Reset(bool /*force*/) {}
    virtual void SetAlerts(WindowManager& /*manager*/) {}
    virtual void UpdateWindow() {}  // before an action: bring the component's data up to date
    virtual void Redisplay() {}
    // A later gain of the window's focus: show what the data holds now.
    virtual void Refresh() { Redisplay(); }
    virtual void Kill() {}
};

class WindowManager {
public:
    explicit WindowManager(disp::Window& window);
    virtual ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    int RunLoop();

    virtual int Prepare();  // the platform's set-up: 0 when done
    virtual void EventLoop();
    virtual int Finish();  // the platform's tear-down: 0, or LevelNotify when already finished

    virtual Flow OnEvent(const disp::Event& event);
    virtual Flow OnAccepted(const disp::Event& event);
    virtual Flow OnSelected(const disp::Event& event);
    virtual Flow OnWindowEvent(const disp::Event& event);

    // Runs an update procedure with a request (a browse's buttons call it); returns its response.
    virtual int RunUpdate(int /*procedure*/, int /*request*/) { return RequestCancelled; }

    // Shows every bound variable and lets the components redisplay.
    virtual void Redisplay();
    // Brings every component up to date (before an action button acts).
    void UpdateWindow();

    // Settings.
    disp::Window& window() { return m_window; }
    std::uint8_t request = RequestNone;
    std::uint8_t response = ResponseNone;
    int firstField = 0;
    std::int32_t* navigationRequest = nullptr;
    ErrorManager* errors = nullptr;

    // A button that closes the window with a run result.
    void SetResultButton(int control, std::uint8_t result);
    void AddComponent(WindowComponent& component);
    // A component that lays the controls out goes before the others, so that they see the
    // controls where they now stand when the window is resized.
    void AddLayoutComponent(WindowComponent& component);
    void SetAlerts();  // the window's alert keys and the components'
    void AddAlertKey(int keyCode);
    const std::vector<int>& AlertKeys() const { return m_alertKeys; }

    void PostClose();  // ends the loop at the close event
    bool Opened() { return m_window.IsOpen(); }
    bool Dead() const { return m_dead; }
    const std::vector<WindowComponent*>& Components() const { return m_components; }

protected:
    // The Close standard action and result buttons; returns Stop when the window should close.
    Flow handleStandardAccepted(const disp::Event& event);

private:
    disp::Window& m_window;
    std::vector<WindowComponent*> m_components;
    std::map<int, std::uint8_t> m_resultButtons;
    std::vector<int> m_alertKeys;
    bool m_gotFocus = false;
    bool m_dead = false;
    bool m_closing = false;
};

}  // namespace classes
