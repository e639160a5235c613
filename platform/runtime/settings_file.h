#pragma once
// The settings file: a text file of [sections] holding key=value entries, read and written one
// entry at a time.
//
// Reading a missing, unreadable or damaged file yields the reader's default. A write keeps the
// order of the keys of a section as first written, and every other section, comment and unknown
// line byte for byte. Every write reaches the disk at once through a temporary file and a
// rename, under a lock between the threads of the process and a lock file (<path>.lock) between
// processes; the file is read again inside the locks, so several copies of a program writing at
// once lose no entry. A file that exists but cannot be read, or is too large to be a settings
// file, is never written over.
//
// Section and key names compare without regard to (ASCII) case and are written as given the
// first time; blanks around names and values are cut when reading. Keys before any section and
// keys under a header without its closing bracket belong to no section. Where a section or key
// appears twice, the first one counts.
//
// Names: a backslash separates folders as a slash does, since the programs name their files so
// (".\Rostera.INI" is Rostera.INI in the current directory), fixed when the path is made. An
// empty name means the default store, <config>/<program>/<program>.ini, where <config> is
// XDG_CONFIG_HOME (when absolute) or ~/.config and <program> is the name given to
// SetProgramName ("suite" until then). The folder is created when the file is first written.
//
// Threads: every operation may be called from any thread.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rt {

// Names the program for the default store; called once by the shell at start-up.
void SetProgramName(std::string_view name);
std::string ProgramName();

// The absolute path a settings-file name refers to.
std::string SettingsPath(std::string_view name);

class SettingsFile {
public:
    explicit SettingsFile(std::string_view name);

    const std::string& Path() const { return m_path; }

    std::string Get(std::string_view section, std::string_view key,
                    std::string_view defaultValue = {}) const;
    // False when the entry could not be written: a name or value that does not fit the format
    // (a line break, '=' or ']' in a name), a file that cannot be read, locked or written.
    bool Put(std::string_view section, std::string_view key, std::string_view value);
    // True also when there was nothing to remove.
    bool Remove(std::string_view section, std::string_view key);

    // Several writes and removals of one section as one update of the file, under one hold of
    // the locks. Nothing is written unless every change fits the format.
    struct Change {
        std::string key;
        std::string value;
        bool remove = false;
    };
    bool Apply(std::string_view section, const std::vector<Change>& changes);

    using EntryList = std::vector<std::pair<std::string, std::string>>;

    // The entries of a section in file order, read in one pass (first of each key).
    EntryList Entries(std::string_view section) const;

    // Every section with its entries, in file order, from one read of the file (first of each
    // section and key).
    std::vector<std::pair<std::string, EntryList>> AllEntries() const;

    // The sections of the file in order (tests and diagnostics).
    std::vector<std::string> Sections() const;

private:
    std::string m_path;
};

}  // namespace rt
