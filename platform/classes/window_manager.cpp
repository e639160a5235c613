/*
 * Carries one window from set-up to tear-down, driven by the events taken from it. Handlers steer
 * by the Flow they return: a component's answer other than Continue ends the handling of that
 * event before the manager's own switch, and Stop ends the loop. Result and Close buttons do not
 * stop the loop themselves; they post a CloseWindow event, which comes back along the same path
 * and ends it. Components are held as bare pointers in one ordered list, so each must outlive its
 * use here.
 */
#include "platform/classes/window_manager.h"

#include <algorithm>

namespace classes {

WindowManager::WindowManager(disp::Window& window) : m_window(window) {}

WindowManager::~WindowManager() = default;

int WindowManager::RunLoop() {
    if (Prepare() == LevelBenign) {
        EventLoop();
    }
    Finish();
    return response != ResponseNone ? int{response} : int{RequestCancelled};
}

int WindowManager::Prepare() {
    // Cleared so that a finished manager can run again: a leftover m_closing would end EventLoop
    // before its first Take.
    m_dead = false;
    m_closing = false;
    return m_window.Id() != 0 ? LevelBenign : LevelFatal;
}

void WindowManager::EventLoop() {
    while (!m_closing) {
        disp::Event event = m_window.Take();
        if (OnEvent(event) == Flow::Stop) {
            break;
        }
    }
}

int WindowManager::Finish() {
    if (m_dead) {
        return LevelNotify;
    }
    // Set before the Kill calls, so a component that calls Finish from its Kill gets LevelNotify
    // instead of starting a second round.
    m_dead = true;
    for (WindowComponent* c : m_components) {
        c->Kill();
    }
    return LevelBenign;
}

Flow WindowManager::OnEvent(const disp::Event& event) {
    for (WindowComponent* c : m_components) {
        Flow f = c->TakeEvent(*this, event);
        // A component that answers Cycle to CloseWindow keeps the window open, because
        // OnWindowEvent then never sets m_closing.
        if (f != Flow::Continue) {
            return f;
        }
    }
    switch (event.kind) {
        case disp::EventKind::Accepted:
            return OnAccepted(event);
        case disp::EventKind::Selected:
            return OnSelected(event);
        case disp::EventKind::GainFocus:
        case disp::EventKind::Timer:
        case disp::EventKind::AlertKey:
        case disp::EventKind::CloseWindow:
        case disp::EventKind::Resized:
            return OnWindowEvent(event);
        default:
            return Flow::Continue;
    }
}

Flow WindowManager::OnAccepted(const disp::Event& event) {
    return handleStandardAccepted(event);
}

Flow WindowManager::OnSelected(const disp::Event&) {
    return Flow::Continue;
}

Flow WindowManager::OnWindowEvent(const disp::Event& event) {
    switch (event.kind) {
        case disp::EventKind::CloseWindow:
            m_closing = true;
            return Flow::Stop;
        case disp::EventKind::GainFocus:
            // The first activation completes the opening; later ones refresh the components.
            if (m_gotFocus) {
                for (WindowComponent* c : m_components) {
                    c->Refresh();
                }
            }
            m_gotFocus = true;
            return Flow::Continue;
        default:
            return Flow::Continue;
    }
}

Flow WindowManager::handleStandardAccepted(const disp::Event& event) {
    auto result = m_resultButtons.find(event.control);
    if (result != m_resultButtons.end()) {
        // Stored before the close is posted, for RunLoop to return: a button set with 1 gives 1,
        // one set with 0 still gives 2.
        response = result->second;
        PostClose();
        return Flow::Continue;
    }
    const disp::Control* control = disp::ControlByNumber(m_window.Description(), event.control);
    if (!control || control->action == disp::StandardAction::None) {
        return Flow::Continue;
    }
    if (control->action == disp::StandardAction::Close) {
        PostClose();
    } else {
        m_window.display().StandardActionOf(m_window.Id(), control->action);
    }
    return Flow::Continue;
}

void WindowManager::Redisplay() {
    m_window.Redisplay();
    for (WindowComponent* c : m_components) {
        c->Redisplay();
    }
}

void WindowManager::UpdateWindow() {
    for (WindowComponent* c : m_components) {
        c->UpdateWindow();
    }
}

void WindowManager::SetResultButton(int control, std::uint8_t result) {
    m_resultButtons[control] = result;
}

void WindowManager::AddComponent(WindowComponent& component) {
    if (std::find(m_components.begin(), m_components.end(), &component) == m_components.end()) {
        m_components.push_back(&component);
    }
}

void WindowManager::AddLayoutComponent(WindowComponent& component) {
    // A component already in the list keeps its place. Of two layout components, the one added
    // later stands first.
    if (std::find(m_components.begin(), m_components.end(), &component) == m_components.end()) {
        m_components.insert(m_components.begin(), &component);
    }
}

void WindowManager::AddAlertKey(int keyCode) {
    if (std::find(m_alertKeys.begin(), m_alertKeys.end(), keyCode) == m_alertKeys.end()) {
        m_alertKeys.push_back(keyCode);
    }
}

void WindowManager::SetAlerts() {
    for (int key : m_window.Description().alertKeys) {
        AddAlertKey(key);
    }
    for (WindowComponent* c : m_components) {
        c->SetAlerts(*this);
    }
    // Sent last, once the components have added their keys, because SetAlertKeys replaces the
    // earlier extra set. With no window the keys are only collected.
    if (m_window.Id() != 0) {
        m_window.display().SetAlertKeys(m_window.Id(), m_alertKeys);
    }
}

void WindowManager::PostClose() {
    m_window.Post({0, disp::EventKind::CloseWindow, 0, 0, {}});
}

}  // namespace classes
