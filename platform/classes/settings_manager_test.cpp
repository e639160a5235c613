/*
 * Checks, on a file in a temporary folder, how window placements, start-up entries and sector
 * records travel between an INI file and the settings manager, and how the fuzzy matcher scores.
 * The usual course is to write the file, call Init, drive the manager with a FakeWindow, and
 * compare the window's log or the whole text of the file, so the order of setter calls and of keys
 * is part of what is tested. StorePlacement writes at once, while the bookkeeping section is
 * written by Kill.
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

std::string Num(int v) {
    return v == kNotSet ? "NotSet" : std::to_string(v);
}

// A window that keeps its state and logs every change made to it, in order.
class FakeWindow : public classes::PlacementWindow {
public:
    bool maximized = false, minimized = false, resizable = true;
    // These starting values double as test data: StoreRewritesTheSectionInPlace stores a window
    // with this geometry and expects XPos=5, YPos=6, Width=100 and Height=50 in the file.
    int x = 5, y = 6, width = 100, height = 50;
    std::vector<std::string> log;

    bool IsMaximized() override { return maximized; }
    bool IsMinimized() override { return minimized; }
    bool IsResizable() override { return resizable; }
    int X() override { return x; }
    int Y() override { return y; }
    int Width() override { return width; }
    int Height() override { return height; }
    void SetMaximized(bool on) override {
        maximized = on;
        log.push_back(on ? "maximize" : "restore");
    }
    void SetMinimized(bool on) override {
        minimized = on;
        log.push_back(on ? "minimize" : "unminimize");
    }
    void SetX(int v) override {
        x = v;
        log.push_back("x " + Num(v));
    }
    void SetY(int v) override {
        y = v;
        log.push_back("y " + Num(v));
    }
    void SetWidth(int v) override {
        width = v;
        log.push_back("w " + Num(v));
    }
    void SetHeight(int v) override {
        height = v;
        log.push_back("h " + Num(v));
    }
};

using Log = std::vector<std::string>;

class SettingsManagerTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so what Kill writes still finds its folder. Tests
    // that call Kill themselves cause a second call here, which the manager has to tolerate.
    void TearDown() override { m_manager.Kill(); }
    void Init() { m_manager.Init(m_path.string(), classes::SettingsKind::SettingsFile); }

    // The order of these members matters: m_path is built from the folder, and the manager is
    // destroyed before either of them.
    rt::testing::TempFolder m_folder{"settings_manager_test"};
    fs::path m_path = m_folder.Path() / "Rostera.INI";
    classes::SettingsManager m_manager;
};

TEST_F(SettingsManagerTest, NormalWindowRoundTrips) {
    Init();
    FakeWindow closing;
    closing.x = 10, closing.y = -20, closing.width = 300, closing.height = 200;
    m_manager.StorePlacement("Main", closing);
    EXPECT_EQ(ReadAll(m_path),
              "[Main]\nMaximize=No\nMinimize=No\nXPos=10\nYPos=-20\nWidth=300\nHeight=200\n");
    EXPECT_TRUE(closing.log.empty()) << "storing only reads the window";

    FakeWindow opening;
    // This is the first fetch since Init, and Init ran before the section was written. The stored
    // values must come back all the same, so the start-up copy may not hide a store made since.
    const classes::WindowPlacement p = m_manager.FetchPlacement("Main", opening);
    EXPECT_EQ(p.GOT, 1);
    EXPECT_EQ(p.MAXIMIZED, 0);
    EXPECT_EQ(p.MINIMIZED, 0);
    EXPECT_EQ(p.X, 10);
    EXPECT_EQ(p.H, 200);
    EXPECT_EQ(opening.log, (Log{"x 10", "y -20", "w 300", "h 200", "unminimize"}));
}

// The first window opens from the file as Init read it; a later one reads the file afresh, as
// another copy of the program may have written it meanwhile.
TEST_F(SettingsManagerTest, FirstPlacementComesFromTheStartupReadLaterOnesAfresh) {
    // The stream truncates on opening and closes at the end of the statement, so each call
    // replaces the whole file and the next step already finds the new text.
    const auto write = [this](int x) {
        std::ofstream(m_path) << "[__Dont_Touch_Me__]\nSectors=0\n[Main]\nMaximize=No\nXPos="
                              << x << "\nYPos=5\n";
    };
    write(10);
    Init();
    write(20);
    FakeWindow first;
    // The file says 20 by now, yet 10 is expected from Init's copy. The name "main" also has to
    // find [Main], since section names match in any case.
    EXPECT_EQ(m_manager.FetchPlacement("main", first).X, 10);
    FakeWindow second;
    EXPECT_EQ(m_manager.FetchPlacement("Main", second).X, 20);
}

// Start-up entries hold for the run: later writes by anyone, placements fetched and stored
// meanwhile, change nothing; only the next Init reads them again.
TEST_F(SettingsManagerTest, StartupEntriesComeFromInitsReadForTheWholeRun) {
    EXPECT_EQ(m_manager.StartupEntry("Files", "People"), "");
    // Several parsing rules meet here: names match in any case, blanks around the first equals
    // sign are dropped, a second equals sign belongs to the value, and of two equal keys the first
    // wins. "people = dbname=a" therefore gives "dbname=a".
    WriteAll(m_path, "[files]\npeople = dbname=a\nPeople=dbname=second\n[Main]\nMaximize=No\n");
    Init();
    WriteAll(m_path, "[Files]\nPeople=dbname=b\n");
    FakeWindow window;
    m_manager.FetchPlacement("Main", window);
    // Adds [Main] to the file that now holds dbname=b. That entry has to survive the rewrite,
    // because the last check reads it after the next Init.
    m_manager.StorePlacement("Main", window);
    EXPECT_EQ(m_manager.StartupEntry("FILES", "people"), "dbname=a");
    EXPECT_EQ(m_manager.StartupEntry("Files", "Other"), "");
    EXPECT_EQ(m_manager.StartupEntry("Main", "Maximize"), "No");
    m_manager.Kill();
    EXPECT_EQ(m_manager.StartupEntry("Files", "People"), "");
    Init();
    EXPECT_EQ(m_manager.StartupEntry("Files", "People"), "dbname=b");
}

TEST_F(SettingsManagerTest, MaximisedWindowKeepsNoPositionAndOpensMaximised) {
    Init();
    FakeWindow closing;
    closing.maximized = true;
    m_manager.StorePlacement("MainFrame", closing);
    EXPECT_EQ(ReadAll(m_path), "[MainFrame]\nMaximize=Yes\nMinimize=No\n");

    FakeWindow opening;
    m_manager.FetchPlacement("MainFrame", opening);
    EXPECT_TRUE(opening.maximized);
    // The file has no position, and the absence is passed on as NotSet for both coordinates. An
    // absent size is not passed on at all, hence no "w" or "h" entry.
    EXPECT_EQ(opening.log, (Log{"x NotSet", "y NotSet", "maximize", "unminimize"}));
}

TEST_F(SettingsManagerTest, MinimisedWindowOpensMinimised) {
    Init();
    FakeWindow closing;
    closing.minimized = true;
    m_manager.StorePlacement("CompareDates", closing);
    EXPECT_EQ(ReadAll(m_path), "[CompareDates]\nMaximize=No\nMinimize=Yes\n");

    FakeWindow opening;
    opening.maximized = true;  // as its opening left it
    m_manager.FetchPlacement("CompareDates", opening);
    // A maximised window is restored before its position is set, and minimising comes last, so the
    // window does not end up in both states.
    EXPECT_EQ(opening.log, (Log{"restore", "x NotSet", "y NotSet", "minimize"}));
    EXPECT_TRUE(opening.minimized);
    EXPECT_FALSE(opening.maximized);
}

TEST_F(SettingsManagerTest, FixedSizeWindowKeepsPositionOnly) {
    Init();
    FakeWindow closing;
    closing.resizable = false;
    closing.x = 7, closing.y = 8;
    m_manager.StorePlacement("MakeParseRBN", closing);
    EXPECT_EQ(ReadAll(m_path), "[MakeParseRBN]\nMaximize=No\nMinimize=No\nXPos=7\nYPos=8\n");

    // A stored size is not applied to a window that cannot be resized.
    WriteAll(m_path, "[MakeParseRBN]\nMaximize=No\nXPos=7\nYPos=8\nWidth=1\nHeight=2\n");
    FakeWindow opening;
    opening.resizable = false;
    m_manager.FetchPlacement("MakeParseRBN", opening);
    EXPECT_EQ(opening.log, (Log{"x 7", "y 8", "unminimize"}));
}

// A section is rewritten in place: keys removed when maximised come back in their order.
TEST_F(SettingsManagerTest, StoreRewritesTheSectionInPlace) {
    WriteAll(m_path, "; mine\n[Main]\nMaximize=No\nMinimize=No\nXPos=1\nYPos=2\nWidth=3\n"
                     "Height=4\n[Other]\nk=v\n");
    Init();
    FakeWindow window;
    window.maximized = true;
    m_manager.StorePlacement("Main", window);
    EXPECT_EQ(ReadAll(m_path), "; mine\n[Main]\nMaximize=Yes\nMinimize=No\n[Other]\nk=v\n");
    window.maximized = false;
    m_manager.StorePlacement("Main", window);
    // The numbers are the window's own 5, 6, 100 and 50, not the 1, 2, 3 and 4 the file held at
    // Init. The comment line and [Other] stay untouched through both stores.
    EXPECT_EQ(ReadAll(m_path), "; mine\n[Main]\nMaximize=No\nMinimize=No\nXPos=5\nYPos=6\n"
                               "Width=100\nHeight=50\n[Other]\nk=v\n");
}

// Without a valid "Maximize" the whole section is ignored and the window left alone.
TEST_F(SettingsManagerTest, InvalidMaximizeIgnoresTheSection) {
    // Only the exact spellings "Yes" and "No" count: section and key names match in any case, but
    // these values do not.
    const char* values[] = {"", "1", "0", "yes", "NO", "Yes please"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        WriteAll(m_path, std::string("[Main]\nMaximize=") + value +
                             "\nMinimize=Yes\nXPos=1\nYPos=2\nWidth=3\nHeight=4\n");
        Init();
        FakeWindow window;
        // Starting maximised exposes a wrong reading, since a value taken for No would log
        // "restore".
        window.maximized = true;
        const classes::WindowPlacement p = m_manager.FetchPlacement("Main", window);
        EXPECT_EQ(p.GOT, 0);
        EXPECT_TRUE(window.log.empty());
    }
    FakeWindow window;
    EXPECT_EQ(m_manager.FetchPlacement("NoSuchSection", window).GOT, 0);
    EXPECT_TRUE(window.log.empty());
}

// Missing keys of a valid section: position NotSet, size left as it is.
TEST_F(SettingsManagerTest, MissingKeysOfAValidSection) {
    struct Case {
        const char* section;
        Log applied;
    };
    // Each absent coordinate is applied as NotSet on its own, while an absent width or height
    // causes no call: XPos=1 with Height=40 gives "x 1", "y NotSet" and "h 40" but no "w". An
    // unknown Minimize counts as No. 9999999999 does not fit a 32-bit int and reads as missing,
    // whereas +40 is accepted as 40.
    const Case cases[] = {
        {"Maximize=No\nWidth=30\nHeight=40\n", {"x NotSet", "y NotSet", "w 30", "h 40", "unminimize"}},
        {"Maximize=No\nXPos=1\nYPos=2\n", {"x 1", "y 2", "unminimize"}},
        {"Maximize=No\nXPos=1\nHeight=40\n", {"x 1", "y NotSet", "h 40", "unminimize"}},
        {"Maximize=No\nMinimize=Maybe\nXPos=1\nYPos=2\n", {"x 1", "y 2", "unminimize"}},
        // A damaged number reads as missing rather than as 0.
        {"Maximize=No\nXPos=12px\nYPos=\nWidth=9999999999\nHeight=+40\n",
         {"x NotSet", "y NotSet", "h 40", "unminimize"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        WriteAll(m_path, std::string("[Main]\n") + c.section);
        Init();
        FakeWindow window;
        EXPECT_EQ(m_manager.FetchPlacement("Main", window).GOT, 1);
        EXPECT_EQ(window.log, c.applied);
    }
}

// With no path from Init, storing, fetching and Kill must all do nothing. The file is looked for
// after Kill, the step that otherwise writes the bookkeeping.
TEST_F(SettingsManagerTest, WithoutInitNothingIsReadOrWritten) {
    FakeWindow window;
    m_manager.StorePlacement("Main", window);
    EXPECT_EQ(m_manager.FetchPlacement("Main", window).GOT, 0);
    m_manager.Kill();
    EXPECT_TRUE(window.log.empty());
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

TEST_F(SettingsManagerTest, BookkeepingRecordsAreKept) {
    WriteAll(m_path,
             "[__Dont_Touch_Me__]\nSectors=5\nSectors_1=Fam,Item,Type\nSectors_3=Lone\n"
             "Sectors_4=A,B\nSectors_5=P,,Q,extra\nSectors_9=beyond the count\n");
    Init();
    const std::vector<classes::SectorRecord> sectors = m_manager.Sectors();
    ASSERT_EQ(sectors.size(), 5u);
    const std::string u = "---Unknown---";
    // Missing fields are filled from the first, so "Lone" fills all three and "A,B" gets A as its
    // type. A field that is present but empty stays empty, a fourth one is dropped, and record 2,
    // which has no line, gets the unknown text throughout.
    const std::vector<std::vector<std::string>> expected = {
        {"Fam", "Item", "Type"}, {u, u, u}, {"Lone", "Lone", "Lone"}, {"A", "B", "A"},
        {"P", "", "Q"}};
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sectors[i].FAMILY, expected[i][0]);
        EXPECT_EQ(sectors[i].ITEM, expected[i][1]);
        EXPECT_EQ(sectors[i].TYPE, expected[i][2]);
    }
    m_manager.Kill();
    // Kill writes the completed records back. Existing lines change where they stand, the new
    // Sectors_2 goes to the end of the section, and Sectors_9, beyond the count of 5, is neither
    // loaded nor removed.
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
    // An empty, non-numeric or negative count, or one too large for a 32-bit int, gives no
    // records, while 1000000 is a valid number and is cut to kMaxSectors.
    const Case cases[] = {{"", 0}, {"abc", 0}, {"-3", 0}, {"2", 2}, {"99999999999", 0},
                          {"1000000", static_cast<std::size_t>(classes::kMaxSectors)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        WriteAll(m_path, std::string("[__Dont_Touch_Me__]\nSectors=") + c.count + "\n");
        Init();
        EXPECT_EQ(m_manager.Sectors().size(), c.records);
    }
    WriteAll(m_path, "[__Dont_Touch_Me__]\nSectors=1\nSectors_1=" + std::string(150, 'f') +
                         ",i,t\n");
    Init();
    ASSERT_EQ(m_manager.Sectors().size(), 1u);
    EXPECT_EQ(m_manager.Sectors()[0].FAMILY, std::string(classes::kSectorFieldSize, 'f'));
}

// A damaged count, up to the largest number the file can hold, adds only kilobytes to the file.
TEST_F(SettingsManagerTest, AHugeCountDoesNotBloatTheFile) {
    for (const char* count : {"2147483647", "2147483648", "9223372036854775807"}) {
        SCOPED_TRACE(count);
        WriteAll(m_path, std::string("[__Dont_Touch_Me__]\nSectors=") + count + "\n");
        Init();
        m_manager.Kill();
        EXPECT_LT(fs::file_size(m_path), 16u * 1024u);
        Init();  // what the first run wrote reads back whole
        EXPECT_LE(m_manager.Sectors().size(), static_cast<std::size_t>(classes::kMaxSectors));
        m_manager.Kill();
        EXPECT_LT(fs::file_size(m_path), 16u * 1024u);
    }
}

// Windows on several threads store and fetch their own sections at once; no section is lost.
TEST_F(SettingsManagerTest, ThreadsShareTheManager) {
    Init();
    constexpr int kThreads = 6;
    constexpr int kRounds = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, since the loop may have moved on before the thread reads it.
        threads.emplace_back([this, t] {
            const std::string procedure = "Proc" + std::to_string(t);
            for (int round = 0; round < kRounds; ++round) {
                FakeWindow window;
                window.x = t, window.y = round;
                m_manager.StorePlacement(procedure, window);
                FakeWindow opened;
                m_manager.FetchPlacement(procedure, opened);
                EXPECT_EQ(opened.y, round);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        FakeWindow window;
        // Each section must hold its last round, 14. A store that wrote back an outdated copy of
        // the whole file would drop another thread's section, and y would stay at the default 6.
        m_manager.FetchPlacement("Proc" + std::to_string(t), window);
        EXPECT_EQ(window.x, t);
        EXPECT_EQ(window.y, kRounds - 1);
    }
}

TEST(FuzzyMatcher, OptionsAndScores) {
    classes::FuzzyMatcher m;
    m.Init();
    EXPECT_FALSE(m.Option(classes::FuzzyMatcher::NoCase));
    EXPECT_FALSE(m.Option(classes::FuzzyMatcher::WordOnly));

    struct Case {
        bool noCase, wordOnly;
        const char* query;
        const char* text;
        int low, high;  // the score lies in [low, high]
    };
    // The bands show the scale: 100 for the whole text, 50 to 99 for a query found in one piece, 1
    // to 49 for letters in order but scattered, and 0 when something is missing. With WordOnly
    // whole words must match in order, though other words may stand between them and the comma is
    // ignored.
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
        m.SetOption(classes::FuzzyMatcher::NoCase, c.noCase);
        m.SetOption(classes::FuzzyMatcher::WordOnly, c.wordOnly);
        const int score = m.Match(c.query, c.text);
        EXPECT_GE(score, c.low);
        EXPECT_LE(score, c.high);
    }
    // A tighter match scores higher.
    m.Init();
    EXPECT_GT(m.Match("abc", "xxabcxx"), m.Match("abc", "axxbxxc"));
    // Compares addresses: the function has to return one shared object, not a new matcher for each
    // call.
    EXPECT_EQ(&classes::GlobalFuzzyMatcher(), &classes::GlobalFuzzyMatcher());
}

}  // namespace
