/*
 * Exercises the settings store through its public calls and compares the results with the exact
 * bytes left on disk. The fixture only names a path in a temporary folder; a test puts the file
 * there itself, as raw bytes through WriteAll or as entries through Put and Apply. Reads are
 * judged by value and writes by the whole text of the file, so a change of layout fails as surely
 * as a wrong entry. An inotify watcher counts how often a read opens the file, and a helper
 * program started by SpawnWriter plays the other processes in the lock tests. The program name and
 * the environment belong to the whole process, so a test that changes them has to put them back.
 */
#include "platform/runtime/settings_file.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/inotify.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/testing/log_capture.h"
#include "platform/runtime/testing/test_files.h"
#include "platform/runtime/testing/test_process.h"

// POSIX leaves the declaration of environ to the program. SpawnWriter hands it on so that the
// child runs with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using rt::testing::EnvRollback;
using rt::testing::ReadAll;
using rt::testing::WaitFor;
using rt::testing::WriteAll;

class SettingsFileTest : public ::testing::Test {
protected:
    // The order of these three members matters: each is initialised from the one above it, so the
    // folder has to be declared first.
    rt::testing::TempFolder m_folder{"settings_file_test"};
    fs::path m_dir = m_folder.Path();
    fs::path m_path = m_dir / "Test.INI";
};

TEST(SettingsPath, TurnsNamesIntoPaths) {
    // Relative names resolve against the directory the test happens to run in, so the expected
    // paths are built from it.
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(rt::SettingsPath(".\\Rostera.INI"), cwd + "/Rostera.INI");
    EXPECT_EQ(rt::SettingsPath("conf\\Rostera.INI"), cwd + "/conf/Rostera.INI");
    // The ".." takes away the "x" before it, which leaves /etc/y.ini.
    EXPECT_EQ(rt::SettingsPath("/etc/x/../y.ini"), "/etc/y.ini");
}

TEST(SettingsPath, EmptyNameIsTheProgramsDefaultStore) {
    const std::string home = "/home/someone";
    EnvRollback homeVar("HOME", home.c_str());
    {
        EnvRollback xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(rt::SettingsPath(""), "/cfg/suite/suite.ini");
        // The program name is looked up when a path is made, so the same empty name gives another
        // store from here on.
        rt::SetProgramName("chronaut2");
        EXPECT_EQ(rt::SettingsPath(""), "/cfg/chronaut2/chronaut2.ini");
        // The name is state of the whole process. DefaultStoreFolderIsCreatedOnWrite expects
        // config/suite/suite.ini, so "suite" has to be back before it runs.
        rt::SetProgramName("suite");
    }
    {
        // Relative XDG_CONFIG_HOME is invalid and ignored.
        EnvRollback xdg("XDG_CONFIG_HOME", "relative");
        EXPECT_EQ(rt::SettingsPath(""), home + "/.config/suite/suite.ini");
    }
    EnvRollback xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(rt::SettingsPath(""), home + "/.config/suite/suite.ini");
}

TEST_F(SettingsFileTest, DefaultStoreFolderIsCreatedOnWrite) {
    EnvRollback xdg("XDG_CONFIG_HOME", (m_dir / "config").c_str());
    // The environment has to be set before this line, because the path is fixed when the object is
    // made.
    rt::SettingsFile file("");
    // Neither the config folder nor the file exists yet, and a read must get by with that.
    EXPECT_EQ("fallback", file.Get("MainFrame", "Maximize", "fallback"));
    ASSERT_TRUE(file.Put("MainFrame", "Maximize", "No"));
    EXPECT_EQ(ReadAll(m_dir / "config/suite/suite.ini"), "[MainFrame]\nMaximize=No\n");
}

TEST_F(SettingsFileTest, KeysKeepTheirFirstOrderAndSpelling) {
    rt::SettingsFile file(m_path.string());
    ASSERT_TRUE(file.Put("Main", "Maximize", "No"));
    ASSERT_TRUE(file.Put("Main", "XPos", "10"));
    ASSERT_TRUE(file.Put("Other", "A", "1"));
    // Width belongs to Main, so it must land after XPos and ahead of [Other], not at the end of
    // the file.
    ASSERT_TRUE(file.Put("Main", "Width", "300"));
    // Names in another case must find the existing entries: the value changes, while "Maximize"
    // and "XPos" keep the spelling of the first write and no second section appears.
    ASSERT_TRUE(file.Put("MAIN", "maximize", "Yes"));
    ASSERT_TRUE(file.Put("main", "XPOS", "-4"));
    EXPECT_EQ(ReadAll(m_path), "[Main]\nMaximize=Yes\nXPos=-4\nWidth=300\n[Other]\nA=1\n");
    EXPECT_EQ(file.Get("mAiN", "xpos"), "-4");
    EXPECT_EQ(file.Get("Main", "Height", "none"), "none");
    EXPECT_EQ(file.Get("Nowhere", "XPos", "none"), "none");
    EXPECT_EQ(file.Sections(), (std::vector<std::string>{"Main", "Other"}));
}

TEST_F(SettingsFileTest, EverythingElseIsKeptByteForByte) {
    const std::string before =
        "; written by hand\n"
        "# another comment\n"
        "stray line without equals\n"
        "[Main]\n"
        "  XPos = 12  \n"
        "unknown \x01 line\n"
        "Width=300\n"
        "\n"
        "; Main ends here\n"
        "[Updatepeople] ; trailing text\n"
        "XPos=1\n";
    WriteAll(m_path, before);
    rt::SettingsFile file(m_path.string());
    EXPECT_EQ(file.Get("Main", "XPos"), "12");
    EXPECT_EQ(file.Get("Updatepeople", "XPos"), "1");

    // Only the value is exchanged: "  XPos = 12  " becomes "  XPos = 40", so the indent and the
    // blanks around '=' stay and the blanks behind the old value go.
    ASSERT_TRUE(file.Put("Main", "XPos", "40"));
    // A new key goes behind Width=300, the last entry of the section, and not behind the blank
    // line and comment that stand before the next header.
    ASSERT_TRUE(file.Put("Main", "Height", "200"));
    ASSERT_TRUE(file.Remove("Main", "Width"));
    EXPECT_EQ(ReadAll(m_path),
              "; written by hand\n"
              "# another comment\n"
              "stray line without equals\n"
              "[Main]\n"
              "  XPos = 40\n"
              "unknown \x01 line\n"
              "Height=200\n"
              "\n"
              "; Main ends here\n"
              "[Updatepeople] ; trailing text\n"
              "XPos=1\n");
}

TEST_F(SettingsFileTest, LineEndsOfTheFileAreFollowed) {
    // The file uses CRLF and its last line has no line end. Adding d=4 must first finish "b=2"
    // with CRLF, or the two entries would run together on one line.
    WriteAll(m_path, "[Main]\r\nA=1\r\n[B]\r\nb=2");
    rt::SettingsFile file(m_path.string());
    ASSERT_TRUE(file.Put("Main", "C", "3"));
    ASSERT_TRUE(file.Put("B", "d", "4"));
    ASSERT_TRUE(file.Put("New", "e", "5"));
    EXPECT_EQ(ReadAll(m_path), "[Main]\r\nA=1\r\nC=3\r\n[B]\r\nb=2\r\nd=4\r\n[New]\r\ne=5\r\n");
}

TEST_F(SettingsFileTest, RemoveAndApply) {
    rt::SettingsFile file(m_path.string());
    ASSERT_TRUE(file.Remove("Main", "XPos"));
    EXPECT_FALSE(fs::exists(m_path)) << "removing from no file creates none";

    // Changes take effect in the order given: XPos is set and then removed within the same update,
    // so it never shows in the file. Removing Width, which was never there, is no failure.
    ASSERT_TRUE(file.Apply("Main", {{"Maximize", "No", false},
                                    {"XPos", "1", false},
                                    {"YPos", "2", false},
                                    {"XPos", "", true},
                                    {"Width", "", true}}));
    EXPECT_EQ(ReadAll(m_path), "[Main]\nMaximize=No\nYPos=2\n");
    // XPos is new again and goes behind YPos, which is then removed, so XPos ends up right after
    // Maximize.
    ASSERT_TRUE(file.Apply("Main", {{"XPos", "5", false}, {"YPos", "", true}}));
    EXPECT_EQ(ReadAll(m_path), "[Main]\nMaximize=No\nXPos=5\n");
    ASSERT_TRUE(file.Remove("Main", "Maximize"));
    ASSERT_TRUE(file.Remove("Main", "XPos"));
    // Removing the last entry leaves the header in place.
    EXPECT_EQ(ReadAll(m_path), "[Main]\n");
}

// How many times a file is opened, as the kernel tells: a read of it is one open. Closes are
// watched too, since the kernel folds events that repeat back to back into one.
class FileOpens {
public:
    // Non-blocking, so that Take can drain the queue and come back instead of waiting for the next
    // event.
    explicit FileOpens(const fs::path& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // The watch needs a file that already exists, and it follows that file rather than its
        // name: once a rename puts a new file there, opens of the new one go unseen. It suits
        // tests that only read after this point.
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
            ::close(m_fd);
            // Marks the object as not watching and keeps the destructor from closing the
            // descriptor a second time.
            m_fd = -1;
        }
    }
    ~FileOpens() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would share the descriptor, and both destructors would close it.
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;

    // To be checked before counting: without a watch Take returns 0, which looks the same as a
    // file nobody opened.
    bool Watching() const { return m_fd >= 0; }
    // The opens since the last call. The kernel queues an event before the open returns.
    int Take() {
        int opens = 0;
        // The events are read in place through a cast, so the buffer needs their alignment.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            // An empty queue makes the non-blocking read fail, which is the normal way out of the
            // loop.
            if (got <= 0) {
                return opens;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // One read of the file queues an open and a close; only the open counts, so the
                // pair adds 1.
                opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                // Events vary in length: an optional name of len bytes follows the fixed part, and
                // the next event starts behind it.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
};

// A section's entries come from one read of the file, whatever the number of keys: the first of
// each key, in file order, the blanks around a value cut, the section found whatever its case;
// none for a section the file lacks.
TEST_F(SettingsFileTest, EntriesReadsASectionInOnePass) {
    WriteAll(m_path, "[Main]\nA=1\nB = two words \nA=shadowed\nC=3\n[Other]\nD=4\n");
    rt::SettingsFile file(m_path.string());
    // Made after WriteAll and after the SettingsFile, so that opens by either of them are not
    // counted.
    FileOpens opens(m_path);
    ASSERT_TRUE(opens.Watching());
    using Entries = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(file.Entries("main"), (Entries{{"A", "1"}, {"B", "two words"}, {"C", "3"}}));
    EXPECT_EQ(opens.Take(), 1);
    EXPECT_EQ(file.Entries("None"), Entries{});
    // Take starts from zero each time, so this 1 is the second read alone: a missing section costs
    // one open as well.
    EXPECT_EQ(opens.Take(), 1);
}

// Every section with its entries from one read of the file: the first of each section and of
// each key, in file order; the entries before any section belong to none.
TEST_F(SettingsFileTest, AllEntriesReadsEverySectionInOnePass) {
    // [MAIN] differs from [Main] only in case and so counts as its repetition: A=later is dropped
    // with it. [Empty] is still listed, with no entries.
    WriteAll(m_path, "Loose=0\n[Main]\nA=1\nA=shadowed\n[Other]\nC=3\n[MAIN]\nA=later\n[Empty]\n");
    rt::SettingsFile file(m_path.string());
    FileOpens opens(m_path);
    ASSERT_TRUE(opens.Watching());
    using Entries = rt::SettingsFile::EntryList;
    using Sections = std::vector<std::pair<std::string, Entries>>;
    EXPECT_EQ(file.AllEntries(),
              (Sections{{"Main", {{"A", "1"}}}, {"Other", {{"C", "3"}}}, {"Empty", {}}}));
    EXPECT_EQ(opens.Take(), 1);
}

// Changes that would make a line the file cannot hold are refused, and nothing is written.
TEST_F(SettingsFileTest, RefusesWhatTheFormatCannotHold) {
    rt::SettingsFile file(m_path.string());
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each case would read back as something else. "1\n[Evil]" would open a new section, "X=Pos"
    // would be cut at the first '=', "[XPos" would look like a broken header, ";XPos" and "#XPos"
    // like comments, and the key of two blanks is empty once trimmed.
    const Case cases[] = {
        {"Main", "X\nPos", "1"}, {"Main", "XPos", "1\n[Evil]"}, {"Main", "X=Pos", "1"},
        {"Ma]in", "XPos", "1"},  {"Main\r", "XPos", "1"},       {"", "XPos", "1"},
        {"Main", "", "1"},       {"Main", "  ", "1"},           {"Main", "[XPos", "1"},
        {"Main", ";XPos", "1"},  {"Main", "#XPos", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "/" + c.value);
        EXPECT_FALSE(file.Put(c.section, c.key, c.value));
    }
    // The first change is valid on its own, yet it must not be written, because its neighbour is
    // refused.
    EXPECT_FALSE(file.Apply("Main", {{"Good", "1", false}, {"Bad\n", "2", false}}));
    EXPECT_FALSE(fs::exists(m_path));
}

// Damaged files read as defaults; a write keeps every byte it did not change.
TEST_F(SettingsFileTest, DamagedFilesReadAsDefaultsAndWritesKeepThem) {
    std::string junk;
    for (int i = 0; i < 4096; ++i) {
        // The low byte of 7919 is 239, an odd number, so the bytes run 0, 239, 222 and so on
        // through all 256 values before repeating. The 4096 bytes hold each value 16 times, NULs
        // and line breaks among them.
        junk += static_cast<char>((i * 7919) & 0xFF);
    }
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The NUL case gives its length because a string made from the bare literal would end at
    // "[Ma". The 17 bytes take in the literal's closing NUL too, so that file ends in a line
    // without a line end.
    const Case cases[] = {
        {"binary junk with NULs", junk},
        {"NUL bytes in lines", std::string("[Ma\0in]\nXPos\0=3\n", 17)},
        {"4 MB line", std::string(4 * 1024 * 1024, 'x') + "\n"},
        {"4 MB line with equals", "[Other]\n" + std::string(4 * 1024 * 1024, '=') + "\n"},
        {"header without bracket", "[Main\nXPos=3\n"},
        {"header without bracket, no newline", "[Main"},
        {"keys before any section", "XPos=3\nWidth=4\n"},
        {"only line ends", "\n\r\n\r\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(m_path, c.bytes);
        rt::SettingsFile file(m_path.string());
        EXPECT_EQ(file.Get("Main", "XPos", "default"), "default");
        // The result does not matter here; the call only has to get through the damaged bytes.
        file.Sections();
        // None of these files has a usable [Main], so Put has to add one at the end. After a file
        // that is just "[Main", the new header must start on a line of its own to be found again.
        ASSERT_TRUE(file.Put("Main", "XPos", "7"));
        EXPECT_EQ(file.Get("Main", "XPos", "default"), "7");
        const std::string after = ReadAll(m_path);
        EXPECT_EQ(after.compare(0, c.bytes.size(), c.bytes), 0) << "the old bytes stay in front";
        ASSERT_TRUE(file.Remove("Main", "XPos"));
        EXPECT_EQ(file.Get("Main", "XPos", "default"), "default");
    }
}

// A header broken off keeps its keys out of the section before it.
TEST_F(SettingsFileTest, BrokenHeaderEndsTheSectionBeforeIt) {
    WriteAll(m_path, "[Main]\nXPos=1\n[Upd\nYPos=2\n");
    rt::SettingsFile file(m_path.string());
    EXPECT_EQ(file.Get("Main", "YPos", "none"), "none");
    // The broken line "[Upd" ends Main for writing too: Width goes in before it, not after YPos.
    ASSERT_TRUE(file.Put("Main", "Width", "3"));
    EXPECT_EQ(ReadAll(m_path), "[Main]\nXPos=1\nWidth=3\n[Upd\nYPos=2\n");
}

TEST_F(SettingsFileTest, ByteOrderMarkDoesNotHideTheFirstSection) {
    // The mark must be skipped when the first header is matched, or [Main] would not be found and
    // Put would add a second one; it must still be there after the write.
    WriteAll(m_path, "\xEF\xBB\xBF[Main]\nXPos=1\n");
    rt::SettingsFile file(m_path.string());
    EXPECT_EQ(file.Get("Main", "XPos"), "1");
    ASSERT_TRUE(file.Put("Main", "XPos", "2"));
    EXPECT_EQ(ReadAll(m_path), "\xEF\xBB\xBF[Main]\nXPos=2\n");
}

// A file that cannot be read is never written over with what little was known of it.
TEST_F(SettingsFileTest, UnreadableFileIsLeftAlone) {
    // A directory under the file's name cannot be read as a file even by root, so this half runs
    // before the skip below.
    fs::create_directory(m_path);
    rt::SettingsFile dir(m_path.string());
    EXPECT_EQ(dir.Get("Main", "XPos", "d"), "d");
    EXPECT_FALSE(dir.Put("Main", "XPos", "1"));
    EXPECT_TRUE(fs::is_directory(m_path));

    if (geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind root";
    }
    const fs::path locked = m_dir / "locked.ini";
    WriteAll(locked, "[Main]\nXPos=5\n");
    fs::permissions(locked, fs::perms::none);
    rt::SettingsFile file(locked.string());
    EXPECT_EQ(file.Get("Main", "XPos", "d"), "d");
    EXPECT_FALSE(file.Put("Main", "XPos", "1"));
    // Gives the test itself leave to read the file again; without it the comparison could not open
    // the file.
    fs::permissions(locked, fs::perms::owner_read);
    EXPECT_EQ(ReadAll(locked), "[Main]\nXPos=5\n");
}

// What someone else put in the folder under the file's name: read as the defaults without
// waiting on it, never written, and said once in the log. A link to another file of the same
// folder is followed.
TEST_F(SettingsFileTest, HostileFilesReadAsDefaultsAndAreNeverWritten) {
    const fs::path elsewhere = m_dir / "elsewhere";
    fs::create_directory(elsewhere);
    const fs::path target = elsewhere / "victim.txt";
    const fs::path folder = m_dir / "folder";
    fs::create_directory(folder);
    // The lambdas below capture this by reference, so each one sees the name that the loop assigns
    // just before it calls make.
    fs::path ini;  // a name of its own for each case: the log says each file once
    int n = 0;
    struct Case {
        const char* name;
        // Returns nothing because ASSERT_EQ, used in some of these, works only in functions
        // returning void. Its return leaves just the lambda, not the test.
        std::function<void()> make;
        const char* logged;  // null: used as a settings file
    };
    for (const Case& c : {
             Case{"fifo", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); },
                  "is not a regular file"},
             Case{"link out of the folder",
                  [&] {
                      WriteAll(target, "[Main]\nXPos=5\n");
                      fs::create_symlink(target, ini);
                  },
                  "is a link to a file outside its folder"},
             Case{"dangling link out of the folder",
                  [&] { fs::create_symlink(elsewhere / "new.txt", ini); },
                  "is a link to a file outside its folder"},
             Case{"link leaving and coming back through another folder",
                  [&] {
                      // The link reads "../folder/real.ini" and is resolved from the folder it
                      // lies in: one step up, then back into the same folder. Where it ends
                      // decides, not the way it takes.
                      WriteAll(folder / "real.ini", "[Main]\nXPos=5\n");
                      fs::create_symlink(fs::path("..") / "folder" / "real.ini", ini);
                  },
                  nullptr},
             Case{"lock file a fifo",
                  [&] {
                      WriteAll(ini, "[Main]\nXPos=5\n");
                      ASSERT_EQ(::mkfifo((ini.string() + ".lock").c_str(), 0600), 0);
                  },
                  "has a lock file that is not a regular file"},
         }) {
        SCOPED_TRACE(c.name);
        // Both folders start empty for each case, so no link, fifo or lock file of the case before
        // is left over.
        fs::remove_all(folder);
        fs::remove_all(elsewhere);
        fs::create_directory(folder);
        fs::create_directory(elsewhere);
        ini = folder / ("Test" + std::to_string(n++) + ".INI");
        c.make();
        const auto before = ReadAll(target);
        // Capturing starts before the object is made, so a line logged by the constructor would
        // count as well.
        rt::testing::CapturedLog log;
        rt::SettingsFile file(ini.string());
        if (c.logged == nullptr) {
            EXPECT_EQ(file.Get("Main", "XPos", "d"), "5");
            EXPECT_TRUE(file.Put("Main", "XPos", "6"));
            // The write has to go through the link: had it replaced the link with a file, real.ini
            // would still hold 5.
            EXPECT_EQ(ReadAll(folder / "real.ini"), "[Main]\nXPos=6\n");
            EXPECT_TRUE(log.Lines().empty());
            continue;
        }
        // Only the last case has "lock" in its message. There the settings file itself is sound,
        // and reading does not depend on the lock file, so Get still finds 5 while both writes
        // fail.
        const bool lockOnly = std::string_view(c.logged).find("lock") != std::string_view::npos;
        EXPECT_EQ(file.Get("Main", "XPos", "d"), lockOnly ? "5" : "d");
        EXPECT_EQ(file.Get("Main", "YPos", "d"), "d");
        EXPECT_FALSE(file.Put("Main", "XPos", "1"));
        EXPECT_FALSE(file.Put("Other", "A", "1"));
        EXPECT_EQ(ReadAll(target), before);
        // A write that followed the dangling link would have created this file.
        EXPECT_FALSE(fs::exists(elsewhere / "new.txt"));
        const auto lines = log.Lines();
        // Two reads and two refused writes must add up to one line. The message can use lines[1],
        // since a list that is neither empty nor of size 1 has at least two.
        ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[1]);
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
    }
}

// Starts the helper program with the given arguments and returns its pid, or -1 when it could not
// be started. The caller has to wait for the child.
pid_t SpawnWriter(std::vector<std::string> args) {
    // The path goes in as argv[0] before the pointers are collected, since inserting moves the
    // strings that they point into.
    args.insert(args.begin(), SETTINGS_WRITER_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, SETTINGS_WRITER_PATH, nullptr, nullptr, argv.data(), environ) == 0
               ? pid
               : -1;
}

// A write that changes nothing leaves the file alone and takes no lock, whose file costs a disk
// sync: a window opened and closed where it stood costs no sync.
TEST_F(SettingsFileTest, AWriteThatChangesNothingTakesNoLock) {
    rt::SettingsFile file(m_path.string());
    // The entry has to be written while the lock can still be taken; what follows only repeats it.
    ASSERT_TRUE(file.Put("Main", "XPos", "1"));
    const std::string before = ReadAll(m_path);
    fs::create_directory(m_path.string() + ".lock");  // no lock can be taken now
    EXPECT_TRUE(file.Put("Main", "XPos", "1"));
    // Removing a key that is not there changes nothing either, so the whole update needs no lock.
    EXPECT_TRUE(file.Apply("Main", {{"XPos", "1", false}, {"YPos", "", true}}));
    EXPECT_EQ(ReadAll(m_path), before);
}

// A program that died while holding the lock does not keep the others from writing.
TEST_F(SettingsFileTest, LockLeftByADeadProcessIsTakenOver) {
    const pid_t pid = SpawnWriter({"--die-holding-lock", m_path.string()});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(WaitFor(pid), 0);
    // Without the file left behind, the write below would prove nothing. Its mere presence must
    // not count as a held lock.
    ASSERT_TRUE(fs::exists(m_path.string() + ".lock"));
    rt::SettingsFile file(m_path.string());
    EXPECT_TRUE(file.Put("Main", "XPos", "1"));
    EXPECT_EQ(file.Get("Main", "XPos"), "1");
}

// Several processes and several threads write distinct keys of one file at once.
TEST_F(SettingsFileTest, ConcurrentWritersLoseNoEntry) {
    constexpr int kProcesses = 4;
    constexpr int kThreads = 4;
    constexpr int kKeys = 60;
    const std::string path = m_path.string();
    const std::string count = std::to_string(kKeys);

    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Every writer has its own prefix, p0_ to p3_, so the keys never collide and a missing one
        // means a lost update.
        const pid_t pid = SpawnWriter({path, "Shared", "p" + std::to_string(p) + "_", count});
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    // Threads are started only after the last ASSERT of the spawn loop: leaving the test with a
    // thread not yet joined would end the whole process.
    std::vector<std::thread> threads;
    // One slot for each thread, so they can count without a lock; the slots are read only after
    // the joins.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // The number t is captured by value because the loop goes on changing it while the thread
        // runs.
        threads.emplace_back([&, t] {
            // Each thread uses an object of its own, so the lock between threads has to work for
            // the path and not just within one object.
            rt::SettingsFile file(path);
            for (int i = 0; i < kKeys; ++i) {
                const std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
                failures[t] += file.Put("Shared", key, std::to_string(i)) ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (pid_t pid : children) {
        EXPECT_EQ(WaitFor(pid), 0) << "writer " << pid;
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }

    rt::SettingsFile file(path);
    const auto entries = file.Entries("Shared");
    // (4 + 4) writers with 60 keys each make 480 entries. The loops below then check that each key
    // holds its own value.
    EXPECT_EQ(entries.size(), static_cast<std::size_t>((kProcesses + kThreads) * kKeys));
    for (const char* who : {"p", "t"}) {
        const int writers = who[0] == 'p' ? kProcesses : kThreads;
        for (int w = 0; w < writers; ++w) {
            for (int i = 0; i < kKeys; ++i) {
                const std::string key = who + std::to_string(w) + "_" + std::to_string(i);
                EXPECT_EQ(file.Get("Shared", key, "lost"), std::to_string(i)) << key;
            }
        }
    }
    // Writers that finish normally leave no lock file behind, unlike the one that died holding it.
    EXPECT_FALSE(fs::exists(path + ".lock"));
}

}  // namespace
