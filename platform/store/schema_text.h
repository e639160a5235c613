#pragma once
// The SQL both engines speak for a layout: the table and its key indexes, the statements of a
// record, the ordered reads, and the table that records the keys' collation. Where the engines
// differ it is in the dialect only: the column types and how a parameter is numbered.
// Identifiers come only from the layout, which is checked before any text is made of it.

#include <string>

#include "platform/store/record_keys.h"

namespace store {

struct SqlDialect {
    const char* integer;  // an Int32 column (and the primary key)
    const char* text;     // a text column
    const char* key;      // the stored key of a no-case key
    char parameter;       // before a parameter's number
    // Ends a subquery of a row's own so that it stays one look-up a row, by the index, and is
    // not made a join that reads (and sorts) the whole of its table.
    const char* perRow;
};

inline constexpr SqlDialect kFileSql{"INTEGER", "TEXT", "BLOB", '?', ""};
// Text orders by byte, as the program's keys do.
inline constexpr SqlDialect kServerSql{"integer", "text COLLATE \"C\"", "bytea", '$', " OFFSET 0"};

class SchemaText {
public:
    SchemaText(const RecordKeys& keys, const SqlDialect& dialect)
        : m_keys(keys), m_dialect(dialect) {}

    // The ordered reads leave out the records that the table of reservations holds, by its
    // identifier column: a number taken for a record not yet typed is no one to list.
    void HideReserved(std::string idColumn) { m_reservedId = std::move(idColumn); }

    std::string CreateTable() const;
    std::string CreateIndex(int key) const;  // on (key column, primary key)

    // The statements of one record, in this order in both engines' tables of statements.
    enum RecordSql { kInsert, kUpdate, kDelete, kSelectId, kRecordSql };
    std::string Record(int which) const;

    std::string Insert() const;
    // Every stored column but the primary key, whose value names the row last; a NULL keeps
    // the stored value, so a field the user left alone is not rewritten.
    std::string Update() const;
    std::string Delete() const;
    std::string SelectId() const;

    // Ordered reads of a key, each one seek on the key's index. The count is the last
    // parameter. Read gives the first five, in this order in both engines' tables.
    enum ReadSql { kFirst, kLast, kAfter, kBefore, kAtValue, kReadSql };
    std::string Read(int key, int which) const;
    std::string First(int key, bool last) const;
    std::string AtValue(int key) const;  // at or after a key value
    // For each identifier of the array in the first parameter, the record at or after it by
    // the primary key, in the array's order (the server's dialect).
    std::string AtEach() const;
    // Beside a position: on the primary key the rows beyond an identifier; on another key the
    // rows of the same key value beyond the identifier (key value, identifier, count).
    std::string Beside(int key, bool before) const;
    // On a key that is not the primary key: the rows beyond a key value (key value, count, the
    // count being parameter `count`).
    std::string Beyond(int key, bool before, int count) const;
    // The lowest (or highest) stored key value.
    std::string End(int key, bool high) const;

    std::string CreateCollationTable() const;
    std::string ReadCollation() const;
    std::string RecordCollation() const;  // key column, collation, version
    // The rows' identifiers, the field of a no-case key and its stored key; and the stored key
    // written again (key, identifier).
    std::string ReadKeySources(int key) const;
    std::string WriteKey(int key) const;

private:
    std::string parameter(int n) const;
    std::string select() const;
    std::string order(int key, bool down) const;
    std::string listed(bool more) const;  // the condition of HideReserved, after a WHERE or not

    const RecordKeys& m_keys;
    const SqlDialect& m_dialect;
    std::string m_reservedId;  // empty: every record is read
};

}  // namespace store
