/*
 * Holds the store's engine-free helpers: the lock-wait hook, printable names for results, and the
 * check of a layout. The hook is the only state here, one pointer for the whole process that
 * SetLockWaitHook replaces and TellLockWait calls. ValidLayout checks the fields before the keys,
 * since each key refers to a field by index.
 */
#include "platform/store/store_types.h"

#include <algorithm>
#include <atomic>
#include <string_view>

namespace store {
namespace {

std::atomic<LockWaitHook> g_lockWaitHook{nullptr};

// Takes 1 to 64 characters: "a_1" passes, while "1a" and "Name" do not. The ranges are compared
// directly, so the locale has no say.
bool plainName(std::string_view s) {
    if (s.empty() || s.size() > 64 || (s[0] >= '0' && s[0] <= '9')) {
        return false;
    }
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace

void SetLockWaitHook(LockWaitHook hook) {
    g_lockWaitHook = hook;
}

void TellLockWait(bool waiting) {
    // Loaded once, so the pointer tested is the pointer called even if another thread clears the
    // hook in between; a hook just replaced can therefore still get a late call.
    if (LockWaitHook hook = g_lockWaitHook.load()) {
        hook(waiting);
    }
}

const char* ResultName(Result result) {
    switch (result) {
        case Result::Ok:
            return "Ok";
        case Result::NotFound:
            return "NotFound";
        case Result::DuplicateKey:
            return "DuplicateKey";
        case Result::ChangedByOther:
            return "ChangedByOther";
        case Result::Busy:
            return "Busy";
        case Result::NoFile:
            return "NoFile";
        case Result::ReadOnly:
            return "ReadOnly";
        case Result::BadKey:
            return "BadKey";
        case Result::NotDatabase:
            return "NotDatabase";
        case Result::CannotCreate:
            return "CannotCreate";
        case Result::NoTransactions:
            return "NoTransactions";
        case Result::NotOpen:
            return "NotOpen";
        case Result::FileGone:
            return "FileGone";
        case Result::ForeignJournal:
            return "ForeignJournal";
        case Result::BadArgument:
            return "BadArgument";
        case Result::Full:
            return "Full";
        case Result::Error:
            return "Error";
    }
    return "?";
}

bool ValidLayout(const Layout& layout) {
    if (!plainName(layout.table) || layout.fields.empty() || layout.keys.empty()) {
        return false;
    }
    for (const FieldSpec& f : layout.fields) {
        // A field may end exactly where the record ends: with recordSize 40 and offset 36, size 4
        // passes, but size 5 reaches 41 and fails.
        if (!plainName(f.column) || f.offset + f.size > layout.recordSize ||
            (f.kind == FieldKind::Int32 && f.size != 4) || f.size == 0) {
            return false;
        }
    }
    for (std::size_t k = 0; k < layout.keys.size(); ++k) {
        const KeySpec& key = layout.keys[k];
        if (key.field < 0 || static_cast<std::size_t>(key.field) >= layout.fields.size()) {
            return false;
        }
        const FieldSpec& f = layout.fields[static_cast<std::size_t>(key.field)];
        if (k == 0 && (!key.unique || f.kind != FieldKind::Int32)) {
            return false;  // the primary key is the table's integer primary key
        }
        if (k > 0 && key.unique) {
            return false;
        }
        if (key.noCase && (f.kind != FieldKind::Text || k == 0)) {
            return false;
        }
    }
    return true;
}

}  // namespace store
