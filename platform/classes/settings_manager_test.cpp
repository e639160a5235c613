/*
 * Runs the settings manager against a real file in a temporary folder and compares both what it
 * returns and the exact text it leaves behind. A test usually writes the file, calls Init to load
 * it, then fetches, stores or kills and looks at the result. Order matters: text written after
 * Init is not seen by start-up entries or by the first placement fetched, and the bookkeeping
 * section reaches the file at Kill, not before. The last test needs no file and checks the fuzzy
 * matcher's options and scores.
 */
#include "platform/classes/settings_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/testing/test_files.h"

namespace {

namespace fs = std::filesystem;
using classes::kNotSet;

using rt::testing::ReadAll;
using rt::testing::WriteAll;

// Spells the unset value as a word, so the expected strings in the tables stay readable; other
// values, negative ones included, print as digits.
std::string Num(int v) {
    return v == kNotSet ? "NotSet" : std::to_string(v);
}

// A normal window that can be resized, as it stands.
classes::WindowState Standing() {
    // Resizable and neither maximized nor minimized, so a store keeps position and size; tests
    // flip one flag to see which keys then drop out.
    return {.maximized = false,
            .minimized = false,
            .resizable = true,
            .x = 5,
            .y = 6,
            .width = 100,
            .height = 50};
}

// A fetched placement, every field, in one line.
std::string Fetched(const classes::WindowPlacement& p) {
    // With GOT 0 the other fields mean nothing, so they are left out of the comparison.
    if (p.GOT == 0) {
        return "none";
    }
    return std::string(p.MAXIMIZED != 0 ? "maximized" : "normal") +
           (p.MINIMIZED != 0 ? " minimized" : "") + " x " + Num(p.X) + " y " + Num(p.Y) + " w " +
           Num(p.W) + " h " + Num(p.H);
}

// Each test gets its own fixture, hence its own manager. The member order counts: m_path is built
// from m_folder, and the manager is destroyed before the folder it writes to.
class SettingsManagerTest : public ::testing::Test {
protected:
    // Also runs after tests that never called Init or already called Kill, so Kill has to be
    // harmless in both states.
    void TearDown() override { m_manager.Kill(); }
    void Init() { m_manager.Init(m_path.string(), classes::SettingsKind::SettingsFile); }

    rt::testing::TempFolder m_folder{"settings_manager_test"};
    fs::path m_path = m_folder.Path() / "Rostera.INI";
    classes::SettingsManager m_manager;
};

// The first window opens from the file as Init read it; a later one reads the file afresh, as
// another copy of the program may have written it meanwhile.
TEST_F(SettingsManagerTest, FirstPlacementComesFromTheStartupReadLaterOnesAfresh) {
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // next call reads it.
    const auto write = [this](int x) {
        std::ofstream(m_path) << "[__Dont_Touch_Me__]\nSectors=0\n[Main]\nMaximize=No\nXPos=" << x
                              << "\nYPos=5\n";
    };
    write(10);
    Init();
    write(20);
    // The file already says 20, but the first fetch is served from Init's read and gives 10.
    // Asking for "main" also shows that section names match whatever their case.
    EXPECT_EQ(m_manager.FetchPlacement("main").X, 10);
    EXPECT_EQ(m_manager.FetchPlacement("Main").X, 20);
}

// Start-up entries hold for the run: later writes by anyone, placements fetched and stored
// meanwhile, change nothing; only the next Init reads them again.
TEST_F(SettingsManagerTest, StartupEntriesComeFromInitsReadForTheWholeRun) {
    EXPECT_EQ(m_manager.StartupEntry("Files", "People"), "");
    // The same key stands twice, differing in case and spacing: the first one wins. Its value
    // holds a second equals sign, so the line is split at the first.
    WriteAll(m_path, "[files]\npeople = dbname=a\nPeople=dbname=second\n[Main]\nMaximize=No\n");
    Init();
    WriteAll(m_path, "[Files]\nPeople=dbname=b\n");
    m_manager.FetchPlacement("Main");
    m_manager.StorePlacement("Main", Standing());
    EXPECT_EQ(m_manager.StartupEntry("FILES", "people"), "dbname=a");
    EXPECT_EQ(m_manager.StartupEntry("Files", "Other"), "");
    EXPECT_EQ(m_manager.StartupEntry("Main", "Maximize"), "No");
    // Kill drops the start-up entries; the Init after it reads the replaced file, where People is
    // now dbname=b.
    m_manager.Kill();
    EXPECT_EQ(m_manager.StartupEntry("Files", "People"), "");
    Init();
    EXPECT_EQ(m_manager.StartupEntry("Files", "People"), "dbname=b");
}

// How each window keeps its placement and what it gets back (the display applies it: a stored
// size, say, is not applied to a window that cannot be resized; display_test).
TEST_F(SettingsManagerTest, NormalMaximisedMinimisedAndFixedSizeWindows) {
    struct Case {
        const char* procedure;
        classes::WindowState closing;
        const char* stored;
        const char* fetched;
    };
    classes::WindowState normal = Standing(), maximized = Standing(), minimized = Standing(),
                         fixed = Standing();
    // The negative y checks that a window left of or above the origin survives the round trip
    // through text.
    normal.x = 10, normal.y = -20, normal.width = 300, normal.height = 200;
    maximized.maximized = true;
    minimized.minimized = true;
    fixed.resizable = false, fixed.x = 7, fixed.y = 8;
    const Case cases[] = {
        {"Main", normal,
         "[Main]\nMaximize=No\nMinimize=No\nXPos=10\nYPos=-20\nWidth=300\nHeight=200\n",
         "normal x 10 y -20 w 300 h 200"},
        {"MainFrame", maximized, "[MainFrame]\nMaximize=Yes\nMinimize=No\n",
         "maximized x NotSet y NotSet w NotSet h NotSet"},
        {"CompareDates", minimized, "[CompareDates]\nMaximize=No\nMinimize=Yes\n",
         "normal minimized x NotSet y NotSet w NotSet h NotSet"},
        {"MakeParseRBN", fixed, "[MakeParseRBN]\nMaximize=No\nMinimize=No\nXPos=7\nYPos=8\n",
         "normal x 7 y 8 w NotSet h NotSet"},
    };
    Init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.procedure);
        // The whole file is compared below, so the section stored by the previous case must be
        // gone; the store creates the file again.
        fs::remove(m_path);
        m_manager.StorePlacement(c.procedure, c.closing);
        EXPECT_EQ(ReadAll(m_path), c.stored);
        // In the first case Init ran before the section existed, yet the first fetch must return
        // what was just stored, not the start-up read.
        EXPECT_EQ(Fetched(m_manager.FetchPlacement(c.procedure)), c.fetched);
    }
}

// A section is rewritten in place: keys removed when maximised come back in their order.
TEST_F(SettingsManagerTest, StoreRewritesTheSectionInPlace) {
    WriteAll(m_path,
             "; mine\n[Main]\nMaximize=No\nMinimize=No\nXPos=1\nYPos=2\nWidth=3\n"
             "Height=4\n[Other]\nk=v\n");
    Init();
    classes::WindowState window = Standing();
    window.maximized = true;
    m_manager.StorePlacement("Main", window);
    EXPECT_EQ(ReadAll(m_path), "; mine\n[Main]\nMaximize=Yes\nMinimize=No\n[Other]\nk=v\n");
    // The values that come back are the window's present ones (5, 6, 100, 50), not the 1, 2, 3, 4
    // once in the file, and they land inside [Main], ahead of [Other].
    window.maximized = false;
    m_manager.StorePlacement("Main", window);
    EXPECT_EQ(ReadAll(m_path),
              "; mine\n[Main]\nMaximize=No\nMinimize=No\nXPos=5\nYPos=6\n"
              "Width=100\nHeight=50\n[Other]\nk=v\n");
}

// Without a valid "Maximize" the whole section is ignored and the window left alone.
TEST_F(SettingsManagerTest, InvalidMaximizeIgnoresTheSection) {
    // Matching is exact, case included: "yes" and "NO" fail although they differ from valid values
    // by case alone. The remaining keys are valid, so GOT 0 can come from Maximize alone.
    const char* values[] = {"", "1", "0", "yes", "NO", "Yes please"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        WriteAll(m_path, std::string("[Main]\nMaximize=") + value +
                             "\nMinimize=Yes\nXPos=1\nYPos=2\nWidth=3\nHeight=4\n");
        Init();
        EXPECT_EQ(m_manager.FetchPlacement("Main").GOT, 0);
    }
    EXPECT_EQ(m_manager.FetchPlacement("NoSuchSection").GOT, 0);
}

// Missing keys of a valid section: position NotSet, size left as it is.
TEST_F(SettingsManagerTest, MissingKeysOfAValidSection) {
    struct Case {
        const char* section;
        const char* fetched;
    };
    // Each key stands by itself: XPos=1 without YPos keeps x, and an unknown Minimize reads as not
    // minimized. In the last case 12px is rejected whole rather than read as 12, 9999999999
    // exceeds 32 bits, and +40 is a valid 40.
    const Case cases[] = {
        {"Maximize=No\nWidth=30\nHeight=40\n", "normal x NotSet y NotSet w 30 h 40"},
        {"Maximize=No\nXPos=1\nYPos=2\n", "normal x 1 y 2 w NotSet h NotSet"},
        {"Maximize=No\nXPos=1\nHeight=40\n", "normal x 1 y NotSet w NotSet h 40"},
        {"Maximize=No\nMinimize=Maybe\nXPos=1\nYPos=2\n", "normal x 1 y 2 w NotSet h NotSet"},
        // A damaged number reads as missing rather than as 0.
        {"Maximize=No\nXPos=12px\nYPos=\nWidth=9999999999\nHeight=+40\n",
         "normal x NotSet y NotSet w NotSet h 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        WriteAll(m_path, std::string("[Main]\n") + c.section);
        Init();
        EXPECT_EQ(Fetched(m_manager.FetchPlacement("Main")), c.fetched);
    }
}

// Before Init a store is dropped, a fetch finds nothing, and Kill must not create a file.
TEST_F(SettingsManagerTest, WithoutInitNothingIsReadOrWritten) {
    m_manager.StorePlacement("Main", Standing());
    EXPECT_EQ(m_manager.FetchPlacement("Main").GOT, 0);
    m_manager.Kill();
    EXPECT_FALSE(fs::exists(m_path));
}

TEST_F(SettingsManagerTest, MissingBookkeepingIsWrittenAsZeroAtKill) {
    WriteAll(m_path, "[Main]\nMaximize=No\n");
    Init();
    EXPECT_TRUE(m_manager.Sectors().empty());
    EXPECT_EQ(ReadAll(m_path), "[Main]\nMaximize=No\n") << "Init writes nothing";
    m_manager.Kill();
    EXPECT_EQ(ReadAll(m_path), "[Main]\nMaximize=No\n[__Dont_Touch_Me__]\nSectors=0\n");
}

// The count decides what is read: records 1 to 5, never Sectors_9. A missing record becomes three
// unknown marks. A missing field takes the first one, so "A,B" gives A, B, A, while a field
// present but empty stays empty and a fourth is dropped.
TEST_F(SettingsManagerTest, BookkeepingRecordsAreKept) {
    WriteAll(m_path,
             "[__Dont_Touch_Me__]\nSectors=5\nSectors_1=Fam,Item,Type\nSectors_3=Lone\n"
             "Sectors_4=A,B\nSectors_5=P,,Q,extra\nSectors_9=beyond the count\n");
    Init();
    const std::vector<classes::SectorRecord> sectors = m_manager.Sectors();
    ASSERT_EQ(sectors.size(), 5u);
    const std::string u = "---Unknown---";
    const std::vector<std::vector<std::string>> expected = {{"Fam", "Item", "Type"},
                                                            {u, u, u},
                                                            {"Lone", "Lone", "Lone"},
                                                            {"A", "B", "A"},
                                                            {"P", "", "Q"}};
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sectors[i].FAMILY, expected[i][0]);
        EXPECT_EQ(sectors[i].ITEM, expected[i][1]);
        EXPECT_EQ(sectors[i].TYPE, expected[i][2]);
    }
    m_manager.Kill();
    // Records are written back filled out, existing keys in their place. Sectors_2 was not in the
    // file, so it is added at the section's end, and Sectors_9 is left untouched.
    EXPECT_EQ(ReadAll(m_path),
              "[__Dont_Touch_Me__]\nSectors=5\nSectors_1=Fam,Item,Type\nSectors_3=Lone,Lone,Lone\n"
              "Sectors_4=A,B,A\nSectors_5=P,,Q\nSectors_9=beyond the count\n"
              "Sectors_2=---Unknown---,---Unknown---,---Unknown---\n");
}

TEST_F(SettingsManagerTest, BookkeepingCountsAndFieldsAreBounded) {
    struct Case {
        const char* count;
        std::size_t records;
    };
    // Text, a negative number and one too large for 32 bits count as no records, whereas 1000000
    // is a readable number and is cut to kMaxSectors. The count 2 yields two records though the
    // file lists none.
    const Case cases[] = {
        {"", 0},  {"abc", 0},         {"-3", 0},
        {"2", 2}, {"99999999999", 0}, {"1000000", static_cast<std::size_t>(classes::kMaxSectors)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        WriteAll(m_path, std::string("[__Dont_Touch_Me__]\nSectors=") + c.count + "\n");
        Init();
        EXPECT_EQ(m_manager.Sectors().size(), c.records);
    }
    // A field of 150 characters is cut to 99 and the record is still kept.
    WriteAll(m_path,
             "[__Dont_Touch_Me__]\nSectors=1\nSectors_1=" + std::string(150, 'f') + ",i,t\n");
    Init();
    ASSERT_EQ(m_manager.Sectors().size(), 1u);
    EXPECT_EQ(m_manager.Sectors()[0].FAMILY, std::string(classes::kSectorFieldSize, 'f'));
}

// A damaged count, up to the largest number the file can hold, adds only kilobytes to the file.
TEST_F(SettingsManagerTest, AHugeCountDoesNotBloatTheFile) {
    // The values sit at the edges: the largest 32-bit number, one past it, and the largest 64-bit
    // number.
    for (const char* count : {"2147483647", "2147483648", "9223372036854775807"}) {
        SCOPED_TRACE(count);
        WriteAll(m_path, std::string("[__Dont_Touch_Me__]\nSectors=") + count + "\n");
        Init();
        m_manager.Kill();
        // At the cap of 256, a filler line is at most 12 characters of key and equals sign, 41 of
        // value and a line end, so about 14 KB in total, under the limit of 16 KB.
        EXPECT_LT(fs::file_size(m_path), 16u * 1024u);
        Init();  // what the first run wrote reads back whole
        EXPECT_LE(m_manager.Sectors().size(), static_cast<std::size_t>(classes::kMaxSectors));
        m_manager.Kill();
        EXPECT_LT(fs::file_size(m_path), 16u * 1024u);
    }
}

// Windows on several threads store and fetch their own sections at once; no section is lost.
TEST_F(SettingsManagerTest, ThreadsShareTheManager) {
    // Init runs once, before the threads start; they then share one manager and one file, where
    // overlapping rewrites would lose another thread's section.
    Init();
    constexpr int kThreads = 6;
    constexpr int kRounds = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            const std::string procedure = "Proc" + std::to_string(t);
            for (int round = 0; round < kRounds; ++round) {
                classes::WindowState window = Standing();
                // x names the thread and y the round, so a mixed-up section or a stale value shows
                // in the checks.
                window.x = t, window.y = round;
                m_manager.StorePlacement(procedure, window);
                // No other thread writes this section, so the fetch must see this round's store.
                EXPECT_EQ(m_manager.FetchPlacement(procedure).Y, round);
            }
        });
    }
    // The threads use the fixture, so they must end before the final checks and TearDown.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        const classes::WindowPlacement p = m_manager.FetchPlacement("Proc" + std::to_string(t));
        EXPECT_EQ(p.X, t);
        EXPECT_EQ(p.Y, kRounds - 1);
    }
}

// Init must leave both options off.
TEST(FuzzyMatcher, OptionsAndScores) {
    classes::FuzzyMatcher m;
    m.Init();
    EXPECT_FALSE(m.Option(classes::FuzzyMatcher::NoCase));
    EXPECT_FALSE(m.Option(classes::FuzzyMatcher::WordOnly));

    struct Case {
        bool noCase, wordOnly;
        const char* query;
        const char* text;
        // A range leaves the scoring formula free to change; exact values are demanded for no
        // match (0) and a full match (100).
        int low, high;  // the score lies in [low, high]
    };
    // "rbn" stands unbroken in the text and scores in the upper half, while the letters of "mprbn"
    // are scattered and stay below 50. Under WordOnly, "Pars" is no whole word and gives 0, words
    // may be skipped but not reordered, and the comma in "make, parse rbn" does not count against
    // a full match.
    const Case cases[] = {
        {false, false, "Main", "Main", 100, 100},
        {false, false, "main", "Main", 0, 0},
        {true, false, "main", "MAIN", 100, 100},
        {true, false, "rbn", "MakeParseRBN", 50, 99},
        {true, false, "mprbn", "MakeParseRBN", 1, 49},
        {true, false, "xyz", "MakeParseRBN", 0, 0},
        {false, false, "", "Main", 0, 0},
        {false, true, "Parse", "Make Parse RBN", 50, 99},
        {false, true, "Pars", "Make Parse RBN", 0, 0},
        {true, true, "make rbn", "Make Parse RBN", 50, 99},
        {true, true, "rbn make", "Make Parse RBN", 0, 0},
        {true, true, "make, parse rbn", "Make Parse RBN", 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " in " + c.text);
        // Both options are set for each case, since the matcher is shared and would otherwise keep
        // the previous case's choice.
        m.SetOption(classes::FuzzyMatcher::NoCase, c.noCase);
        m.SetOption(classes::FuzzyMatcher::WordOnly, c.wordOnly);
        const int score = m.Match(c.query, c.text);
        EXPECT_GE(score, c.low);
        EXPECT_LE(score, c.high);
    }
    // A tighter match scores higher.
    m.Init();
    // Both texts have seven characters and the same letters in order, so the gaps alone make the
    // difference.
    EXPECT_GT(m.Match("abc", "xxabcxx"), m.Match("abc", "axxbxxc"));
    // Two calls must give the same object, or options set through one would be lost to the other.
    EXPECT_EQ(&classes::GlobalFuzzyMatcher(), &classes::GlobalFuzzyMatcher());
}

}  // namespace
