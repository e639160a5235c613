#pragma once
// The settings file: a text file of [sections] holding key=value entries, read and written one
// entry at a time.
//
// Reading a missing, unreadable or damaged file yields the reader's default. A write keeps the
// order of the keys of a section as first written, and every other section, comment and unknown
// line as they were. Every write reaches the disk at once through a temporary file and a rename,
// under a lock between the threads of the process and a lock file between processes, so several
// copies of a program writing at once lose no entry.
//
// Names: ".\Rostera.INI" (the original separator) means Rostera.INI in the current directory;
// an empty name means the default store, <config>/suite/settings.ini, where <config> is
// XDG_CONFIG_HOME or ~/.config.

#include <string>
#include <string_view>
#include <vector>

namespace rt {

// The path a settings-file name refers to.
std::string SettingsPath(std::string_view name);

class SettingsFile {
public:
    explicit SettingsFile(std::string_view name);

    const std::string& Path() const { return m_path; }

    std::string Get(std::string_view section, std::string_view key,
                    std::string_view defaultValue = {}) const;
    bool Put(std::string_view section, std::string_view key, std::string_view value);
    bool Remove(std::string_view section, std::string_view key);

    // Several writes and removals as one update of the file, under one hold of the locks.
    struct Change {
        std::string key;
        std::string value;
        bool remove = false;
    };
    bool Apply(std::string_view section, const std::vector<Change>& changes);

    // The sections of the file in order (tests and diagnostics).
    std::vector<std::string> Sections() const;

private:
    std::string m_path;
};

}  // namespace rt
