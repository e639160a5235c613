#pragma once
// The settings manager: window placement in the program's settings file, and its own
// bookkeeping section "__Dont_Touch_Me__", read at start (Init) and written at end (Kill).
//
// One settings manager serves all threads. Its lock is held for the whole of each read, write or
// removal, each bookkeeping pass, and FetchPlacement and StorePlacement, which work on values:
// the window is read and placed by their caller, outside it.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/runtime/settings_file.h"

namespace classes {

constexpr std::int32_t kNotSet = -2147483647 - 1;

// A window as it stands (positions and sizes in dialog units), for StorePlacement.
struct WindowState {
    bool maximized = false;
    bool minimized = false;
    bool resizable = false;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// A placement as the settings hold it: kNotSet for a position the window system chooses and a
// size the window keeps.
struct WindowPlacement {
    std::int32_t X = kNotSet, Y = kNotSet, W = kNotSet, H = kNotSet;
    std::uint8_t MAXIMIZED = 0, MINIMIZED = 0, GOT = 0;
};

enum class SettingsKind { SettingsFile = 0 };

// A record of the bookkeeping list; each field holds up to kSectorFieldSize characters.
struct SectorRecord {
    std::string FAMILY, ITEM, TYPE;
};
constexpr std::size_t kSectorFieldSize = 99;
// A damaged "Sectors" count is not trusted beyond this many records: each record the file lacks
// is written back as an "---Unknown---" entry, so the bound is what a damaged count can add to
// the file (some 14 KB).
constexpr std::int32_t kMaxSectors = 256;

// Names in the file, spelt once.
namespace settings_keys {
inline constexpr std::string_view kMaximize = "Maximize";
inline constexpr std::string_view kMinimize = "Minimize";
inline constexpr std::string_view kXPos = "XPos";
inline constexpr std::string_view kYPos = "YPos";
inline constexpr std::string_view kWidth = "Width";
inline constexpr std::string_view kHeight = "Height";
inline constexpr std::string_view kYes = "Yes";
inline constexpr std::string_view kNo = "No";
inline constexpr std::string_view kBookkeeping = "__Dont_Touch_Me__";
inline constexpr std::string_view kSectors = "Sectors";
inline constexpr std::string_view kSectorPrefix = "Sectors_";
inline constexpr std::string_view kUnknown = "---Unknown---";
}  // namespace settings_keys

class SettingsManager {
public:
    // Readies the manager with the program's settings-file name and reads the bookkeeping.
    void Init(std::string_view fileName, SettingsKind kind);
    // Writes the bookkeeping section back; until the next Init the manager reads and writes
    // nothing.
    void Kill();

    // Reads the procedure's section: the placement to give its window (GOT 0: none usable,
    // the window is to be left alone).
    WindowPlacement FetchPlacement(std::string_view procedure);
    // Writes a window's placement into the procedure's section: a maximized or minimized
    // window keeps no position or size, one that cannot be resized no size.
    void StorePlacement(std::string_view procedure, const WindowState& window);

    // An entry as Init read it, for settings that hold for the whole run (where the program's
    // data lives, say); empty when missing or when the manager is not readied.
    std::string StartupEntry(std::string_view section, std::string_view key) const;

    std::string Path() const;
    std::vector<SectorRecord> Sectors() const;

private:
    mutable std::mutex m_lock;
    std::optional<rt::SettingsFile> m_file;  // GUARDED_BY(m_lock)
    std::vector<SectorRecord> m_sectors;     // GUARDED_BY(m_lock)
    // The file's sections as read by Init (names folded), kept until Kill; the first placement
    // fetched takes its section from here while m_startupUnused holds.
    std::unordered_map<std::string, rt::SettingsFile::EntryList> m_startup;  // GUARDED_BY(m_lock)
    bool m_startupUnused = false;                                            // GUARDED_BY(m_lock)
};

// The program's global settings manager (constructed by the shell's start-up).
SettingsManager& GlobalSettings();

// The fuzzy matcher: readied and configured, never consulted by the programs.
class FuzzyMatcher {
public:
    enum Option { NoCase = 1, WordOnly = 2 };
    void Init() { m_noCase = false, m_wordOnly = false; }
    void SetOption(Option option, bool on) { (option == NoCase ? m_noCase : m_wordOnly) = on; }
    bool Option(Option option) const { return option == NoCase ? m_noCase : m_wordOnly; }
    // A score from 0 (no match) to 100; case ignored under NoCase, whole words only under WordOnly.
    int Match(std::string_view query, std::string_view text) const;
    void Kill() {}

private:
    bool m_noCase = false, m_wordOnly = false;
};
FuzzyMatcher& GlobalFuzzyMatcher();

}  // namespace classes
