#include "roster/people_views.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <random>

namespace roster {
namespace {

// The identifier is the first four bytes of a record. idOf reads it there and InsertAsNew writes
// it there, so moving ID within PeopleRecord means changing this too.
constexpr std::size_t kIdOffset = 0;

std::int32_t idOf(const std::string& record) {
    std::int32_t id = 0;
    // A record too short to hold an identifier gives 0. The bytes are copied because a string's
    // data need not be aligned for an int32.
    if (record.size() >= kIdOffset + sizeof id) {
        std::memcpy(&id, record.data() + kIdOffset, sizeof id);
    }
    return id;
}

}  // namespace

// The file's own key: the order, the locator and the thumb all compare the same bytes.
classes::KeyValue PeopleView::KeyOf(const std::string& record) {
    classes::KeyValue v;
    if (m_key == KeyId) {
        v.numeric = true;
        v.number = idOf(record);
    } else {
        v.text = m_file.KeyOf(m_key, record);
    }
    return v;
}

void PeopleView::TypedRange(const std::string& typed, classes::KeyValue& from,
                            classes::KeyValue& to) {
    from = {};
    to = {};
    m_file.KeyPrefix(m_key, typed, from.text, to.text);
}

bool PeopleView::AccentedLetter(const std::string& letter) {
    return m_file.LetterAccented(m_key, letter);
}

bool PeopleView::BeginsWithLetter(const std::string& record, const std::string& letter) {
    return m_file.BeginsWithLetter(m_key, record, letter);
}

std::string PeopleView::PositionOf(const std::string& record) {
    return m_file.PositionOf(m_key, record);
}

classes::FileResult PeopleView::page(store::PageFrom from, std::string_view arg, int n,
                                     std::vector<store::Row>& rows) {
    rows.clear();
    if (n <= 0) {
        return classes::FileResult::Done;
    }
    const classes::FileResult r = m_file.ReadPage(m_key, from, arg, n, rows);
    if (r != classes::FileResult::Done && r != classes::FileResult::NotFound) {
        rows.clear();
        return r;
    }
    // No row there is a read like any other.
    return {classes::FileResult::Done, r.cause()};
}

classes::FileResult PeopleView::Read(store::PageFrom from, const std::string& position, int n,
                                     std::vector<store::Row>& rows) {
    return page(from, position, n, rows);
}

classes::FileResult PeopleView::ReadAtKey(const classes::KeyValue& key, int n,
                                          std::vector<store::Row>& rows) {
    if (key.numeric) {
        return page(store::PageFrom::AtValue, std::to_string(key.number), n, rows);
    }
    return page(store::PageFrom::AtKey, key.text, n, rows);
}

classes::FileResult PeopleView::Bounds(classes::KeyValue& low, classes::KeyValue& high) {
    std::string a, b;
    if (const classes::FileResult r = m_file.KeyRange(m_key, a, b);
        r != classes::FileResult::Done) {
        // On failure low and high keep what the caller had in them.
        return r;
    }
    low = {};
    high = {};
    if (m_key == KeyId) {
        low.numeric = high.numeric = true;
        // The range arrives as decimal text, so "1" and "95" become 1 and 95. From an empty text
        // from_chars stores nothing and the number stays as the reset above left it.
        std::from_chars(a.data(), a.data() + a.size(), low.number);
        std::from_chars(b.data(), b.data() + b.size(), high.number);
    } else {
        low.text = a;
        high.text = b;
    }
    return classes::FileResult::Done;
}

// The keys of the records at random identifiers: as many as each stretch of the order holds.
std::vector<std::string> PeopleView::SampleKeys(int count) {
    std::vector<std::string> keys;
    if (m_key == KeyId || m_file.File() == nullptr || count <= 0) {
        return keys;
    }
    std::vector<store::Row> rows;
    if (Read(store::PageFrom::First, {}, count, rows) != classes::FileResult::Done) {
        return keys;
    }
    if (static_cast<int>(rows.size()) < count) {
        for (const store::Row& row : rows) {
            keys.push_back(KeyOf(row.record).text);
        }
        return keys;  // the whole file, in its order
    }
    const int order = m_key;
    m_key = KeyId;
    classes::KeyValue low, high;
    if (Bounds(low, high) == classes::FileResult::Done) {
        // A fixed seed: the same file gives the same thumb on every station.
        std::mt19937_64 random(0x7468756d62ULL);
        std::uniform_int_distribution<std::int64_t> pick(low.number, high.number);
        std::vector<std::int64_t> ids;
        for (int i = 0; i < count; ++i) {
            ids.push_back(pick(random));
        }
        // In one read: on a server far away, one round trip rather than one per sample.
        std::vector<store::Row> read;
        if (m_file.ReadAtEach(ids, read) == classes::FileResult::Done) {
            for (const store::Row& row : read) {
                if (row.record.size() >= sizeof(PeopleRecord)) {
                    keys.push_back(m_file.KeyOf(order, row.record));
                }
            }
        }
    }
    m_key = order;
    std::sort(keys.begin(), keys.end());
    return keys;
}

classes::FileResult PeopleView::Reget(const std::string& position) {
    return m_file.Fetch(position);
}

classes::FileResult PeopleView::Current(const std::string& record, std::string& now) {
    std::vector<store::Row> read;
    const std::int32_t id = idOf(record);
    const classes::FileResult r =
        m_file.ReadPage(KeyId, store::PageFrom::AtValue, std::to_string(id), 1, read);
    if (r != classes::FileResult::Done && r != classes::FileResult::NotFound) {
        return r;
    }
    if (read.empty() || idOf(read.front().record) != id) {
        return classes::FileResult::NotFound;
    }
    now = std::move(read.front().record);
    return classes::FileResult::Done;
}

classes::FileResult PeopleView::Prime() {
    return m_file.PrimeAutoInc();
}

classes::FileResult PeopleFormFile::InsertAsNew() {
    // Priming puts the new number into the same buffer that holds the typing, so the typed bytes
    // are kept first.
    const std::string typed = m_file.SaveBuffer();
    if (const classes::FileResult primed = m_file.PrimeAutoInc();
        primed != classes::FileResult::Done) {
        m_file.RestoreBuffer(typed);
        return primed;
    }
    // The typed values under the number just reserved.
    std::string record = typed;
    // Just the identifier is taken from the primed buffer: a person typed under 1, with 3
    // reserved, is inserted with the same values under 3.
    std::memcpy(record.data() + kIdOffset, m_file.SaveBuffer().data() + kIdOffset,
                sizeof(std::int32_t));
    m_file.RestoreBuffer(record);
    if (const classes::FileResult inserted = m_relation.Insert();
        inserted != classes::FileResult::Done) {
        // The insert's failure is the one to tell; a number that cannot be freed now is freed
        // at a later open, once this process has ended (its failure is reported too).
        (void)m_file.CancelAutoInc();
        // The old number returns with the typing, so another try starts from the same record and
        // primes afresh.
        m_file.RestoreBuffer(typed);
        return inserted;
    }
    return classes::FileResult::Done;
}

}  // namespace roster
