/*
 * Passes a file's opens, closes and writes on to the file manager bound by SetUp, and wraps
 * changes and deletes in a transaction. Update and Delete run through framedWrite and framedOnce,
 * which declare the use, begin, write, then commit or roll back. They report by the `written` flag
 * once the frame has ended. Until a file is bound, Open and the writes return Failed without a
 * message.
 */
#include "platform/classes/relation_manager.h"

namespace classes {

// The file manager is only borrowed: destruction neither closes nor deletes it, so TearDown has to
// come first.
RelationManager::~RelationManager() = default;

void RelationManager::SetUp(FileManager* file, bool framing) {
    m_file = file;
    m_framing = framing;
    m_users = 0;
}

void RelationManager::TearDown() {
    if (m_file != nullptr) {
        m_file->TearDown();
    }
    m_users = 0;
}

FileResult RelationManager::Open() {
    if (m_file == nullptr) {
        return FileResult::Failed;
    }
    // Counted before the open is tried, so a failed Open still leaves a user for Close to take
    // away.
    ++m_users;
    if (const FileResult r = m_file->Open(); r != FileResult::Done) {
        return r;
    }
    return m_file->DeclareUse(Use::Open);
}

void RelationManager::Close() {
    // A Close beyond the last Open stops here and does not reach the file manager.
    if (m_file != nullptr && m_users > 0) {
        --m_users;
        m_file->Close();
    }
}

FileResult RelationManager::Insert() {
    return m_file != nullptr ? m_file->Insert() : FileResult::Failed;
}

FileResult RelationManager::begin(bool& framed) {
    framed = false;
    if (!m_framing) {
        return FileResult::Done;
    }
    m_inTransactions = true;
    const FileResult r = m_file->Begin(m_wait);
    if (r == FileResult::Done) {
        framed = true;
        return r;
    }
    // Done with `framed` still false: the write goes ahead without a transaction, and later writes
    // skip Begin until SetUp is called again.
    if (r.cause() == store::Result::NoTransactions) {
        m_framing = false;
        return FileResult::Done;
    }
    if (r == FileResult::Refused) {
        return r;  // no transaction can help: the write reports it
    }
    m_file->Errors().Throw(Msg::TransactionCancelled);
    return {FileResult::Cancelled, r.cause()};
}

// At most one retry: a second BadKey goes back to the caller. Inside a transaction that is still
// open no repair is tried.
FileResult RelationManager::framedWrite(Use use, FileResult (FileManager::*write)(),
                                        bool& written) {
    FileResult r = framedOnce(use, write, written);
    // Damaged keys met inside the frame are reported and rebuilt once it has ended, and the
    // write is made again in a frame of its own.
    if (written && r == FileResult::Failed && r.cause() == store::Result::BadKey &&
        !m_file->InTransaction()) {
        if (!m_file->RepairKeys()) {
            written = false;  // reported
            return FileResult::Failed;
        }
        r = framedOnce(use, write, written);
    }
    return r;
}

FileResult RelationManager::framedOnce(Use use, FileResult (FileManager::*write)(), bool& written) {
    written = false;
    if (m_file == nullptr) {
        return FileResult::Failed;
    }
    if (const FileResult u = m_file->DeclareUse(use); u != FileResult::Done) {
        written = u == FileResult::Refused;  // said once, by the write's own message
        return u;
    }
    bool framed = false;
    if (const FileResult b = begin(framed); b != FileResult::Done) {
        written = b == FileResult::Refused;
        return b;
    }
    written = true;
    FileResult r = (m_file->*write)();
    if (framed) {
        if (r == FileResult::Done) {
            if (const FileResult c = m_file->Commit(); c != FileResult::Done) {
                // The commit's cause is kept, so damaged keys found only at commit also reach the
                // retry in framedWrite.
                r = c == FileResult::Refused ? c : FileResult{FileResult::Failed, c.cause()};
            }
        } else {
            m_file->Rollback();
        }
    }
    return r;
}

FileResult RelationManager::Update() {
    bool written = false;
    FileResult r = framedWrite(Use::Change, &FileManager::TryUpdate, written);
    if (written && r == FileResult::Changed) {
        // ReportChanged's own result replaces Changed as what the caller gets.
        r = m_file->ReportChanged();
    } else if (written && r != FileResult::Done) {
        m_file->ReportUpdateError();
    }
    return r;
}

FileResult RelationManager::Delete() {
    bool written = false;
    const FileResult r = framedWrite(Use::Delete, &FileManager::TryDelete, written);
    if (written && r != FileResult::Done) {
        m_file->ReportDeleteError();
    }
    return r;
}

}  // namespace classes
