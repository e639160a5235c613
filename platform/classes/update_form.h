#pragma once
// The update form: what a window that inserts, changes, deletes or shows one record does with
// it. EditStart keeps a copy of the record buffer; OK saves (insert: the reserved record is
// rewritten; change: written only when it differs from the copy, with the "changed by another
// station" road); Cancel or closing the window asks before changes are lost and removes the
// record reserved for an insert; Ctrl+H recalls a field from the history record. It is a
// component of the form's window manager and sees every event first. Used by one thread.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/classes/error_manager.h"
#include "platform/classes/file_result.h"
#include "platform/classes/window_manager.h"

namespace classes {

// The files behind a form: the record buffer and the writes, as the form needs them. A write's
// result is its relation manager's: Changed when another station changed the record, NotFound
// when it is gone from the file, Refused when the file takes no writes now (read-only, or no
// longer under its name) so that trying again at once cannot help.
class FormFile {
public:
    virtual ~FormFile() = default;
    virtual void SaveBuffer() = 0;     // keep a copy of the record buffer
    virtual bool BufferChanged() = 0;  // differs from the copy
    // Rewrites the record reserved by auto-numbering with the buffer (errors already reported).
    // NotFound, with nothing written or shown, when the reserved record is no longer this
    // insert's (deleted or changed by another station).
    [[nodiscard]] virtual FileResult Insert() = 0;
    // Writes the changed buffer in a transaction (errors already reported). On Changed
    // nothing was written and the buffer holds the record as the other station left it, watched.
    // On NotFound nothing was written or shown, and the buffer holds what was typed.
    [[nodiscard]] virtual FileResult Update() = 0;
    // Adds the buffer as a new record under a new number (errors already reported); on failure
    // the buffer is as it was.
    [[nodiscard]] virtual FileResult InsertAsNew() = 0;
    // Deletes the record of the buffer in a transaction (errors already reported).
    [[nodiscard]] virtual FileResult Delete() = 0;
    // Removes the record reserved for an insert; one it cannot remove now is left to a later
    // sweep (nothing is shown: the insert ends either way).
    [[nodiscard]] virtual FileResult CancelAutoInc() = 0;
};

class UpdateForm : public WindowComponent {
public:
    enum class CancelAction { AskWithoutSave, NothingAsked };

    void Init(WindowManager& manager, FormFile& file, std::uint8_t request);
    void SetOkControl(int control) { m_ok = control; }
    void SetCancelControl(int control) { m_cancel = control; }
    void SetCancelAction(CancelAction action) { m_cancelAction = action; }
    // The history: the record buffer and its history copy, and which bytes each control shows.
    struct HistoryField {
        int control;
        std::size_t offset;
        std::size_t bytes;
    };
    void SetHistory(int key, std::span<char> record, std::span<char> history,
                    std::vector<HistoryField> fields);

    // LevelNotify when the request is already finished (a delete), so no window is shown.
    [[nodiscard]] int EditStart();

    Flow TakeEvent(WindowManager& manager, const disp::Event& event) override;
    void SetAlerts(WindowManager& manager) override;

    bool ViewOnly() const { return m_request == ViewRecord; }

private:
    void save();
    // The record being changed, or the number reserved for the insert, is gone: `question`
    // offers to add the typed values under a new number or drop them.
    void savedOverDeleted(Msg question);
    void closeWith(std::uint8_t response);
    bool cancelAllowed();
    void stayOnFirstField();

    WindowManager* m_manager = nullptr;
    FormFile* m_file = nullptr;
    std::uint8_t m_request = 0;
    int m_ok = 0;
    int m_cancel = 0;
    CancelAction m_cancelAction = CancelAction::AskWithoutSave;
    int m_historyKey = 0;
    std::span<char> m_record;
    std::span<char> m_history;
    std::vector<HistoryField> m_historyFields;
    bool m_closeAllowed = false;
    bool m_numberLost = false;  // the insert's reserved number went to another station
};

}  // namespace classes
