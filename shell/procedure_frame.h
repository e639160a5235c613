#pragma once
// The window procedure frame that every window procedure of the programs follows.
//
// Prepare: the procedure's name onto the error manager's list; RequestCode copied into the
// manager; the platform's set-up (a failure returns at once, leaving the codes alone); first
// field 1, the navigation-request and error-manager references; the toolbar; RequestCode and
// ResponseCode cleared; InitialAssignments; BeforeOpen (a result other than 0 ends Prepare with
// it, no window shown); the window opened; AfterOpen; the placement fetched (when the procedure
// keeps one); AfterPlacement; the alert keys. Finish: the platform's tear-down; the placement
// stored if the window was opened; the name taken back off the list.

#include <string>

#include "platform/classes/settings_manager.h"
#include "platform/classes/window_manager.h"

namespace shell {

// A placement between the settings and the display: what the settings hold, as the window is to
// be placed; the window as it stands, as the settings keep it.
disp::Placement ToDisplay(const classes::WindowPlacement& placement);
classes::WindowState FromDisplay(const disp::Placement& placement);

class ProcedureWindow : public classes::WindowManager {
public:
    ProcedureWindow(std::string procedureName, disp::Window& window, bool keepsPlacement = true);

    int Prepare() override;
    int Finish() override;

    const std::string& ProcedureName() const { return m_name; }

protected:
    // The platform's own set-up (a derived test may make it fail).
    virtual int PlatformSetUp() { return classes::WindowManager::Prepare(); }
    // The procedure's own assignments before the window opens.
    virtual void InitialAssignments() {}
    // The procedure's own set-up before the window opens that may end the procedure quietly:
    // a result other than 0 ends Prepare with it, and no window is shown.
    virtual int BeforeOpen() { return 0; }
    // The procedure's own set-up that needs the open window (before the placement is fetched).
    virtual void AfterOpen() {}
    // After the placement has been applied (the resizer lays out again here).
    virtual void AfterPlacement() {}

private:
    std::string m_name;
    bool m_keepsPlacement;
};

// Runs `manager` (RunLoop) and stores its result into the thread's ResponseCode.
void RunProcedure(ProcedureWindow& manager);

}  // namespace shell
