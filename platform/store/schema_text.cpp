/*
 * Builds SQL text by joining names from the record keys with the markers and column types of the
 * dialect; it runs nothing. An ordered read is put together as select, an optional WHERE, listed,
 * order and LIMIT, with parameters numbered from 1, and callers must bind by those numbers. The
 * keys and the dialect are held by reference and must outlive the object. HideReserved changes
 * only text made after it, so it has to be called before the ordered reads are built.
 */
#include "platform/store/schema_text.h"

namespace store {

std::string SchemaText::parameter(int n) const {
    return m_dialect.parameter + std::to_string(n);
}

std::string SchemaText::select() const {
    return "SELECT " + m_keys.ColumnList() + " FROM " + m_keys.GetLayout().table;
}

std::string SchemaText::order(int key, bool down) const {
    // Key 0 is the primary key, unique by itself. Another key can repeat, so the primary key
    // breaks ties, and both columns turn together: key DESC, id DESC is the (key, id) index read
    // backwards.
    const std::string& pk = m_keys.PkColumn();
    const char* dir = down ? " DESC" : "";
    return key == 0 ? " ORDER BY " + pk + dir
                    : " ORDER BY " + m_keys.KeyColumn(key) + dir + ", " + pk + dir;
}

// Pass more as true when the text already has a WHERE. The outer column is qualified by its table
// name because the subquery has a row source of its own.
std::string SchemaText::listed(bool more) const {
    if (m_reservedId.empty()) {
        return {};
    }
    const std::string& t = m_keys.GetLayout().table;
    return std::string(more ? " AND" : " WHERE") + " NOT EXISTS (SELECT 1 FROM " +
           m_keys.ReservedTable() + " r WHERE r." + m_reservedId + " = " + t + "." +
           m_keys.PkColumn() + m_dialect.perRow + ")";
}

std::string SchemaText::CreateTable() const {
    const Layout& layout = m_keys.GetLayout();
    std::string sql = "CREATE TABLE IF NOT EXISTS " + layout.table + " (";
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        const FieldSpec& f = layout.fields[i];
        sql += (i ? ", " : "") + f.column + " " +
               (f.kind == FieldKind::Int32 ? m_dialect.integer : m_dialect.text);
        // keys[0].field is the primary key's position in fields, so just that column gets the
        // clause.
        if (static_cast<int>(i) == layout.keys[0].field) {
            sql += " PRIMARY KEY";
        }
    }
    for (const int k : m_keys.NoCaseKeys()) {
        sql += ", " + m_keys.KeyColumn(k) + " " + m_dialect.key;
    }
    return sql + ")";
}

std::string SchemaText::CreateIndex(int key) const {
    const std::string& t = m_keys.GetLayout().table;
    return "CREATE INDEX IF NOT EXISTS " + m_keys.IndexName(key) + " ON " + t + " (" +
           m_keys.KeyColumn(key) + ", " + m_keys.PkColumn() + ")";
}

std::string SchemaText::Record(int which) const {
    switch (which) {
        case kInsert:
            return Insert();
        case kUpdate:
            return Update();
        case kDelete:
            return Delete();
        case kSelectId:
            return SelectId();
        default:
            return {};
    }
}

std::string SchemaText::Insert() const {
    const std::size_t n = m_keys.StoredColumns().size();
    std::string values;
    for (std::size_t i = 0; i < n; ++i) {
        values += (i ? ", " : "") + parameter(static_cast<int>(i + 1));
    }
    return "INSERT INTO " + m_keys.GetLayout().table + " (" + m_keys.ColumnList() + ") VALUES (" +
           values + ")";
}

std::string SchemaText::Update() const {
    const std::string& pk = m_keys.PkColumn();
    std::string sets;
    // n counts the columns written, not those visited, so skipping the primary key leaves no gap.
    // With columns id, last, first and id as the primary key, last is parameter 1, first is 2 and
    // the WHERE takes 3.
    int n = 0;
    for (const std::string& c : m_keys.StoredColumns()) {
        if (c == pk) {
            continue;
        }
        sets += (n ? ", " : "") + c + " = coalesce(" + parameter(n + 1) + ", " + c + ")";
        ++n;
    }
    return "UPDATE " + m_keys.GetLayout().table + " SET " + sets + " WHERE " + pk + " = " +
           parameter(n + 1);
}

std::string SchemaText::Delete() const {
    return "DELETE FROM " + m_keys.GetLayout().table + " WHERE " + m_keys.PkColumn() + " = " +
           parameter(1);
}

std::string SchemaText::SelectId() const {
    return select() + " WHERE " + m_keys.PkColumn() + " = " + parameter(1);
}

std::string SchemaText::Read(int key, int which) const {
    switch (which) {
        case kFirst:
        case kLast:
            return First(key, which == kLast);
        case kAfter:
        case kBefore:
            return Beside(key, which == kBefore);
        case kAtValue:
            return AtValue(key);
        default:
            return {};
    }
}

std::string SchemaText::First(int key, bool last) const {
    return select() + listed(false) + order(key, last) + " LIMIT " + parameter(1);
}

std::string SchemaText::AtValue(int key) const {
    return select() + " WHERE " + m_keys.KeyColumn(key) + " >= " + parameter(1) + listed(true) +
           order(key, false) + " LIMIT " + parameter(2);
}

std::string SchemaText::AtEach() const {
    // WITH ORDINALITY numbers the array's elements, and the last ORDER BY restores that order.
    // With records 10 and 20, the array {15, 5, 25} gives 20, then 10, and no row for 25, since a
    // cross join drops an element whose subquery is empty.
    const std::string& pk = m_keys.PkColumn();
    return "SELECT each_.* FROM unnest(" + parameter(1) +
           "::int4[]) WITH ORDINALITY AS wanted_(id, n) CROSS JOIN LATERAL (" + select() +
           " WHERE " + pk + " >= wanted_.id" + listed(true) + order(0, false) +
           " LIMIT 1) each_ ORDER BY wanted_.n";
}

// A row value (key, id) > (?, ?) would seek only on the key and then walk every row that
// shares it: the commonest last name holds a tenth of a real file.
std::string SchemaText::Beside(int key, bool before) const {
    const std::string& pk = m_keys.PkColumn();
    const char* beyond = before ? " < " : " > ";
    if (key == 0) {
        return select() + " WHERE " + pk + beyond + parameter(1) + listed(true) + order(0, before) +
               " LIMIT " + parameter(2);
    }
    return select() + " WHERE " + m_keys.KeyColumn(key) + " = " + parameter(1) + " AND " + pk +
           beyond + parameter(2) + listed(true) + order(key, before) + " LIMIT " + parameter(3);
}

// Goes on where Beside runs out of equal keys: from (Smith, 4) in (Smith, 4), (Smith, 9), (Stone,
// 2), Beside finds (Smith, 9) and this finds (Stone, 2). The count argument is a parameter's
// number, not a limit: 2 ends the text with LIMIT ?2 in the file dialect.
std::string SchemaText::Beyond(int key, bool before, int count) const {
    return select() + " WHERE " + m_keys.KeyColumn(key) + (before ? " < " : " > ") + parameter(1) +
           listed(true) + order(key, before) + " LIMIT " + parameter(count);
}

// Reserved records count here, as listed is not applied; an empty table gives no row.
std::string SchemaText::End(int key, bool high) const {
    return "SELECT " + m_keys.KeyColumn(key) + " FROM " + m_keys.GetLayout().table +
           order(key, high) + " LIMIT 1";
}

std::string SchemaText::CreateCollationTable() const {
    // COLLATION is a reserved word in PostgreSQL, so the statements quote it as a column name.
    return "CREATE TABLE IF NOT EXISTS " + m_keys.CollationTable() + " (key_column " +
           m_dialect.text + " PRIMARY KEY, \"collation\" " + m_dialect.text +
           " NOT NULL, version " + m_dialect.text + " NOT NULL)";
}

std::string SchemaText::ReadCollation() const {
    return "SELECT \"collation\", version FROM " + m_keys.CollationTable() + " LIMIT 1";
}

std::string SchemaText::RecordCollation() const {
    // The conflict clause relies on key_column being the primary key: recording a key a second
    // time replaces its collation and version.
    return "INSERT INTO " + m_keys.CollationTable() +
           " (key_column, \"collation\", version) VALUES (" + parameter(1) + ", " + parameter(2) +
           ", " + parameter(3) +
           ") ON CONFLICT (key_column) DO UPDATE SET \"collation\" = excluded.\"collation\","
           " version = excluded.version";
}

std::string SchemaText::ReadKeySources(int key) const {
    const Layout& layout = m_keys.GetLayout();
    // A key holds the index of its field, and the field holds the column name, hence the two
    // look-ups.
    const std::string& column =
        layout.fields[static_cast<std::size_t>(layout.keys[static_cast<std::size_t>(key)].field)]
            .column;
    return "SELECT " + m_keys.PkColumn() + ", " + column + ", " + m_keys.KeyColumn(key) + " FROM " +
           layout.table;
}

std::string SchemaText::WriteKey(int key) const {
    return "UPDATE " + m_keys.GetLayout().table + " SET " + m_keys.KeyColumn(key) + " = " +
           parameter(1) + " WHERE " + m_keys.PkColumn() + " = " + parameter(2);
}

}  // namespace store
