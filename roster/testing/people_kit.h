#pragma once
// The people file as the roster's tests use it on the thread's file managers: a person added as
// the form adds one, and every person listed as the browse lists them. Header-only, for tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "roster/people_file.h"

namespace roster::testing {

// The road of one insert: prime a number, type the names, save. The number it got.
inline std::int32_t InsertPerson(std::string_view first, std::string_view last,
                                 std::string_view gender = "F") {
    EXPECT_EQ(AccessPeople()->PrimeAutoInc(), classes::FileResult::Done);
    SetFirstName(People(), first);
    SetLastName(People(), last);
    SetGender(People(), gender);
    EXPECT_EQ(RelatePeople()->Insert(), classes::FileResult::Done);
    return People().ID;
}

// Every person in the order of a key, page by page, each read after the last row of the page
// before. `result` is the first read that failed, or Done.
inline std::vector<PeopleRecord> AllPeople(int key, classes::FileResult& result,
                                           int pageSize = 50) {
    std::vector<PeopleRecord> out;
    std::vector<store::Row> rows;
    result = AccessPeople()->ReadPage(key, store::PageFrom::First, "", pageSize, rows);
    while (result == classes::FileResult::Done && !rows.empty()) {
        for (const store::Row& row : rows) {
            PeopleRecord r;
            std::memcpy(&r, row.record.data(), sizeof r);
            out.push_back(r);
        }
        const std::string last = rows.back().position;
        result = AccessPeople()->ReadPage(key, store::PageFrom::After, last, pageSize, rows);
    }
    return out;
}

inline std::vector<PeopleRecord> AllPeople(int key = KeyId) {
    classes::FileResult result;
    std::vector<PeopleRecord> out = AllPeople(key, result);
    EXPECT_EQ(result, classes::FileResult::Done);
    return out;
}

}  // namespace roster::testing
