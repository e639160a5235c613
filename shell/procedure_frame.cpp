/*
 * Carries a procedure window from its caller's request to its response. Prepare takes the request,
 * opens the window and restores its placement, Finish stores the placement again, and RunProcedure
 * publishes the result of the loop. Request and response travel in thread-local variables, so
 * caller and procedure must run on the same thread.
 */
#include "shell/procedure_frame.h"

#include "platform/classes/toolbar_manager.h"
#include "shell/globals.h"

namespace shell {

bool WindowPlacementAdapter::IsMaximized() {
    return m_window.Get(disp::Property::Maximized) != 0;
}
bool WindowPlacementAdapter::IsMinimized() {
    return m_window.Get(disp::Property::Minimized) != 0;
}
bool WindowPlacementAdapter::IsResizable() {
    return m_window.Get(disp::Property::Resizable) != 0;
}
int WindowPlacementAdapter::X() {
    return m_window.Get(disp::Property::X);
}
int WindowPlacementAdapter::Y() {
    return m_window.Get(disp::Property::Y);
}
int WindowPlacementAdapter::Width() {
    return m_window.Get(disp::Property::Width);
}
int WindowPlacementAdapter::Height() {
    return m_window.Get(disp::Property::Height);
}
void WindowPlacementAdapter::SetMaximized(bool on) {
    m_window.Set(disp::Property::Maximized, on ? 1 : 0);
}
void WindowPlacementAdapter::SetMinimized(bool on) {
    m_window.Set(disp::Property::Minimized, on ? 1 : 0);
}
void WindowPlacementAdapter::SetX(int x) {
    m_window.Set(disp::Property::X, x);
}
void WindowPlacementAdapter::SetY(int y) {
    m_window.Set(disp::Property::Y, y);
}
void WindowPlacementAdapter::SetWidth(int width) {
    m_window.Set(disp::Property::Width, width);
}
void WindowPlacementAdapter::SetHeight(int height) {
    m_window.Set(disp::Property::Height, height);
}

namespace {
// One toolbar per thread, added as a component to each window prepared on it.
thread_local classes::ToolbarManager t_toolbar;
}

ProcedureWindow::ProcedureWindow(std::string procedureName, disp::Window& window,
                                 bool keepsPlacement)
    : classes::WindowManager(window),
      m_name(std::move(procedureName)),
      m_keepsPlacement(keepsPlacement) {}

int ProcedureWindow::Prepare() {
    classes::GlobalErrors().SetProcedureName(m_name);
    // Must be read before RequestCode is cleared below; the clearing keeps a procedure started
    // from this one from inheriting the request.
    request = RequestCode;
    if (int r = PlatformSetUp(); r != classes::LevelBenign) {
        return r;
    }
    firstField = 1;
    navigationRequest = &NavigationRequest;
    errors = &classes::GlobalErrors();
    AddComponent(t_toolbar);
    RequestCode = 0;
    ResponseCode = 0;
    InitialAssignments();
    if (int r = BeforeOpen(); r != classes::LevelBenign) {
        return r;
    }
    window().Open();
    AfterOpen();
    // Comes after the opening and before AfterPlacement, so that hook sees the restored position
    // and size.
    if (m_keepsPlacement) {
        WindowPlacementAdapter placement(window());
        classes::GlobalSettings().FetchPlacement(m_name, placement);
    }
    AfterPlacement();
    SetAlerts();
    return classes::LevelBenign;
}

int ProcedureWindow::Finish() {
    if (int r = classes::WindowManager::Finish(); r != classes::LevelBenign) {
        return r;
    }
    // Prepare can return before window().Open(), hence the check. The key is the same m_name that
    // Prepare fetches with.
    if (m_keepsPlacement && Opened()) {
        WindowPlacementAdapter placement(window());
        classes::GlobalSettings().StorePlacement(m_name, placement);
    }
    classes::GlobalErrors().DelProcedureName();
    return classes::LevelBenign;
}

void RunProcedure(ProcedureWindow& manager) {
    // The cast keeps the low eight bits: 3 stays 3, but 256 would arrive as 0.
    ResponseCode = static_cast<std::uint8_t>(manager.RunLoop());
}

}  // namespace shell
