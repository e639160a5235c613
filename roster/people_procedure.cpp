#include "roster/people_procedure.h"

#include "roster/people_file.h"

namespace roster {

bool PeopleProcedure::OpenPeople() {
    PeopleRelationManager* relation = RelatePeople();
    if (relation == nullptr) {
        return false;
    }
    relation->Open();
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
