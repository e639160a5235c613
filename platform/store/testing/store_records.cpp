/*
 * Builds and takes apart blank-padded, fixed-width records for the store's tests, and gathers all
 * rows of a key through a driver. Text is padded on the way in and stripped on the way out, so
 * tests compare plain strings. The layout repeats the packed record's offsets by hand, so the two
 * must change together.
 */
#include "platform/store/testing/store_records.h"

#include <algorithm>
#include <cstring>

namespace store::fixture {
namespace {

std::string Text(const char* bytes, std::size_t size) {
    std::string_view s(bytes, size);
    // For a field of blanks alone the search gives npos, and adding 1 wraps to 0, so the text is
    // empty.
    return std::string(s.substr(0, s.find_last_not_of(' ') + 1));
}

void Fill(char* field, std::size_t size, std::string_view text) {
    std::memset(field, ' ', size);
    std::memcpy(field, text.data(), std::min(text.size(), size));
}

}  // namespace

Layout TestLayout() {
    Layout l;
    l.table = "persons";
    l.recordSize = sizeof(Rec);
    l.fields = {{"id", FieldKind::Int32, 0, 4},
                {"first", FieldKind::Text, 4, 10},
                {"last", FieldKind::Text, 14, 10},
                {"code", FieldKind::Text, 24, 1}};
    // The 0 and 2 are places in the field list above: id and last.
    l.keys = {{"KEYID", 0, true, false}, {"KEYLAST", 2, false, true}};
    return l;
}

Rec MakeRec(std::int32_t id, std::string_view first, std::string_view last) {
    Rec r;
    r.id = id;
    Fill(r.first, sizeof r.first, first);
    Fill(r.last, sizeof r.last, last);
    r.code[0] = 'x';
    return r;
}

std::string First(const Rec& r) {
    return Text(r.first, sizeof r.first);
}

std::string Last(const Rec& r) {
    return Text(r.last, sizeof r.last);
}

void SetFirst(Rec& r, std::string_view first) {
    Fill(r.first, sizeof r.first, first);
}

Rec FromRow(const Row& row) {
    Rec r;
    std::memcpy(&r, row.record.data(), sizeof r);
    return r;
}

Result WalkPages(Driver& file, int key, int pageSize, std::vector<Row>& all) {
    all.clear();
    std::vector<Row> rows;
    Result r = file.ReadPage(key, PageFrom::First, "", pageSize, rows);
    while (r == Result::Ok && !rows.empty()) {
        // Copied before the next read refills `rows`, where the position lies.
        const std::string last = rows.back().position;
        all.insert(all.end(), rows.begin(), rows.end());
        r = file.ReadPage(key, PageFrom::After, last, pageSize, rows);
    }
    return r;
}

}  // namespace store::fixture
