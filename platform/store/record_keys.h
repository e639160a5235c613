#pragma once
// What both engines make of a layout and its keys, apart from how either engine stores it: the
// columns a row is stored in, the stored key of a record under the collation the keys are made
// by, the values a row is written with and a record read back from a row, the positions a page
// hands out, and the options that choose the collation and the open's wait.
//
// Threads: one RecordKeys belongs to its driver's connection and is used by the same thread.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/record_coding.h"
#include "platform/store/store_types.h"

namespace store {

// Unicode upper case (simple mapping) of UTF-8 text; bytes that are not UTF-8 are kept as is.
// The key the earlier shape of the file stored for a no-case key (upper-case text, no collation
// record), by which such a file is read until its keys are made again.
std::string UpperCase(std::string_view text);

class Collation;

class RecordKeys {
public:
    // An invalid layout keeps no keys, so that every operation of the driver fails with
    // BadArgument.
    explicit RecordKeys(Layout layout);
    ~RecordKeys();
    RecordKeys(const RecordKeys&) = delete;
    RecordKeys& operator=(const RecordKeys&) = delete;

    const Layout& GetLayout() const { return m_layout; }
    bool Valid() const { return !m_layout.keys.empty(); }
    bool IsKey(int key) const {
        return key >= 0 && static_cast<std::size_t>(key) < m_layout.keys.size();
    }
    bool HasNoCaseKey() const;
    // The keys past the primary one that ignore letter case, in key order.
    std::vector<int> NoCaseKeys() const;

    const std::string& PkColumn() const;
    // The column a key's index is on: its field's, or "<column>_key" for a no-case key.
    std::string KeyColumn(int key) const;
    // Every column a row is stored in: the record's fields, then the no-case keys' columns.
    std::vector<std::string> StoredColumns() const;
    std::string ColumnList() const;  // StoredColumns joined by ", "
    // Where the stored value of `key` stands among StoredColumns.
    int KeyValueColumn(int key) const;
    std::string IndexName(int key) const { return m_layout.table + "_by_" + KeyColumn(key); }
    std::string CollationTable() const { return m_layout.table + "_collation"; }
    std::string ReservedTable() const { return m_layout.table + "_reserved"; }

    std::int64_t Primary(const void* record) const { return coding::Primary(m_layout, record); }
    std::string Normalised(const void* record) const {
        return coding::Normalised(m_layout, record);
    }

    // The values a row is written with, in the order of StoredColumns, the primary key left
    // out for an update (the row is named by it). A field equal to the one of `as` (the record
    // as read) is given as null, so that the statement keeps it as stored.
    template <class Sink>
    void Bind(const void* record, const std::string* as, bool update, Sink& sink) const;
    // A record from a row of StoredColumns; `column` gives a column as a number (Int32 fields)
    // or as text (nullopt for NULL).
    template <class Column>
    void Decode(const Column& column, void* record) const;

    // The stored key of a record (a sort key for a no-case key, digits for Int32), and of a
    // typed text under a no-case key.
    std::string StoredKey(int key, const void* record) const;
    std::string KeyOfText(std::string_view text) const;
    std::string KeyOf(int key, const void* record) const;
    bool KeyPrefix(int key, std::string_view typed, std::string& from, std::string& to) const;
    // Under a no-case key with a collation: whether `letter` carries an accent of its own, and
    // whether the record's text begins with that very letter.
    bool LetterAccented(int key, std::string_view letter) const;
    bool BeginsWithLetter(int key, const void* record, std::string_view letter) const;
    // "key:id", or "key:id:stored key value" for a key that is not the primary one.
    std::string Position(int key, const void* record) const;
    static void AppendPosition(std::string& out, int key, std::int64_t id, std::string_view value);
    bool ParsePosition(std::string_view position, int& key, std::int64_t& id,
                       std::string& value) const {
        return coding::ParsePosition(m_layout, position, key, id, value);
    }
    // A position handed out under `key`.
    bool ParsePositionOf(int key, std::string_view position, std::int64_t& id,
                         std::string& value) const {
        int of = 0;
        return ParsePosition(position, of, id, value) && of == key;
    }
    // The rows at or after a position are the rows after the position just before it, as
    // identifiers are whole numbers; before the lowest identifier there is none, and the rows
    // from the position's key value (the first rows, on the primary key) are those. One seek
    // where a read of the row before and then the rows after it would take two.
    bool FromPosition(int key, std::string_view position, PageFrom& from, std::string& arg) const {
        std::int64_t id = 0;
        std::string value;
        if (!ParsePositionOf(key, position, id, value)) {
            return false;
        }
        arg.clear();
        if (id > INT32_MIN) {
            AppendPosition(arg, key, id - 1, value);
            from = PageFrom::After;
        } else {
            arg = value;
            from = key == 0 ? PageFrom::First : PageFrom::AtKey;
        }
        return true;
    }
    // Reads the record at a position again through `get` (the driver's Get, which watches it):
    // BadArgument for a malformed position, ChangedByOther when the record's key value moved
    // (the watch then ends), each with `text` saying so; any other failure is get's own.
    template <class Get>
    Result Fetch(std::string_view position, void* record, Get get,
                 std::optional<std::string>& watched, const char*& text) const;

    // The watch, the image of the record last read or written (a driver's own), which an
    // Update or Delete compares with the row inside its write. After an add or update, one
    // done watches the record as written; after a delete, one done watches nothing.
    Result Written(Result r, std::optional<std::string>& watched, const void* record) const {
        if (r == Result::Ok) {
            watched = Normalised(record);
        }
        return r;
    }
    static Result Deleted(Result r, std::optional<std::string>& watched) {
        if (r == Result::Ok) {
            watched.reset();
        }
        return r;
    }
    // The watched image when it is of the record `id`.
    const std::string* AsRead(const std::optional<std::string>& watched, std::int64_t id) const {
        return watched && Primary(watched->data()) == id ? &*watched : nullptr;
    }
    // Inside the write of record `id`: the row as it is now (null: there is none) against the
    // watch; `text` says why when it is not Ok.
    Result CheckWatch(const std::optional<std::string>& watched, std::int64_t id,
                      const std::string* current, const char*& text) const;

    // A page read: a failed one hands out no rows.
    static Result Page(Result r, std::vector<Row>& rows) {
        if (r != Result::Ok) {
            rows.clear();
        }
        return r;
    }

    // A key value as a statement binds it: a number for an Int32 key, the text of a plain key,
    // or the stored key of a no-case key (`stored`: `value` is one already, else a text to make
    // the key of). false for an Int32 key's value that is not a number.
    template <class Sink>
    bool BindKeyValue(int key, std::string_view value, bool stored, Sink& sink) const;

    // The collation the keys are made by: null while closed, or for the upper-case text keys
    // of the file's earlier shape, by which such a store is read.
    const Collation* GetCollation() const { return m_collation.get(); }
    std::string CollationName() const;
    // The collation a store records (`recorded` false: none recorded, this connection's own
    // choice); false with `error` when it cannot be had.
    bool OpenCollation(bool recorded, const std::string& name, std::string& error);
    // The choice of this connection, for a store it makes.
    bool OpenNewCollation(std::string& error) { return OpenCollation(false, {}, error); }
    // At every open: the collation as the store records it, read by `read(name, version,
    // recorded)`, or this connection's own where none is recorded. Ok and none for a layout
    // without no-case keys; Error with `error` when it cannot be had.
    template <class Read>
    Result OpenRecorded(Read read, std::string& version, bool& recorded, std::string& error);
    std::unique_ptr<Collation> TakeCollation();
    void SetCollation(std::unique_ptr<Collation> collation);
    void DropCollation();

    // "Collation=NAME" and "Recover=N" (0 to 3600 seconds); an empty text when taken, else
    // what is wrong with it.
    std::string SetOption(std::string_view option);
    std::chrono::milliseconds OpenWait() const { return m_openWait; }

private:
    Layout m_layout;
    std::string m_newCollation = "root";
    std::unique_ptr<Collation> m_collation;
    // The last one dropped, kept for the next open: most open the same one again.
    std::unique_ptr<Collation> m_spare;
    std::chrono::milliseconds m_openWait{250};
};

template <class Sink>
void RecordKeys::Bind(const void* record, const std::string* as, bool update, Sink& sink) const {
    const char* base = static_cast<const char*>(record);
    std::vector<bool> same(m_layout.fields.size(), false);
    if (as != nullptr) {
        const std::string now = Normalised(record);
        for (std::size_t i = 0; i < m_layout.fields.size(); ++i) {
            const FieldSpec& f = m_layout.fields[i];
            same[i] = now.compare(f.offset, f.size, *as, f.offset, f.size) == 0;
        }
    }
    for (std::size_t i = 0; i < m_layout.fields.size(); ++i) {
        const FieldSpec& f = m_layout.fields[i];
        if (update && static_cast<int>(i) == m_layout.keys[0].field) {
            continue;
        }
        if (same[i]) {
            sink.Null();
        } else if (f.kind == FieldKind::Int32) {
            std::int32_t v = 0;
            std::memcpy(&v, base + f.offset, sizeof v);
            sink.Int(v);
        } else {
            sink.Text(coding::Trimmed(base + f.offset, f.size));
        }
    }
    for (const int k : NoCaseKeys()) {
        if (same[static_cast<std::size_t>(m_layout.keys[static_cast<std::size_t>(k)].field)]) {
            sink.Null();
        } else {
            sink.Key(StoredKey(k, record));
        }
    }
}

template <class Read>
Result RecordKeys::OpenRecorded(Read read, std::string& version, bool& recorded,
                                std::string& error) {
    recorded = false;
    if (!HasNoCaseKey()) {
        return Result::Ok;
    }
    std::string name;
    if (const Result r = read(name, version, recorded); r != Result::Ok) {
        return r;
    }
    return OpenCollation(recorded, name, error) ? Result::Ok : Result::Error;
}

template <class Get>
Result RecordKeys::Fetch(std::string_view position, void* record, Get get,
                         std::optional<std::string>& watched, const char*& text) const {
    int key = 0;
    std::int64_t id = 0;
    std::string value;
    if (!ParsePosition(position, key, id, value)) {
        text = "malformed position";
        return Result::BadArgument;
    }
    std::string row(m_layout.recordSize, '\0');
    if (const Result r = get(id, row.data()); r != Result::Ok) {
        return r;
    }
    if (key != 0 && StoredKey(key, row.data()) != value) {
        watched.reset();
        text = "record moved by another station";
        return Result::ChangedByOther;
    }
    std::memcpy(record, row.data(), row.size());
    return Result::Ok;
}

template <class Sink>
bool RecordKeys::BindKeyValue(int key, std::string_view value, bool stored, Sink& sink) const {
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    const std::string_view text = coding::Trimmed(value.data(), value.size());
    if (m_layout.fields[static_cast<std::size_t>(k.field)].kind == FieldKind::Int32) {
        std::int64_t number = 0;
        if (!coding::ParseInt(text, number)) {
            return false;
        }
        sink.Number(number);
    } else if (!k.noCase) {
        sink.Text(value);
    } else {
        sink.Key(stored ? std::string(value) : KeyOfText(text));
    }
    return true;
}

template <class Column>
void RecordKeys::Decode(const Column& column, void* record) const {
    char* base = static_cast<char*>(record);
    std::memset(base, 0, m_layout.recordSize);
    int c = 0;
    for (const FieldSpec& f : m_layout.fields) {
        if (f.kind == FieldKind::Int32) {
            const std::int32_t v = column.Int(c);
            std::memcpy(base + f.offset, &v, sizeof v);
        } else {
            const std::optional<std::string_view> text = column.Text(c);
            coding::StoreText(base + f.offset, f.size, text.value_or(std::string_view()));
        }
        ++c;
    }
}

}  // namespace store
