/*
 * Surrounds a procedure's window with the steps it needs before opening and after closing. The
 * thread's RequestCode goes in through Prepare, the result comes out through RunProcedure, and the
 * placement is kept in the settings under the procedure's name. Derived classes add their own work
 * in virtual steps, which Prepare calls in a fixed order.
 */
#include "shell/procedure_frame.h"

#include "platform/classes/toolbar_manager.h"
#include "shell/globals.h"

namespace shell {

// The two conversions below copy coordinates as they are, so "not set" has to be the same number
// on both sides.
static_assert(classes::kNotSet == disp::kNotSet, "one \"not set\" for both");

disp::Placement ToDisplay(const classes::WindowPlacement& placement) {
    disp::Placement p;
    p.maximized = placement.MAXIMIZED != 0;
    p.minimized = placement.MINIMIZED != 0;
    p.x = placement.X;
    p.y = placement.Y;
    p.width = placement.W;
    p.height = placement.H;
    return p;
}

classes::WindowState FromDisplay(const disp::Placement& placement) {
    return {placement.maximized, placement.minimized, placement.resizable, placement.x,
            placement.y,         placement.width,     placement.height};
}

namespace {
thread_local classes::ToolbarManager t_toolbar;
}

ProcedureWindow::ProcedureWindow(std::string procedureName, disp::Window& window,
                                 bool keepsPlacement)
    : classes::WindowManager(window),
      m_name(std::move(procedureName)),
      m_keepsPlacement(keepsPlacement) {}

int ProcedureWindow::Prepare() {
    classes::GlobalErrors().SetProcedureName(m_name);
    request = RequestCode;
    if (int r = PlatformSetUp(); r != classes::LevelBenign) {
        return r;
    }
    firstField = 1;
    navigationRequest = &NavigationRequest;
    errors = &classes::GlobalErrors();
    AddComponent(t_toolbar);
    // Cleared only after the set-up succeeded and the request was copied, so a failed set-up
    // leaves both codes to the caller.
    RequestCode = 0;
    ResponseCode = 0;
    InitialAssignments();
    if (int r = BeforeOpen(); r != classes::LevelBenign) {
        return r;
    }
    window().Open();
    AfterOpen();
    if (m_keepsPlacement) {
        if (const classes::WindowPlacement p = classes::GlobalSettings().FetchPlacement(m_name);
            p.GOT != 0) {
            window().SetPlacement(ToDisplay(p));
        }
    }
    AfterPlacement();
    SetAlerts();
    return classes::LevelBenign;
}

int ProcedureWindow::Finish() {
    if (int r = classes::WindowManager::Finish(); r != classes::LevelBenign) {
        return r;
    }
    // A procedure that ended before its window opened has no placement worth keeping, and must not
    // overwrite the stored one.
    if (m_keepsPlacement && Opened()) {
        classes::GlobalSettings().StorePlacement(m_name, FromDisplay(window().GetPlacement()));
    }
    classes::GlobalErrors().DelProcedureName();
    return classes::LevelBenign;
}

void RunProcedure(ProcedureWindow& manager) {
    ResponseCode = static_cast<std::uint8_t>(manager.RunLoop());
}

}  // namespace shell
