#pragma once
// The file manager: one keyed file seen through one record buffer, with the file's open
// behaviour, its keys and their auto-numbering, and the reporting of every file error through
// the error manager.
//
// A file manager belongs to one thread (each thread has its own, its own buffer and its own
// connection of the driver); it takes no lock. Operations named Try... are quiet: they leave
// the driver's text in the thread's ErrorStatus and return the result, so that the caller (the
// relation manager) can end a transaction before any message box is shown.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/error_manager.h"
#include "platform/classes/file_result.h"
#include "platform/store/driver.h"

namespace classes {

// The platform's bound of every wait for a lock: one attempt of an open, a write, a transaction.
inline constexpr std::chrono::milliseconds kTransactionWait{2000};

// What an operation is about to do with the file (DeclareUse).
enum class Use { Initialise, Open, Read, Insert, Change, Delete };

class FileManager {
public:
    FileManager() = default;
    virtual ~FileManager();
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    // The platform's set-up: lazy open on, no users, not initialised.
    virtual void SetUp();
    // The platform's tear-down: closes the file whatever the count of users.
    virtual void TearDown();

    void SetBuffer(void* buffer, std::size_t length);
    void SetName(std::string_view name);  // the name value, until the file reports its own
    const std::string& Name() const { return m_name; }
    // The file, by either engine.
    void SetFile(store::Driver* file) { m_file = file; }
    void SetErrors(ErrorManager* errors) { m_errors = errors; }
    // The platform's initialisation: binds the file and the error manager, gives the file the
    // name value and takes back the name the file reports; marks the manager initialised.
    void Initialise(store::Driver* file, ErrorManager* errors);
    bool Initialised() const { return m_initialised; }
    void SetCreate(bool create) { m_create = create; }
    void SetLockRecover(int seconds) { m_lockRecover = seconds; }
    void SetLazyOpen(bool lazy) { m_lazyOpen = lazy; }
    // Registers a key of the file (its number in the driver's layout).
    void AddKey(int key, std::string description, bool autoNumber);
    const std::string& KeyDescription(int key) const;

    // Declares the use an operation is about to make of the file; opens it physically when it
    // is not yet open. Done (0) when the file can be used. A refused open is reported once:
    // later uses fail quietly until the next Open of a user tries again, or, when a lock refused
    // it, until the next write tries once more. A write to a file open read-only first tries to
    // regain write access; Refused (quiet, the write reports it) when it cannot.
    [[nodiscard]] virtual FileResult DeclareUse(Use kind);

    // Whether the last open was refused (and reported); Reopen tries it again: with `report`
    // as the first open does, with its messages; quietly otherwise, saying nothing while it is
    // refused as before. Done once the file is open.
    bool OpenFailed() const { return m_openFailed; }
    [[nodiscard]] FileResult Reopen(bool report);
    // Why the open file takes no writes (a read-only file, folder or role), as the driver said;
    // empty when it takes them, or when only a lock made it read-only (a write tries again).
    const std::string& WriteRefusal() const { return m_writeRefusal; }
    // Whether that refusal may pass (no room was left to write); RetryWrite tries once, quietly,
    // to take writes again: Done once they are taken, Refused while there is still no room.
    bool WriteMayReturn() const { return m_writeMayReturn; }
    [[nodiscard]] FileResult RetryWrite();

    // Users: Open counts one more (and opens at once unless lazy); the last Close closes.
    [[nodiscard]] FileResult Open();
    void Close();
    int Users() const { return m_users; }
    bool IsOpen() const { return m_file != nullptr && m_file->IsOpen(); }

    // Writes of the buffer. Insert rewrites the record reserved by auto-numbering when the
    // buffer holds it, and adds a new record otherwise. NotFound, with nothing shown or written,
    // when the reserved record was deleted or changed by another station: the number is no
    // longer this insert's.
    [[nodiscard]] FileResult Insert();  // reports "Record Insert Error"
    [[nodiscard]] FileResult
    Update();  // reports a change by another station or "Record was not updated"
    [[nodiscard]] FileResult Delete();  // reports "Record Delete Error"
    [[nodiscard]] FileResult TryInsert();
    [[nodiscard]] FileResult TryUpdate();
    [[nodiscard]] FileResult TryDelete();
    // After a Changed result: reads the record again into the buffer, watches it, and reports
    // "Record Was Not Updated" (Changed). When another station deleted the record, the buffer
    // keeps what was typed and nothing is shown (NotFound): the caller offers what to do.
    [[nodiscard]] FileResult ReportChanged();
    void ReportUpdateError();
    void ReportDeleteError();

    // Auto-numbering: clears the buffer, gives it the highest number plus one and adds it at
    // once, retrying on a duplicate; after three failed adds asks "Auto Increment Error" (Yes:
    // three more), and so after a lock held past its wait. A file that takes no writes is
    // reported once as "Record Insert Error", with no question. Done with the record reserved;
    // Failed when abandoned.
    [[nodiscard]] FileResult PrimeAutoInc();
    // Removes the record reserved by PrimeAutoInc (an insert cancelled), unless another station
    // deleted or changed it meanwhile. Whatever it gives, the reservation is this insert's no
    // longer: one that cannot be removed now is logged and left to the sweep of a later open.
    [[nodiscard]] FileResult CancelAutoInc();
    bool HasReserved() const { return m_reserved != 0; }
    int AutoIncRetries() const { return m_autoIncRetries; }

    // Reads (quiet). Fetch re-reads the record at a position and watches it.
    [[nodiscard]] FileResult Fetch(std::string_view position);
    // After a Fetch: Done when the buffer holds `shown` (a record as listed), every field;
    // Changed, with the error fields saying so, when another station changed it meanwhile.
    [[nodiscard]] FileResult SameAsShown(const std::string& shown);
    [[nodiscard]] FileResult Get(std::int64_t id);
    [[nodiscard]] FileResult ReadPage(int key, store::PageFrom from, std::string_view arg,
                                      int count, std::vector<store::Row>& rows);
    [[nodiscard]] FileResult KeyRange(int key, std::string& low, std::string& high);
    // The driver's ReadAtEach: the records at or after each identifier, in one read.
    [[nodiscard]] FileResult ReadAtEach(const std::vector<std::int64_t>& ids,
                                        std::vector<store::Row>& rows);
    std::string Position(int key) const;
    // Of a record as read (empty, or false, while there is no file or the record is short): its
    // position and stored key value under `key`, the stored key values of the texts that begin
    // with `typed`, and the driver's answers about a typed letter's accent.
    std::string PositionOf(int key, const std::string& record) const;
    std::string KeyOf(int key, const std::string& record) const;
    bool KeyPrefix(int key, std::string_view typed, std::string& from, std::string& to) const;
    bool LetterAccented(int key, std::string_view letter) const;
    bool BeginsWithLetter(int key, const std::string& record, std::string_view letter) const;
    // Whether another station committed to the file since the last look (quiet; no record is
    // read, so a timer may ask often). False while the file is not open.
    bool OthersChanged() { return IsOpen() && m_file->OthersChanged(); }

    // The buffer: a copy, its comparison with a copy, and its restoration.
    std::string SaveBuffer() const;
    bool EqualBuffer(const std::string& saved) const;
    void RestoreBuffer(const std::string& saved);
    void ClearBuffer();

    // Reports "Invalid Key" and rebuilds the keys; reports "Key was not built" and gives false
    // when the rebuild fails. Never called inside a transaction.
    [[nodiscard]] bool RepairKeys();

    // The transaction a write is framed in. A driver that cannot frame one gives Failed with the
    // cause NoTransactions. Rollback leaves the error fields to the write that failed.
    [[nodiscard]] FileResult Begin(std::chrono::milliseconds wait);
    [[nodiscard]] FileResult Commit();
    void Rollback();
    bool InTransaction() const { return m_file != nullptr && m_file->InTransaction(); }

    store::Driver* File() const { return m_file; }
    ErrorManager& Errors() const;
    store::Result LastResult() const { return m_last; }

private:
    struct KeyEntry {
        int key;
        std::string description;
        bool autoNumber;
    };

    [[nodiscard]] FileResult openFile();
    [[nodiscard]] FileResult result(store::Result r);
    // Runs a driver operation; a damaged key is reported, rebuilt and the operation run again.
    // Inside a transaction the damage is only noted (LastResult BadKey): the caller ends the
    // transaction and then repairs, so that no box waits while the lock is held.
    template <typename Op>
    store::Result withKeys(Op op);
    void noteError();
    std::int32_t bufferId() const;
    bool whole(const std::string& record) const;  // a record of the buffer's length, a file
    enum class Round { Reserved, Failed, Refused };
    Round attemptAutoInc(const KeyEntry& key);
    static Round roundAfter(FileResult failed);

    void* m_buffer = nullptr;
    std::size_t m_length = 0;
    std::string m_name;
    store::Driver* m_file = nullptr;
    ErrorManager* m_errors = nullptr;
    bool m_initialised = false;
    bool m_create = false;
    bool m_lazyOpen = true;
    int m_lockRecover = 0;
    int m_users = 0;
    bool m_openFailed = false;      // the last open was refused and reported
    bool m_openLocked = false;      // ... because of a lock another program held
    std::string m_writeRefusal;     // why the file was opened read-only, unless a lock
    bool m_writeMayReturn = false;  // ... for want of room, which may be made
    std::vector<KeyEntry> m_keys;
    std::int32_t m_reserved = 0;  // id of the record reserved by auto-numbering
    int m_autoIncRetries = 0;
    store::Result m_last = store::Result::Ok;
};

}  // namespace classes
