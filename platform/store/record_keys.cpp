/*
 * Turns a record and its layout into what the statements work with: column names, stored key
 * values, page positions and the verdict of the watch. Stored rows and values bound for a search
 * get their no-case keys from the same KeyOfText, so both sides of a comparison are made alike.
 * The collation behind it is shared state: OpenCollation or SetCollation puts it in place before
 * keys are made, and DropCollation sets it aside for the next open. While there is none, keys are
 * upper-case text.
 */
#include "platform/store/record_keys.h"

#include "platform/runtime/letters.h"

#include <algorithm>
#include <utility>

#include "platform/runtime/translation.h"
#include "platform/store/collation.h"

namespace store {

RecordKeys::RecordKeys(Layout layout) : m_layout(std::move(layout)) {
    // With the keys cleared, Valid() is false and IsKey() refuses any number. PkColumn, KeyColumn,
    // KeyValueColumn and StoredKey index the keys unchecked, so one of those tests has to come
    // before them.
    if (!ValidLayout(m_layout)) {
        m_layout.keys.clear();
    }
}

RecordKeys::~RecordKeys() = default;

bool RecordKeys::HasNoCaseKey() const {
    return std::any_of(m_layout.keys.begin(), m_layout.keys.end(),
                       [](const KeySpec& k) { return k.noCase; });
}

std::vector<int> RecordKeys::NoCaseKeys() const {
    std::vector<int> out;
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        if (m_layout.keys[k].noCase) {
            out.push_back(static_cast<int>(k));
        }
    }
    return out;
}

const std::string& RecordKeys::PkColumn() const {
    return m_layout.fields[static_cast<std::size_t>(m_layout.keys[0].field)].column;
}

std::string RecordKeys::KeyColumn(int key) const {
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    const std::string& column = m_layout.fields[static_cast<std::size_t>(k.field)].column;
    return k.noCase ? column + "_key" : column;
}

// Decode reads the fields by their place in this order, and Bind writes in it. A change here has
// to be made there and in KeyValueColumn too, or values land in the wrong columns.
std::vector<std::string> RecordKeys::StoredColumns() const {
    std::vector<std::string> columns;
    for (const FieldSpec& f : m_layout.fields) {
        columns.push_back(f.column);
    }
    for (const int k : NoCaseKeys()) {
        columns.push_back(KeyColumn(k));
    }
    return columns;
}

std::string RecordKeys::ColumnList() const {
    std::string list;
    for (const std::string& c : StoredColumns()) {
        list += (list.empty() ? "" : ", ") + c;
    }
    return list;
}

int RecordKeys::KeyValueColumn(int key) const {
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    if (!k.noCase) {
        return k.field;
    }
    // The no-case columns follow the fields, so the place is the number of fields plus the no-case
    // keys before this one. With 4 fields and keys 1 and 3 no-case, key 1 stands at 4 and key 3 at
    // 5.
    int column = static_cast<int>(m_layout.fields.size());
    for (int j = 1; j < key; ++j) {
        column += m_layout.keys[static_cast<std::size_t>(j)].noCase ? 1 : 0;
    }
    return column;
}

std::string RecordKeys::StoredKey(int key, const void* record) const {
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    const FieldSpec& f = m_layout.fields[static_cast<std::size_t>(k.field)];
    const char* bytes = static_cast<const char*>(record) + f.offset;
    if (f.kind == FieldKind::Int32) {
        std::int32_t v = 0;
        // Copied out, as the field's offset need not suit an integer's alignment. The digits serve
        // to tell values equal, as in Fetch, not to order them: "10" sorts before "9" as text.
        std::memcpy(&v, bytes, sizeof v);
        return std::to_string(v);
    }
    const std::string_view text = coding::Trimmed(bytes, f.size);
    return k.noCase ? KeyOfText(text) : std::string(text);
}

// Blanks at a name's ends are no part of it, so they do not move it in the order.
std::string RecordKeys::KeyOfText(std::string_view text) const {
    return m_collation ? m_collation->Key(rt::letters::Trimmed(text)) : UpperCase(text);
}

bool RecordKeys::LetterAccented(int key, std::string_view letter) const {
    // IsKey comes first because it guards the index into the keys. A true answer also means that a
    // collation is open, which BeginsWithLetter relies on when it uses the pointer.
    return IsKey(key) && key > 0 && m_layout.keys[static_cast<std::size_t>(key)].noCase &&
           m_collation && m_collation->Accented(letter);
}

bool RecordKeys::BeginsWithLetter(int key, const void* record, std::string_view letter) const {
    if (!LetterAccented(key, letter)) {
        return false;
    }
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    const FieldSpec& f = m_layout.fields[static_cast<std::size_t>(k.field)];
    return m_collation->BeginsWithLetter(
        coding::Trimmed(static_cast<const char*>(record) + f.offset, f.size), letter);
}

std::string RecordKeys::KeyOf(int key, const void* record) const {
    return IsKey(key) ? StoredKey(key, record) : std::string();
}

bool RecordKeys::KeyPrefix(int key, std::string_view typed, std::string& from,
                           std::string& to) const {
    if (key <= 0 || !IsKey(key) || !m_layout.keys[static_cast<std::size_t>(key)].noCase) {
        return false;
    }
    if (m_collation) {
        m_collation->PrefixRange(typed, from, to);
    } else {
        // Typed "ab" gives the range "AB" to "AB\xFF", which holds "AB" and "ABC" but not "AC".
        from = UpperCase(typed);
        to = from + "\xFF";  // above every byte of UTF-8
    }
    return true;
}

Result RecordKeys::CheckWatch(const std::optional<std::string>& watched, std::int64_t id,
                              const std::string* current, const char*& text) const {
    // Null when nothing is watched or the watch is of another record. A row that exists then
    // passes unchecked, and a missing one is NotFound instead of deleted by another. `current` has
    // to be a normalised image, as the watched one is, or padding alone would count as a change.
    const std::string* asRead = AsRead(watched, id);
    if (current == nullptr) {
        text = asRead != nullptr ? SUITE_TEXT("Message", "record deleted by another station")
                                 : SUITE_TEXT("Message", "record not found");
        return asRead != nullptr ? Result::ChangedByOther : Result::NotFound;
    }
    if (asRead != nullptr && *current != *asRead) {
        text = SUITE_TEXT("Message", "record changed by another station");
        return Result::ChangedByOther;
    }
    return Result::Ok;
}

std::string RecordKeys::Position(int key, const void* record) const {
    if (!IsKey(key)) {
        return {};
    }
    std::string pos;
    AppendPosition(pos, key, Primary(record), key != 0 ? StoredKey(key, record) : std::string());
    return pos;
}

namespace {

// Written by hand: a page hands out a position per row at every scroll.
void appendNumber(std::string& out, std::int64_t v) {
    char digits[24];
    int n = 0;
    // Negated as unsigned, since the lowest 64-bit number has no positive counterpart. The digits
    // come out lowest first and are written backwards: -120 is gathered as 0, 2, 1 and written
    // "-120". The loop runs at least once, so zero gives "0".
    auto u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0 && n < 22);
    if (v < 0) {
        out += '-';
    }
    while (n > 0) {
        out += digits[--n];
    }
}

}  // namespace

void RecordKeys::AppendPosition(std::string& out, int key, std::int64_t id,
                                std::string_view value) {
    // Appends to what `out` holds, so a caller reusing a string clears it first. The value goes
    // last and unescaped, because ParsePosition splits at the first two colons only: key 2, id 17
    // and value "A:B" give "2:17:A:B", which reads back whole.
    appendNumber(out, key);
    out += ':';
    appendNumber(out, id);
    if (key != 0) {
        out += ':';
        out.append(value);
    }
}

std::string RecordKeys::CollationName() const {
    return m_collation ? m_collation->Name() : std::string();
}

bool RecordKeys::OpenCollation(bool recorded, const std::string& name, std::string& error) {
    const std::string& want = recorded ? name : m_newCollation;
    // A spare of another name stays where it is, and a new collation is opened beside it.
    if (m_spare != nullptr && m_spare->Name() == want) {
        m_collation = std::move(m_spare);
        return true;
    }
    m_collation = Collation::Open(want, error);
    return m_collation != nullptr;
}

std::unique_ptr<Collation> RecordKeys::TakeCollation() {
    return std::move(m_collation);
}

void RecordKeys::DropCollation() {
    // Without this test a second drop in a row would replace the spare with null.
    if (m_collation != nullptr) {
        m_spare = std::move(m_collation);
    }
}

void RecordKeys::SetCollation(std::unique_ptr<Collation> collation) {
    m_collation = std::move(collation);
}

std::string RecordKeys::SetOption(std::string_view option) {
    constexpr std::string_view kCollation = "Collation=";
    if (option.substr(0, kCollation.size()) == kCollation) {
        std::string error;
        const std::string name(option.substr(kCollation.size()));
        // Opened only to prove the name, then let go. The keys in use do not change: the choice
        // counts at the next OpenCollation that finds none recorded.
        if (!Collation::Open(name, error)) {
            return error.empty() ? SUITE_TEXT("Message", "unknown collation") : error;
        }
        m_newCollation = name;
        return {};
    }
    constexpr std::string_view kRecover = "Recover=";
    std::int64_t seconds = 0;
    // The prefix is tested first, so the later substr cannot start past the end of a short option.
    // ParseInt takes the whole rest or nothing: "Recover=5" sets 5 seconds, "Recover=5s" is
    // refused and leaves the wait as it was.
    if (option.substr(0, kRecover.size()) != kRecover ||
        !coding::ParseInt(option.substr(kRecover.size()), seconds) || seconds < 0 ||
        seconds > 3600) {
        return SUITE_TEXT("Message", "unknown option");
    }
    m_openWait = std::chrono::seconds(seconds);
    return {};
}

}  // namespace store
