#pragma once
// The people file's per-thread objects: the record buffer, the file (one driver connection),
// PeopleFileManager and PeopleRelationManager, and the two thread references through which the
// browse and the form reach the managers.
//
// Everything here is thread_local: each thread has its own buffer, connection and managers, and
// nothing is shared between threads but the store: the file "people.db" in the current
// directory, or, when the entry People of the section Files of Rostera.INI (as the settings
// manager read it at start) holds a connection string or URI, the table "people" of that
// database. FileSetUp makes a thread's managers; FileTearDown destroys them.

#include <memory>
#include <string>

#include "platform/classes/file_manager.h"
#include "platform/classes/relation_manager.h"
#include "roster/people_record.h"

namespace roster {

class PeopleFileManager : public classes::FileManager {
public:
    // The roster's set-up: not initialised, buffer, name value "people", error manager and
    // file; then the platform's set-up; stores itself in the thread's file-manager reference.
    void SetUp() override;
    // Initialises the manager (create on, lock recovery 10, the two keys) at the first use of
    // any kind, then declares the use.
    classes::FileResult DeclareUse(classes::Use kind) override;
    void TearDown() override;
};

class PeopleRelationManager : public classes::RelationManager {
public:
    explicit PeopleRelationManager(std::unique_ptr<PeopleFileManager> file);
    // The file manager's set-up, then binds to it with transaction framing on.
    void SetUp();
    // The file manager's tear-down, the platform's, clears the reference, destroys the file
    // manager.
    void TearDown() override;

private:
    std::unique_ptr<PeopleFileManager> m_people;
};

// The thread's record buffer and file (its engine chosen by the settings at its first use).
PeopleRecord& People();
store::Driver& PeopleFile();

// The settings file, and its entry that puts the people file on a database server.
inline constexpr const char* kRosteraSettings = ".\\Rostera.INI";
inline constexpr const char* kFilesSection = "Files";
inline constexpr const char* kPeopleEntry = "People";

// Why Rostera cannot start in the current folder, empty when it can: the people file is not
// there and cannot be created there, and the settings put the people on no server.
std::string StartFolderError();

// The thread references (null outside FileSetUp .. FileTearDown).
PeopleFileManager* AccessPeople();
PeopleRelationManager* RelatePeople();

// Lock recovery sent to the driver as "Recover=10".
inline constexpr int kPeopleLockRecover = 10;

void FileSetUp();
void FileTearDown();

}  // namespace roster
