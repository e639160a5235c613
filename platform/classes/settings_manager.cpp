/*
 * Keeps window placements and a list of sector records in a settings file, and scores how well a
 * query matches a text. Init reads the whole file once into a start-up copy, which supplies the
 * sectors, the first window's placement and StartupEntry. Kill writes the sectors back and drops
 * both file and copy, so it comes last. In between, placements are written straight to the file,
 * and m_lock guards all of this state. The matcher in the second half shares nothing with the
 * settings.
 */
#include "platform/classes/settings_manager.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "platform/runtime/utf8_text.h"

namespace classes {
namespace {

namespace keys = settings_keys;

// A stored number, or NotSet for a missing or damaged one: a damaged value must not move a
// window to 0,0 or shrink it to nothing.
std::int32_t ReadNumber(const std::string& text) {
    std::string_view digits = text;
    // std::from_chars accepts a minus sign but no plus, so "+12" would otherwise count as damaged.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    std::int32_t value = kNotSet;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must fill the whole text: "12px" stops the parse early and gives kNotSet, as does
    // a value too large for 32 bits.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return kNotSet;
    }
    return value;
}

// Cut to the field size without splitting a UTF-8 character.
std::string Field(std::string_view part) {
    return std::string(part.substr(0, rt::utf8::BoundaryAtOrBefore(part, kSectorFieldSize)));
}

// Missing fields are filled from the first: "A" gives A, A, A and "A,B" gives A, B, A. A fourth
// field is dropped. An empty value still yields one empty part, so parts[0] exists.
SectorRecord SplitRecord(std::string_view value) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (parts.size() < 3) {
        const std::size_t comma = value.find(',', from);
        parts.push_back(
            value.substr(from, comma == std::string_view::npos ? value.npos : comma - from));
        if (comma == std::string_view::npos) {
            break;
        }
        from = comma + 1;
    }
    SectorRecord record;
    record.FAMILY = Field(parts[0]);
    record.ITEM = parts.size() > 1 ? Field(parts[1]) : record.FAMILY;
    record.TYPE = parts.size() > 2 ? Field(parts[2]) : record.FAMILY;
    return record;
}

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged. Names must be folded
// both when stored and when looked up, or the lookup misses.
std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return folded;
}

// A section read in one pass, so that the entries read together come from one state of the file.
class SectionSnapshot {
public:
    SectionSnapshot(const rt::SettingsFile& file, std::string_view section)
        : SectionSnapshot(file.Entries(section)) {}
    explicit SectionSnapshot(rt::SettingsFile::EntryList entries) {
        for (auto& [key, value] : entries) {
            // emplace keeps the first of several keys that differ only in case, the same one
            // StartupEntry's scan returns.
            m_entries.emplace(FoldName(key), std::move(value));
        }
    }
    const std::string* Find(std::string_view key) const {
        const auto it = m_entries.find(FoldName(key));
        return it == m_entries.end() ? nullptr : &it->second;
    }
    std::string Get(std::string_view key, std::string_view defaultValue) const {
        const std::string* value = Find(key);
        return value != nullptr ? *value : std::string(defaultValue);
    }

private:
    std::unordered_map<std::string, std::string> m_entries;
};

std::vector<SectorRecord> ReadSectors(const SectionSnapshot& section) {
    std::int32_t count = 0;
    if (const std::string* text = section.Find(keys::kSectors)) {
        // The clamp keeps a damaged count from driving the reserve and the loop below; the result
        // lies between 0 and kMaxSectors.
        count = std::clamp(ReadNumber(*text), 0, kMaxSectors);
    }
    std::vector<SectorRecord> sectors;
    sectors.reserve(static_cast<std::size_t>(count));
    for (std::int32_t n = 1; n <= count; ++n) {
        const std::string* value =
            section.Find(std::string(keys::kSectorPrefix) + std::to_string(n));
        // A missing entry still takes its place in the list, so record n stays at index n - 1.
        sectors.push_back(
            SplitRecord(value != nullptr ? std::string_view(*value) : keys::kUnknown));
    }
    return sectors;
}

}  // namespace

void SettingsManager::Init(std::string_view fileName, SettingsKind /*kind: one kind only*/) {
    std::lock_guard guard(m_lock);
    m_file.emplace(fileName);
    m_startupUnused = true;
    // One read at start-up serves the bookkeeping and the first window's placement.
    m_startup.clear();
    for (auto& [section, entries] : m_file->AllEntries()) {
        m_startup.emplace(FoldName(section), std::move(entries));
    }
    const auto bookkeeping = m_startup.find(FoldName(keys::kBookkeeping));
    // The entries are copied, not moved, because StartupEntry may still ask for this section
    // later.
    m_sectors = ReadSectors(SectionSnapshot(
        bookkeeping != m_startup.end() ? bookkeeping->second : rt::SettingsFile::EntryList()));
}

// Does nothing before Init or on a second call. Afterwards FetchPlacement returns an unfilled
// placement, and Path and StartupEntry return empty strings.
void SettingsManager::Kill() {
    std::lock_guard guard(m_lock);
    if (!m_file) {
        return;
    }
    std::vector<rt::SettingsFile::Change> changes;
    changes.push_back({std::string(keys::kSectors), std::to_string(m_sectors.size()), false});
    for (std::size_t i = 0; i < m_sectors.size(); ++i) {
        const SectorRecord& r = m_sectors[i];
        // Entries are numbered from 1, as ReadSectors expects, and go out in one Apply together
        // with their count.
        changes.push_back({std::string(keys::kSectorPrefix) + std::to_string(i + 1),
                           r.FAMILY + "," + r.ITEM + "," + r.TYPE, false});
    }
    m_file->Apply(keys::kBookkeeping, changes);
    m_file.reset();
    m_sectors.clear();
    m_startup.clear();
}

WindowPlacement SettingsManager::FetchPlacement(std::string_view procedure) {
    WindowPlacement p;
    std::lock_guard guard(m_lock);
    if (!m_file) {
        return p;
    }
    // The first window takes its placement from the start-up read; later windows read the
    // file afresh, since other copies of the program may have written it meanwhile.
    rt::SettingsFile::EntryList startup;
    const bool fromStartup = m_startupUnused;
    if (fromStartup) {
        // Used up by the first call even if the start-up read has no section for this procedure;
        // that window then gets the unfilled placement.
        m_startupUnused = false;
        if (const auto it = m_startup.find(FoldName(procedure)); it != m_startup.end()) {
            startup = it->second;
        }
    }
    const SectionSnapshot section =
        fromStartup ? SectionSnapshot(std::move(startup)) : SectionSnapshot(*m_file, procedure);
    const std::string maximize = section.Get(keys::kMaximize, "");
    // The maximize entry decides whether a placement was stored at all: unless it is exactly kYes
    // or kNo, GOT is left unset and the other entries are ignored.
    if (maximize != keys::kYes && maximize != keys::kNo) {
        return p;
    }
    p.MAXIMIZED = maximize == keys::kYes ? 1 : 0;
    p.MINIMIZED = section.Get(keys::kMinimize, "") == keys::kYes ? 1 : 0;
    const std::string notSet = std::to_string(kNotSet);
    p.X = ReadNumber(section.Get(keys::kXPos, notSet));
    p.Y = ReadNumber(section.Get(keys::kYPos, notSet));
    p.W = ReadNumber(section.Get(keys::kWidth, notSet));
    p.H = ReadNumber(section.Get(keys::kHeight, notSet));
    p.GOT = 1;
    return p;
}

void SettingsManager::StorePlacement(std::string_view procedure, const WindowState& window) {
    WindowPlacement p;
    p.MAXIMIZED = window.maximized ? 1 : 0;
    p.MINIMIZED = window.minimized ? 1 : 0;
    // A maximized or minimized window's position and size are not its normal ones, so they are
    // left out; a window of fixed size stores its position only.
    if (p.MAXIMIZED == 0 && p.MINIMIZED == 0) {
        p.X = window.x;
        p.Y = window.y;
        if (window.resizable) {
            p.W = window.width;
            p.H = window.height;
        }
    }

    auto yesNo = [](std::uint8_t on) { return std::string(on != 0 ? keys::kYes : keys::kNo); };
    // A value of kNotSet is never written as a number: it goes out as empty text with the change's
    // last flag set.
    auto number = [](std::string_view key, std::int32_t value) {
        return rt::SettingsFile::Change{std::string(key),
                                        value == kNotSet ? std::string() : std::to_string(value),
                                        value == kNotSet};
    };
    const std::vector<rt::SettingsFile::Change> changes = {
        {std::string(keys::kMaximize), yesNo(p.MAXIMIZED), false},
        {std::string(keys::kMinimize), yesNo(p.MINIMIZED), false},
        number(keys::kXPos, p.X),
        number(keys::kYPos, p.Y),
        number(keys::kWidth, p.W),
        number(keys::kHeight, p.H),
    };
    std::lock_guard guard(m_lock);
    if (m_file) {
        m_file->Apply(procedure, changes);
    }
    // Our own write makes the start-up read stale for placements.
    m_startupUnused = false;
}

std::string SettingsManager::StartupEntry(std::string_view section, std::string_view key) const {
    std::lock_guard guard(m_lock);
    const auto it = m_startup.find(FoldName(section));
    if (it == m_startup.end()) {
        return {};
    }
    const std::string folded = FoldName(key);
    for (const auto& [name, value] : it->second) {
        if (FoldName(name) == folded) {
            return value;
        }
    }
    return {};
}

std::string SettingsManager::Path() const {
    std::lock_guard guard(m_lock);
    return m_file ? m_file->Path() : std::string();
}

std::vector<SectorRecord> SettingsManager::Sectors() const {
    std::lock_guard guard(m_lock);
    return m_sectors;
}

// Built on the first call; the language makes that safe even when several threads call at once.
SettingsManager& GlobalSettings() {
    static SettingsManager manager;
    return manager;
}

// ---------------------------------------------------------------------------------------------
// Fuzzy matcher

namespace {

char FoldIf(char c, bool noCase) {
    return (noCase && c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes from 0x80 up count as word characters, so a UTF-8 letter made of several bytes does not
// break a word apart.
bool IsWordChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           u >= 0x80;
}

std::vector<std::string> Words(std::string_view text, bool noCase) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (IsWordChar(c)) {
            word += FoldIf(c, noCase);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is collected.
            word.clear();
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

// Scales part/whole into low..high, rounding down: 4 of 10 between 50 and 99 gives 50 + 196 / 10 =
// 69. Needs part <= whole and low <= high, as the product is unsigned.
int Ratio(std::size_t part, std::size_t whole, int low, int high) {
    return low + static_cast<int>((high - low) * part / std::max<std::size_t>(whole, 1));
}

}  // namespace

int FuzzyMatcher::Match(std::string_view query, std::string_view text) const {
    if (query.empty() || text.empty()) {
        return 0;
    }
    if (m_wordOnly) {
        // Every word of the query must be a whole word of the text, in order.
        const std::vector<std::string> q = Words(query, m_noCase);
        const std::vector<std::string> t = Words(text, m_noCase);
        if (q.empty()) {
            return 0;
        }
        // Only the words are compared, so texts that differ just in spacing or punctuation still
        // score 100.
        if (q == t) {
            return 100;
        }
        std::size_t at = 0;
        for (const std::string& word : q) {
            while (at < t.size() && t[at] != word) {
                ++at;
            }
            if (at == t.size()) {
                return 0;
            }
            // Steps past the matched word, so a word repeated in the query needs as many
            // occurrences in the text.
            ++at;
        }
        // "red car" against "red sports car" matches 2 of 3 words: 50 + 98 / 3 = 82.
        return Ratio(q.size(), t.size(), 50, 99);
    }

    std::string q, t;
    for (char c : query) {
        q += FoldIf(c, m_noCase);
    }
    for (char c : text) {
        t += FoldIf(c, m_noCase);
    }
    if (q == t) {
        return 100;
    }
    // A contiguous match scores at least 50 and a scattered one at most 49, so the two kinds never
    // overlap in rank.
    if (t.find(q) != std::string::npos) {
        return Ratio(q.size(), t.size(), 50, 99);
    }
    // The query's characters in order, scored by how tightly they sit together.
    std::size_t first = std::string::npos, at = 0;
    for (char c : q) {
        // Each character takes the first place at or after the previous match; one that cannot be
        // found ends the match with 0.
        at = t.find(c, at);
        if (at == std::string::npos) {
            return 0;
        }
        if (first == std::string::npos) {
            first = at;
        }
        ++at;
    }
    // `at` is now one past the last match, so at - first is the span covered. "abc" in "a1b2c"
    // spans 5: 1 + 48 * 3 / 5 = 29.
    return Ratio(q.size(), at - first, 1, 49);
}

FuzzyMatcher& GlobalFuzzyMatcher() {
    static FuzzyMatcher matcher;
    return matcher;
}

}  // namespace classes
