// The people file on a database server, chosen by the settings file: the roster's own managers
// over the table, as over the file on disk.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/classes/settings_manager.h"
#include "platform/store/pg/testing/test_server.h"
#include "roster/people_file.h"
#include "roster/testing/people_kit.h"
#include "roster/testing/people_test_support.h"

namespace roster {
namespace {

using classes::FileResult;

class PeopleServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_server = store::pgtest::TestServer::Shared();
        ASSERT_NE(m_server, nullptr) << "the test server did not start";
        static std::atomic<int> next{0};
        m_db = "people" + std::to_string(next++);
        ASSERT_TRUE(m_server->CreateDatabase(m_db)) << m_server->Error();
    }
    void TearDown() override { classes::GlobalSettings().Kill(); }
    // The settings as the program's start reads them.
    void Settings(const std::string& people) {
        std::ofstream("Rostera.INI") << "[Files]\nPeople=" << people << "\n";
        classes::GlobalSettings().Init(kRosteraSettings, classes::SettingsKind::SettingsFile);
    }
    // The roster's managers of a thread of their own: the store is chosen at its first use.
    template <typename Body>
    void OnThread(Body body) {
        std::thread t([&] {
            FileSetUp();
            body();
            FileTearDown();
        });
        t.join();
    }
    store::pgtest::TestServer* m_server = nullptr;
    std::string m_db;
    testing::TempCurrentDir m_dir;
    testing::CapturedBoxes m_boxes;
};

TEST_F(PeopleServerTest, PeopleLiveInTheTableTheSettingsName) {
    Settings(m_server->ConnInfo("postgres", m_db));
    OnThread([&] {
        ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
        EXPECT_EQ(AccessPeople()->Name(), "people (database " + m_db + " on " + m_server->Folder() +
                                              ":" + std::to_string(m_server->Port()) + ")");
        EXPECT_EQ(testing::InsertPerson("Ann", "Ärger"), 1);
        EXPECT_EQ(testing::InsertPerson("Bob", "adams"), 2);
        EXPECT_EQ(testing::InsertPerson("Cy", "Zed"), 3);
        std::vector<store::Row> rows;
        ASSERT_EQ(AccessPeople()->ReadPage(KeyLastName, store::PageFrom::First, "", 30, rows),
                  FileResult::Done);
        ASSERT_EQ(rows.size(), 3u);
        PeopleRecord r{};
        std::memcpy(&r, rows[1].record.data(), sizeof r);
        EXPECT_EQ(LastName(r), "Ärger");
        RelatePeople()->Close();
    });
    EXPECT_FALSE(std::filesystem::exists("people.db"));
    EXPECT_TRUE(m_boxes.Shown().empty());
    ASSERT_TRUE(m_server->Exec("SELECT 1 FROM people WHERE id = 3 AND last_name = 'Zed'", m_db));
}

// Settings that would send a password or send the writes elsewhere are refused before
// anything is sent, with the reason and without the value, and nothing is made on the server.
TEST_F(PeopleServerTest, SettingsThatLeakOrRedirectAreRefused) {
    const std::string server = "host=" + m_server->Folder() +
                               " port=" + std::to_string(m_server->Port()) + " user=postgres";
    ASSERT_TRUE(m_server->Exec("CREATE SCHEMA evil", m_db));
    struct Case {
        std::string people;
        const char* reason;
    };
    for (const Case& c : {
             Case{m_server->ConnInfo("postgres", m_db) + " password=hunter2",
                  "belongs in the password file (~/.pgpass)"},
             Case{server + " dbname='" + server + " dbname=" + m_db + " password=hunter2'",
                  "belongs in the password file (~/.pgpass)"},
             Case{m_server->ConnInfo("postgres", m_db) + " options='-c search_path=evil'",
                  "set the search path"},
         }) {
        Settings(c.people);
        OnThread([&] { EXPECT_EQ(RelatePeople()->Open(), FileResult::Failed); });
        const auto shown = m_boxes.Shown();
        ASSERT_EQ(shown.size(), 1u) << c.people;
        EXPECT_EQ(shown[0].rfind("File Access Error / ", 0), 0u) << shown[0];
        EXPECT_NE(shown[0].find(c.reason), std::string::npos) << shown[0];
        EXPECT_EQ(shown[0].find("hunter2"), std::string::npos) << shown[0];
        m_boxes.Clear();
        classes::GlobalSettings().Kill();
    }
    ASSERT_TRUE(
        m_server->Exec("DO $$ BEGIN IF to_regclass('evil.people') IS NOT NULL OR"
                       " to_regclass('public.people') IS NOT NULL THEN"
                       " RAISE 'made'; END IF; END $$",
                       m_db));
}

}  // namespace
}  // namespace roster
