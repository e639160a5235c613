#pragma once
// What a store of keyed records offers, whatever engine keeps it: the only way into a store.
// SqliteDriver (sqlite_driver.h) and PgFile (pg/pg_file.h, loaded through server_driver.h) are
// its two engines; SqliteDriver's comments are the reference for each operation's meaning.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/store/store_types.h"

namespace store {

class Driver {
public:
    virtual ~Driver() = default;

    virtual void SetName(std::string_view name) = 0;
    virtual std::string FullName() const = 0;
    virtual Result SetOption(std::string_view option) = 0;
    virtual void SetWait(std::chrono::milliseconds wait) = 0;

    // Begins, without waiting, what the next Open must wait for (a server's connection), so
    // that it runs while the program builds its first window.
    virtual void StartOpen() {}
    virtual Result Open(Access access) = 0;
    virtual Result Create() = 0;
    virtual Result RegainWrite() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool IsReadOnly() const = 0;

    virtual Result Add(const void* record) = 0;
    virtual Result Reserve(const void* record) = 0;
    // Reserve under the highest primary key plus one (1 in an empty file), read inside the
    // write that adds it, so that copies numbering at once never meet on a number. The record
    // gets the number. Error, with its text, when no number is left above the highest one.
    virtual Result ReserveNext(void* record) = 0;
    virtual Result Update(const void* record) = 0;
    virtual Result Delete(const void* record) = 0;
    virtual Result Get(std::int64_t id, void* record) = 0;

    virtual Result ReadPage(int key, PageFrom from, std::string_view arg, int count,
                            std::vector<Row>& rows) = 0;
    virtual Result Fetch(std::string_view position, void* record) = 0;
    virtual std::string Position(int key, const void* record) const = 0;
    virtual Result KeyRange(int key, std::string& low, std::string& high) = 0;
    // For each identifier, the record at or after it by the primary key (none past the last),
    // in the identifiers' order: one read on a server, however many they are.
    virtual Result ReadAtEach(const std::vector<std::int64_t>& ids, std::vector<Row>& rows) {
        rows.clear();
        for (const std::int64_t id : ids) {
            std::vector<Row> one;
            const Result r = ReadPage(0, PageFrom::AtValue, std::to_string(id), 1, one);
            if (r != Result::Ok && r != Result::NotFound) {
                return r;
            }
            for (Row& row : one) {
                rows.push_back(std::move(row));
            }
        }
        return Result::Ok;
    }
    virtual std::string KeyOf(int key, const void* record) const = 0;
    virtual bool KeyPrefix(int key, std::string_view typed, std::string& from,
                           std::string& to) const = 0;
    // Whether a typed letter carries an accent the key tells apart, and whether the record's
    // text under the key begins with that very letter; a store without a collation says no.
    virtual bool LetterAccented(int /*key*/, std::string_view /*letter*/) const { return false; }
    virtual bool BeginsWithLetter(int /*key*/, const void* /*record*/,
                                  std::string_view /*letter*/) const {
        return false;
    }
    // The collation of no-case keys in the open store; whether this open made the keys again.
    virtual std::string CollationName() const = 0;
    virtual bool RebuiltAtOpen() const = 0;
    virtual void Unwatch() = 0;
    // Whether another connection committed a change since the last call (the first only looks).
    // Reads no record, only the engine's counter or the notices the server has sent, so that a
    // window's timer may ask often; true once after a lost connection was made again.
    virtual bool OthersChanged() = 0;

    virtual Result Begin(std::chrono::milliseconds wait) = 0;
    virtual Result Commit() = 0;
    virtual Result Rollback() = 0;
    virtual bool InTransaction() const = 0;
    virtual Result RebuildKeys() = 0;

    virtual const std::string& ErrorText() const = 0;
    virtual int ErrorCode() const = 0;
    virtual const Layout& GetLayout() const = 0;
};

}  // namespace store
