#include "roster/people_views.h"

#include <charconv>
#include <cstring>

#include "platform/store/keyed_file.h"

namespace roster {
namespace {

constexpr std::size_t kIdOffset = 0;

std::int32_t idOf(const std::string& record) {
    std::int32_t id = 0;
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
    } else if (m_file.File() != nullptr && record.size() >= sizeof(PeopleRecord)) {
        v.text = m_file.File()->KeyOf(m_key, record.data());
    }
    return v;
}

void PeopleView::TypedRange(const std::string& typed, classes::KeyValue& from,
                            classes::KeyValue& to) {
    from = {};
    to = {};
    if (m_file.File() != nullptr) {
        m_file.File()->KeyPrefix(m_key, typed, from.text, to.text);
    }
}

std::string PeopleView::PositionOf(const std::string& record) {
    if (m_file.File() == nullptr) {
        return {};
    }
    return m_file.File()->Position(m_key, record.data());
}

bool PeopleView::page(store::PageFrom from, std::string_view arg, int n,
                      std::vector<classes::ViewRow>& rows) {
    rows.clear();
    if (n <= 0) {
        return true;
    }
    std::vector<store::Row> read;
    const classes::FileResult r = m_file.ReadPage(m_key, from, arg, n, read);
    if (r != classes::FileResult::Done && r != classes::FileResult::NotFound) {
        return false;
    }
    rows.reserve(read.size());
    for (store::Row& row : read) {
        rows.push_back({std::move(row.record), std::move(row.position)});
    }
    return true;
}

bool PeopleView::Read(Seek seek, const std::string& position, int n,
                      std::vector<classes::ViewRow>& rows) {
    switch (seek) {
        case Seek::First:
            return page(store::PageFrom::First, {}, n, rows);
        case Seek::Last:
            return page(store::PageFrom::Last, {}, n, rows);
        case Seek::After:
            return page(store::PageFrom::After, position, n, rows);
        case Seek::Before:
            return page(store::PageFrom::Before, position, n, rows);
        case Seek::AtOrAfter: {
            // The row at a position is the one after the row before it.
            std::vector<classes::ViewRow> before;
            if (!page(store::PageFrom::Before, position, 1, before)) {
                return false;
            }
            if (before.empty()) {
                return page(store::PageFrom::First, {}, n, rows);
            }
            return page(store::PageFrom::After, before.front().position, n, rows);
        }
    }
    return false;
}

bool PeopleView::ReadAtKey(const classes::KeyValue& key, int n,
                           std::vector<classes::ViewRow>& rows) {
    if (key.numeric) {
        return page(store::PageFrom::AtValue, std::to_string(key.number), n, rows);
    }
    return page(store::PageFrom::AtKey, key.text, n, rows);
}

bool PeopleView::Bounds(classes::KeyValue& low, classes::KeyValue& high) {
    std::string a, b;
    if (m_file.KeyRange(m_key, a, b) != classes::FileResult::Done) {
        return false;
    }
    low = {};
    high = {};
    if (m_key == KeyId) {
        low.numeric = high.numeric = true;
        std::from_chars(a.data(), a.data() + a.size(), low.number);
        std::from_chars(b.data(), b.data() + b.size(), high.number);
    } else {
        low.text = a;
        high.text = b;
    }
    return true;
}

bool PeopleView::Reget(const std::string& position) {
    return m_file.Fetch(position) == classes::FileResult::Done;
}

bool PeopleView::Prime() {
    return m_file.PrimeAutoInc() == classes::FileResult::Done;
}

classes::FormFile::Result PeopleFormFile::Insert() {
    return m_relation.Insert() == classes::FileResult::Done ? Result::Ok : Result::Failed;
}

classes::FormFile::Result PeopleFormFile::Update() {
    switch (m_relation.Update()) {
        case classes::FileResult::Done:
            return Result::Ok;
        case classes::FileResult::Changed:
            return Result::ChangedByOther;
        case classes::FileResult::NotFound:
            return Result::DeletedByOther;
        case classes::FileResult::Refused:
            return Result::Refused;
        default:
            return Result::Failed;
    }
}

classes::FormFile::Result PeopleFormFile::Delete() {
    return m_relation.Delete() == classes::FileResult::Done ? Result::Ok : Result::Failed;
}

classes::FormFile::Result PeopleFormFile::InsertAsNew() {
    const std::string typed = m_file.SaveBuffer();
    if (m_file.PrimeAutoInc() != classes::FileResult::Done) {
        m_file.RestoreBuffer(typed);
        return Result::Failed;
    }
    // The typed values under the number just reserved.
    std::string record = typed;
    std::memcpy(record.data() + kIdOffset, m_file.SaveBuffer().data() + kIdOffset,
                sizeof(std::int32_t));
    m_file.RestoreBuffer(record);
    if (m_relation.Insert() != classes::FileResult::Done) {
        m_file.CancelAutoInc();
        m_file.RestoreBuffer(typed);
        return Result::Failed;
    }
    return Result::Ok;
}

bool PeopleFormFile::CancelAutoInc() {
    return m_file.CancelAutoInc() == classes::FileResult::Done;
}

}  // namespace roster
