// Two stations on one people list, on a file and on a server: this copy's browse and form
// through the test display, and a worker process as the other station.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <libpq-fe.h>

#include "platform/classes/settings_manager.h"
#include "platform/display/keys.h"
#include "platform/display/test/test_driver.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/testing/test_process.h"
#include "platform/store/pg/testing/test_server.h"
#include "roster/people_browse.h"
#include "roster/people_file.h"
#include "roster/testing/people_test_support.h"
#include "roster/testing/rostera_on_test_display.h"

namespace {

using classes::FileResult;

using roster::testing::kBrowse;
using roster::testing::kForm;

class Station : public rt::testing::TestProcess {
public:
    Station(std::vector<std::string> args, const std::string& folder)
        : TestProcess(PEOPLE_WORKER, std::move(args), folder) {}
};

class TwoStations : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::string(GetParam()) == "server") {
            store::pgtest::TestServer* server = store::pgtest::TestServer::Shared();
            ASSERT_NE(server, nullptr) << "the test server did not start";
            static std::atomic<int> next{0};
            m_server = server;
            m_db = "stations" + std::to_string(next++);
            ASSERT_TRUE(server->CreateDatabase(m_db)) << server->Error();
        }
        UseRole("postgres");
    }
    // The role the settings connect this copy (and the other station) as.
    void UseRole(const std::string& role) {
        if (m_server != nullptr) {
            std::ofstream("Rostera.INI")
                << "[Files]\nPeople=" << m_server->ConnInfo(role, m_db) << "\n";
        }
        classes::GlobalSettings().Kill();
        classes::GlobalSettings().Init(roster::kRosteraSettings,
                                       classes::SettingsKind::SettingsFile);
    }
    bool OnServer() const { return m_server != nullptr; }
    void TearDown() override {
        if (m_driver.IsOpen(kBrowse)) {
            m_driver.Close(kBrowse);
        }
        classes::GlobalSettings().Kill();
    }

    // What the other station says to one request, its last line.
    std::string Other(std::vector<std::string> args) {
        Station s(std::move(args), m_folder.Path());
        EXPECT_TRUE(s.Started());
        std::string last;
        for (const std::string& l : s.Lines()) {
            last = l;
        }
        s.Wait();
        return last;
    }
    // The other station's whole list, "id N NAME" lines.
    std::vector<std::string> OtherList() {
        Station s({"list"}, m_folder.Path());
        auto lines = s.Lines();
        s.Wait();
        return lines;
    }

    // `opens`: the window is open once the start settles (no box holds its open up).
    void startMain(bool opens = true) {
        roster::testing::StartMain(m_driver, m_env);
        if (opens) {
            ASSERT_TRUE(m_driver.IsOpen(kBrowse));
        }
    }
    // Insert, Change and Delete are off, each tip saying why below its own.
    void expectWritesOff(const std::string& why) {
        for (const char* button : {"?INSERT:4", "?CHANGE:4", "?DELETE:4"}) {
            SCOPED_TRACE(button);
            EXPECT_FALSE(m_driver.Enabled(kBrowse, button));
            const std::string tip = m_driver.ToolTip(kBrowse, button);
            EXPECT_EQ(tip.find("Read-only here: "), tip.find('\n') + 1)
                << "below its own tip: " << tip;
            EXPECT_NE(tip.find(why), std::string::npos) << tip;
        }
    }
    std::vector<std::string> column(int c) { return roster::testing::BrowseColumn(m_driver, c); }
    std::string onlyBox() {
        const auto pending = m_driver.PendingMessages();
        return pending.size() == 1 ? pending[0].caption
                                   : std::to_string(pending.size()) + " boxes waiting";
    }

    store::pgtest::TestServer* m_server = nullptr;
    std::string m_db;
    roster::testing::TempCurrentDir m_folder;
    disp::TestDisplay m_display;
    const disp::Environment m_env{m_display, rt::SystemClock()};
    disp::TestDriver m_driver{m_display};
};

// The other station deletes the highlighted person and adds another, who takes the freed
// number; then it changes a field of the one shown. No action of ours lands on someone who is
// not the person shown: each says so and reads the list again.
TEST_P(TwoStations, ActionsOnThePersonShownOnly) {
    ASSERT_EQ(Other({"add", "Adams"}), "id 1");
    ASSERT_EQ(Other({"add", "Xavier"}), "id 2");
    startMain();
    m_driver.SelectRow(kBrowse, 1);
    ASSERT_EQ(column(2), (std::vector<std::string>{"Adams", "Xavier"}));
    ASSERT_EQ(Other({"delete", "2"}), "done");
    ASSERT_EQ(Other({"add", "Yvonne"}), "id 2") << "the freed number is given again";

    struct Action {
        const char* name;
        std::function<void()> press;
    };
    const std::vector<Action> actions = {
        {"delete", [&] { m_driver.Key(kBrowse, disp::kKeyDelete); }},
        {"change", [&] { m_driver.Press(kBrowse, "?CHANGE:4"); }},
        {"view", [&] { m_driver.Key(kBrowse, disp::kShiftEnter); }},
    };
    int round = 0;
    for (const Action& a : actions) {
        SCOPED_TRACE(a.name);
        if (round++ > 0) {
            // Only a field differs now, not the number.
            ASSERT_EQ(Other({"change", "2", "Yvonne" + std::to_string(round)}), "done");
        }
        a.press();
        ASSERT_EQ(onlyBox(), "Record Retrieval Error");
        EXPECT_NE(m_driver.PendingMessages()[0].text.find("changed by another station"),
                  std::string::npos)
            << m_driver.PendingMessages()[0].text;
        m_driver.Answer(rt::ButtonOk);
        EXPECT_TRUE(m_driver.PendingMessages().empty()) << "nothing is asked or done";
        EXPECT_FALSE(m_driver.IsOpen(kForm));
        EXPECT_EQ(column(2).back(), round == 1 ? "Yvonne" : "Yvonne" + std::to_string(round))
            << "the list is read again";
    }
    EXPECT_EQ(OtherList(), (std::vector<std::string>{"id 1 Adams", "id 2 Yvonne3"}));
    // Read again, the list shows the person acted on.
    m_driver.Key(kBrowse, disp::kKeyDelete);
    ASSERT_EQ(onlyBox(), "Confirm Delete");
    m_driver.Answer(rt::ButtonYes);
    EXPECT_EQ(OtherList(), (std::vector<std::string>{"id 1 Adams"}));
}

// Another station's number taken for an insert is no one: it is not listed, and this station
// numbers past it.
TEST_P(TwoStations, AnotherStationsReservedNumberIsNotListed) {
    ASSERT_EQ(Other({"add", "Adams"}), "id 1");
    Station holder({"reserve"}, m_folder.Path());
    ASSERT_EQ(holder.Line(), "id 2");
    startMain();
    EXPECT_EQ(column(2), std::vector<std::string>{"Adams"});
    m_driver.Press(kBrowse, "?INSERT:4");
    ASSERT_TRUE(m_driver.IsOpen(kForm));
    EXPECT_EQ(m_driver.Text(kForm, "?PEO:ID"), "3");
    EXPECT_EQ(OtherList(), std::vector<std::string>{"id 1 Adams"}) << "nor ours, to them";
    m_driver.Type(kForm, "?PEO:LASTNAME", "Baker");
    m_driver.Press(kForm, "?OK");
    EXPECT_FALSE(m_driver.IsOpen(kForm));
    EXPECT_EQ(column(2), (std::vector<std::string>{"Adams", "Baker"}));
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(OtherList(), (std::vector<std::string>{"id 1 Adams", "id 3 Baker"}));
}

// The number this station reserved is deleted or filled in by the other station while the
// person is typed. OK offers a new number; Cancel and closing the window always end the form,
// and what the other station wrote is never removed.
TEST_P(TwoStations, AFormWhoseNumberWasTakenCanAlwaysBeLeft) {
    ASSERT_EQ(Other({"add", "Adams"}), "id 1");
    startMain();
    enum class Leave { AddAnew, Discard, Cancel, CloseBox };
    struct Case {
        const char* name;
        bool filledIn;  // the other station wrote its own person there, else deleted it
        Leave leave;
    };
    const Case cases[] = {
        {"deleted, OK, a new number", false, Leave::AddAnew},
        {"filled in, OK, a new number", true, Leave::AddAnew},
        {"filled in, OK, discarded", true, Leave::Discard},
        {"deleted, Cancel", false, Leave::Cancel},
        {"filled in, Alt+F4", true, Leave::CloseBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_driver.Press(kBrowse, "?INSERT:4");
        ASSERT_TRUE(m_driver.IsOpen(kForm));
        const std::string id = m_driver.Text(kForm, "?PEO:ID");
        m_driver.Type(kForm, "?PEO:LASTNAME", "Mine");
        ASSERT_EQ(c.filledIn ? Other({"change", id, "Theirs" + id}) : Other({"delete", id}),
                  "done");
        switch (c.leave) {
            case Leave::AddAnew:
            case Leave::Discard:
                m_driver.Press(kForm, "?OK");
                ASSERT_EQ(onlyBox(), "Record Was Not Added");
                // Cancel goes back to the form, with the typing.
                m_driver.Answer(rt::ButtonCancel);
                ASSERT_TRUE(m_driver.IsOpen(kForm));
                EXPECT_EQ(m_driver.Text(kForm, "?PEO:LASTNAME"), "Mine");
                m_driver.Press(kForm, "?OK");
                ASSERT_EQ(onlyBox(), "Record Was Not Added");
                m_driver.Answer(c.leave == Leave::AddAnew ? rt::ButtonYes : rt::ButtonNo);
                break;
            case Leave::Cancel:
                m_driver.Press(kForm, "?CANCEL");
                ASSERT_EQ(onlyBox(), "Changes will be lost!");
                m_driver.Answer(rt::ButtonYes);
                break;
            case Leave::CloseBox:
                m_driver.Close(kForm);
                ASSERT_EQ(onlyBox(), "Changes will be lost!");
                m_driver.Answer(rt::ButtonYes);
                break;
        }
        EXPECT_TRUE(m_driver.PendingMessages().empty()) << "no error on the way out";
        EXPECT_FALSE(m_driver.IsOpen(kForm));
    }
    // A deleted number is the highest, and is given again; a filled-in one is the other
    // station's person.
    EXPECT_EQ(OtherList(), (std::vector<std::string>{"id 1 Adams", "id 2 Mine", "id 3 Theirs3",
                                                     "id 4 Mine", "id 5 Theirs5", "id 6 Theirs6"}));
    EXPECT_EQ(column(2),
              (std::vector<std::string>{"Adams", "Mine", "Theirs3", "Mine", "Theirs5", "Theirs6"}));
}

// The open refused at the start (a server down, a file that is no database): every action says
// why it cannot act, and once the file can be opened the window's timer opens it and fills the
// list, with no box.
TEST_P(TwoStations, ARefusedOpenIsTriedAgainUntilItSucceeds) {
    ASSERT_EQ(Other({"add", "Adams"}), "id 1");
    if (OnServer()) {
        ASSERT_TRUE(m_server->Stop());
    } else {
        std::filesystem::remove("people.db");
        std::ofstream("people.db") << std::string(4096, 'x');
    }
    struct Again {
        store::pgtest::TestServer* server;
        ~Again() {
            if (server != nullptr) {
                server->Restart();
            }
        }
    } again{m_server};
    startMain(false);
    ASSERT_EQ(onlyBox(), "File Access Error");
    m_driver.Answer(rt::ButtonOk);
    ASSERT_TRUE(m_driver.IsOpen(kBrowse));
    EXPECT_TRUE(m_driver.ListRows(kBrowse).empty());
    EXPECT_GT(m_driver.TimerPeriod(kBrowse), 0) << "the timer tries again";
    m_driver.Tick(kBrowse);
    EXPECT_TRUE(m_driver.PendingMessages().empty()) << "refused as before: said once";
    struct Act {
        const char* name;
        std::function<void()> act;
    };
    for (const Act& a : std::vector<Act>{
             {"insert", [&] { m_driver.Press(kBrowse, "?INSERT:4"); }},
             {"end", [&] { m_driver.Scroll(kBrowse, disp::EventKind::ScrollBottom); }},
             {"tab", [&] { m_driver.SetTab(kBrowse, "?CURRENTTAB", 1); }},
         }) {
        SCOPED_TRACE(a.name);
        a.act();
        ASSERT_EQ(onlyBox(), "File Access Error") << "says why it cannot act";
        m_driver.Answer(rt::ButtonOk);
        EXPECT_FALSE(m_driver.IsOpen(kForm));
    }
    if (OnServer()) {
        ASSERT_TRUE(m_server->Restart()) << m_server->Error();
    } else {
        std::filesystem::remove("people.db");
        ASSERT_EQ(Other({"add", "Baker"}), "id 1");
    }
    m_driver.Tick(kBrowse);
    EXPECT_TRUE(m_driver.PendingMessages().empty());
    EXPECT_EQ(column(2), std::vector<std::string>{OnServer() ? "Adams" : "Baker"});
    // The tick that follows other stations, as before the refusal; no slower retry is left.
    EXPECT_EQ(m_driver.TimerPeriod(kBrowse), 25) << "the browse's following tick again";
    m_driver.Press(kBrowse, "?INSERT:4");
    ASSERT_TRUE(m_driver.IsOpen(kForm));
    EXPECT_EQ(m_driver.Text(kForm, "?PEO:ID"), "2");
    m_driver.Press(kForm, "?CANCEL");
    EXPECT_FALSE(m_driver.IsOpen(kForm));
}

// A lock held past its wait (on a file: another station's write) or a server gone is not
// another station's change: the action says what it met, and works again once it is gone.
TEST_P(TwoStations, AFaultIsNotTakenForAnotherStationsWork) {
    ASSERT_EQ(Other({"add", "Adams"}), "id 1");
    startMain();
    std::unique_ptr<Station> holder;
    if (OnServer()) {
        ASSERT_TRUE(m_server->Stop());
        m_driver.Press(kBrowse, "?CHANGE:4");
        ASSERT_EQ(onlyBox(), "File Access Error");
    } else {
        holder = std::make_unique<Station>(std::vector<std::string>{"hold"}, m_folder.Path());
        ASSERT_EQ(holder->Line(), "held");
        m_driver.Key(kBrowse, disp::kKeyDelete);
        ASSERT_EQ(onlyBox(), "Confirm Delete");
        m_driver.Answer(rt::ButtonYes);
        ASSERT_EQ(onlyBox(), "Transaction cancelled");
    }
    const std::string text = m_driver.PendingMessages()[0].text;
    EXPECT_EQ(text.find("another station"), std::string::npos) << text;
    EXPECT_NE(text.find(OnServer() ? "connection" : "database is locked"), std::string::npos)
        << text;
    m_driver.Answer(rt::ButtonOk);
    EXPECT_TRUE(m_driver.PendingMessages().empty());
    EXPECT_FALSE(m_driver.IsOpen(kForm));
    if (OnServer()) {
        ASSERT_TRUE(m_server->Restart()) << m_server->Error();
    } else {
        holder->CloseInput();
        holder->Wait();
    }
    m_driver.Press(kBrowse, "?CHANGE:4");
    ASSERT_TRUE(m_driver.IsOpen(kForm));
    m_driver.Press(kForm, "?OK");
    EXPECT_FALSE(m_driver.IsOpen(kForm));
}

// A role that may only read: the write buttons and their popup items are greyed out, their tips
// say why, and the person can still be viewed.
TEST_P(TwoStations, ReadOnlyShowsAsReadOnly) {
    if (!OnServer() && getuid() == 0) {
        GTEST_SKIP()
            << "a read-only file is not read-only to root; the browse's own test covers it";
    }
    ASSERT_EQ(Other({"add", "Adams"}), "id 1");
    const std::string reader = "reader_" + m_db;
    if (OnServer()) {
        ASSERT_TRUE(m_server->Exec("CREATE ROLE " + reader + " LOGIN; GRANT SELECT ON people," +
                                       " people_collation, people_reserved TO " + reader,
                                   m_db))
            << m_server->Error();
        UseRole(reader);
    } else {
        ASSERT_EQ(chmod("people.db", 0444), 0);
    }
    const std::string why =
        OnServer() ? "the role " + reader + " may not write the table people" : "read-only";
    startMain(false);
    ASSERT_EQ(onlyBox(), "Access Denied");
    m_driver.Answer(rt::ButtonOk);
    ASSERT_TRUE(m_driver.IsOpen(kBrowse));
    EXPECT_EQ(column(2), std::vector<std::string>{"Adams"});
    expectWritesOff(why);
    EXPECT_TRUE(m_driver.Enabled(kBrowse, "?VIEW:3"));
    m_driver.ContextMenu(kBrowse, 0);
    const auto popup = m_driver.PendingPopup();
    ASSERT_TRUE(popup);
    ASSERT_EQ(popup->items.size(), 4u);
    EXPECT_FALSE(popup->items[0].enabled);  // Insert, Change, Delete, View
    EXPECT_FALSE(popup->items[1].enabled);
    EXPECT_FALSE(popup->items[2].enabled);
    EXPECT_TRUE(popup->items[3].enabled);
    m_driver.ChoosePopup(-1);
    m_driver.Key(kBrowse, disp::kKeyInsert);
    EXPECT_FALSE(m_driver.IsOpen(kForm));
    EXPECT_TRUE(m_driver.PendingMessages().empty()) << "a greyed action does nothing, as it shows";
}

// Each fault on each road of the file manager takes its own class's text, with the engine's
// reason in it, and is never taken for another station's work: a lock held past its wait (on a
// file, another station's write; on the server, another tool's lock of the table), a server
// gone, a disk with no room (a file size limit of nothing, which every write meets as a full
// disk would).
TEST_P(TwoStations, EachFaultTakesItsOwnClassText) {
    ASSERT_EQ(Other({"add", "Adams"}), "id 1");
    enum Road { Open, Prime, Insert, Change, Delete };
    enum Fault { Lock, Down, NoRoom };
    struct Case {
        Fault fault;
        Road road;
        std::vector<std::string> file;    // the captions shown on a file (empty: none there)
        std::vector<std::string> server;  // ... and on the server
    };
    const std::vector<std::string> none;
    const std::vector<Case> cases = {
        // A writer's lock keeps no reader out.
        {Lock, Open, none, none},
        {Lock, Prime, {"Auto Increment Error"}, {"Auto Increment Error"}},
        {Lock, Insert, {"Record Insert Error"}, {"Record Insert Error"}},
        // The file's write lock is taken as the frame begins; the server's at the write.
        {Lock, Change, {"Transaction cancelled"}, {"Record was not updated"}},
        {Lock, Delete, {"Transaction cancelled"}, {"Record Delete Error"}},
        {Down, Open, none, {"File Access Error"}},
        {Down, Prime, none, {"Record Insert Error"}},
        {Down, Insert, none, {"Record Insert Error"}},
        {Down, Change, none, {"Transaction cancelled"}},
        {Down, Delete, none, {"Transaction cancelled"}},
        {NoRoom, Open, {"File Access Error"}, none},
        {NoRoom, Prime, {"Record Insert Error"}, none},
        {NoRoom, Insert, {"Record Insert Error"}, none},
        {NoRoom, Change, {"Record was not updated"}, none},
        {NoRoom, Delete, {"Record Delete Error"}, none},
    };
    for (const Case& c : cases) {
        const bool applies = OnServer() ? c.fault != NoRoom : c.fault != Down;
        if (!applies) {
            continue;
        }
        const char* kRoads[] = {"open", "prime", "insert", "change", "delete"};
        const char* kFaults[] = {"lock", "server down", "no room"};
        SCOPED_TRACE(std::string(kFaults[c.fault]) + " at " + kRoads[c.road]);
        roster::testing::CapturedBoxes boxes;
        std::unique_ptr<Station> holder;
        PGconn* locker = nullptr;
        rlimit kept{};
        void (*signal)(int) = SIG_DFL;
        const auto begin = [&] {
            if (c.fault == Lock && OnServer()) {
                locker = PQconnectdb(m_server->ConnInfo("postgres", m_db).c_str());
                PGresult* r = PQexec(locker, "BEGIN; LOCK TABLE people IN EXCLUSIVE MODE");
                EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(locker);
                PQclear(r);
            } else if (c.fault == Lock) {
                holder =
                    std::make_unique<Station>(std::vector<std::string>{"hold"}, m_folder.Path());
                EXPECT_EQ(holder->Line(), "held");
            } else if (c.fault == Down) {
                EXPECT_TRUE(m_server->Stop());
            } else {
                getrlimit(RLIMIT_FSIZE, &kept);
                signal = ::signal(SIGXFSZ, SIG_IGN);
                rlimit nothing = kept;
                nothing.rlim_cur = 0;
                setrlimit(RLIMIT_FSIZE, &nothing);
            }
        };
        const auto end = [&] {
            if (locker != nullptr) {
                PQfinish(locker);
            } else if (holder) {
                holder->CloseInput();
                holder->Wait();
            } else if (c.fault == NoRoom) {
                setrlimit(RLIMIT_FSIZE, &kept);
                ::signal(SIGXFSZ, signal);
            }
        };
        std::thread station([&] {
            roster::FileSetUp();
            if (c.road == Open) {
                begin();
            }
            boxes.Answer(rt::ButtonNo);  // "Try Again?" once: no
            const FileResult opened = roster::RelatePeople()->Open();
            if (c.road != Open) {
                EXPECT_EQ(opened, FileResult::Done);
                roster::PeopleFile().SetWait(std::chrono::milliseconds(300));
                roster::RelatePeople()->SetTransactionWait(std::chrono::milliseconds(300));
                if (c.road == Insert) {
                    EXPECT_EQ(roster::AccessPeople()->PrimeAutoInc(), FileResult::Done);
                    roster::SetLastName(roster::People(), "Baker");
                } else if (c.road != Prime) {
                    EXPECT_EQ(roster::AccessPeople()->Get(1), FileResult::Done);
                    roster::SetLastName(roster::People(), "Adler");
                }
                begin();
                FileResult r = FileResult::Done;
                switch (c.road) {
                    case Prime:
                        r = roster::AccessPeople()->PrimeAutoInc();
                        break;
                    case Insert:
                        r = roster::RelatePeople()->Insert();
                        break;
                    case Change:
                        r = roster::RelatePeople()->Update();
                        break;
                    default:
                        r = roster::RelatePeople()->Delete();
                        break;
                }
                EXPECT_NE(r, FileResult::Done);
            }
            end();
            (void)roster::AccessPeople()->CancelAutoInc();
            roster::RelatePeople()->Close();
            roster::FileTearDown();
        });
        station.join();
        if (c.fault == Down) {
            // On this thread: the server ends with the thread that started it.
            ASSERT_TRUE(m_server->Restart()) << m_server->Error();
        }
        const std::vector<std::string>& expected = OnServer() ? c.server : c.file;
        EXPECT_EQ(boxes.Captions(), expected);
        const char* reason = c.fault == Lock ? (OnServer() ? "lock timeout" : "database is locked")
                             : c.fault == Down ? "connect"
                                               : "File too large";
        for (const std::string& shown : boxes.Shown()) {
            EXPECT_EQ(shown.find("another station"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("write access"), std::string::npos) << shown;
            EXPECT_NE(shown.find(reason), std::string::npos) << shown;
        }
    }
    EXPECT_EQ(OtherList(), std::vector<std::string>{"id 1 Adams"}) << "nothing written";
}

// A disk with no room at the start (here a file size limit of nothing, which every write meets
// as a full disk would): the open says so with the system's reason, the people are listed, the
// write buttons are greyed with that reason, and the window's timer gives them back once there
// is room.
TEST_P(TwoStations, AFullDiskGreysWritesUntilThereIsRoom) {
    if (OnServer()) {
        GTEST_SKIP() << "the server's disk is not this test's to fill";
    }
    ASSERT_EQ(Other({"add", "Adams"}), "id 1");
    ASSERT_FALSE(std::filesystem::exists("people.db-shm"));
    struct NoRoom {
        rlimit kept{};
        void (*signal)(int) = SIG_DFL;
        NoRoom() {
            getrlimit(RLIMIT_FSIZE, &kept);
            signal = ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails, as on a full disk
            rlimit none = kept;
            none.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &none);
        }
        void Free() { setrlimit(RLIMIT_FSIZE, &kept); }
        ~NoRoom() {
            Free();
            ::signal(SIGXFSZ, signal);
        }
    } noRoom;
    startMain(false);
    ASSERT_EQ(onlyBox(), "File Access Error");
    const std::string text = m_driver.PendingMessages()[0].text;
    EXPECT_NE(text.find("File too large"), std::string::npos) << text;
    EXPECT_EQ(text.find("write access"), std::string::npos) << text;
    m_driver.Answer(rt::ButtonOk);
    ASSERT_TRUE(m_driver.IsOpen(kBrowse));
    EXPECT_EQ(column(2), std::vector<std::string>{"Adams"});
    expectWritesOff("Read-only here: disk I/O error");
    EXPECT_GT(m_driver.TimerPeriod(kBrowse), 0) << "the timer tries again";
    m_driver.Tick(kBrowse);
    EXPECT_FALSE(m_driver.Enabled(kBrowse, "?INSERT:4")) << "still no room";
    noRoom.Free();
    m_driver.Tick(kBrowse);
    EXPECT_TRUE(m_driver.PendingMessages().empty());
    for (const char* button : {"?INSERT:4", "?CHANGE:4", "?DELETE:4"}) {
        SCOPED_TRACE(button);
        EXPECT_TRUE(m_driver.Enabled(kBrowse, button));
        EXPECT_EQ(m_driver.ToolTip(kBrowse, button).find("Read-only here"), std::string::npos);
    }
    EXPECT_EQ(m_driver.TimerPeriod(kBrowse), 0) << "the window's own period again";
    m_driver.Press(kBrowse, "?INSERT:4");
    ASSERT_TRUE(m_driver.IsOpen(kForm));
    m_driver.Type(kForm, "?PEO:LASTNAME", "Baker");
    m_driver.Press(kForm, "?OK");
    EXPECT_FALSE(m_driver.IsOpen(kForm));
    EXPECT_TRUE(m_driver.PendingMessages().empty());
    EXPECT_EQ(column(2), (std::vector<std::string>{"Adams", "Baker"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, TwoStations, ::testing::Values("file", "server"),
                         [](const auto& param) { return std::string(param.param); });

}  // namespace
