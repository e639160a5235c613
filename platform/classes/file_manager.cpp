#include "platform/classes/file_manager.h"

#include <cstring>
#include <string>

#include "platform/runtime/busy.h"
#include "platform/runtime/log.h"
#include "platform/runtime/translation.h"

namespace classes {
namespace {

// Tries in one round of attemptAutoInc. When they are used up PrimeAutoInc asks the user, and a
// Yes buys another round.
constexpr int kAutoIncAttempts = 3;

bool isWrite(Use kind) {
    return kind == Use::Insert || kind == Use::Change || kind == Use::Delete;
}

}  // namespace

FileManager::~FileManager() = default;

void FileManager::SetUp() {
    m_lazyOpen = true;
    m_users = 0;
    m_initialised = false;
}

void FileManager::TearDown() {
    if (m_file != nullptr) {
        m_file->Close();
    }
    m_users = 0;
    m_reserved = 0;
    m_openFailed = false;
    m_writeRefusal.clear();
    m_writeMayReturn = false;
}

// The pointer is kept, not the bytes: the caller owns the buffer and must keep it alive, with at
// least length bytes, while the manager uses it.
void FileManager::SetBuffer(void* buffer, std::size_t length) {
    m_buffer = buffer;
    m_length = length;
}

// Belongs before Initialise, which passes the name to the driver and then replaces it with the
// driver's full name. Called later, it changes the name used in messages but not the driver's.
void FileManager::SetName(std::string_view name) {
    m_name = name;
}

// The driver is borrowed here, whereas the KeyedFile overload passes in the wrapper that m_fronted
// owns. A null driver is accepted, and DeclareUse then answers Failed. With null errors the global
// manager reports.
void FileManager::Initialise(store::Driver* file, ErrorManager* errors) {
    m_file = file;
    m_errors = errors;
    if (m_file != nullptr) {
        m_file->SetName(m_name);
        m_name = m_file->FullName();
        m_file->SetWait(kTransactionWait);
    }
    // A wait for a lock shows the busy cursor.
    store::SetLockWaitHook(&rt::ShowBusy);
    m_initialised = true;
}

// Order matters when several keys are auto-numbered: PrimeAutoInc takes the first.
void FileManager::AddKey(int key, std::string description, bool autoNumber) {
    m_keys.push_back({key, std::move(description), autoNumber});
}

const std::string& FileManager::KeyDescription(int key) const {
    // Static, so that the reference returned for an unknown key stays valid after the call.
    static const std::string none;
    for (const KeyEntry& k : m_keys) {
        if (k.key == key) {
            return k.description;
        }
    }
    return none;
}

ErrorManager& FileManager::Errors() const {
    return m_errors != nullptr ? *m_errors : GlobalErrors();
}

void FileManager::noteError() {
    ErrorManager& e = Errors();
    e.SetFile(m_name);
    // The store's own reasons are in the catalogue; an engine's text comes back as it is.
    e.SetErrorText(rt::Translate(rt::kMessageTexts, m_file != nullptr
                                                        ? m_file->ErrorText()
                                                        : SUITE_TEXT("Message", "no file")));
    e.SetErrorCode(m_file != nullptr ? m_file->ErrorCode() : 0);
}

FileResult FileManager::result(store::Result r) {
    m_last = r;
    switch (r) {
        case store::Result::Ok:
            return {FileResult::Done, r};
        case store::Result::NotFound:
            noteError();
            return {FileResult::NotFound, r};
        case store::Result::ChangedByOther:
            noteError();
            return {FileResult::Changed, r};
        case store::Result::DuplicateKey:
            noteError();
            return {FileResult::Duplicate, r};
        case store::Result::ReadOnly:
        case store::Result::ForeignJournal:
            noteError();
            return {FileResult::Refused, r};
        case store::Result::FileGone:
            // Written nowhere that anyone will read: this connection lets go of the file, and
            // the next use opens whatever file is under the name now.
            noteError();
            m_file->Close();
            m_reserved = 0;
            return {FileResult::Refused, r};
        default:
            noteError();
            return {FileResult::Failed, r};
    }
}

// Neither tests m_file nor opens the file: a use must have succeeded before a transaction is
// begun.
FileResult FileManager::Begin(std::chrono::milliseconds wait) {
    return result(m_file->Begin(wait));
}

FileResult FileManager::Commit() {
    return result(m_file->Commit());
}

void FileManager::Rollback() {
    // Only after a write that failed, whose result is the one to report: the driver counts the
    // transaction ended whatever ROLLBACK says, and the engine drops an unfinished one itself.
    (void)m_file->Rollback();
}

// Runs op a second time after a successful repair, so op must bear repeating. The second result is
// returned whatever it is, which keeps a key that stays bad from looping. If the repair fails,
// m_last holds the rebuild's result and is returned in place of BadKey.
template <typename Op>
store::Result FileManager::withKeys(Op op) {
    store::Result r = op();
    if (r != store::Result::BadKey || m_file->InTransaction()) {
        // Inside a transaction no box may wait while the lock is held: the caller ends the
        // transaction first and then repairs (RepairKeys).
        return r;
    }
    if (!RepairKeys()) {
        return m_last;
    }
    return op();
}

// To be called while the driver still reports the bad key and outside a transaction, since both
// boxes wait for the user. On false, m_last tells why the rebuild failed.
bool FileManager::RepairKeys() {
    noteError();
    Errors().Throw(Msg::InvalidKey);
    const store::Result rebuilt = m_file->RebuildKeys();
    m_last = rebuilt;
    if (rebuilt != store::Result::Ok) {
        noteError();
        Errors().Throw(Msg::KeyNotBuilt);
        return false;
    }
    return true;
}

FileResult FileManager::DeclareUse(Use kind) {
    if (kind == Use::Initialise) {
        return FileResult::Done;
    }
    if (!m_initialised || m_file == nullptr) {
        Errors().SetFile(m_name);
        Errors().SetErrorText(
            rt::Translate(rt::kMessageTexts, SUITE_TEXT("Message", "the file is not initialised")));
        return FileResult::Failed;
    }
    if (IsOpen()) {
        if (isWrite(kind) && m_file->IsReadOnly()) {
            // Read-only because of a lock at the open, perhaps: a write tries once to regain
            // write access, waiting no longer than one attempt.
            const store::Result r = m_file->RegainWrite();
            if (r != store::Result::Ok) {
                noteError();
                m_last = r;
                return {FileResult::Refused, r};
            }
            m_writeRefusal.clear();
            m_writeMayReturn = false;
        }
        return FileResult::Done;
    }
    if (m_openFailed) {
        // Reported once; every read of a browse would otherwise show the message again. The
        // next user's Open tries again, and so does a write when a lock refused the open.
        if (!m_openLocked || !isWrite(kind)) {
            return {FileResult::Failed, m_last};
        }
        const store::Result r = m_file->Open(store::Access::ReadWrite);
        m_last = r;
        if (r != store::Result::Ok) {
            noteError();
            return {FileResult::Refused, r};
        }
        m_openFailed = false;
        m_openLocked = false;
        return FileResult::Done;
    }
    const FileResult r = openFile();
    m_openFailed = r != FileResult::Done;
    m_openLocked = m_openFailed && m_last == store::Result::Busy;
    return r;
}

FileResult FileManager::Reopen(bool report) {
    if (!m_openFailed) {
        return FileResult::Done;
    }
    if (!report) {
        const store::Result quiet = m_file->Open(store::Access::ReadWrite);
        if (quiet == m_last && quiet != store::Result::Ok) {
            noteError();
            return {FileResult::Failed, quiet};  // refused as before: said already
        }
        if (quiet == store::Result::Ok) {
            m_openFailed = false;
            m_openLocked = false;
            m_last = quiet;
            return {FileResult::Done, quiet};
        }
        // Refused otherwise now (a server back, but read-only): that is news, and said.
    }
    const FileResult r = openFile();
    m_openFailed = r != FileResult::Done;
    m_openLocked = m_openFailed && m_last == store::Result::Busy;
    return r;
}

// The open of the file, each refusal with its own message.
FileResult FileManager::openFile() {
    m_writeRefusal.clear();
    m_writeMayReturn = false;
    store::Result r = m_file->Open(store::Access::ReadWrite);
    // Busy from a create is another copy still making the file, which an open would find
    // missing: the second try waits for its turn again.
    const bool making = r == store::Result::NoFile && m_create;
    const auto createFailed = [&](store::Result made) {
        if (made == store::Result::Ok || made == store::Result::Busy) {
            return false;
        }
        noteError();
        Errors().Throw(Msg::FileCreationError);
        m_last = made;
        return true;
    };
    if (making) {
        r = m_file->Create();
        if (createFailed(r)) {
            return {FileResult::Failed, r};
        }
    }
    if (r == store::Result::ForeignJournal) {
        // No wait helps: the message names the file in the way and its owner.
        noteError();
        Errors().Throw(Msg::ForeignJournal);
        r = m_file->Open(store::Access::ReadOnly);
    }
    if (r == store::Result::ReadOnly || r == store::Result::Busy) {
        // The option is our own and well formed; the open that follows says how it went.
        (void)m_file->SetOption("Recover=" + std::to_string(m_lockRecover));
        r = making ? m_file->Create() : m_file->Open(store::Access::ReadWrite);
        if (making && createFailed(r)) {
            return {FileResult::Failed, r};
        }
        if (r == store::Result::ReadOnly || r == store::Result::Busy) {
            noteError();
            const std::string refusal =
                r == store::Result::ReadOnly ? Errors().Status().errorText : std::string();
            Errors().Throw(Msg::AccessDenied);
            r = m_file->Open(store::Access::ReadOnly);
            m_writeRefusal = r == store::Result::Ok ? refusal : std::string();
        }
    }
    if (r == store::Result::Full) {
        // No room to write is no refusal of access: said as what it is, and the file is read
        // meanwhile; RetryWrite takes writes again once there is room.
        noteError();
        const std::string reason = Errors().Status().errorText;
        Errors().Throw(Msg::FileAccessError);
        r = m_file->Open(store::Access::ReadOnly);
        m_last = r;
        if (r != store::Result::Ok) {
            noteError();
            return {FileResult::Failed, r};  // said already
        }
        m_writeRefusal = reason;
        m_writeMayReturn = true;
        return {FileResult::Done, r};
    }
    if (r == store::Result::BadKey) {
        noteError();
        Errors().Throw(Msg::InvalidKey);
        r = m_file->Open(store::Access::ReadWrite);
        if (r == store::Result::Ok) {
            r = m_file->RebuildKeys();
        }
        if (r != store::Result::Ok) {
            noteError();
            Errors().Throw(Msg::KeyNotBuilt);
            m_last = r;
            return {FileResult::Failed, r};
        }
    }
    if (r != store::Result::Ok) {
        noteError();
        Errors().Throw(Msg::FileAccessError);
        m_last = r;
        return {FileResult::Failed, r};
    }
    m_last = r;
    return {FileResult::Done, r};
}

// With m_lazyOpen set, Done says nothing about the file yet: a failure shows at the first read or
// write. The count goes up even when the open fails, so each Open needs its Close.
FileResult FileManager::Open() {
    ++m_users;
    m_openFailed = false;
    m_openLocked = false;
    return m_lazyOpen ? FileResult::Done : DeclareUse(Use::Open);
}

void FileManager::Close() {
    if (m_users > 0 && --m_users == 0 && m_file != nullptr) {
        m_file->Close();
        m_reserved = 0;
        m_writeRefusal.clear();
        m_writeMayReturn = false;
    }
}

FileResult FileManager::RetryWrite() {
    if (!m_writeMayReturn || !IsOpen()) {
        return FileResult::Failed;
    }
    const store::Result r = m_file->RegainWrite();
    if (r == store::Result::Full) {
        return {FileResult::Refused, r};
    }
    // Taken again, or refused now for a cause that no wait mends: tried no more.
    m_writeMayReturn = false;
    if (r != store::Result::Ok) {
        return {FileResult::Failed, r};
    }
    m_writeRefusal.clear();
    return {FileResult::Done, r};
}

// The identifier is the field of the first key, read as 32 bits. It is copied with memcpy because
// the field need not be aligned in the buffer. 0 means there is none, just as m_reserved uses 0
// for no reservation.
std::int32_t FileManager::bufferId() const {
    if (m_file == nullptr || m_buffer == nullptr) {
        return 0;
    }
    const store::Layout& l = m_file->GetLayout();
    if (l.keys.empty()) {
        return 0;
    }
    std::int32_t id = 0;
    std::memcpy(&id,
                static_cast<const char*>(m_buffer) +
                    l.fields[static_cast<std::size_t>(l.keys[0].field)].offset,
                sizeof id);
    return id;
}

void FileManager::ClearBuffer() {
    if (m_buffer == nullptr) {
        return;
    }
    std::memset(m_buffer, 0, m_length);
    if (m_file == nullptr) {
        return;
    }
    for (const store::FieldSpec& f : m_file->GetLayout().fields) {
        // A text field that would run past the buffer keeps its zero bytes. At offset 4 with size
        // 30 it ends at 34, so a 32-byte buffer leaves it out and a 34-byte one fills it with
        // spaces.
        if (f.kind == store::FieldKind::Text && f.offset + f.size <= m_length) {
            std::memset(static_cast<char*>(m_buffer) + f.offset, ' ', f.size);
        }
    }
}

FileResult FileManager::TryInsert() {
    if (const FileResult use = DeclareUse(Use::Insert); use != FileResult::Done) {
        return {FileResult::Failed, use.cause()};
    }
    const bool reserved = m_reserved != 0 && bufferId() == m_reserved;
    const store::Result r =
        withKeys([&] { return reserved ? m_file->Update(m_buffer) : m_file->Add(m_buffer); });
    if (r == store::Result::Ok && reserved) {
        m_reserved = 0;
    }
    const FileResult written = result(r);
    if (reserved && (written == FileResult::Changed || written == FileResult::NotFound)) {
        // Deleted or filled in by another station: the number is no longer this insert's, and
        // what another station wrote there is never overwritten or removed.
        m_reserved = 0;
        return {FileResult::NotFound, r};
    }
    return written;
}

FileResult FileManager::Insert() {
    const FileResult r = TryInsert();
    if (r != FileResult::Done && r != FileResult::NotFound) {
        Errors().Throw(Msg::RecordInsertError);
    }
    return r;
}

// Unlike TryInsert this passes Refused on as it is. Changed is returned without a box, so the
// caller can leave a transaction before it calls ReportChanged.
FileResult FileManager::TryUpdate() {
    if (const FileResult use = DeclareUse(Use::Change); use != FileResult::Done) {
        return use == FileResult::Refused ? use : FileResult{FileResult::Failed, use.cause()};
    }
    return result(withKeys([&] { return m_file->Update(m_buffer); }));
}

// Must follow a TryUpdate that returned Changed, on the same thread, while the error text still
// describes it. Get overwrites the buffer and the user's edits with it, so a caller who wants them
// back takes SaveBuffer first. If the record no longer exists, NotFound is returned without a box.
FileResult FileManager::ReportChanged() {
    const std::string text = Errors().Status().errorText;
    // Show the other station's values and watch them, so that the next save can land.
    if (m_file != nullptr && m_file->IsOpen() &&
        m_file->Get(bufferId(), m_buffer) == store::Result::NotFound) {
        Errors().SetFile(m_name);
        Errors().SetErrorText(m_file->ErrorText());
        return {FileResult::NotFound, store::Result::NotFound};
    }
    Errors().SetFile(m_name);
    Errors().SetErrorText(text);
    Errors().Throw(Msg::RecordChangedByOther);
    return {FileResult::Changed, store::Result::ChangedByOther};
}

// Shows the fields noted by the last failure on this thread, so no other operation may come
// between the failure and this call. The same holds for ReportDeleteError.
void FileManager::ReportUpdateError() {
    Errors().Throw(Msg::UpdateError);
}

void FileManager::ReportDeleteError() {
    Errors().Throw(Msg::DeleteError);
}

FileResult FileManager::Update() {
    FileResult r = TryUpdate();
    if (r == FileResult::Changed) {
        // May turn Changed into NotFound, for which no box was shown: the caller has to deal with
        // the deleted record.
        r = ReportChanged();
    } else if (r != FileResult::Done) {
        ReportUpdateError();
    }
    return r;
}

FileResult FileManager::TryDelete() {
    if (const FileResult use = DeclareUse(Use::Delete); use != FileResult::Done) {
        return use == FileResult::Refused ? use : FileResult{FileResult::Failed, use.cause()};
    }
    const FileResult r = result(withKeys([&] { return m_file->Delete(m_buffer); }));
    // Deleting the reserved record itself ends the reservation, so CancelAutoInc will not look for
    // it again.
    if (r == FileResult::Done && bufferId() == m_reserved) {
        m_reserved = 0;
    }
    return r;
}

FileResult FileManager::Delete() {
    const FileResult r = TryDelete();
    if (r != FileResult::Done) {
        ReportDeleteError();
    }
    return r;
}

// Only a number taken or a lock held past its wait is worth "Try Again?"; anything else (a
// full disk, a server gone, a file that takes no writes) is told as what it is, once.
FileManager::Round FileManager::roundAfter(FileResult failed) {
    return failed.cause() == store::Result::Busy || failed == FileResult::Duplicate
               ? Round::Failed
               : Round::Refused;
}

// One round of add-and-retry. Only a number taken by another station is tried again at once;
// any other failure ends the round, so that no wait for a lock is repeated unasked.
FileManager::Round FileManager::attemptAutoInc(const KeyEntry& key) {
    for (int attempt = 0; attempt < kAutoIncAttempts; ++attempt) {
        ClearBuffer();
        // The highest number is read inside the write that takes the next one: another copy
        // cannot take it in between, and a duplicate is left to copies that number otherwise.
        const store::Result r = key.key == 0
                                    ? withKeys([&] { return m_file->ReserveNext(m_buffer); })
                                    : store::Result::BadArgument;
        if (r == store::Result::Ok) {
            m_reserved = bufferId();
            m_last = r;
            return Round::Reserved;
        }
        const FileResult failed = result(r);
        if (failed != FileResult::Duplicate) {
            return roundAfter(failed);
        }
        ++m_autoIncRetries;
        // The file's own name only: the folders it is in are shown by no box here.
        rt::log::Debug(rt::log::Category::Classes,
                       m_name.substr(m_name.rfind('/') + 1) + ": number " +
                           std::to_string(bufferId()) +
                           " taken by another station; the next is tried");
    }
    return Round::Failed;
}

// On Done the buffer is blank apart from the reserved number, or wholly blank if no key is
// auto-numbered. On a failure inside the loop it is cleared again, so that no number that was not
// reserved stays in it.
FileResult FileManager::PrimeAutoInc() {
    const FileResult use = DeclareUse(Use::Insert);
    // DeclareUse shows no box for Refused, so the message is given here.
    if (use == FileResult::Refused) {
        Errors().Throw(Msg::RecordInsertError);
    }
    if (use != FileResult::Done) {
        return {FileResult::Failed, use.cause()};
    }
    const KeyEntry* key = nullptr;
    for (const KeyEntry& k : m_keys) {
        if (k.autoNumber) {
            key = &k;
            break;
        }
    }
    if (key == nullptr) {
        ClearBuffer();
        return FileResult::Done;
    }
    for (;;) {
        const Round round = attemptAutoInc(*key);
        if (round == Round::Reserved) {
            return FileResult::Done;
        }
        Errors().SetFile(m_name);
        if (round == Round::Refused) {
            // Trying again cannot help: said once, and the insert is not begun.
            Errors().Throw(Msg::RecordInsertError);
            ClearBuffer();
            return {FileResult::Failed, m_last};
        }
        // AutoIncrementError names the key, and noteError does not fill that field.
        Errors().SetKey(key->description);
        if (Errors().Throw(Msg::AutoIncrementError) != rt::ButtonYes) {
            ClearBuffer();
            return {FileResult::Failed, m_last};
        }
        // The file's state may have changed while the box was waiting, so it is checked again
        // before another round.
        if (const FileResult again = DeclareUse(Use::Insert); again != FileResult::Done) {
            if (again == FileResult::Refused) {
                Errors().Throw(Msg::RecordInsertError);
            }
            ClearBuffer();
            return {FileResult::Failed, again.cause()};
        }
    }
}

FileResult FileManager::CancelAutoInc() {
    if (m_reserved == 0) {
        return FileResult::Done;
    }
    if (const FileResult use = DeclareUse(Use::Delete); use != FileResult::Done) {
        m_reserved = 0;  // left to the sweep, as below
        return {FileResult::Failed, use.cause()};
    }
    std::string record(m_length, '\0');
    std::memcpy(record.data(), m_buffer, m_length);
    std::memcpy(
        record.data() + m_file->GetLayout()
                            .fields[static_cast<std::size_t>(m_file->GetLayout().keys[0].field)]
                            .offset,
        &m_reserved, sizeof m_reserved);
    const FileResult r = result(withKeys([&] { return m_file->Delete(record.data()); }));
    // Gone, or filled in by another station (then it is theirs): nothing left to free. A
    // number that cannot be freed now is no one listed, and the sweep of a later open frees
    // it once this process has ended: the insert ends in every case.
    const std::int32_t id = m_reserved;
    m_reserved = 0;
    if (r == FileResult::Done || r == FileResult::NotFound || r == FileResult::Changed) {
        return {FileResult::Done, r.cause()};
    }
    rt::log::Info(rt::log::Category::Classes, m_name.substr(m_name.rfind('/') + 1) + ": number " +
                                                  std::to_string(id) +
                                                  " not freed now: " + Errors().Status().errorText);
    return r;
}

// The reads report a missing record or a failed read through the result alone; boxes appear for a
// failed open or a key repair. A refused use is returned as Failed with its cause.
FileResult FileManager::Fetch(std::string_view position) {
    if (const FileResult use = DeclareUse(Use::Read); use != FileResult::Done) {
        return {FileResult::Failed, use.cause()};
    }
    return result(withKeys([&] { return m_file->Fetch(position, m_buffer); }));
}

FileResult FileManager::SameAsShown(const std::string& shown) {
    if (EqualBuffer(shown)) {
        return FileResult::Done;
    }
    Errors().SetFile(m_name);
    Errors().SetErrorText(rt::Translate(
        rt::kMessageTexts, SUITE_TEXT("Message", "record changed by another station")));
    return {FileResult::Changed, store::Result::ChangedByOther};
}

FileResult FileManager::Get(std::int64_t id) {
    if (const FileResult use = DeclareUse(Use::Read); use != FileResult::Done) {
        return {FileResult::Failed, use.cause()};
    }
    return result(withKeys([&] { return m_file->Get(id, m_buffer); }));
}

FileResult FileManager::ReadPage(int key, store::PageFrom from, std::string_view arg, int count,
                                 std::vector<store::Row>& rows) {
    if (const FileResult use = DeclareUse(Use::Read); use != FileResult::Done) {
        // Emptied so that the caller does not take the rows of an earlier page for this one.
        rows.clear();
        return {FileResult::Failed, use.cause()};
    }
    return result(withKeys([&] { return m_file->ReadPage(key, from, arg, count, rows); }));
}

FileResult FileManager::KeyRange(int key, std::string& low, std::string& high) {
    if (const FileResult use = DeclareUse(Use::Read); use != FileResult::Done) {
        return {FileResult::Failed, use.cause()};
    }
    return result(withKeys([&] { return m_file->KeyRange(key, low, high); }));
}

FileResult FileManager::ReadAtEach(const std::vector<std::int64_t>& ids,
                                   std::vector<store::Row>& rows) {
    if (const FileResult use = DeclareUse(Use::Read); use != FileResult::Done) {
        rows.clear();
        return {FileResult::Failed, use.cause()};
    }
    return result(withKeys([&] { return m_file->ReadAtEach(ids, rows); }));
}

// Does not open the file; without a file or a buffer the position is empty.
std::string FileManager::Position(int key) const {
    return m_file != nullptr && m_buffer != nullptr ? m_file->Position(key, m_buffer)
                                                    : std::string();
}

bool FileManager::whole(const std::string& record) const {
    return m_file != nullptr && record.size() >= m_length;
}

std::string FileManager::PositionOf(int key, const std::string& record) const {
    return whole(record) ? m_file->Position(key, record.data()) : std::string();
}

std::string FileManager::KeyOf(int key, const std::string& record) const {
    return whole(record) ? m_file->KeyOf(key, record.data()) : std::string();
}

bool FileManager::KeyPrefix(int key, std::string_view typed, std::string& from,
                            std::string& to) const {
    return m_file != nullptr && m_file->KeyPrefix(key, typed, from, to);
}

bool FileManager::LetterAccented(int key, std::string_view letter) const {
    return m_file != nullptr && m_file->LetterAccented(key, letter);
}

bool FileManager::BeginsWithLetter(int key, const std::string& record,
                                   std::string_view letter) const {
    return whole(record) && m_file->BeginsWithLetter(key, record.data(), letter);
}

// Built with an explicit length, because the record may contain zero bytes.
std::string FileManager::SaveBuffer() const {
    return m_buffer != nullptr ? std::string(static_cast<const char*>(m_buffer), m_length)
                               : std::string();
}

bool FileManager::EqualBuffer(const std::string& saved) const {
    // The size is compared first, which keeps memcmp within both blocks. The empty string that
    // SaveBuffer gives for a null buffer is unequal to any length but 0, so the null pointer is
    // not read.
    return saved.size() == m_length &&
           (m_length == 0 || std::memcmp(saved.data(), m_buffer, m_length) == 0);
}

void FileManager::RestoreBuffer(const std::string& saved) {
    // A copy of another length, taken before SetBuffer changed the record, is ignored and the
    // buffer stays as it is.
    if (m_buffer != nullptr && saved.size() == m_length) {
        std::memcpy(m_buffer, saved.data(), m_length);
    }
}

}  // namespace classes
