#include "roster/people_procedure.h"

#include "roster/people_file.h"

namespace roster {

bool PeopleProcedure::OpenPeople() {
    PeopleRelationManager* relation = RelatePeople();
    if (relation == nullptr) {
        return false;
    }
    // A refused open is reported by the file manager, and the window is set up all the same:
    // it shows what can be read, and each later use says what fails.
    (void)relation->Open();
    m_relationOpened = true;
    return true;
}

int PeopleProcedure::Finish() {
    if (Dead()) {
        return classes::LevelNotify;
    }
    if (m_relationOpened && RelatePeople() != nullptr) {
        RelatePeople()->Close();
        m_relationOpened = false;
    }
    return ProcedureWindow::Finish();
}

}  // namespace roster
