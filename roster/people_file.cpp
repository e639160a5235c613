#include "roster/people_file.h"

#include <memory>

#include "platform/classes/settings_manager.h"
#include "platform/runtime/settings_file.h"
#include "platform/runtime/user_language.h"
#include "platform/store/collation.h"
#include "platform/store/server_driver.h"
#include "platform/store/sqlite_driver.h"
#include "shell/start_folder.h"

namespace roster {
namespace {

// The file manager's name of the file; the SQLite driver adds the extension.
constexpr const char* kPeopleName = "people";

// Aligned so that a reference to its ID (a bound control) is an aligned int.
alignas(4) thread_local PeopleRecord t_people{};
thread_local PeopleFileManager* t_accessPeople = nullptr;
thread_local PeopleRelationManager* t_relatePeople = nullptr;
thread_local std::unique_ptr<PeopleRelationManager> t_relation;

}  // namespace

PeopleRecord& People() {
    return t_people;
}

store::Driver& PeopleFile() {
    // Closed, and its connection released, when the thread ends.
    thread_local std::unique_ptr<store::Driver> file = []() -> std::unique_ptr<store::Driver> {
        const std::string server =
            classes::GlobalSettings().StartupEntry(kFilesSection, kPeopleEntry);
        if (server.empty()) {
            return std::make_unique<store::SqliteDriver>(PeopleLayout());
        }
        return store::ServerDriver(PeopleLayout(), server);
    }();
    return *file;
}

std::string StartFolderError() {
    std::string error =
        shell::CanKeepFile(std::string(kPeopleName) + store::SqliteDriver::kDefaultExtension);
    // A folder that cannot be written still serves copies whose people are on a server; only
    // this rare road reads the settings ahead of the settings manager.
    if (!error.empty() &&
        !rt::SettingsFile(kRosteraSettings).Get(kFilesSection, kPeopleEntry).empty()) {
        error.clear();
    }
    return error;
}

PeopleFileManager* AccessPeople() {
    return t_accessPeople;
}

PeopleRelationManager* RelatePeople() {
    return t_relatePeople;
}

void PeopleFileManager::SetUp() {
    SetBuffer(&People(), sizeof(PeopleRecord));
    SetName(kPeopleName);
    SetErrors(&classes::GlobalErrors());
    SetFile(&PeopleFile());
    // A server's connection is made while the first window is built.
    PeopleFile().StartOpen();
    FileManager::SetUp();  // not initialised, lazy open, no users
    t_accessPeople = this;
}

classes::FileResult PeopleFileManager::DeclareUse(classes::Use kind) {
    if (kind != classes::Use::Initialise) {
        if (const classes::FileResult r = DeclareUse(classes::Use::Initialise);
            r != classes::FileResult::Done) {
            return r;
        }
    } else if (!Initialised()) {
        Initialise(&PeopleFile(), &classes::GlobalErrors());
        SetCreate(true);
        // A file made here sorts as its maker's language does; a file that exists keeps its own.
        (void)PeopleFile().SetOption("Collation=" +
                                     store::Collation::ForLanguage(rt::CollationLanguage()));
        SetLockRecover(kPeopleLockRecover);
        AddKey(KeyId, "PEO:KeyId", true);
        AddKey(KeyLastName, "PEO:KeyLastName", false);
    }
    return FileManager::DeclareUse(kind);
}

void PeopleFileManager::TearDown() {
    FileManager::TearDown();
    t_accessPeople = nullptr;
}

PeopleRelationManager::PeopleRelationManager(std::unique_ptr<PeopleFileManager> file)
    : m_people(std::move(file)) {}

void PeopleRelationManager::SetUp() {
    m_people->SetUp();
    RelationManager::SetUp(m_people.get(), true);
}

void PeopleRelationManager::TearDown() {
    if (m_people) {
        m_people->TearDown();
    }
    RelationManager::TearDown();
    t_relatePeople = nullptr;
    m_people.reset();
}

void FileSetUp() {
    if (t_relation) {
        return;  // once per thread
    }
    t_relation = std::make_unique<PeopleRelationManager>(std::make_unique<PeopleFileManager>());
    t_relatePeople = t_relation.get();
    t_relation->SetUp();
}

void FileTearDown() {
    if (!t_relation) {
        return;
    }
    t_relation->TearDown();
    t_relation.reset();
    t_relatePeople = nullptr;
}

}  // namespace roster
