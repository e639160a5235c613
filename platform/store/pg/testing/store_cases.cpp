#include "platform/store/pg/testing/store_cases.h"

#include <algorithm>
#include <cstring>

#include "platform/store/pg/pg_file.h"
#include "platform/store/keyed_file_driver.h"

namespace store::pgtest {
namespace {

std::string Text(const char* bytes, std::size_t size) {
    std::string_view s(bytes, size);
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

std::unique_ptr<Driver> MakeDriver(std::string_view engine, const std::string& target) {
    if (engine == "pg") {
        return std::make_unique<PgFile>(TestLayout(), target);
    }
    auto f = std::make_unique<SqliteDriver>(TestLayout());
    f->SetName(target);
    return f;
}

Result AutoNumber(Driver& f, std::int32_t& id) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string low, high;
        const Result range = f.KeyRange(0, low, high);
        if (range != Result::Ok && range != Result::NotFound) {
            return range;
        }
        id = range == Result::NotFound ? 1 : std::stoi(high) + 1;
        Rec r = MakeRec(id, "", "");
        const Result r2 = f.Reserve(&r);
        if (r2 != Result::DuplicateKey) {
            return r2;
        }
    }
    return Result::DuplicateKey;
}

}  // namespace store::pgtest
