// The store's cases, run against both engines: the file on disk and the table on the server.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "platform/runtime/testing/test_files.h"
#include "platform/store/pg/testing/store_cases.h"
#include "platform/store/pg/testing/test_server.h"
#include "platform/store/pg/testing/worker.h"
#include "platform/store/testing/sqlite_tool.h"

namespace store::pgtest {
namespace {

class StoreCases : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (Pg()) {
            m_server = TestServer::Shared();
            ASSERT_NE(m_server, nullptr) << "the test server did not start";
            static const bool made = m_server->CreateDatabase("cases");
            ASSERT_TRUE(made) << m_server->Error();
            ASSERT_TRUE(m_server->Exec(
                "DROP TABLE IF EXISTS persons, persons_collation, persons_reserved", "cases"))
                << m_server->Error();
            m_target = m_server->ConnInfo("postgres", "cases");
        } else {
            m_dir.emplace("store_cases");
            m_target = (m_dir->Path() / "persons").string();
        }
    }
    bool Pg() const { return GetParam() == "pg"; }
    std::unique_ptr<store::Driver> Station() const { return MakeDriver(GetParam(), m_target); }
    std::unique_ptr<store::Driver> Created() {
        auto f = Station();
        EXPECT_EQ(f->Create(), Result::Ok) << f->ErrorText();
        return f;
    }
    // SQL of another tool, straight to the store.
    void Tool(const std::string& sql) {
        if (Pg()) {
            ASSERT_TRUE(m_server->Exec(sql, "cases")) << m_server->Error();
            return;
        }
        EXPECT_TRUE(store::testing::Tool(m_target + ".db", sql));
    }

    TestServer* m_server = nullptr;
    std::optional<rt::testing::TempFolder> m_dir;
    std::string m_target;
};

std::vector<std::int32_t> Ids(const std::vector<Row>& rows) {
    std::vector<std::int32_t> out;
    for (const Row& row : rows) {
        out.push_back(FromRow(row).id);
    }
    return out;
}

TEST_P(StoreCases, MissingIsCreatedOnceAndRefusesTakenNumbers) {
    auto f = Station();
    EXPECT_EQ(f->Open(Access::ReadWrite), Result::NoFile);
    ASSERT_EQ(f->Create(), Result::Ok) << f->ErrorText();
    // The quote, semicolon and dashes would break a statement that had the value pasted into its
    // text; the ten characters also fill the field.
    Rec r = MakeRec(1, "Ann", "O'Neil; --");
    ASSERT_EQ(f->Add(&r), Result::Ok);
    EXPECT_EQ(f->Add(&r), Result::DuplicateKey);
    // A second copy's Create finds it made and opens it.
    auto other = Station();
    ASSERT_EQ(other->Create(), Result::Ok) << other->ErrorText();
    Rec back;
    ASSERT_EQ(other->Get(1, &back), Result::Ok);
    EXPECT_EQ(Last(back), "O'Neil; --");
    EXPECT_EQ(other->Get(2, &back), Result::NotFound);
}

class StorePages : public StoreCases {
protected:
    void SetUp() override {
        StoreCases::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_file = Created();
        std::int32_t id = 1;
        for (const char* n : fixture::kPageNames) {
            Rec r = MakeRec(id++, "F", n);
            ASSERT_EQ(m_file->Add(&r), Result::Ok) << m_file->ErrorText();
        }
    }
    std::vector<std::string> Walk(int key, int pageSize) {
        std::vector<Row> rows;
        EXPECT_EQ(fixture::WalkPages(*m_file, key, pageSize, rows), Result::Ok);
        std::vector<std::string> seen;
        for (const Row& row : rows) {
            seen.push_back(key == 0 ? std::to_string(FromRow(row).id) : Last(FromRow(row)));
        }
        return seen;
    }
    std::unique_ptr<store::Driver> m_file;
};

TEST_P(StorePages, WalksEveryKeyInTheProgramsOrder) {
    EXPECT_EQ(Walk(0, 2), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // The program's key order, whatever the server's own collation: letters first, case
    // ignored, equal keys by identifier.
    EXPECT_EQ(Walk(1, 4), (std::vector<std::string>{"adams", "Adams", "ARGER", "ärger", "Ärger",
                                                    "Baker", "baker", "Çelik", "Zed"}));
}

// By name the identifiers run 3, 7, 9, 1, 4, 2, 5, 8, 6; the lists expected for key 1 are slices
// of that.
TEST_P(StorePages, LastBeforeAtValueAndRange) {
    std::vector<Row> rows;
    ASSERT_EQ(m_file->ReadPage(1, PageFrom::Last, "", 3, rows), Result::Ok);
    ASSERT_EQ(Ids(rows), (std::vector<std::int32_t>{5, 8, 6}));
    // Row 5 heads the last page; the two rows before it come back in ascending order, 4 then 2,
    // not nearest first.
    ASSERT_EQ(m_file->ReadPage(1, PageFrom::Before, rows[0].position, 2, rows), Result::Ok);
    EXPECT_EQ(Ids(rows), (std::vector<std::int32_t>{4, 2}));
    // ä is an a: the a's begin at once; a stored key reads from itself.
    ASSERT_EQ(m_file->ReadPage(1, PageFrom::AtValue, "ä", 2, rows), Result::Ok);
    EXPECT_EQ(Ids(rows), (std::vector<std::int32_t>{3, 7}));
    // ARGER, 9, is passed over: the accent separates the two keys, while case does not, so ärger
    // and Ärger, 1 and 4, share one.
    ASSERT_EQ(m_file->ReadPage(1, PageFrom::AtValue, "ärger", 2, rows), Result::Ok);
    EXPECT_EQ(Ids(rows), (std::vector<std::int32_t>{1, 4}));
    Rec baker = MakeRec(0, "", "BAKER");
    ASSERT_EQ(m_file->ReadPage(1, PageFrom::AtKey, m_file->KeyOf(1, &baker), 3, rows), Result::Ok);
    EXPECT_EQ(Ids(rows), (std::vector<std::int32_t>{2, 5, 8}));
    std::string from, to;
    // The prefix becomes a half-open range: from is inside, to is already outside. The page starts
    // at from and runs on beyond the range, so rows 9, 1, 4 fall inside and 2, 5 outside.
    ASSERT_TRUE(m_file->KeyPrefix(1, "ar", from, to));
    ASSERT_EQ(m_file->ReadPage(1, PageFrom::AtKey, from, 5, rows), Result::Ok);
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string key = m_file->KeyOf(1, rows[i].record.data());
        EXPECT_EQ(key >= from && key < to, i < 3) << i;  // ARGER, ärger, Ärger
    }
    ASSERT_EQ(m_file->ReadPage(1, PageFrom::AtValue, "b", 1, rows), Result::Ok);
    EXPECT_EQ(Ids(rows), (std::vector<std::int32_t>{2}));
    ASSERT_EQ(m_file->ReadPage(0, PageFrom::AtValue, "5", 1, rows), Result::Ok);
    EXPECT_EQ(Ids(rows), (std::vector<std::int32_t>{5}));
    // A number past the last record is no error but an empty page, and so is 99999999999, which
    // does not fit in 32 bits.
    for (const char* beyond : {"100", "99999999999"}) {
        ASSERT_EQ(m_file->ReadPage(0, PageFrom::AtValue, beyond, 1, rows), Result::Ok);
        EXPECT_TRUE(rows.empty()) << beyond;
    }
    ASSERT_EQ(m_file->ReadPage(0, PageFrom::Before, "0:-99999999999", 1, rows), Result::Ok);
    EXPECT_TRUE(rows.empty());
    Rec none;
    // 4294967297 is 2^32 + 1; cut to 32 bits it would be 1, a record that exists.
    EXPECT_EQ(m_file->Get(4294967297, &none), Result::NotFound) << "no identifier beyond 32 bits";
    // Positions that must be refused: one of key 0 given to key 1, one with no form, one with a
    // letter where the identifier belongs, and 2000 digits.
    for (const auto& [key, position] : std::vector<std::pair<int, std::string>>{
             {1, "0:1"}, {0, "junk"}, {1, "1:x:A"}, {0, std::string(2000, '1')}}) {
        EXPECT_EQ(m_file->ReadPage(key, PageFrom::After, position, 1, rows), Result::BadArgument)
            << position;
    }
    EXPECT_EQ(m_file->ReadPage(0, PageFrom::AtValue, "five", 1, rows), Result::BadArgument);
    std::string low, high;
    ASSERT_EQ(m_file->KeyRange(0, low, high), Result::Ok);
    EXPECT_EQ(low + "-" + high, "1-9");
    ASSERT_EQ(m_file->KeyRange(1, low, high), Result::Ok);
    // With identifier 0, a position by name is "1:0:" and then the key, which lets the bounds from
    // KeyRange be compared with made-up records.
    Rec first = MakeRec(0, "", "adams");
    Rec last = MakeRec(0, "", "zed");
    EXPECT_EQ("1:0:" + low, m_file->Position(1, &first));
    EXPECT_EQ("1:0:" + high, m_file->Position(1, &last));
    // A stored key value seeks as it is.
    ASSERT_EQ(m_file->ReadPage(1, PageFrom::AtKey, high, 5, rows), Result::Ok);
    EXPECT_EQ(Ids(rows), (std::vector<std::int32_t>{6}));
}

// Beside a position inside a run of equal keys: the rest of the run, then the keys beyond, in
// both directions and whatever the page size.
TEST_P(StorePages, PagesBesideAPositionCrossRunsOfEqualKeys) {
    std::int32_t id = 10;
    for (const char* n : {"Smith", "SMITH", "smith", "Smith"}) {
        Rec r = MakeRec(id++, "F", n);
        ASSERT_EQ(m_file->Add(&r), Result::Ok);
    }
    const std::vector<std::int32_t> order{3, 7, 9, 1, 4, 2, 5, 8, 10, 11, 12, 13, 6};
    std::vector<Row> all;
    ASSERT_EQ(m_file->ReadPage(1, PageFrom::First, "", 50, all), Result::Ok);
    ASSERT_EQ(Ids(all), order);
    const auto n = static_cast<std::ptrdiff_t>(order.size());
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        for (int count : {1, 2, 3, 5, 20}) {
            SCOPED_TRACE("from row " + std::to_string(i) + ", " + std::to_string(count) + " rows");
            std::vector<Row> rows;
            const std::string& pos = all[static_cast<std::size_t>(i)].position;
            ASSERT_EQ(m_file->ReadPage(1, PageFrom::After, pos, count, rows), Result::Ok);
            EXPECT_EQ(Ids(rows),
                      std::vector<std::int32_t>(order.begin() + i + 1,
                                                order.begin() + std::min(n, i + 1 + count)));
            ASSERT_EQ(m_file->ReadPage(1, PageFrom::Before, pos, count, rows), Result::Ok);
            EXPECT_EQ(Ids(rows), std::vector<std::int32_t>(
                                     order.begin() + std::max<std::ptrdiff_t>(0, i - count),
                                     order.begin() + i));
        }
    }
}

TEST_P(StorePages, PositionTellsDeletedFromMoved) {
    Rec r;
    ASSERT_EQ(m_file->Get(3, &r), Result::Ok);
    // A position by name holds both identifier and key, so it can tell that the record is still
    // there under another key; one by identifier holds just the number.
    const std::string byName = m_file->Position(1, &r);
    const std::string byId = m_file->Position(0, &r);
    EXPECT_LE(byName.size(), kMaxPosition);
    Rec again;
    ASSERT_EQ(m_file->Fetch(byName, &again), Result::Ok);
    EXPECT_EQ(std::memcmp(&again, &r, sizeof r), 0);
    Rec moved = r;
    std::memcpy(moved.last, "Moved     ", 10);
    ASSERT_EQ(m_file->Update(&moved), Result::Ok);
    // Record 3 exists but no longer sorts under adams, which is a change, not a deletion. The
    // position by identifier still finds it.
    EXPECT_EQ(m_file->Fetch(byName, &again), Result::ChangedByOther);
    ASSERT_EQ(m_file->Fetch(byId, &again), Result::Ok);
    ASSERT_EQ(m_file->Delete(&again), Result::Ok);
    EXPECT_EQ(m_file->Fetch(byId, &again), Result::NotFound);
    EXPECT_EQ(m_file->Fetch(std::string(2000, '1'), &again), Result::BadArgument);
}

// A page from a position starts at its row, or where the row stood once it is gone: one seek
// where the row before and then the rows after it took two.
TEST_P(StorePages, FromAPositionStartsAtItsRowOrWhereItStood) {
    std::vector<Row> rows;
    ASSERT_EQ(m_file->ReadPage(1, PageFrom::First, "", 9, rows), Result::Ok);
    ASSERT_EQ(FromRow(rows[3]).id, 1);
    const std::string at = rows[3].position;
    std::vector<Row> from;
    ASSERT_EQ(m_file->ReadPage(1, PageFrom::From, at, 3, from), Result::Ok);
    EXPECT_EQ(Ids(from), (std::vector<std::int32_t>{1, 4, 2}));
    Rec r;
    ASSERT_EQ(m_file->Get(1, &r), Result::Ok);
    ASSERT_EQ(m_file->Delete(&r), Result::Ok);
    ASSERT_EQ(m_file->ReadPage(1, PageFrom::From, at, 3, from), Result::Ok);
    EXPECT_EQ(Ids(from), (std::vector<std::int32_t>{4, 2, 5}));
    Rec five;
    ASSERT_EQ(m_file->Get(5, &five), Result::Ok);
    ASSERT_EQ(m_file->ReadPage(0, PageFrom::From, m_file->Position(0, &five), 2, from), Result::Ok);
    EXPECT_EQ(Ids(from), (std::vector<std::int32_t>{5, 6}));
    // The lowest identifier there can be has none before it, under either key.
    Rec lowest = MakeRec(INT32_MIN, "L", "adams");
    ASSERT_EQ(m_file->Add(&lowest), Result::Ok);
    for (const auto& [key, next] : {std::pair{0, 2}, std::pair{1, 3}}) {
        ASSERT_EQ(m_file->ReadPage(key, PageFrom::From, m_file->Position(key, &lowest), 2, from),
                  Result::Ok);
        EXPECT_EQ(Ids(from), (std::vector<std::int32_t>{INT32_MIN, next})) << key;
    }
    EXPECT_EQ(m_file->ReadPage(1, PageFrom::From, "0:7", 2, from), Result::BadArgument);
}

// Two drivers stand for two stations. Each Get sets its driver's watch on what was read, which
// Update and Delete then check; reading again is the way out after ChangedByOther.
TEST_P(StoreCases, WatchDetectsChangeAndDeleteByAnotherStation) {
    auto mine = Created();
    for (std::int32_t id : {1, 2}) {
        Rec r = MakeRec(id, "A", "B");
        ASSERT_EQ(mine->Add(&r), Result::Ok);
    }
    auto other = Station();
    ASSERT_EQ(other->Open(Access::ReadWrite), Result::Ok) << other->ErrorText();

    Rec read, theirs;
    ASSERT_EQ(mine->Get(1, &read), Result::Ok);
    ASSERT_EQ(other->Get(1, &theirs), Result::Ok);
    theirs.code[0] = 'T';
    ASSERT_EQ(other->Update(&theirs), Result::Ok);
    read.code[0] = 'M';
    EXPECT_EQ(mine->Update(&read), Result::ChangedByOther);
    EXPECT_EQ(mine->Delete(&read), Result::ChangedByOther);
    ASSERT_EQ(mine->Get(1, &read), Result::Ok);
    EXPECT_EQ(read.code[0], 'T');
    read.code[0] = 'M';
    EXPECT_EQ(mine->Update(&read), Result::Ok);

    ASSERT_EQ(mine->Get(2, &read), Result::Ok);
    ASSERT_EQ(other->Get(2, &theirs), Result::Ok);
    ASSERT_EQ(other->Delete(&theirs), Result::Ok);
    // With the watch set, a record deleted by another station counts as changed; after Unwatch
    // there is nothing to compare with, and the same absence is NotFound.
    EXPECT_EQ(mine->Update(&read), Result::ChangedByOther);
    Rec gone = MakeRec(2, "A", "B");
    mine->Unwatch();
    EXPECT_EQ(mine->Delete(&gone), Result::NotFound);
}

// A number reserved by another station is no one yet: no page of either key lists it, though
// it is taken (the highest number, read by its identifier). Its first write, by whichever
// station, makes it a record like any other.
TEST_P(StoreCases, ReservedNumbersAreListedByNoPage) {
    auto mine = Created();
    for (std::int32_t id : {1, 2}) {
        Rec r = MakeRec(id, "A", id == 1 ? "Baker" : "Adams");
        ASSERT_EQ(mine->Add(&r), Result::Ok);
    }
    auto other = Station();
    ASSERT_EQ(other->Open(Access::ReadWrite), Result::Ok) << other->ErrorText();
    Rec blank = MakeRec(3, "", "");
    blank.code[0] = ' ';  // as auto-numbering reserves it: nothing typed yet
    ASSERT_EQ(other->Reserve(&blank), Result::Ok) << other->ErrorText();

    std::vector<Row> rows;
    for (int key : {0, 1}) {
        SCOPED_TRACE(key);
        const std::vector<std::int32_t> order =
            key == 0 ? std::vector<std::int32_t>{1, 2} : std::vector<std::int32_t>{2, 1};
        ASSERT_EQ(mine->ReadPage(key, PageFrom::First, "", 10, rows), Result::Ok);
        EXPECT_EQ(Ids(rows), order);
        ASSERT_EQ(mine->ReadPage(key, PageFrom::Last, "", 10, rows), Result::Ok);
        EXPECT_EQ(Ids(rows), order);
        ASSERT_EQ(mine->ReadPage(key, PageFrom::After, mine->Position(key, &blank), 10, rows),
                  Result::Ok);
        EXPECT_EQ(Ids(rows), key == 0 ? std::vector<std::int32_t>{} : order);
        ASSERT_EQ(mine->ReadPage(key, PageFrom::Before, mine->Position(key, &blank), 10, rows),
                  Result::Ok);
        EXPECT_EQ(Ids(rows), key == 0 ? order : std::vector<std::int32_t>{});
        ASSERT_EQ(mine->ReadPage(key, PageFrom::AtValue, key == 0 ? "0" : "", 10, rows),
                  Result::Ok);
        EXPECT_EQ(Ids(rows), order);
    }
    // At or after each identifier, in their order; nothing past the last person listed.
    ASSERT_EQ(mine->ReadAtEach({2, -4294967297, 1, 2, 3, 4294967297}, rows), Result::Ok);
    EXPECT_EQ(Ids(rows), (std::vector<std::int32_t>{2, 1, 1, 2}));
    ASSERT_EQ(mine->ReadAtEach({}, rows), Result::Ok);
    EXPECT_TRUE(rows.empty());
    std::string low, high;
    ASSERT_EQ(mine->KeyRange(0, low, high), Result::Ok);
    EXPECT_EQ(high, "3") << "taken all the same";
    Rec got{};
    ASSERT_EQ(mine->Get(3, &got), Result::Ok);

    // Filled in by this station, not the one that reserved it: a person now, for both.
    SetFirst(got, "Cy");
    ASSERT_EQ(mine->Update(&got), Result::Ok) << mine->ErrorText();
    for (auto* f : {mine.get(), other.get()}) {
        ASSERT_EQ(f->ReadPage(0, PageFrom::First, "", 10, rows), Result::Ok);
        EXPECT_EQ(Ids(rows), (std::vector<std::int32_t>{1, 2, 3}));
    }
}

// A change writes only the fields that differ: what another tool stored beyond a field's width
// survives a change of another field, and so does another station's change of another field.
TEST_P(StoreCases, ChangeWritesOnlyWhatDiffers) {
    auto f = Created();
    Rec r = MakeRec(1, "A", "B");
    ASSERT_EQ(f->Add(&r), Result::Ok);
    Tool("UPDATE persons SET first = 'Maximiliane-Sophie' WHERE id = 1");
    ASSERT_EQ(f->Get(1, &r), Result::Ok);
    EXPECT_EQ(First(r), "Maximilian");
    std::memcpy(r.last, "Brown     ", 10);
    ASSERT_EQ(f->Update(&r), Result::Ok) << f->ErrorText();
    std::vector<Row> rows;
    // The key must follow the name: under the old key, B, the record would sort before BROWN and
    // the page would be empty.
    ASSERT_EQ(f->ReadPage(1, PageFrom::AtValue, "BROWN", 5, rows), Result::Ok);
    ASSERT_EQ(Ids(rows), (std::vector<std::int32_t>{1}));
    f->Close();
    ASSERT_EQ(f->Open(Access::ReadWrite), Result::Ok);
    // Read back whole by another tool: the long name is still there.
    Tool("UPDATE persons SET code = 'y' WHERE id = 1 AND first = 'Maximiliane-Sophie'");
    // The tool's UPDATE succeeds even when it matches no row, so the y read here is the proof that
    // the full name was still stored.
    ASSERT_EQ(f->Get(1, &r), Result::Ok);
    EXPECT_EQ(r.code[0], 'y');
}

// A write that meets another station's transaction waits its lock wait, then gives Busy; and
// once that transaction ends it goes through. Reads go on meanwhile.
TEST_P(StoreCases, WriteGivesUpAfterItsWait) {
    auto holder = Created();
    Rec r = MakeRec(1, "A", "B");
    ASSERT_EQ(holder->Add(&r), Result::Ok);
    ASSERT_EQ(holder->Begin(std::chrono::milliseconds(100)), Result::Ok);
    r.code[0] = 'H';
    ASSERT_EQ(holder->Update(&r), Result::Ok);

    auto f = Station();
    ASSERT_EQ(f->Open(Access::ReadWrite), Result::Ok);
    f->SetWait(std::chrono::milliseconds(300));
    Rec mine;
    ASSERT_EQ(f->Get(1, &mine), Result::Ok);
    EXPECT_EQ(mine.code[0], 'x') << "an uncommitted change is not seen";
    mine.code[0] = 'M';
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(f->Update(&mine), Result::Busy) << f->ErrorText();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    std::vector<Row> rows;
    EXPECT_EQ(f->ReadPage(0, PageFrom::First, "", 5, rows), Result::Ok);
    ASSERT_EQ(holder->Rollback(), Result::Ok);
    // The rollback brought back the row that mine was read from, so the watch still holds and no
    // new Get is needed.
    EXPECT_EQ(f->Update(&mine), Result::Ok) << f->ErrorText();
}

// Framed writes undo together; a refused write inside the frame leaves the frame usable.
TEST_P(StoreCases, TransactionsFrameWrites) {
    auto f = Created();
    Rec r = MakeRec(1, "A", "B");
    ASSERT_EQ(f->Add(&r), Result::Ok);
    ASSERT_EQ(f->Begin(std::chrono::milliseconds(100)), Result::Ok);
    ASSERT_TRUE(f->InTransaction());
    ASSERT_EQ(f->Delete(&r), Result::Ok);
    ASSERT_EQ(f->Rollback(), Result::Ok);
    ASSERT_EQ(f->Get(1, &r), Result::Ok);

    ASSERT_EQ(f->Begin(std::chrono::milliseconds(100)), Result::Ok);
    Rec two = MakeRec(2, "C", "D");
    ASSERT_EQ(f->Add(&two), Result::Ok);
    // PostgreSQL aborts a whole transaction on a failed statement, so the driver has to contain
    // the refusal for the next Add and the Commit to succeed.
    EXPECT_EQ(f->Add(&r), Result::DuplicateKey);
    Rec three = MakeRec(3, "E", "F");
    ASSERT_EQ(f->Add(&three), Result::Ok) << f->ErrorText();
    ASSERT_EQ(f->Commit(), Result::Ok) << f->ErrorText();
    std::vector<Row> rows;
    ASSERT_EQ(f->ReadPage(0, PageFrom::First, "", 10, rows), Result::Ok);
    EXPECT_EQ(Ids(rows), (std::vector<std::int32_t>{1, 2, 3}));
    // The frame is closed by now; a Commit without one is an error, not a silent success.
    EXPECT_EQ(f->Commit(), Result::Error);
}

TEST_P(StoreCases, ReadOnlyOpenRefusesWrites) {
    {
        // The writer lives in a block of its own so that it is gone before the read-only station
        // opens.
        auto f = Created();
        Rec r = MakeRec(7, "Kim", "Lee");
        ASSERT_EQ(f->Add(&r), Result::Ok);
    }
    auto f = Station();
    ASSERT_EQ(f->Open(Access::ReadOnly), Result::Ok) << f->ErrorText();
    EXPECT_TRUE(f->IsReadOnly());
    Rec r;
    ASSERT_EQ(f->Get(7, &r), Result::Ok);
    EXPECT_EQ(f->Add(&r), Result::ReadOnly);
    EXPECT_EQ(f->Update(&r), Result::ReadOnly);
    EXPECT_EQ(f->Begin(std::chrono::milliseconds(0)), Result::ReadOnly);
}

// Numbers reserved and not yet filled in: each is taken and the highest is the last one. (No
// page lists a number while it is reserved; one whose holder has ended may be swept meanwhile.)
void ExpectReservedOnly(Driver& f, const std::set<std::int32_t>& ids) {
    std::string low, high;
    ASSERT_EQ(f.KeyRange(0, low, high), Result::Ok);
    EXPECT_EQ(high, std::to_string(ids.size()));
    for (const std::int32_t id : ids) {
        Rec r{};
        EXPECT_EQ(f.Get(id, &r), Result::Ok) << id;
    }
}

// A station is told of another's committed writes, and of nothing else: not of its own, not
// of one rolled back, and not twice.
TEST_P(StoreCases, OthersChangedTellsOfAnotherStationsCommits) {
    auto writer = Created();
    auto watcher = Station();
    ASSERT_EQ(watcher->Open(Access::ReadWrite), Result::Ok) << watcher->ErrorText();
    auto toldWithin = [&](std::chrono::seconds bound) {
        for (const auto until = std::chrono::steady_clock::now() + bound;
             std::chrono::steady_clock::now() < until;) {
            if (watcher->OthersChanged()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    (void)watcher->OthersChanged();  // the first look
    Rec r = MakeRec(1, "A", "B");
    ASSERT_EQ(writer->Add(&r), Result::Ok);
    EXPECT_TRUE(toldWithin(std::chrono::seconds(10))) << "an add";
    EXPECT_FALSE(watcher->OthersChanged()) << "told once";
    ASSERT_EQ(writer->Get(1, &r), Result::Ok);
    r.code[0] = 'C';
    ASSERT_EQ(writer->Update(&r), Result::Ok);
    EXPECT_TRUE(toldWithin(std::chrono::seconds(10))) << "a change";
    ASSERT_EQ(writer->Delete(&r), Result::Ok);
    EXPECT_TRUE(toldWithin(std::chrono::seconds(10))) << "a delete";

    ASSERT_EQ(writer->Begin(std::chrono::milliseconds(500)), Result::Ok);
    Rec two = MakeRec(2, "C", "D");
    ASSERT_EQ(writer->Add(&two), Result::Ok);
    ASSERT_EQ(writer->Rollback(), Result::Ok);
    // The watcher's own write ends after whatever the writer sent before it: had the rolled
    // back write been told, it would be here by now.
    Rec mine = MakeRec(3, "E", "F");
    ASSERT_EQ(watcher->Add(&mine), Result::Ok);
    EXPECT_FALSE(watcher->OthersChanged()) << "neither its own write nor one rolled back";
}

// Threads of one process, each its own connection, numbering as stations do.
TEST_P(StoreCases, ThreadsNumberingTogetherTakeDistinctNumbers) {
    Created();
    constexpr int kThreads = 4;
    constexpr int kEach = 40;
    std::vector<std::vector<std::int32_t>> taken(kThreads);
    std::vector<int> met(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto f = Station();
            ASSERT_EQ(f->Open(Access::ReadWrite), Result::Ok);
            for (int i = 0; i < kEach; ++i) {
                std::int32_t id = 0;
                ASSERT_EQ(AutoNumber(*f, id, &met[static_cast<std::size_t>(t)]), Result::Ok)
                    << f->ErrorText();
                taken[static_cast<std::size_t>(t)].push_back(id);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    std::set<std::int32_t> all;
    for (const auto& ids : taken) {
        all.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    // The highest number is read inside the write that takes the next: none is met taken.
    EXPECT_EQ(met, std::vector<int>(kThreads, 0));
    auto f = Station();
    ASSERT_EQ(f->Open(Access::ReadOnly), Result::Ok);
    ExpectReservedOnly(*f, all);
}

// Eight processes of four threads each: every number taken once, none lost.
TEST_P(StoreCases, ProcessesNumberingTogetherLoseNothing) {
    Created();
    constexpr int kProcesses = 8;
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    auto workers = Numbering(GetParam(), m_target, kProcesses, kThreads, kEach);
    std::multiset<std::int32_t> said;
    for (auto& w : workers) {
        std::string line;
        while (TakeNumber(*w, said, line)) {
        }
        ASSERT_EQ(line, "done");
        EXPECT_EQ(w->Wait(), 0);
    }
    const std::size_t total = kProcesses * kThreads * kEach;
    EXPECT_EQ(said.size(), total);
    EXPECT_EQ(std::set<std::int32_t>(said.begin(), said.end()).size(), total);
    auto f = Station();
    ASSERT_EQ(f->Open(Access::ReadOnly), Result::Ok);
    ExpectReservedOnly(*f, std::set<std::int32_t>(said.begin(), said.end()));
}

// Stations adding to one counter, each again after another's change: no update is lost.
TEST_P(StoreCases, ConcurrentChangesLoseNoUpdate) {
    auto f = Created();
    Rec r = MakeRec(1, "0", "Counter");
    ASSERT_EQ(f->Add(&r), Result::Ok);
    constexpr int kProcesses = 4;
    constexpr int kRounds = 25;
    std::vector<std::unique_ptr<Worker>> workers;
    for (int p = 0; p < kProcesses; ++p) {
        workers.push_back(std::make_unique<Worker>(std::vector<std::string>{
            GetParam(), m_target, "change", "1", std::to_string(kRounds)}));
    }
    for (auto& w : workers) {
        EXPECT_EQ(w->Line(), "done");
        EXPECT_EQ(w->Wait(), 0);
    }
    ASSERT_EQ(f->Get(1, &r), Result::Ok);
    EXPECT_EQ(First(r), std::to_string(kProcesses * kRounds));
}

// A station killed in the middle of its transactions: every commit it reported stands, and
// nothing of the transaction it was in.
TEST_P(StoreCases, ClientKilledMidTransactionKeepsEveryCommit) {
    Created();
    Worker w({GetParam(), m_target, "crash"});
    int committed = 0;
    for (int i = 0; i < 30; ++i) {
        const std::string line = w.Line();
        // rfind at position 0 tests for the prefix; its ten characters are what substr drops, so
        // "committed 60" gives 60.
        ASSERT_EQ(line.rfind("committed ", 0), 0u) << line;
        committed = std::stoi(line.substr(10));
    }
    w.Kill();
    w.Wait();
    auto f = Station();
    ASSERT_EQ(f->Open(Access::ReadWrite), Result::Ok) << f->ErrorText();
    std::vector<Row> rows;
    ASSERT_EQ(f->ReadPage(0, PageFrom::First, "", 100000, rows), Result::Ok);
    // The worker runs on between its thirtieth line and the kill, so more than 60 rows may stand,
    // but not fewer.
    ASSERT_GE(static_cast<int>(rows.size()), committed);
    EXPECT_EQ(rows.size() % 2, 0u) << "a pair is whole or absent";
    EXPECT_EQ(Ids(rows).front(), 1);
    EXPECT_EQ(Ids(rows).back(), static_cast<std::int32_t>(rows.size()));
}

// gtest registers parameters per fixture class, so the derived fixture needs its own line.
INSTANTIATE_TEST_SUITE_P(Engines, StoreCases, ::testing::Values("sqlite", "pg"));
INSTANTIATE_TEST_SUITE_P(Engines, StorePages, ::testing::Values("sqlite", "pg"));

}  // namespace
}  // namespace store::pgtest
