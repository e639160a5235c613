/*
 * Turns a message id into a box on the screen and returns the button the user chose. Throw looks
 * the id up in a fixed table, translates its title and text, puts in the values of the current
 * error status, logs the result and shows the box, so the status has to be filled before. That
 * status comes from a bound accessor or, without one, from a store of the calling thread.
 * Procedure names share one list, each marked with its thread, so that a thread sees its own names
 * as a stack.
 */
#include "platform/classes/error_manager.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/runtime/log.h"
#include "platform/runtime/program.h"
#include "platform/runtime/translation.h"

namespace classes {
namespace {

using rt::ButtonCancel;
using rt::ButtonNo;
using rt::ButtonOk;
using rt::ButtonYes;

constexpr unsigned kYesNo = ButtonYes | ButtonNo;

// Most messages only tell: OK alone, under the exclamation mark.
constexpr MessageText notice(Msg id, const char* title, const char* text) {
    return {id, title, text, ButtonOk, ButtonOk, rt::Icon::Exclamation};
}

// Entries are found by id, so their order matters only for the first, which Entry falls back on.
// In a text, | becomes a line break and names such as %File are replaced when the message is
// built. ConfirmDelete and ConfirmCancel have No as their default button, so accepting the default
// confirms nothing.
const std::array kTable = {
    notice(Msg::FileCreationError, SUITE_TEXT("Message", "File Creation Error"),
           SUITE_TEXT("Message", "Error: (%ErrorText) creating %File.")),
    notice(Msg::AccessDenied, SUITE_TEXT("Message", "Access Denied"),
           SUITE_TEXT("Message", "Could not get write access to %File so trying read-only.")),
    notice(Msg::InvalidKey, SUITE_TEXT("Message", "Invalid Key"),
           SUITE_TEXT("Message", "%File key file is invalid. Key must be rebuilt.")),
    notice(Msg::KeyNotBuilt, SUITE_TEXT("Message", "Key was not built"),
           SUITE_TEXT("Message", "Error: (%ErrorText) repairing key for %File.")),
    notice(Msg::FileAccessError, SUITE_TEXT("Message", "File Access Error"),
           SUITE_TEXT("Message", "File %File could not be opened.  Error: %ErrorText.")),
    MessageText{
        Msg::AutoIncrementError, SUITE_TEXT("Message", "Auto Increment Error"),
        SUITE_TEXT("Message",
                   "Attempts to automatically number this record have failed.|File: %File|Key: "
                   "%Key|Error: %ErrorText.|Try Again?"),
        kYesNo, ButtonYes, rt::Icon::Question},
    notice(
        Msg::TransactionCancelled, SUITE_TEXT("Message", "Transaction cancelled"),
        SUITE_TEXT("Message", "Error: (%ErrorText) attempting to frame the transaction on %File.")),
    notice(
        Msg::RecordInsertError, SUITE_TEXT("Message", "Record Insert Error"),
        SUITE_TEXT("Message",
                   "An error was experienced during the creation of a record.|File: %File|Error: "
                   "%ErrorText.")),
    notice(Msg::RecordChangedByOther, SUITE_TEXT("Message", "Record Was Not Updated"),
           SUITE_TEXT("Message",
                      "This record was changed by another station. Those changes will now be "
                      "displayed. Use the Ditto Button or Ctrl+H to recall your changes.")),
    notice(
        Msg::UpdateError, SUITE_TEXT("Message", "Record was not updated"),
        SUITE_TEXT("Message",
                   "An error (%ErrorText) was experienced when making changes to the %File file.")),
    MessageText{
        Msg::RetryUpdate, SUITE_TEXT("Message", "Record Update Error"),
        SUITE_TEXT(
            "Message",
            "An error was experienced changing this record. Do you want to try to save again?"),
        kYesNo | ButtonCancel, ButtonCancel, rt::Icon::Question},
    MessageText{Msg::ConfirmDelete, SUITE_TEXT("Message", "Confirm Delete"),
                SUITE_TEXT("Message", "Are you sure you want to delete the highlighted record?"),
                kYesNo, ButtonNo, rt::Icon::Question},
    MessageText{Msg::ConfirmCancel, SUITE_TEXT("Message", "Changes will be lost!"),
                SUITE_TEXT("Message", "Are you sure you want to cancel?"), kYesNo, ButtonNo,
                rt::Icon::Question},
    notice(Msg::RecordRetrievalError, SUITE_TEXT("Message", "Record Retrieval Error"),
           SUITE_TEXT("Message",
                      "This record was changed or deleted by another station.|Error: (%ErrorText) "
                      "attempting to access a record from the %File file.")),
    notice(Msg::DeleteError, SUITE_TEXT("Message", "Record Delete Error"),
           SUITE_TEXT("Message",
                      "An error was experienced deleting a record from %File.|Error: %ErrorText.")),
    MessageText{
        Msg::RecordDeletedByOther, SUITE_TEXT("Message", "Record Was Deleted"),
        SUITE_TEXT(
            "Message",
            "This record was deleted by another station. Your changes were not saved.|Do you "
            "want to add them as a new record? No discards them; Cancel goes back to the form."),
        kYesNo | ButtonCancel, ButtonYes, rt::Icon::Question},
    MessageText{
        Msg::ReservationLost, SUITE_TEXT("Message", "Record Was Not Added"),
        SUITE_TEXT("Message",
                   "The number kept for this record in %File was deleted or used by another "
                   "station. Your entries were not saved.|Do you want to add them under a new "
                   "number? No discards them; Cancel goes back to the form."),
        kYesNo | ButtonCancel, ButtonYes, rt::Icon::Question},
    notice(Msg::ForeignJournal, SUITE_TEXT("Message", "Access Denied"),
           SUITE_TEXT("Message",
                      "Could not get write access to %File so trying read-only.|Error: "
                      "%ErrorText.")),
};

// One for each thread, so threads that report while no status is bound do not overwrite each
// other's file and error text.
thread_local ErrorStatus t_unboundStatus;

// What the box shows, as the user sees it and nothing more. A question that only asks the user
// to confirm reports no fault: a detail, not a warning.
void logShown(Msg id, const rt::MessageRequest& request) {
    // Only these two ids count as detail; the other questions, such as RetryUpdate, follow a
    // failure and are logged as warnings.
    const rt::log::Level level = id == Msg::ConfirmDelete || id == Msg::ConfirmCancel
                                     ? rt::log::Level::Info
                                     : rt::log::Level::Warning;
    if (!rt::log::Enabled(rt::log::Category::Classes, level)) {
        return;
    }
    std::string text = request.text;
    std::replace(text.begin(), text.end(), '\n', ' ');
    rt::log::Write(rt::log::Category::Classes, level, request.caption + ": " + text);
}

}  // namespace

// Returns a reference into the table, which lasts as long as the program. An id without an entry
// gets the first one, the File Creation Error message.
const MessageText& ErrorManager::Entry(Msg id) {
    for (const MessageText& m : kTable) {
        if (m.id == id) {
            return m;
        }
    }
    return kTable.front();
}

void ErrorManager::BindStatus(StatusAccess access) {
    m_status = access;
}

ErrorStatus& ErrorManager::Status() const {
    return m_status ? m_status() : t_unboundStatus;
}

// Replaces field names in one walk from left to right. The values are gathered first;
// GetProcedureName takes m_lock for that, so fill is called without holding it.
std::string ErrorManager::fill(std::string_view text) const {
    const ErrorStatus& s = Status();
    const std::pair<std::string_view, std::string> fields[] = {
        {"%ErrorText", s.errorText},
        {"%File", s.file},
        {"%Key", s.key},
        {"%Message", s.message},
        {"%Procedure", GetProcedureName()},
    };
    // One pass, so a value that itself holds a field name (a file called "%Key") is kept as is.
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '%') {
            for (const auto& [name, value] : fields) {
                // Only the beginning is compared: with the file ORDERS, "%Files" becomes
                // "ORDERSs". None of the five names begins another, so their order does not
                // matter. A % that starts none of them is copied like any other character.
                if (text.substr(i, name.size()) == name) {
                    out += value;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += text[i++];
        }
    }
    return out;
}

std::string ErrorManager::Title(Msg id) const {
    return fill(rt::Translate(rt::kMessageTexts, Entry(id).title));
}

std::string ErrorManager::Text(Msg id) const {
    // Translated before the fields are filled: a value is never taken for a text to translate.
    std::string text = fill(rt::Translate(rt::kMessageTexts, Entry(id).text));
    std::replace(text.begin(), text.end(), '|', '\n');
    return text;
}

// Title and text are built before the box opens, so a change of the status meanwhile does not
// alter what is shown. The answer matters for the questions; a notice offers OK alone.
rt::Button ErrorManager::Throw(Msg id) {
    const MessageText& entry = Entry(id);
    rt::MessageRequest request;
    request.caption = Title(id);
    request.text = Text(id);
    request.buttons = entry.buttons;
    request.defaultButton = entry.defaultButton;
    request.icon = entry.icon;
    // The file goes along as a path only when the text really shows it: InvalidKey names %File,
    // ConfirmDelete does not. The test for empty is needed because a search for an empty string
    // succeeds in any text.
    if (const std::string& file = Status().file;
        !file.empty() && request.text.find(file) != std::string::npos) {
        request.paths.push_back(file);
    }
    logShown(id, request);
    // The box blocks only this thread; the lock is not held while it waits for the user, so
    // other threads may report at the same time.
    return rt::ShowMessage(std::move(request));
}

void ErrorManager::SetProcedureName(std::string_view name) {
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    std::lock_guard guard(m_lock);
    m_names.push_back({std::string(name), rt::ThreadNumber()});
}

// Searches from the newest entry back and passes over other threads' names. The name is returned
// as a copy, since the list may change once the lock is released; a thread with no name gets an
// empty string.
std::string ErrorManager::GetProcedureName() const {
    const int thread = rt::ThreadNumber();
    std::lock_guard guard(m_lock);
    for (auto it = m_names.rbegin(); it != m_names.rend(); ++it) {
        if (it->thread == thread) {
            return it->name;
        }
    }
    return {};
}

// Drops the calling thread's newest name, which need not be the last in the list; an empty name
// stays.
void ErrorManager::DelProcedureName() {
    const int thread = rt::ThreadNumber();
    std::lock_guard guard(m_lock);
    for (auto it = m_names.rbegin(); it != m_names.rend(); ++it) {
        if (it->thread == thread) {
            if (!it->name.empty()) {
                // A reverse iterator's base lies one element further on, so next steps back first:
                // with A, B, C and it at B, it.base() is C and next(it).base() is B. The return
                // below matters, as erase invalidates the loop's iterators.
                m_names.erase(std::next(it).base());
            }
            return;
        }
    }
}

// Built at the first call, once even when several threads make it together, and shared by all
// callers.
ErrorManager& GlobalErrors() {
    static ErrorManager manager;
    return manager;
}

}  // namespace classes
