#include "platform/classes/file_manager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

#include "platform/classes/relation_manager.h"
#include "platform/runtime/testing/log_capture.h"
#include "platform/runtime/testing/message_box_capture.h"
#include "platform/runtime/testing/test_files.h"
#include "platform/runtime/translation.h"
#include "platform/store/sqlite_driver.h"
#include "platform/store/testing/driver_wrapper.h"
#include "platform/store/testing/sqlite_tool.h"

namespace classes {
namespace {

namespace fs = std::filesystem;

#pragma pack(push, 1)
// Sixteen bytes, with id at 0 and name at 4. TestLayout repeats these offsets and lengths by hand,
// so the two must change together.
struct Rec {
    std::int32_t id;
    char name[12];
};
#pragma pack(pop)

// The field lengths add up to the record size: 4 + 12 = 16.
store::Layout TestLayout() {
    store::Layout l;
    l.table = "items";
    l.recordSize = sizeof(Rec);
    l.fields = {{"id", store::FieldKind::Int32, 0, 4}, {"name", store::FieldKind::Text, 4, 12}};
    // A key's place in this list is its number elsewhere: AddKey(0, ...) and ReadPage(0, ...) mean
    // KEYID, 1 means KEYNAME.
    l.keys = {{"KEYID", 0, true, false}, {"KEYNAME", 1, false, true}};
    return l;
}

// Fills with blanks first, so a shorter name leaves nothing of a longer one behind. There is no
// ending zero: "second" becomes six letters and six blanks, and a name over 12 bytes is cut.
void SetName(Rec& r, std::string_view name) {
    std::memset(r.name, ' ', sizeof r.name);
    std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name));
}

// Trims trailing blanks only. For an all-blank name the search gives npos, and npos + 1 wraps to
// 0, so the result is empty.
std::string NameOf(const Rec& r) {
    std::string_view v(r.name, sizeof r.name);
    return std::string(v.substr(0, v.find_last_not_of(' ') + 1));
}

using Boxes = rt::testing::CapturedBoxes;

// A driver whose adds meet a number taken by someone else a given number of times, and whose
// begin may answer that it cannot frame.
class FlakyFile : public store::testing::DriverWrapper {
public:
    FlakyFile() : DriverWrapper(std::make_unique<store::SqliteDriver>(TestLayout())) {}
    store::Result Add(const void* record) override {
        ++adds;
        if (failAdds) {
            return store::Result::Error;  // as a full disk or a lost server answers
        }
        if (duplicates > 0) {
            --duplicates;
            // The number is taken first, inside the write: as by a copy that numbers without
            // the write's lock (the lock keeps every other connection out).
            DriverWrapper::Add(record);
        }
        return DriverWrapper::Add(record);
    }
    store::Result Begin(std::chrono::milliseconds wait) override {
        ++begins;
        return cannotFrame ? store::Result::NoTransactions : DriverWrapper::Begin(wait);
    }
    store::Result Open(store::Access access) override {
        ++opens;
        if (refuseWrite && access == store::Access::ReadWrite) {
            return store::Result::ReadOnly;
        }
        return DriverWrapper::Open(access);
    }
    store::Result KeyRange(int key, std::string& low, std::string& high) override {
        const store::Result r = DriverWrapper::KeyRange(key, low, high);
        if (!highest.empty()) {
            high = highest;
        }
        return r;
    }
    store::Result RegainWrite() override {
        return refuseWrite && IsReadOnly() ? store::Result::ReadOnly : DriverWrapper::RegainWrite();
    }
    store::Result RebuildKeys() override {
        return failRebuild ? store::Result::Error : DriverWrapper::RebuildKeys();
    }
    // Numbers as the driver does, the highest identifier plus one added in one write, but
    // through this stand-in's KeyRange and Add, so that the faults set here reach the numbering.
    store::Result ReserveNext(void* record) override {
        const bool own = !InTransaction() && !IsReadOnly() && IsOpen();
        if (own) {
            if (const store::Result r = DriverWrapper::Begin(kTransactionWait);
                r != store::Result::Ok) {
                return r;
            }
        }
        std::string low, high;
        std::int64_t top = 0;
        store::Result r = IsOpen() ? KeyRange(0, low, high) : store::Result::NotOpen;
        if (r == store::Result::NotFound) {
            r = store::Result::Ok;
        } else if (r == store::Result::Ok) {
            const auto [end, ec] = std::from_chars(high.data(), high.data() + high.size(), top);
            if (ec != std::errc() || end != high.data() + high.size() || top >= INT32_MAX) {
                r = store::Result::Error;
            }
        }
        if (r == store::Result::Ok || !IsOpen() || IsReadOnly()) {
            static_cast<Rec*>(record)->id = static_cast<std::int32_t>(top + 1);
            r = Add(record);
        }
        if (own && r == store::Result::Ok) {
            r = DriverWrapper::Commit();
        } else if (own) {
            DriverWrapper::Rollback();
        }
        return r;
    }
    int duplicates = 0;
    std::string highest;  // stands in for the highest key value read
    int opens = 0;
    bool refuseWrite = false;
    bool failRebuild = false;
    int adds = 0;
    int begins = 0;
    bool cannotFrame = false;
    bool failAdds = false;
};

class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Configure(m_manager, m_file, m_buffer); }
    void TearDown() override { m_manager.TearDown(); }
    void Configure(FileManager& fm, store::Driver& file, Rec& buffer, std::string name = "") {
        fm.SetUp();
        fm.SetBuffer(&buffer, sizeof buffer);
        fm.SetName(name.empty() ? m_dir + "/items" : name);
        fm.Initialise(&file, &m_errors);
        fm.SetCreate(true);
        fm.SetLockRecover(1);
        fm.AddKey(0, "ITM:KeyId", true);
        fm.AddKey(1, "ITM:KeyName", false);
    }
    std::string Path() const { return m_dir + "/items.db"; }

    Boxes m_boxes;
    ErrorManager m_errors;
    rt::testing::TempFolder m_folder{"file_manager"};
    std::string m_dir = m_folder.Path().string();
    FlakyFile m_file;
    Rec m_buffer{};
    FileManager m_manager;
};

TEST_F(FileManagerTest, NameIsTheOneTheFileReports) {
    // Initialise was given ".../items" and took back ".../items.db", before anything was opened or
    // created.
    EXPECT_EQ(m_manager.Name(), Path());
}

TEST_F(FileManagerTest, MissingFileIsCreatedAndNumberingStartsAtOne) {
    ASSERT_EQ(m_manager.Open(), FileResult::Done);
    EXPECT_FALSE(m_manager.IsOpen());  // lazy: the first declared use opens
    // The file has no records yet, so there is no highest number to follow and the first is 1.
    ASSERT_EQ(m_manager.PrimeAutoInc(), FileResult::Done);
    EXPECT_TRUE(fs::exists(Path()));
    EXPECT_EQ(m_buffer.id, 1);
    EXPECT_TRUE(m_boxes.Shown().empty());

    // The form's save rewrites the reserved record in place.
    SetName(m_buffer, "first");
    ASSERT_EQ(m_manager.Insert(), FileResult::Done);
    ASSERT_EQ(m_manager.PrimeAutoInc(), FileResult::Done);
    EXPECT_EQ(m_buffer.id, 2);
    // The name typed for record 1 must not carry over: the buffer is cleared before the new number
    // is set.
    EXPECT_EQ(NameOf(m_buffer), "");
    SetName(m_buffer, "second");
    ASSERT_EQ(m_manager.Insert(), FileResult::Done);

    std::vector<store::Row> rows;
    ASSERT_EQ(m_manager.ReadPage(0, store::PageFrom::First, "", 10, rows), FileResult::Done);
    // Two reservations and two inserts leave two rows, not four, which shows that Insert rewrote
    // the reserved records.
    ASSERT_EQ(rows.size(), 2u);

    // The highest number is reused after it is deleted; lower gaps are not filled.
    ASSERT_EQ(m_manager.Get(1), FileResult::Done);
    // Deletes the record just read into the buffer. Record 2 remains after this, and none after
    // the next delete, so the numbering starts at 1 again.
    ASSERT_EQ(m_manager.Delete(), FileResult::Done);
    ASSERT_EQ(m_manager.Get(2), FileResult::Done);
    ASSERT_EQ(m_manager.Delete(), FileResult::Done);
    ASSERT_EQ(m_manager.PrimeAutoInc(), FileResult::Done);
    EXPECT_EQ(m_buffer.id, 1);
    EXPECT_EQ(m_boxes.Shown().size(), 0u);
}

// A create that meets another copy still making the file, past the wait, is tried again as a
// create: an open would find no file yet and call it missing.
TEST_F(FileManagerTest, CreateBusyWhileAnotherCopyMakesTheFileIsTriedAgain) {
    struct MadeLate : store::testing::DriverWrapper {
        using DriverWrapper::DriverWrapper;
        store::Result Create() override {
            return busy-- > 0 ? store::Result::Busy : DriverWrapper::Create();
        }
        int busy = 0;
    };
    for (const int busy : {1, 2}) {
        SCOPED_TRACE(std::to_string(busy) + " busy");
        std::error_code ec;
        fs::remove(Path(), ec);
        m_boxes.Clear();
        store::SqliteDriver file(TestLayout());
        MadeLate driver(file);
        driver.busy = busy;
        FileManager manager;
        Rec buffer{};
        Configure(manager, driver, buffer);
        ASSERT_EQ(manager.Open(), FileResult::Done);
        if (busy == 1) {
            EXPECT_EQ(manager.PrimeAutoInc(), FileResult::Done);
            EXPECT_TRUE(m_boxes.Shown().empty());
            EXPECT_EQ(buffer.id, 1);
        } else {
            // Still busy: the copy is told the file is in use, not that it is missing.
            EXPECT_NE(manager.PrimeAutoInc(), FileResult::Done);
            ASSERT_FALSE(m_boxes.Shown().empty());
            EXPECT_EQ(m_boxes.Shown()[0].rfind("Access Denied", 0), 0u) << m_boxes.Shown()[0];
        }
        manager.Close();
        manager.TearDown();
    }
}

TEST_F(FileManagerTest, CancelRemovesTheReservedRecord) {
    // No Open comes first: reserving a number declares its own use of the file, which opens it.
    ASSERT_EQ(m_manager.PrimeAutoInc(), FileResult::Done);
    SetName(m_buffer, "typed");
    EXPECT_TRUE(m_manager.HasReserved());
    // "typed" is only in the buffer at this point; what the cancel removes is the record the
    // reservation had already added.
    ASSERT_EQ(m_manager.CancelAutoInc(), FileResult::Done);
    EXPECT_FALSE(m_manager.HasReserved());
    std::vector<store::Row> rows;
    ASSERT_EQ(m_manager.ReadPage(0, store::PageFrom::First, "", 10, rows), FileResult::Done);
    EXPECT_TRUE(rows.empty());
}

TEST_F(FileManagerTest, AutoNumberingRetriesThenAsks) {
    ASSERT_EQ(m_manager.DeclareUse(Use::Open), FileResult::Done);
    m_file.duplicates = 2;  // two numbers taken by others: the third add lands
    ASSERT_EQ(m_manager.PrimeAutoInc(), FileResult::Done);
    EXPECT_EQ(m_file.adds, 3);
    EXPECT_EQ(m_manager.AutoIncRetries(), 2);
    EXPECT_TRUE(m_boxes.Shown().empty());

    // Three failed adds ask; Yes gives three more, and then No abandons.
    m_file.duplicates = 100;
    m_file.adds = 0;
    m_boxes.Answer(rt::ButtonYes);
    m_boxes.Answer(rt::ButtonNo);
    EXPECT_EQ(m_manager.PrimeAutoInc(), FileResult::Failed);
    EXPECT_EQ(m_file.adds, 6);
    const auto shown = m_boxes.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(rt::testing::AroundDriverText(shown[0],
                                              "Auto Increment Error / Attempts to automatically "
                                              "number this record have failed.\nFile: " +
                                                  Path() + "\nKey: ITM:KeyId\nError: ",
                                              ".\nTry Again?"))
        << "the fields show the file, the key's description and the driver's text: " << shown[0];
}

// A fault that no retry can mend (a full disk, a server gone) is told as what it is, once: no
// "Try Again?" that would only fail again.
TEST_F(FileManagerTest, AutoNumberingAsksAgainOnlyWhenAgainCanHelp) {
    ASSERT_EQ(m_manager.DeclareUse(Use::Open), FileResult::Done);
    m_file.failAdds = true;
    EXPECT_EQ(m_manager.PrimeAutoInc(), FileResult::Failed);
    EXPECT_EQ(m_file.adds, 1);
    EXPECT_EQ(m_boxes.Captions(), std::vector<std::string>{"Record Insert Error"});
}

// The store's own reasons reach the boxes through the translation hook; an engine's text,
// which has no entry, comes as it is.
TEST_F(FileManagerTest, TheStoresReasonsAreTranslated) {
    const rt::Translator kept =
        rt::SetTranslator([](const char* context, const std::string& source) -> std::string {
            if (std::string(context) == rt::kMessageTexts &&
                source == "record changed by another station") {
                return "von einer anderen Station geändert";
            }
            return {};
        });
    struct Restore {
        rt::Translator kept;
        ~Restore() { rt::SetTranslator(kept); }
    } restore{kept};
    ASSERT_EQ(m_manager.PrimeAutoInc(), FileResult::Done);
    SetName(m_buffer, "Mine");
    ASSERT_EQ(m_manager.Insert(), FileResult::Done);
    ASSERT_EQ(m_manager.Get(1), FileResult::Done);
    store::SqliteDriver other(TestLayout());
    other.SetName(m_dir + "/items");
    ASSERT_EQ(other.Open(store::Access::ReadWrite), store::Result::Ok);
    Rec theirs{};
    ASSERT_EQ(other.Get(1, &theirs), store::Result::Ok);
    SetName(theirs, "Theirs");
    ASSERT_EQ(other.Update(&theirs), store::Result::Ok);
    SetName(m_buffer, "Again");
    EXPECT_EQ(m_manager.TryUpdate(), FileResult::Changed);
    EXPECT_EQ(m_errors.Status().errorText, "von einer anderen Station geändert");
    // A listed record that no longer matches the file says the same.
    ASSERT_EQ(m_manager.Get(1), FileResult::Done);
    Rec listed = m_buffer;
    SetName(listed, "Mine");
    EXPECT_EQ(
        m_manager.SameAsShown(std::string(reinterpret_cast<const char*>(&listed), sizeof listed)),
        FileResult::Changed);
    EXPECT_EQ(m_errors.Status().errorText, "von einer anderen Station geändert");
    other.Close();
    // An engine's own text has no entry.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    m_file.SetWait(std::chrono::milliseconds(50));
    EXPECT_EQ(m_manager.TryUpdate(), FileResult::Failed);
    EXPECT_EQ(m_errors.Status().errorText.rfind("database is locked", 0), 0u)
        << m_errors.Status().errorText;
    sqlite3_close(holder);
}

// A reason the store composes of its words and the file's names is translated with the names
// filled in, whatever order the translation puts them in; the box shows it whole.
TEST_F(FileManagerTest, TheStoresComposedReasonsAreTranslatedWithTheirValues) {
    const rt::Translator kept = rt::SetTranslator([](const char* context,
                                                     const std::string& source) -> std::string {
        if (std::string(context) == rt::kMessageTexts && source == "no column %1 in the %2 table") {
            return "in der Tabelle %2 fehlt die Spalte %1";
        }
        return {};
    });
    struct Restore {
        rt::Translator kept;
        ~Restore() { rt::SetTranslator(kept); }
    } restore{kept};
    sqlite3* tool = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &tool), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(tool, "CREATE TABLE items (id INTEGER PRIMARY KEY)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(tool);
    EXPECT_EQ(m_manager.DeclareUse(Use::Open), FileResult::Failed);
    EXPECT_EQ(m_boxes.Shown(),
              std::vector<std::string>{"File Access Error / File " + Path() +
                                       " could not be opened.  Error: in der Tabelle items fehlt "
                                       "die Spalte name."});
}

// A number taken by another station is tried again with no box: the log tells of it, naming the
// file but not the folder it is in.
TEST_F(FileManagerTest, ARetryNoBoxShowsIsLogged) {
    ASSERT_EQ(m_manager.DeclareUse(Use::Open), FileResult::Done);
    m_file.duplicates = 1;
    rt::testing::CapturedLog log(rt::testing::CapturedLog::Details::On);
    ASSERT_EQ(m_manager.PrimeAutoInc(), FileResult::Done);
    EXPECT_TRUE(m_boxes.Shown().empty());
    const std::string all = log.All();
    EXPECT_NE(all.find("suite.store debug: items.db: UNIQUE constraint failed: items.id"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("suite.classes debug: items.db: number 1 taken by another station; the next "
                       "is tried\n"),
              std::string::npos)
        << all;
    EXPECT_EQ(all.find(m_dir), std::string::npos) << all;
}

// A highest identifier that is no number, or leaves none above it, ends the numbering with
// the insert's error, once: asking again could not help. Nothing throws out of the program.
TEST_F(FileManagerTest, AutoNumberingSurvivesAHighestIdentifierItCannotFollow) {
    ASSERT_EQ(m_manager.PrimeAutoInc(), FileResult::Done);
    ASSERT_EQ(m_manager.Insert(), FileResult::Done);
    for (const char* highest : {"A7", " ", "99999999999999999999", "2147483647"}) {
        SCOPED_TRACE(highest);
        m_file.highest = highest;
        m_file.adds = 0;
        m_boxes.Answer(rt::ButtonNo);
        EXPECT_EQ(m_manager.PrimeAutoInc(), FileResult::Failed);
        EXPECT_EQ(m_file.adds, 0);
        EXPECT_EQ(m_boxes.Captions().back(), "Record Insert Error");
    }
}

TEST_F(FileManagerTest, NotADatabaseIsReportedAndLeftAlone) {
    std::ofstream(Path(), std::ios::binary) << std::string(3000, 'x');
    // Done in spite of the bad contents, because a lazy open does not touch the file yet.
    EXPECT_EQ(m_manager.Open(), FileResult::Done);
    EXPECT_EQ(m_manager.DeclareUse(Use::Open), FileResult::Failed);
    const auto shown = m_boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(rt::testing::AroundDriverText(
        shown[0], "File Access Error / File " + Path() + " could not be opened.  Error: ", "."))
        << shown[0];
    // Reported once, not at every later read; the next user tries again.
    EXPECT_EQ(m_manager.Get(1), FileResult::Failed);
    EXPECT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_manager.Open(), FileResult::Done);  // lazy: the read opens
    EXPECT_EQ(m_manager.DeclareUse(Use::Read), FileResult::Failed);
    EXPECT_EQ(m_boxes.Shown().size(), 2u);
    std::ifstream in(Path(), std::ios::binary);
    // Creation is switched on, yet a file that is there but unreadable must not be made anew: its
    // bytes are compared in full.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), std::string(3000, 'x'));
}

TEST_F(FileManagerTest, UncreatableFileIsReported) {
    FlakyFile file;
    Rec buffer{};
    FileManager fm;
    // The folder "missing" does not exist, so the file can be neither found nor created in it.
    Configure(fm, file, buffer, m_dir + "/missing/items");
    EXPECT_EQ(fm.DeclareUse(Use::Open), FileResult::Failed);
    EXPECT_EQ(m_boxes.Captions(), std::vector<std::string>{"File Creation Error"});
    EXPECT_NE(m_boxes.Shown()[0].find("creating " + m_dir + "/missing/items.db."),
              std::string::npos);
}

TEST_F(FileManagerTest, ReadOnlyFileIsOpenedForReading) {
    ASSERT_EQ(m_manager.PrimeAutoInc(), FileResult::Done);
    // Closes the file but keeps the binding, so the next declared use opens it again without
    // another Configure.
    m_manager.TearDown();
    m_file.refuseWrite = true;  // as a read-only file does (root may write to any file)
    m_file.opens = 0;
    ASSERT_EQ(m_manager.DeclareUse(Use::Open), FileResult::Done);
    EXPECT_EQ(m_file.opens, 3);  // refused, refused again after "Recover=1", read-only
    EXPECT_EQ(m_boxes.Shown(),
              std::vector<std::string>{"Access Denied / Could not get write access to " + Path() +
                                       " so trying read-only."});
    EXPECT_EQ(m_manager.Get(1), FileResult::Done);
    EXPECT_EQ(m_manager.Insert(), FileResult::Failed);
    EXPECT_EQ(m_boxes.Captions().back(), "Record Insert Error");
}

// A copy that ended up read-only says so once per action, however often the person answers
// Yes, and asks no "Try Again?" that cannot help.
TEST_F(FileManagerTest, ReadOnlyCopySaysSoOncePerAction) {
    ASSERT_EQ(m_manager.PrimeAutoInc(), FileResult::Done);
    m_manager.TearDown();
    m_file.refuseWrite = true;
    ASSERT_EQ(m_manager.DeclareUse(Use::Open), FileResult::Done);
    m_boxes.Clear();
    // Plenty of Yes answers, so that a question which kept returning would show up as extra
    // captions below.
    for (int i = 0; i < 10; ++i) {
        m_boxes.Answer(rt::ButtonYes);
    }
    RelationManager relation;
    relation.SetUp(&m_manager, true);
    EXPECT_EQ(m_manager.PrimeAutoInc(), FileResult::Failed);
    // Puts an existing record in the buffer for the change and the delete that follow.
    ASSERT_EQ(m_manager.Get(1), FileResult::Done);
    EXPECT_EQ(relation.Update(), FileResult::Refused);
    EXPECT_EQ(relation.Delete(), FileResult::Refused);
    EXPECT_EQ(m_boxes.Captions(),
              (std::vector<std::string>{"Record Insert Error", "Record was not updated",
                                        "Record Delete Error"}));
    // The one add is from the reservation made while the file was still writable.
    EXPECT_EQ(m_file.adds, 1) << "no add was tried on the read-only file";
}

// A lock held past the recover time refuses the open; the open then goes read-only.
TEST_F(FileManagerTest, LockHeldPastRecoverTimeGivesAccessDenied) {
    ASSERT_EQ(m_manager.PrimeAutoInc(), FileResult::Done);
    m_manager.TearDown();
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &holder), SQLITE_OK);
    // Holds the lock on a separate connection until it is closed at the end of the test.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    (void)m_manager.DeclareUse(Use::Open);  // what it came to, the boxes tell
    // The recover time is one second; 900 ms leaves room for timer slack.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    // Only the first box is checked, since the read-only attempt that follows meets the same lock.
    EXPECT_EQ(m_boxes.Captions().front(), "Access Denied");
    EXPECT_EQ(m_boxes.Shown().front(),
              "Access Denied / Could not get write access to " + Path() + " so trying read-only.");
    sqlite3_close(holder);
}

TEST_F(FileManagerTest, DamagedKeyIsRebuiltOrReported) {
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(m_manager.PrimeAutoInc(), FileResult::Done);
        SetName(m_buffer, "n" + std::to_string(i));
        ASSERT_EQ(m_manager.Insert(), FileResult::Done);
    }
    m_manager.TearDown();
    // Makes the index claim another column than the one it was built from.
    auto damage = [&](const std::string& column) {
        ASSERT_TRUE(store::testing::Tool(Path(),
                                         "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql="
                                         "'CREATE INDEX items_by_name_key ON items (" +
                                             column + ", id)' WHERE name='items_by_name_key';"));
    };
    damage("name");
    ASSERT_EQ(m_manager.Get(5), FileResult::Done);
    EXPECT_EQ(m_manager.Delete(), FileResult::Done);
    EXPECT_EQ(m_boxes.Captions(), std::vector<std::string>{"Invalid Key"});
    EXPECT_EQ(m_boxes.Shown()[0],
              "Invalid Key / " + Path() + " key file is invalid. Key must be rebuilt.");

    // A rebuild that fails: "Key was not built". The repair made the index the layout's own
    // again, so the same damage is damage once more.
    m_manager.TearDown();
    damage("name");
    m_file.failRebuild = true;
    ASSERT_EQ(m_manager.Get(6), FileResult::Done);
    EXPECT_EQ(m_manager.Delete(), FileResult::Failed);
    EXPECT_EQ(m_boxes.Captions(),
              (std::vector<std::string>{"Invalid Key", "Invalid Key", "Key was not built",
                                        "Record Delete Error"}));
}

TEST_F(FileManagerTest, BufferCopiesCompare) {
    SetName(m_buffer, "a");
    // An independent copy: the change to "b" below does not reach it, so it can both detect the
    // change and undo it.
    const std::string saved = m_manager.SaveBuffer();
    EXPECT_TRUE(m_manager.EqualBuffer(saved));
    SetName(m_buffer, "b");
    EXPECT_FALSE(m_manager.EqualBuffer(saved));
    m_manager.RestoreBuffer(saved);
    EXPECT_EQ(NameOf(m_buffer), "a");
}

TEST_F(FileManagerTest, UsersShareOneOpen) {
    RelationManager rm;
    rm.SetUp(&m_manager, true);
    ASSERT_EQ(rm.Open(), FileResult::Done);
    // Opened at once, unlike the manager's own lazy Open, which leaves the file closed until its
    // first use.
    EXPECT_TRUE(m_manager.IsOpen());
    ASSERT_EQ(rm.Open(), FileResult::Done);
    rm.Close();
    // Two users opened and one has closed; the file must stay open until the count reaches 0.
    EXPECT_TRUE(m_manager.IsOpen());
    rm.Close();
    EXPECT_FALSE(m_manager.IsOpen());
    EXPECT_EQ(m_manager.Users(), 0);
}

class RelationManagerTest : public FileManagerTest {
protected:
    void SetUp() override {
        FileManagerTest::SetUp();
        m_relation.SetUp(&m_manager, true);
        ASSERT_EQ(m_relation.Open(), FileResult::Done);
        ASSERT_EQ(m_manager.PrimeAutoInc(), FileResult::Done);
        SetName(m_buffer, "mine");
        ASSERT_EQ(m_relation.Insert(), FileResult::Done);
        m_begins = m_file.begins;
    }
    // Another station renames the record this manager has just written, and so still watches.
    void ChangedByOtherStation() {
        m_other = std::make_unique<store::SqliteDriver>(TestLayout());
        m_other->SetName(m_dir + "/items");
        ASSERT_EQ(m_other->Open(store::Access::ReadWrite), store::Result::Ok);
        Rec theirs{};
        ASSERT_EQ(m_other->Get(1, &theirs), store::Result::Ok);
        SetName(theirs, "theirs");
        ASSERT_EQ(m_other->Update(&theirs), store::Result::Ok);
    }
    std::unique_ptr<store::SqliteDriver> m_other;
    RelationManager m_relation;
    int m_begins = 0;
};

TEST_F(RelationManagerTest, InsertIsUnframedChangeAndDeleteAreFramed) {
    EXPECT_EQ(m_begins, 0);
    SetName(m_buffer, "changed");
    ASSERT_EQ(m_relation.Update(), FileResult::Done);
    ASSERT_EQ(m_relation.Delete(), FileResult::Done);
    // One begin for the change and one for the delete.
    EXPECT_EQ(m_file.begins, 2);
    EXPECT_TRUE(m_relation.InTransactions());
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(RelationManagerTest, ChangeByAnotherStationIsRolledBackAndShown) {
    ASSERT_NO_FATAL_FAILURE(ChangedByOtherStation());

    SetName(m_buffer, "my change");
    EXPECT_EQ(m_relation.Update(), FileResult::Changed);
    EXPECT_EQ(NameOf(m_buffer), "theirs");  // the other station's values are shown
    EXPECT_EQ(m_boxes.Captions(), std::vector<std::string>{"Record Was Not Updated"});
    // The transaction must be over by now, or the other stations would stay locked out.
    EXPECT_FALSE(m_file.InTransaction());
    // Watched again: saving now lands.
    SetName(m_buffer, "my change");
    EXPECT_EQ(m_relation.Update(), FileResult::Done);
}

TEST_F(RelationManagerTest, FailedBeginIsTransactionCancelledAndWritesNothing) {
    store::SqliteDriver holder(TestLayout());
    holder.SetName(m_dir + "/items");
    ASSERT_EQ(holder.Open(store::Access::ReadWrite), store::Result::Ok);
    ASSERT_EQ(holder.Begin(std::chrono::milliseconds(0)), store::Result::Ok);
    m_relation.SetTransactionWait(std::chrono::milliseconds(200));
    SetName(m_buffer, "blocked");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_relation.Update(), FileResult::Cancelled);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(180));
    EXPECT_EQ(m_relation.Delete(), FileResult::Cancelled);
    const auto shown = m_boxes.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(
        rt::testing::AroundDriverText(shown[0], "Transaction cancelled / Error: (",
                                      ") attempting to frame the transaction on " + Path() + "."))
        << shown[0];
    ASSERT_EQ(holder.Rollback(), store::Result::Ok);
    ASSERT_EQ(m_manager.Get(1), FileResult::Done);
    EXPECT_EQ(NameOf(m_buffer), "mine");
}

TEST_F(RelationManagerTest, DriverThatCannotFrameSwitchesFramingOffSilently) {
    m_file.cannotFrame = true;
    SetName(m_buffer, "unframed");
    EXPECT_EQ(m_relation.Update(), FileResult::Done);
    EXPECT_FALSE(m_relation.Framing());
    // The first unframed change must leave the record watched, or this second one would be taken
    // for a change by another station.
    EXPECT_EQ(m_relation.Update(), FileResult::Done);
    EXPECT_EQ(m_file.begins, 1);  // asked once, then never again
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(RelationManagerTest, FailedDeleteIsRolledBackAndReported) {
    ASSERT_NO_FATAL_FAILURE(ChangedByOtherStation());
    EXPECT_EQ(m_relation.Delete(), FileResult::Changed);
    // A delete refused for another station's change is reported as a delete error, not with the
    // box a change gets.
    EXPECT_EQ(m_boxes.Captions(), std::vector<std::string>{"Record Delete Error"});
    EXPECT_FALSE(m_file.InTransaction());
    Rec theirs{};
    // Read through the other connection, so it is the file that is checked and not this manager's
    // buffer.
    EXPECT_EQ(m_other->Get(1, &theirs), store::Result::Ok);
}

// Each thread its own manager, buffer and connection: auto-numbered inserts stay distinct.
TEST_F(FileManagerTest, ThreadsNumberDistinctly) {
    // Done before the threads start, so they open an existing file and do not compete to create
    // it.
    ASSERT_EQ(m_manager.DeclareUse(Use::Open), FileResult::Done);  // creates the file
    constexpr int kThreads = 6;
    constexpr int kEach = 40;
    std::vector<std::thread> threads;
    std::atomic<int> retries{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            FlakyFile file;
            Rec buffer{};
            FileManager fm;
            Configure(fm, file, buffer);
            for (int i = 0; i < kEach; ++i) {
                // A failed ASSERT ends only this thread's function; the row count after the joins
                // then comes out short and fails the test.
                ASSERT_EQ(fm.PrimeAutoInc(), FileResult::Done);
                SetName(buffer, "t");
                ASSERT_EQ(fm.Insert(), FileResult::Done);
            }
            retries += fm.AutoIncRetries();
            fm.TearDown();
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    std::vector<store::Row> rows;
    // Asks for more rows than the 6 * 40 = 240 expected, so surplus records would show too.
    ASSERT_EQ(m_manager.ReadPage(0, store::PageFrom::First, "", 1000, rows), FileResult::Done);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kThreads * kEach));
    std::set<std::int32_t> ids;
    for (const auto& row : rows) {
        Rec r;
        // Copied out of the row's raw bytes, which need not be aligned for a Rec.
        std::memcpy(&r, row.record.data(), sizeof r);
        ids.insert(r.id);
        EXPECT_EQ(NameOf(r), "t");
    }
    // With 240 rows, distinct ids counted from 1 and a highest of 240, no number was skipped.
    EXPECT_EQ(*ids.rbegin(), kThreads * kEach);
    // A box is accepted only if some thread lost a number, since three lost in a row lead to the
    // question.
    EXPECT_TRUE(m_boxes.Shown().empty() || retries > 0);
}

}  // namespace
}  // namespace classes
