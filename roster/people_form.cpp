/*
 * Runs one window over the People() record: Updatepeople binds the entry controls to the record's
 * fields, builds a FormManager on the window and hands it to shell::RunProcedure. The manager's
 * overrides then branch on the request: BeforeOpen opens the people managers and prepares the
 * update form, AfterOpen locks fields for viewing, and EventLoop picks the caption before entering
 * the inherited loop. The history record outlives each call, so a later form on the same thread
 * can still offer its values.
 */
#include "roster/people_form.h"

#include <cstring>
#include <optional>

#include "platform/classes/resizer.h"
#include "platform/classes/update_form.h"
#include "platform/display/keys.h"
#include "platform/runtime/translation.h"
#include "roster/people_file.h"
#include "roster/people_procedure.h"
#include "roster/people_views.h"
#include "roster/roster_windows.h"
#include "shell/globals.h"

namespace roster {
namespace {

// The record as it stood at the last OK of an insert or change on this thread.
thread_local std::optional<PeopleRecord> t_history;

// A writable view of the record's own storage, not a copy, so it is valid only as long as the
// record. It starts at the record's first byte, which lets offsetof values index it directly.
std::span<char> bytes(PeopleRecord& r) {
    return {reinterpret_cast<char*>(&r), sizeof r};
}

class FormManager : public PeopleProcedure {
public:
    explicit FormManager(disp::Window& window)
        : PeopleProcedure("Updatepeople", window),
          m_idPrompt(window.Control("?PEO:ID:PROMPT")),
          m_id(window.Control("?PEO:ID")),
          m_firstName(window.Control("?PEO:FIRSTNAME")),
          m_lastName(window.Control("?PEO:LASTNAME")),
          m_gender(window.Control("?PEO:GENDER")),
          m_ok(window.Control("?OK")),
          m_cancel(window.Control("?CANCEL")) {}

protected:
    void InitialAssignments() override {
        AddComponent(m_form);
        SetResultButton(m_cancel, classes::RequestCancelled);
    }

    int BeforeOpen() override {
        firstField = m_idPrompt;
        PeopleRecord& record = People();
        // Each entry pairs a control with an offset and size that hold for both buffers, since
        // both are a PeopleRecord. Updatepeople must have filled t_history before this
        // dereference.
        m_form.SetHistory(
            disp::kCtrlH, bytes(record), bytes(*t_history),
            {{m_id, offsetof(PeopleRecord, ID), sizeof record.ID},
             {m_firstName, offsetof(PeopleRecord, FirstName), sizeof record.FirstName},
             {m_lastName, offsetof(PeopleRecord, LastName), sizeof record.LastName},
             {m_gender, offsetof(PeopleRecord, Gender), sizeof record.Gender}});
        // False means the thread has no managers to dereference below. A refused file open still
        // returns true and setup goes on.
        if (!OpenPeople()) {
            return classes::LevelFatal;
        }
        m_file.emplace(*AccessPeople(), *RelatePeople());
        m_form.Init(*this, *m_file, request);
        m_form.SetCancelControl(m_cancel);  // in view mode too: Escape closes it
        // Viewing returns before SetOkControl and EditStart, so the form is never given the OK
        // button; OnAccepted closes the window instead.
        if (request == classes::ViewRecord) {
            m_form.SetCancelAction(classes::UpdateForm::CancelAction::NothingAsked);
            return classes::LevelBenign;
        }
        m_form.SetCancelAction(classes::UpdateForm::CancelAction::AskWithoutSave);
        m_form.SetOkControl(m_ok);
        return m_form.EditStart();
    }

    void AfterOpen() override {
        if (request == classes::ViewRecord) {
            for (int control : {m_firstName, m_lastName, m_gender}) {
                window().SetReadOnly(control, true);
            }
        }
        m_resizer.Init(*this, classes::Resizer::Strategy2);
    }

    void AfterPlacement() override { m_resizer.Resize(); }

    void EventLoop() override {
        const char* caption =
            request == classes::ViewRecord     ? SUITE_TEXT("Window", "View Record")
            : request == classes::InsertRecord ? SUITE_TEXT("Window", "Record Will Be Added")
            : request == classes::ChangeRecord ? SUITE_TEXT("Window", "Record Will Be Changed")
                                               : "";
        // Copying at most 39 characters leaves the zero-initialized last byte as terminator: a
        // 45-character translation keeps its first 39.
        std::strncpy(m_caption, caption, sizeof m_caption - 1);
        window().SetCaption(m_caption);
        ProcedureWindow::EventLoop();
    }

    classes::Flow OnAccepted(const disp::Event& event) override {
        const classes::Flow result = ProcedureWindow::OnAccepted(event);
        if (event.control == m_ok) {
            UpdateWindow();
            if (request == classes::ViewRecord) {
                PostClose();
            }
        }
        return result;
    }

private:
    const int m_idPrompt, m_id, m_firstName, m_lastName, m_gender, m_ok, m_cancel;
    classes::UpdateForm m_form;
    classes::Resizer m_resizer;
    // Empty until BeforeOpen has the managers it is built from.
    std::optional<PeopleFormFile> m_file;
    char m_caption[40] = {};  // FormCaption: at most 39 characters
};

}  // namespace

void Updatepeople(const disp::Environment& environment) {
    // Only the thread's first call clears the history; later calls keep it.
    if (!t_history) {
        t_history.emplace();
        Clear(*t_history);
    }
    PeopleRecord& record = People();
    disp::Window window(environment, FormWindow());
    window.Bind("?PEO:ID", disp::Binding::Of(record.ID));
    window.Bind("?PEO:FIRSTNAME", disp::Binding::OfName(record.FirstName));
    window.Bind("?PEO:LASTNAME", disp::Binding::OfName(record.LastName));
    window.Bind("?PEO:GENDER", disp::Binding::OfName(record.Gender));
    // Declared after the window, so it is destroyed first.
    FormManager manager(window);
    shell::RunProcedure(manager);
}

}  // namespace roster
