#pragma once
// A window procedure of the roster: it opens the thread's people relation manager while it sets
// up its window, and closes it again at tear-down, after the platform's and before the placement
// is stored.

#include "shell/procedure_frame.h"

namespace roster {

class PeopleProcedure : public shell::ProcedureWindow {
public:
    using shell::ProcedureWindow::ProcedureWindow;

protected:
    // false when the thread has no people managers (FileSetUp has not run).
    bool OpenPeople();
    int Finish() override;

private:
    bool m_relationOpened = false;
};

}  // namespace roster
