// Makes a people file of N people for the start-up benchmark, through the roster's own driver
// layout, so that the file is what the program itself would have written.
//
//     people_file_maker <folder>/people.db <count>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/store/keyed_file.h"
#include "roster/people_record.h"

namespace {

constexpr std::array kFirst{"Ada", "Bruno", "Chiara", "Dmitri", "Elif", "Farid", "Greta",
                            "Hiro", "Ines", "Jonas", "Kalani", "Lena", "Mateo", "Noor"};
constexpr std::array kLast{"Abbott", "Berg", "Castro", "Dahl", "Eriksen", "Fischer", "Garcia",
                           "Horvat", "Ito", "Jensen", "Kowalski", "Lindqvist", "Moreau",
                           "Nakamura", "Okafor", "Petrov", "Quinn", "Rossi", "Schmidt", "Tanaka",
                           "Ueda", "Vargas", "Weber", "Xu", "Yilmaz", "Zeller"};

int Fail(const char* what, const store::KeyedFile& file) {
    std::fprintf(stderr, "people_file_maker: %s: %s\n", what, file.ErrorText().c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file.db> <count>\n", argv[0]);
        return 2;
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    store::KeyedFile file(roster::PeopleLayout());
    file.SetName(argv[1]);
    if (file.Open(store::Access::ReadWrite) != store::Result::Ok &&
        file.Create() != store::Result::Ok) {
        return Fail("open", file);
    }
    constexpr long kBatch = 20'000;
    roster::PeopleRecord record{};
    unsigned long mix = 12345;
    for (long id = 1; id <= count; ++id) {
        if ((id - 1) % kBatch == 0 && file.Begin(std::chrono::seconds(10)) != store::Result::Ok) {
            return Fail("begin", file);
        }
        // A fixed sequence, so that every run measures the same file.
        mix = mix * 6364136223846793005UL + 1442695040888963407UL;
        roster::Clear(record);
        record.ID = static_cast<std::int32_t>(id);
        roster::SetFirstName(record, kFirst[(mix >> 33) % kFirst.size()]);
        roster::SetLastName(record, std::string(kLast[(mix >> 17) % kLast.size()]) +
                                        std::to_string((mix >> 40) % 1000));
        roster::SetGender(record, (mix >> 11) % 2 ? "F" : "M");
        if (file.Add(&record) != store::Result::Ok) {
            return Fail("add", file);
        }
        if (id % kBatch == 0 || id == count) {
            if (file.Commit() != store::Result::Ok) {
                return Fail("commit", file);
            }
        }
    }
    file.Close();
    return 0;
}
