// A second station for the people file's multi-process tests. It works in the current directory
// through the roster's own per-thread managers and reports on stdout, one line per fact.
//
//   people_worker insert THREADS COUNT     auto-numbered inserts; "id N" lines, then
//                                          "retries N" and "questions N"
//   people_worker update THREADS ROUNDS ID...  read, add one to the first name, save; then
//                                          "landed N" and "changed N"
//   people_worker change ID LASTNAME       one change of a record; "done" or "failed"
//   people_worker hold [exclusive]         holds the write lock (exclusive: a lock that keeps
//                                          readers out too) until stdin closes; "held"
//   people_worker crash                    inserts until killed; "committed N" after each
//   people_worker start                    for each folder read from stdin: starts as the
//                                          program does on it and inserts one person; "ok" or
//                                          "failed", then "boxes N" with the captions shown
//   people_worker list                     the identifiers and last names of the file, "id
//                                          N NAME" lines
//   people_worker add LASTNAME             one auto-numbered insert; "id N" or "failed"
//   people_worker delete ID                deletes a record, as a station's Delete does;
//                                          "done" or "failed"
//   people_worker reserve                  takes a number, as Insert does, and holds it until
//                                          stdin closes; "id N", then cancels it
//   people_worker visit                    opens the file as the program does and keeps it
//                                          open until stdin closes: "box CAPTION|TEXT" for each
//                                          box shown, "rows N", "open"; at each line "look",
//                                          "changed yes|no" (another station's commit since the
//                                          last look) and "rows N"; "closed" at the end
//
// A settings file in the current directory that names a server puts the file there.

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/classes/settings_manager.h"
#include "platform/runtime/message_box.h"
#include "roster/people_file.h"

namespace {

std::mutex g_out;
std::atomic<int> g_questions{0};
std::mutex g_boxLock;
std::vector<std::string> g_boxes;  // GUARDED_BY(g_boxLock) captions shown
std::vector<std::string> g_texts;  // GUARDED_BY(g_boxLock) their texts

void Say(const std::string& line) {
    std::lock_guard guard(g_out);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Answers like a patient user: Yes to "Try Again?", OK to the rest.
void AnswerBoxes() {
    rt::SetMessageBoxHandler([](const rt::MessageRequest& r) {
        {
            std::lock_guard guard(g_boxLock);
            g_boxes.push_back(r.caption);
            g_texts.push_back(r.text);
        }
        if (r.caption == "Auto Increment Error") {
            ++g_questions;
            return rt::ButtonYes;
        }
        return r.defaultButton;
    });
}

// The thread's managers set up and the file opened, as a procedure opens it; false (said) when
// the open failed.
bool OpenPeople() {
    roster::FileSetUp();
    if (roster::RelatePeople()->Open() != classes::FileResult::Done) {
        Say("failed " + roster::AccessPeople()->Errors().Status().errorText);
        return false;
    }
    return true;
}

void ClosePeople() {
    roster::RelatePeople()->Close();
    roster::FileTearDown();
}

// Runs `work` on `threads` threads at once, each with its own managers and open file; false when
// an open failed (that thread does no work).
bool OnThreads(int threads, const std::function<void(int thread, roster::PeopleRelationManager&,
                                                     roster::PeopleFileManager&)>& work) {
    std::atomic<bool> opened{true};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            if (OpenPeople()) {
                work(t, *roster::RelatePeople(), *roster::AccessPeople());
            } else {
                opened = false;
            }
            ClosePeople();
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    return opened;
}

int Insert(int threads, int count) {
    std::vector<std::vector<int>> ids(static_cast<std::size_t>(threads));
    std::atomic<int> retries{0};
    std::atomic<bool> ok{true};
    const bool opened = OnThreads(threads, [&](int t, roster::PeopleRelationManager& relate,
                                               roster::PeopleFileManager& access) {
        for (int i = 0; i < count; ++i) {
            if (access.PrimeAutoInc() != classes::FileResult::Done) {
                Say("failed " + access.Errors().Status().errorText);
                ok = false;
                break;
            }
            roster::PeopleRecord& p = roster::People();
            roster::SetFirstName(p, "P" + std::to_string(getpid()));
            roster::SetLastName(p, "T" + std::to_string(t) + "-" + std::to_string(i));
            roster::SetGender(p, "x");
            // A save that waited past the transaction wait says so and leaves the form
            // open; a patient user presses OK again.
            int saves = 1;
            classes::FileResult saved;
            while ((saved = relate.Insert()) != classes::FileResult::Done && saves < 5) {
                ++saves;
            }
            if (saved != classes::FileResult::Done) {
                Say("failed " + access.Errors().Status().errorText);
                ok = false;
                break;
            }
            ids[static_cast<std::size_t>(t)].push_back(p.ID);
        }
        retries += access.AutoIncRetries();
    });
    for (const auto& list : ids) {
        for (int id : list) {
            Say("id " + std::to_string(id));
        }
    }
    Say("retries " + std::to_string(retries.load()));
    Say("questions " + std::to_string(g_questions.load()));
    return ok && opened ? 0 : 1;
}

int Update(int threads, int rounds, const std::vector<int>& ids) {
    std::atomic<int> landed{0};
    std::atomic<int> changed{0};
    std::atomic<int> failed{0};
    const bool opened = OnThreads(threads, [&](int t, roster::PeopleRelationManager& relate,
                                               roster::PeopleFileManager& access) {
        for (int i = 0; i < rounds; ++i) {
            const int id = ids[static_cast<std::size_t>(i + t) % ids.size()];
            if (access.Get(id) != classes::FileResult::Done) {
                ++failed;
                continue;
            }
            roster::PeopleRecord& p = roster::People();
            const int value = std::atoi(roster::FirstName(p).c_str());
            roster::SetFirstName(p, std::to_string(value + 1));
            // A save that could not get the lock within the transaction wait asks "try to save
            // again?"; a patient user says Yes.
            classes::FileResult saved = relate.Update();
            for (int again = 0; again < 4 && saved == classes::FileResult::Cancelled; ++again) {
                saved = relate.Update();
            }
            switch (saved.code()) {
                case classes::FileResult::Done:
                    ++landed;
                    break;
                case classes::FileResult::Changed:
                    ++changed;
                    break;
                default:
                    ++failed;
                    break;
            }
        }
    });
    Say("landed " + std::to_string(landed.load()));
    Say("changed " + std::to_string(changed.load()));
    Say("failed " + std::to_string(failed.load()));
    return opened ? 0 : 1;
}

int Change(int id, const std::string& lastName) {
    bool ok = OpenPeople() && roster::AccessPeople()->Get(id) == classes::FileResult::Done;
    if (ok) {
        roster::SetLastName(roster::People(), lastName);
        ok = roster::RelatePeople()->Update() == classes::FileResult::Done;
    }
    ClosePeople();
    Say(ok ? "done" : "failed");
    return ok ? 0 : 1;
}

int Hold() {
    if (!OpenPeople()) {
        ClosePeople();
        return 1;
    }
    store::Driver& file = roster::PeopleFile();
    if (file.Begin(std::chrono::milliseconds(5000)) != store::Result::Ok) {
        Say("failed " + file.ErrorText());
        return 1;
    }
    Say("held");
    char c = 0;
    while (read(0, &c, 1) > 0) {
    }
    (void)file.Rollback();  // nothing was written; the tear-down closes the file in any case
    roster::FileTearDown();
    return 0;
}

// As another program may: its connection keeps the file's lock, and so keeps readers out.
int HoldExclusive() {
    sqlite3* db = nullptr;
    if (sqlite3_open("people.db", &db) != SQLITE_OK ||
        sqlite3_exec(db,
                     "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                     " UPDATE people SET gender = gender WHERE id = 0; COMMIT;",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        Say(std::string("failed ") + sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    Say("held");
    char c = 0;
    while (read(0, &c, 1) > 0) {
    }
    sqlite3_close(db);
    return 0;
}

// One start of the program on each folder named on stdin, at the moment the line arrives.
int Start() {
    for (std::string folder; std::getline(std::cin, folder);) {
        {
            std::lock_guard guard(g_boxLock);
            g_boxes.clear();
        }
        bool ok = chdir(folder.c_str()) == 0;
        roster::FileSetUp();
        ok = ok && roster::RelatePeople()->Open() == classes::FileResult::Done;
        roster::PeopleFileManager& access = *roster::AccessPeople();
        ok = ok && access.PrimeAutoInc() == classes::FileResult::Done;
        if (ok) {
            roster::SetLastName(roster::People(), "Copy" + std::to_string(getpid()));
            ok = roster::RelatePeople()->Insert() == classes::FileResult::Done;
        }
        roster::RelatePeople()->Close();
        roster::FileTearDown();
        std::string boxes;
        {
            std::lock_guard guard(g_boxLock);
            for (const std::string& b : g_boxes) {
                boxes += " " + b;
            }
        }
        Say(std::string(ok ? "ok" : "failed") + boxes);
    }
    return 0;
}

int List() {
    std::vector<store::Row> rows;
    if (!OpenPeople() ||
        roster::AccessPeople()->ReadPage(roster::KeyId, store::PageFrom::First, "", 100000, rows) !=
            classes::FileResult::Done) {
        Say("failed");
        ClosePeople();
        return 1;
    }
    for (const store::Row& row : rows) {
        roster::PeopleRecord r;
        std::memcpy(&r, row.record.data(), sizeof r);
        Say("id " + std::to_string(std::int32_t{r.ID}) + " " + roster::LastName(r));
    }
    ClosePeople();
    return 0;
}

int Add(const std::string& lastName) {
    bool ok = OpenPeople() && roster::AccessPeople()->PrimeAutoInc() == classes::FileResult::Done;
    if (ok) {
        roster::SetLastName(roster::People(), lastName);
        ok = roster::RelatePeople()->Insert() == classes::FileResult::Done;
    }
    const std::int32_t id = roster::People().ID;
    ClosePeople();
    Say(ok ? "id " + std::to_string(id) : std::string("failed"));
    return ok ? 0 : 1;
}

int Delete(int id) {
    bool ok = OpenPeople() && roster::AccessPeople()->Get(id) == classes::FileResult::Done;
    ok = ok && roster::RelatePeople()->Delete() == classes::FileResult::Done;
    ClosePeople();
    Say(ok ? "done" : "failed");
    return ok ? 0 : 1;
}

int Reserve() {
    if (!OpenPeople() || roster::AccessPeople()->PrimeAutoInc() != classes::FileResult::Done) {
        Say("failed");
        ClosePeople();
        return 1;
    }
    Say("id " + std::to_string(std::int32_t{roster::People().ID}));
    char c = 0;
    while (read(0, &c, 1) > 0) {
    }
    (void)roster::AccessPeople()->CancelAutoInc();
    ClosePeople();
    return 0;
}

std::size_t Count() {
    std::vector<store::Row> rows;
    (void)roster::AccessPeople()->ReadPage(roster::KeyId, store::PageFrom::First, "", 100000, rows);
    return rows.size();
}

int Visit() {
    const bool ok = OpenPeople();
    (void)roster::AccessPeople()->OthersChanged();  // the first look takes the count
    const std::size_t rows = ok ? Count() : 0;
    {
        std::lock_guard guard(g_boxLock);
        for (std::size_t i = 0; i < g_boxes.size(); ++i) {
            std::string text = g_texts[i];
            std::replace(text.begin(), text.end(), '\n', ' ');
            Say("box " + g_boxes[i] + "|" + text);
        }
    }
    Say("rows " + std::to_string(rows));
    Say("open");
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "look") {
            Say(std::string("changed ") + (roster::AccessPeople()->OthersChanged() ? "yes" : "no"));
            Say("rows " + std::to_string(Count()));
        }
    }
    ClosePeople();
    Say("closed");
    return ok ? 0 : 1;
}

int Crash() {
    if (!OpenPeople()) {
        return 1;
    }
    roster::PeopleRelationManager& relate = *roster::RelatePeople();
    roster::PeopleFileManager& access = *roster::AccessPeople();
    for (;;) {
        if (access.PrimeAutoInc() != classes::FileResult::Done) {
            return 1;
        }
        roster::PeopleRecord& p = roster::People();
        roster::SetFirstName(p, "F" + std::to_string(p.ID));
        roster::SetLastName(p, "L" + std::to_string(p.ID));
        roster::SetGender(p, "c");
        if (relate.Insert() != classes::FileResult::Done) {
            return 1;
        }
        Say("committed " + std::to_string(p.ID));
    }
}

}  // namespace

int main(int argc, char** argv) {
    AnswerBoxes();
    if (access("Rostera.INI", F_OK) == 0) {
        classes::GlobalSettings().Init(roster::kRosteraSettings,
                                       classes::SettingsKind::SettingsFile);
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "insert") {
        return Insert(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()));
    }
    if (args.size() >= 4 && args[0] == "update") {
        std::vector<int> ids;
        for (std::size_t i = 3; i < args.size(); ++i) {
            ids.push_back(std::atoi(args[i].c_str()));
        }
        return Update(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()), ids);
    }
    if (args.size() == 3 && args[0] == "change") {
        return Change(std::atoi(args[1].c_str()), args[2]);
    }
    if (args.size() == 1 && args[0] == "hold") {
        return Hold();
    }
    if (args.size() == 2 && args[0] == "hold" && args[1] == "exclusive") {
        return HoldExclusive();
    }
    if (args.size() == 1 && args[0] == "start") {
        return Start();
    }
    if (args.size() == 1 && args[0] == "list") {
        return List();
    }
    if (args.size() == 1 && args[0] == "visit") {
        return Visit();
    }
    if (args.size() == 1 && args[0] == "crash") {
        return Crash();
    }
    if (args.size() == 2 && args[0] == "add") {
        return Add(args[1]);
    }
    if (args.size() == 2 && args[0] == "delete") {
        return Delete(std::atoi(args[1].c_str()));
    }
    if (args.size() == 1 && args[0] == "reserve") {
        return Reserve();
    }
    std::fputs(
        "usage: people_worker insert|update|change|hold|crash|start|list|add|delete|reserve|visit "
        "...\n",
        stderr);
    return 2;
}
