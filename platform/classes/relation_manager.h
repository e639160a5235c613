#pragma once
// The relation manager: the front of a file manager through which procedures open and close a
// file and write its records, framing changes and deletes in transactions.
//
// Framing: an insert goes straight to the file manager; a change or a delete begins a driver
// transaction (BEGIN IMMEDIATE, waiting up to the transaction wait for the write lock), writes,
// and commits, or rolls back when the write fails. A failed begin is reported as "Transaction
// cancelled" and nothing is written; a driver that cannot frame switches framing off silently.
// Messages are shown only after the transaction has ended, so no lock is held while a box waits.
//
// Like its file manager, a relation manager belongs to one thread and takes no lock.

#include <chrono>

#include "platform/classes/file_manager.h"

namespace classes {

class RelationManager {
public:
    RelationManager() = default;
    virtual ~RelationManager();
    RelationManager(const RelationManager&) = delete;
    RelationManager& operator=(const RelationManager&) = delete;

    // The platform's set-up: binds the file manager; `framing` is the set-up flag 1.
    void SetUp(FileManager* file, bool framing);
    // The platform's tear-down: closes the file whatever the count of users.
    virtual void TearDown();

    FileManager* Me() const { return m_file; }

    // One more user, then a declared use of the file (which opens it physically if need be).
    [[nodiscard]] FileResult Open();
    // One user fewer; the file closes with the last.
    void Close();
    int Users() const { return m_users; }

    [[nodiscard]] FileResult Insert();
    // Changed: another station changed the record (reported, its values now in the buffer);
    // NotFound: another station deleted it (not reported, the buffer as typed).
    [[nodiscard]] FileResult Update();
    [[nodiscard]] FileResult Delete();

    bool Framing() const { return m_framing; }
    bool InTransactions() const { return m_inTransactions; }
    void SetTransactionWait(std::chrono::milliseconds wait) { m_wait = wait; }

private:
    // Begins the frame; Done when framed or unframed, Cancelled (reported) when the begin failed.
    [[nodiscard]] FileResult begin(bool& framed);
    // Declares the use, frames the write in a transaction and ends the frame; `written` tells
    // whether the write was tried (its failure is then the caller's to report).
    [[nodiscard]] FileResult framedWrite(Use use, FileResult (FileManager::*write)(),
                                         bool& written);
    [[nodiscard]] FileResult framedOnce(Use use, FileResult (FileManager::*write)(), bool& written);

    FileManager* m_file = nullptr;
    bool m_framing = false;
    bool m_inTransactions = false;  // the file has been marked as taking part in transactions
    int m_users = 0;
    std::chrono::milliseconds m_wait = kTransactionWait;
};

}  // namespace classes
