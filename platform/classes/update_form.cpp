#include "platform/classes/update_form.h"

#include "platform/display/keys.h"

#include <algorithm>
#include <cstring>

#include "platform/classes/error_manager.h"
#include "platform/runtime/program.h"

namespace classes {

void UpdateForm::Init(WindowManager& manager, FormFile& file, std::uint8_t request) {
    m_manager = &manager;
    m_file = &file;
    m_request = request;
    m_closeAllowed = false;
    m_numberLost = false;
}

// The spans refer to the caller's memory, which must stay in place while the form runs. A key of 0
// turns the recall off.
void UpdateForm::SetHistory(int key, std::span<char> record, std::span<char> history,
                            std::vector<HistoryField> fields) {
    m_historyKey = key;
    m_record = record;
    m_history = history;
    m_historyFields = std::move(fields);
}

int UpdateForm::EditStart() {
    if (m_request == InsertRecord) {
        // Set in advance, so that an insert left by any way other than a successful save counts as
        // cancelled.
        m_manager->response = RequestCancelled;
    } else if (m_request == DeleteRecord) {
        ErrorManager& errors = m_manager->errors ? *m_manager->errors : GlobalErrors();
        m_manager->response = RequestCancelled;
        if (errors.Throw(Msg::ConfirmDelete) == rt::ButtonYes &&
            m_file->Delete() == FileResult::Done) {
            m_manager->response = RequestCompleted;
        }
        m_file->SaveBuffer();
        return LevelNotify;
    }
    m_file->SaveBuffer();
    return LevelBenign;
}

void UpdateForm::stayOnFirstField() {
    if (m_manager->firstField != 0) {
        m_manager->window().SetFocus(m_manager->firstField);
    }
}

void UpdateForm::save() {
    ErrorManager& errors = m_manager->errors ? *m_manager->errors : GlobalErrors();
    // The history holds what was typed, whether or not the write then succeeds.
    if (!m_history.empty() && m_history.size() == m_record.size()) {
        std::memcpy(m_history.data(), m_record.data(), m_record.size());
    }
    if (m_request == InsertRecord) {
        // Once the number is lost, every OK asks again: the typing never lands under it.
        const FileResult inserted =
            m_numberLost ? FileResult{FileResult::NotFound} : m_file->Insert();
        m_numberLost = inserted == FileResult::NotFound;
        if (inserted == FileResult::Done) {
            m_manager->response = RequestCompleted;
            m_closeAllowed = true;
            m_manager->PostClose();
        } else if (inserted == FileResult::NotFound) {
            savedOverDeleted(Msg::ReservationLost);
        } else {
            stayOnFirstField();
        }
        return;
    }
    // Change.
    disp::Window& window = m_manager->window();
    for (;;) {
        window.SetBusy(true);
        if (!m_file->BufferChanged()) {
            window.SetBusy(false);
            m_manager->response = RequestCompleted;
            m_closeAllowed = true;
            m_manager->PostClose();
            return;
        }
        const FileResult result = m_file->Update();
        window.SetBusy(false);
        if (result == FileResult::Done) {
            m_manager->response = RequestCompleted;
            m_closeAllowed = true;
            m_manager->PostClose();
            return;
        }
        if (result == FileResult::NotFound) {
            savedOverDeleted(Msg::RecordDeletedByOther);
            return;
        }
        if (result == FileResult::Changed) {
            // The buffer now holds the other station's values, watched; they are the new
            // starting point, and Ctrl+H brings back what the user typed.
            m_file->SaveBuffer();
            m_manager->Redisplay();
            stayOnFirstField();
            return;
        }
        if (result == FileResult::Refused) {
            // Said once by the write; the typing stays for the person to keep or cancel.
            stayOnFirstField();
            return;
        }
        switch (errors.Throw(Msg::RetryUpdate)) {
            case rt::ButtonYes:
                continue;
            case rt::ButtonNo:
                m_manager->response = RequestCancelled;
                m_closeAllowed = true;
                m_manager->PostClose();
                return;
            default:
                stayOnFirstField();
                return;
        }
    }
}

void UpdateForm::closeWith(std::uint8_t response) {
    m_manager->response = response;
    m_closeAllowed = true;
    m_manager->PostClose();
}

void UpdateForm::savedOverDeleted(Msg question) {
    ErrorManager& errors = m_manager->errors ? *m_manager->errors : GlobalErrors();
    switch (errors.Throw(question)) {
        case rt::ButtonYes:
            if (m_file->InsertAsNew() == FileResult::Done) {
                closeWith(RequestCompleted);
                return;
            }
            break;
        case rt::ButtonNo:
            closeWith(RequestCancelled);
            return;
        default:
            break;
    }
    // What was typed stays on screen; OK asks again.
    m_manager->Redisplay();
    stayOnFirstField();
}

// Whether the window may close now that the user asked to cancel.
bool UpdateForm::cancelAllowed() {
    if (m_closeAllowed || ViewOnly() || m_cancelAction == CancelAction::NothingAsked) {
        return true;
    }
    ErrorManager& errors = m_manager->errors ? *m_manager->errors : GlobalErrors();
    m_manager->response = RequestCancelled;
    // A program asked to end closes without asking: what was typed was never confirmed.
    const bool ending = rt::EndRequested();
    if (!ending && m_file->BufferChanged() && errors.Throw(Msg::ConfirmCancel) != rt::ButtonYes) {
        stayOnFirstField();
        return false;
    }
    // Leaving is never refused: a reservation that cannot be removed now lists no one, and goes
    // at a later open, once this process is gone.
    if (m_request == InsertRecord) {
        (void)m_file->CancelAutoInc();
    }
    m_closeAllowed = true;
    return true;
}

Flow UpdateForm::TakeEvent(WindowManager&, const disp::Event& event) {
    using disp::EventKind;
    switch (event.kind) {
        case EventKind::Accepted:
            if (m_ok != 0 && event.control == m_ok && !ViewOnly()) {
                save();
                return Flow::Cycle;
            }
            if (m_cancel != 0 && event.control == m_cancel && !ViewOnly()) {
                if (cancelAllowed()) {
                    m_manager->response = RequestCancelled;
                    m_manager->PostClose();
                }
                return Flow::Cycle;
            }
            return Flow::Continue;
        case EventKind::CloseWindow:
            return cancelAllowed() ? Flow::Continue : Flow::Cycle;
        case EventKind::AlertKey:
            // Escape is the Cancel button's key: the same question, the same close.
            if (m_cancel != 0 && event.value == disp::kKeyEscape) {
                if (ViewOnly() || cancelAllowed()) {
                    m_manager->response = RequestCancelled;
                    m_manager->PostClose();
                }
                return Flow::Cycle;
            }
            if (m_historyKey != 0 && event.value == m_historyKey) {
                const int focused =
                    event.control != 0 ? event.control : m_manager->window().Focus();
                for (const HistoryField& f : m_historyFields) {
                    if (f.control == focused && f.offset + f.bytes <= m_record.size() &&
                        f.offset + f.bytes <= m_history.size()) {
                        std::memcpy(m_record.data() + f.offset, m_history.data() + f.offset,
                                    f.bytes);
                        m_manager->window().Redisplay(f.control);
                    }
                }
                return Flow::Cycle;
            }
            return Flow::Continue;
        default:
            return Flow::Continue;
    }
}

void UpdateForm::SetAlerts(WindowManager& manager) {
    if (m_historyKey != 0) {
        manager.AddAlertKey(m_historyKey);
    }
    if (m_cancel != 0) {
        manager.AddAlertKey(disp::kKeyEscape);
    }
}

}  // namespace classes
