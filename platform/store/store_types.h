#pragma once
// The store's own words, whatever engine keeps the records: results, the layout of a record and
// its keys, the rows of a page and where a page starts. No engine's header is named here, so
// that what reaches the store through Driver (driver.h) sees nothing of either engine.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace store {

enum class Result {
    Ok,
    NotFound,        // no such record (deleted, or nothing at that key value)
    DuplicateKey,    // the unique key already holds this value
    ChangedByOther,  // the watched record was changed, moved or deleted by another station
    Busy,            // a lock was not granted within the wait
    NoFile,          // the file does not exist
    ReadOnly,        // no write access (read-only file or connection)
    BadKey,          // a key (index) is damaged; RebuildKeys repairs it
    NotDatabase,     // not a database of this layout, or damaged beyond its keys
    CannotCreate,    // the file could not be created
    NoTransactions,  // the driver cannot frame transactions
    NotOpen,
    FileGone,        // the open file is no longer the one under its name (removed or replaced)
    ForeignJournal,  // a journal beside the file that this user may not write: no write lands
    BadArgument,     // a malformed position, key value, option or layout
    Full,            // no room to write (a full disk or quota, a file size limit); reads go on
    Error,           // anything else; ErrorText() has the driver's text
};

const char* ResultName(Result result);

// Told when a connection of this process begins to wait for a lock (true) and when the operation
// that waited ends (false). Called on the waiting thread. Thread-safe to set.
using LockWaitHook = void (*)(bool waiting);
void SetLockWaitHook(LockWaitHook hook);
// Tells the hook, if one is set.
void TellLockWait(bool waiting);

enum class FieldKind { Int32, Text };

struct FieldSpec {
    std::string column;  // lower case letters, digits, '_'
    FieldKind kind;
    std::size_t offset;
    std::size_t size;  // 4 for Int32
};

struct KeySpec {
    std::string label;
    int field;    // index into Layout::fields
    bool unique;  // only key 0 (the primary key, an Int32 field) may be unique
    bool noCase;  // orders and compares by the file's collation, case ignored (Text fields)
};

struct Layout {
    std::string table;
    std::size_t recordSize = 0;
    std::vector<FieldSpec> fields;
    std::vector<KeySpec> keys;  // keys[0] is the primary key
};

// Whether a layout can be kept: plain names (they stand in SQL), fields within the record, key
// 0 the only unique one and an Int32, no-case keys on text fields only.
bool ValidLayout(const Layout& layout);

// One record read by a page, with the position from which it is read again.
struct Row {
    std::string record;    // Layout::recordSize bytes
    std::string position;  // opaque, at most kMaxPosition characters
};

enum class PageFrom {
    First,    // the first rows in key order
    Last,     // the last rows (returned in key order)
    After,    // the rows after a position
    Before,   // the rows before a position (returned in key order, nearest last)
    AtValue,  // the rows at or after the key of a text (a number for an Int32 key)
    AtKey,    // the rows at or after a stored key value, as KeyOf and KeyRange give them
    From,     // the rows at or after a position: its row, or where that row would be
};

enum class Access { ReadWrite, ReadOnly };

inline constexpr std::size_t kMaxPosition = 1024;
inline constexpr std::chrono::milliseconds kDefaultWait{5000};
// The longest an operation's statements may work, and a key rebuild's (a million people take
// seconds).
inline constexpr std::chrono::milliseconds kWorkBound{30000};
inline constexpr std::chrono::milliseconds kRebuildBound{300000};

}  // namespace store
