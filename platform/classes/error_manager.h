#pragma once
// The error manager: the platform's table of message titles and texts, shown through the
// message-box call with the %File, %Key, %ErrorText, %Message and %Procedure fields filled in;
// and the list of the procedure names of open windows, each tagged with its thread number.
//
// One error manager serves all threads. Each thread's error fields live in that thread's own
// ErrorStatus (bound with BindStatus); the name list and the showing of a message are guarded by
// the manager's own lock, held for the whole of each operation. Each message shown is also
// logged under suite.classes with its title and text as shown.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/message_box.h"

namespace classes {

enum class Msg {
    FileCreationError,
    AccessDenied,
    InvalidKey,
    KeyNotBuilt,
    FileAccessError,
    AutoIncrementError,
    TransactionCancelled,
    RecordInsertError,
    RecordChangedByOther,  // "Record Was Not Updated"
    UpdateError,           // "Record was not updated"
    RetryUpdate,           // "Record Update Error"
    ConfirmDelete,
    ConfirmCancel,  // "Changes will be lost!"
    RecordRetrievalError,
    DeleteError,
    RecordDeletedByOther,  // "Record Was Deleted": add the changes as a new record?
    ReservationLost,       // "Record Was Not Added": the reserved number is gone; a new one?
    ForeignJournal,        // a file beside the file, of another user, refuses this one's writes
};

// A thread's error fields.
struct ErrorStatus {
    std::string file;
    std::string key;
    std::string errorText;
    std::string message;
    int errorCode = 0;
};

struct MessageText {
    Msg id;
    const char* title;
    const char* text;  // '|' separates lines
    unsigned buttons;
    rt::Button defaultButton;
    rt::Icon icon;
};

class ErrorManager {
public:
    using StatusAccess = ErrorStatus& (*)();

    // Binds the per-thread variable: every operation works on the calling thread's copy.
    void BindStatus(StatusAccess access);
    ErrorStatus& Status() const;

    void SetFile(std::string_view name) { Status().file = name; }
    void SetKey(std::string_view key) { Status().key = key; }
    void SetErrorText(std::string_view text) { Status().errorText = text; }
    void SetMessage(std::string_view text) { Status().message = text; }
    void SetErrorCode(int code) { Status().errorCode = code; }

    // Shows the message `id` (fields filled from the thread's status) and returns the answer.
    rt::Button Throw(Msg id);
    // Title and text of `id` with the fields filled, without showing (for tests and callers).
    std::string Title(Msg id) const;
    std::string Text(Msg id) const;

    // The procedure-name list.
    void SetProcedureName(std::string_view name);
    std::string GetProcedureName() const;  // innermost open window of the calling thread
    void DelProcedureName();

    static const MessageText& Entry(Msg id);

private:
    std::string fill(std::string_view text) const;

    struct NameEntry {
        std::string name;
        int thread;
    };
    mutable std::mutex m_lock;
    std::vector<NameEntry> m_names;  // GUARDED_BY(m_lock)
    StatusAccess m_status = nullptr;
};

// The program's global error manager (constructed by the shell's start-up).
ErrorManager& GlobalErrors();

}  // namespace classes
