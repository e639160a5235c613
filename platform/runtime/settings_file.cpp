#include "platform/runtime/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "platform/runtime/log.h"

namespace rt {
namespace {

// Far above any settings file; a larger file is not read into memory nor written over.
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
// A lock older than this is taken as left behind by a process that died while writing.
constexpr int kStaleLockMs = 10000;
constexpr int kLockWaitMs = 20000;

std::mutex g_programNameLock;
std::string g_programName = "suite";  // GUARDED_BY(g_programNameLock)

// Serialises every read-modify-write of this process; the lock file does it between processes.
std::mutex g_writeLock;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) {
            return false;
        }
    }
    return true;
}

// True the first time `seen` meets the name, in any case.
bool FirstOfName(std::unordered_set<std::string>& seen, std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        c = Fold(c);
    }
    return seen.insert(std::move(folded)).second;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool ValidSection(std::string_view name) {
    return !name.empty() && !HasLineBreak(name) && name.find(']') == std::string_view::npos;
}

bool ValidKey(std::string_view key) {
    return !key.empty() && !HasLineBreak(key) && key.find('=') == std::string_view::npos &&
           key.front() != '[' && key.front() != ';' && key.front() != '#';
}

enum class Kind { Header, BrokenHeader, Entry, Other };

// One line of the file; untouched lines are written back exactly as read.
struct Line {
    std::string text;  // without its line end
    std::string eol;   // "\n", "\r\n", or "" for a last line without one
    Kind kind = Kind::Other;
    std::size_t nameBegin = 0, nameSize = 0;    // section name or key
    std::size_t valueBegin = 0, valueSize = 0;  // entries only

    std::string_view Name() const { return std::string_view(text).substr(nameBegin, nameSize); }
    std::string_view Value() const { return std::string_view(text).substr(valueBegin, valueSize); }
};

void Classify(Line& line, std::size_t start) {
    const std::string_view t = line.text;
    std::size_t i = start;
    while (i < t.size() && IsBlank(t[i])) {
        ++i;
    }
    line.kind = Kind::Other;
    if (i == t.size() || t[i] == ';' || t[i] == '#') {
        return;
    }
    auto span = [&t](std::size_t from, std::size_t to, std::size_t& begin, std::size_t& size) {
        const std::string_view part = Trim(t.substr(from, to - from));
        begin = part.empty() ? from : static_cast<std::size_t>(part.data() - t.data());
        size = part.size();
    };
    if (t[i] == '[') {
        const std::size_t close = t.find(']', i + 1);
        if (close == std::string_view::npos) {
            line.kind = Kind::BrokenHeader;
            return;
        }
        span(i + 1, close, line.nameBegin, line.nameSize);
        line.kind = Kind::Header;
        return;
    }
    const std::size_t eq = t.find('=', i);
    if (eq == std::string_view::npos) {
        return;
    }
    span(i, eq, line.nameBegin, line.nameSize);
    if (line.nameSize == 0) {
        return;
    }
    span(eq + 1, t.size(), line.valueBegin, line.valueSize);
    if (line.valueSize == 0) {
        line.valueBegin = t.size();
    }
    line.kind = Kind::Entry;
}

struct Document {
    std::vector<Line> lines;
    std::string eol = "\n";  // for lines this file did not have
};

Document Parse(const std::string& bytes) {
    Document doc;
    bool eolKnown = false;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        Line line;
        const std::size_t nl = bytes.find('\n', pos);
        if (nl == std::string::npos) {
            line.text = bytes.substr(pos);
            pos = bytes.size();
        } else {
            line.text = bytes.substr(pos, nl - pos);
            line.eol.assign(1, '\n');  // assigning the literal trips a false -Wrestrict of g++ 12
            pos = nl + 1;
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.eol = "\r\n";
            }
            if (!eolKnown) {
                doc.eol = line.eol;
                eolKnown = true;
            }
        }
        // A byte-order mark from another editor must not hide the first header.
        const bool bom = doc.lines.empty() && line.text.starts_with("\xEF\xBB\xBF");
        Classify(line, bom ? 3 : 0);
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

std::string Serialize(const Document& doc) {
    std::string out;
    std::size_t size = 0;
    for (const Line& line : doc.lines) {
        size += line.text.size() + line.eol.size();
    }
    out.reserve(size);
    for (const Line& line : doc.lines) {
        out += line.text;
        out += line.eol;
    }
    return out;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::size_t FindSection(const Document& doc, std::string_view name) {
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        if (doc.lines[i].kind == Kind::Header && SameName(doc.lines[i].Name(), name)) {
            return i;
        }
    }
    return kNone;
}

// One past the last line of the section whose header is at `header`.
std::size_t SectionEnd(const Document& doc, std::size_t header) {
    std::size_t i = header + 1;
    while (i < doc.lines.size() && doc.lines[i].kind != Kind::Header &&
           doc.lines[i].kind != Kind::BrokenHeader) {
        ++i;
    }
    return i;
}

const Line* FindEntry(const Document& doc, std::string_view section, std::string_view key) {
    const std::size_t header = FindSection(doc, section);
    if (header == kNone) {
        return nullptr;
    }
    const std::size_t end = SectionEnd(doc, header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (doc.lines[i].kind == Kind::Entry && SameName(doc.lines[i].Name(), key)) {
            return &doc.lines[i];
        }
    }
    return nullptr;
}

Line MakeLine(std::string text, const std::string& eol) {
    Line line;
    line.text = std::move(text);
    line.eol = eol;
    Classify(line, 0);
    return line;
}

void InsertLine(Document& doc, std::size_t at, Line line) {
    if (at > 0 && doc.lines[at - 1].eol.empty()) {
        doc.lines[at - 1].eol = doc.eol;
    }
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void PutEntry(Document& doc, std::string_view section, std::string_view key,
              std::string_view value) {
    std::size_t header = FindSection(doc, section);
    if (header == kNone) {
        header = doc.lines.size();
        std::string text;  // built in place: "[" + ... trips a false -Wrestrict of g++ 12
        text.reserve(section.size() + 2);
        text.push_back('[');
        text.append(section);
        text.push_back(']');
        InsertLine(doc, header, MakeLine(text, doc.eol));
    }
    const std::size_t end = SectionEnd(doc, header);
    std::size_t after = header + 1;
    for (std::size_t i = header + 1; i < end; ++i) {
        Line& line = doc.lines[i];
        if (line.kind != Kind::Entry) {
            continue;
        }
        if (SameName(line.Name(), key)) {
            // Keep the key as first spelt and the spacing before the value.
            std::string text = line.text.substr(0, line.valueBegin);
            text += value;
            line = MakeLine(std::move(text), line.eol);
            return;
        }
        after = i + 1;
    }
    // New keys go after the section's last entry, before its trailing blank or comment lines.
    InsertLine(doc, after, MakeLine(std::string(key) + "=" + std::string(value), doc.eol));
}

void RemoveEntry(Document& doc, std::string_view section, std::string_view key) {
    const std::size_t header = FindSection(doc, section);
    if (header == kNone) {
        return;
    }
    for (std::size_t i = SectionEnd(doc, header); i > header + 1; --i) {
        const Line& line = doc.lines[i - 1];
        if (line.kind == Kind::Entry && SameName(line.Name(), key)) {
            doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(i - 1));
        }
    }
}

// The entries under a header in file order, the first of each key.
SettingsFile::EntryList SectionEntries(const Document& doc, std::size_t header) {
    SettingsFile::EntryList entries;
    const std::size_t end = SectionEnd(doc, header);
    std::unordered_set<std::string> seen;
    for (std::size_t i = header + 1; i < end; ++i) {
        const Line& line = doc.lines[i];
        if (line.kind != Kind::Entry) {
            continue;
        }
        if (FirstOfName(seen, line.Name())) {
            entries.emplace_back(line.Name(), line.Value());
        }
    }
    return entries;
}

enum class ReadResult { Ok, Missing, Unreadable, Refused };

// Said once for each file: every read of the settings meets it again.
void NoteRefused(const std::string& path, std::string_view why) {
    static std::mutex lock;
    static std::set<std::string> said;
    {
        std::lock_guard guard(lock);
        if (!said.insert(path + "\n" + std::string(why)).second) {
            return;
        }
    }
    log::Warning(log::Category::Runtime, "the settings file " + path + " " + std::string(why) +
                                             ": the defaults are used and nothing is written "
                                             "to it");
}

// A link may lead to another file of its folder only: a write through it would change a file
// elsewhere, one that whoever can write the folder chose.
bool LeavesFolder(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) {
        return false;
    }
    // Followed by hand: the end of a dangling link is where a write would create the file.
    fs::path end = path;
    for (int hops = 0; fs::is_symlink(fs::symlink_status(end, ec)); ++hops) {
        const fs::path next = fs::read_symlink(end, ec);
        if (ec || hops == 40) {
            return true;
        }
        end = next.is_absolute() ? next : end.parent_path() / next;
    }
    const fs::path target = fs::weakly_canonical(end, ec);
    const fs::path folder = fs::weakly_canonical(fs::path(path).parent_path(), ec);
    return ec || target.parent_path() != folder;
}

// Never waits on what is not a regular file (a FIFO, a device): opened without blocking, and
// read only once it proves a regular file.
ReadResult ReadBytes(const std::string& path, std::string& bytes) {
    bytes.clear();
    if (LeavesFolder(path)) {
        NoteRefused(path, "is a link to a file outside its folder");
        return ReadResult::Refused;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return ReadResult::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        if (!S_ISDIR(st.st_mode)) {
            NoteRefused(path, "is not a regular file");
        }
        return ReadResult::Refused;
    }
    if (st.st_size > kMaxFileBytes) {
        return ReadResult::Unreadable;
    }
    // In pieces: a file may grow while it is read.
    char piece[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return ReadResult::Unreadable;
        }
        if (got == 0) {
            return ReadResult::Ok;
        }
        bytes.append(piece, static_cast<std::size_t>(got));
        if (bytes.size() > static_cast<std::size_t>(kMaxFileBytes)) {
            return ReadResult::Unreadable;
        }
    }
}

// The lock file is only ever a regular file of the program's: another thing there is not
// waited on nor read through.
bool LockUsable(const QString& lockPath) {
    struct stat st {};
    if (::lstat(lockPath.toLocal8Bit().constData(), &st) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(st.st_mode);
}

Document Load(const std::string& path) {
    std::string bytes;
    if (ReadBytes(path, bytes) != ReadResult::Ok) {
        return {};
    }
    return Parse(bytes);
}

// QLockFile's own wait sleeps 100 ms and more between tries; two programs closing at once should
// not wait that long for a write of a few hundred bytes.
bool TakeLock(QLockFile& lock) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
    auto pause = std::chrono::milliseconds(1);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError ||
            std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(32));
    }
    return true;
}

// Whether every change makes lines that read back as that change.
bool Fits(std::string_view section, const std::vector<SettingsFile::Change>& changes) {
    if (!ValidSection(section)) {
        return false;
    }
    for (const SettingsFile::Change& change : changes) {
        if (!ValidKey(Trim(change.key)) || (!change.remove && HasLineBreak(change.value))) {
            return false;
        }
    }
    return true;
}

// The whole update of one section: validated, then read, changed and written under both locks.
bool Update(const std::string& path, std::string_view section,
            const std::vector<SettingsFile::Change>& changes) {
    section = Trim(section);
    if (!Fits(section, changes)) {
        return false;
    }
    const QString qpath = QString::fromStdString(path);
    bool onlyRemovals = true;
    for (const SettingsFile::Change& change : changes) {
        onlyRemovals = onlyRemovals && change.remove;
    }
    // Removing from a file that does not exist must not create its folder.
    if (onlyRemovals && !QFileInfo::exists(qpath)) {
        return true;
    }

    auto changed = [&](const std::string& before) {
        Document doc = Parse(before);
        for (const SettingsFile::Change& change : changes) {
            if (change.remove) {
                RemoveEntry(doc, section, Trim(change.key));
            } else {
                PutEntry(doc, section, Trim(change.key), change.value);
            }
        }
        return Serialize(doc);
    };
    // Most writes change nothing (a window placed where it was): a file that already says what
    // the changes say is left alone without the lock, whose file costs a disk sync to take. A
    // file being replaced reads whole, old or new, as the replacement is a rename.
    {
        std::string current;
        const ReadResult read = ReadBytes(path, current);
        if (read == ReadResult::Refused) {
            return false;
        }
        if (read == ReadResult::Ok && changed(current) == current) {
            return true;
        }
    }

    std::lock_guard guard(g_writeLock);
    if (!QDir().mkpath(QFileInfo(qpath).absolutePath())) {
        return false;
    }
    const QString lockPath = qpath + QStringLiteral(".lock");
    if (!LockUsable(lockPath)) {
        NoteRefused(path, "has a lock file that is not a regular file");
        return false;
    }
    QLockFile lock(lockPath);
    lock.setStaleLockTime(kStaleLockMs);
    if (!TakeLock(lock)) {
        return false;
    }

    std::string before;
    const ReadResult read = ReadBytes(path, before);
    if (read != ReadResult::Ok && read != ReadResult::Missing) {
        return false;
    }
    const std::string after = changed(before);
    if (after == before) {
        return true;
    }

    QSaveFile out(qpath);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (out.write(after.data(), static_cast<qint64>(after.size())) !=
        static_cast<qint64>(after.size())) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

}  // namespace

void SetProgramName(std::string_view name) {
    if (name.empty()) {
        return;
    }
    std::lock_guard guard(g_programNameLock);
    g_programName = std::string(name);
}

std::string ProgramName() {
    std::lock_guard guard(g_programNameLock);
    return g_programName;
}

std::string SettingsPath(std::string_view name) {
    namespace fs = std::filesystem;
    if (name.empty()) {
        fs::path config;
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        // The base-directory rules say a relative XDG_CONFIG_HOME is to be ignored.
        if (xdg != nullptr && fs::path(xdg).is_absolute()) {
            config = xdg;
        } else {
            config = fs::path(QDir::homePath().toStdString()) / ".config";
        }
        const std::string program = ProgramName();
        return (config / program / (program + ".ini")).lexically_normal().string();
    }
    std::string given(name);
    for (char& c : given) {
        if (c == '\\') {
            c = '/';
        }
    }
    fs::path path(given);
    if (path.is_relative()) {
        std::error_code error;
        const fs::path current = fs::current_path(error);
        if (!error) {
            path = current / path;
        }
    }
    return path.lexically_normal().string();
}

SettingsFile::SettingsFile(std::string_view name) : m_path(SettingsPath(name)) {}

std::string SettingsFile::Get(std::string_view section, std::string_view key,
                              std::string_view defaultValue) const {
    const Document doc = Load(m_path);
    const Line* line = FindEntry(doc, Trim(section), Trim(key));
    return line != nullptr ? std::string(line->Value()) : std::string(defaultValue);
}

bool SettingsFile::Put(std::string_view section, std::string_view key, std::string_view value) {
    return Update(m_path, section, {Change{std::string(key), std::string(value), false}});
}

bool SettingsFile::Remove(std::string_view section, std::string_view key) {
    return Update(m_path, section, {Change{std::string(key), {}, true}});
}

bool SettingsFile::Apply(std::string_view section, const std::vector<Change>& changes) {
    return Update(m_path, section, changes);
}

SettingsFile::EntryList SettingsFile::Entries(std::string_view section) const {
    const Document doc = Load(m_path);
    const std::size_t header = FindSection(doc, Trim(section));
    return header == kNone ? EntryList() : SectionEntries(doc, header);
}

std::vector<std::pair<std::string, SettingsFile::EntryList>> SettingsFile::AllEntries() const {
    std::vector<std::pair<std::string, EntryList>> sections;
    const Document doc = Load(m_path);
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        if (line.kind != Kind::Header) {
            continue;
        }
        if (FirstOfName(seen, line.Name())) {
            sections.emplace_back(line.Name(), SectionEntries(doc, i));
        }
    }
    return sections;
}

std::vector<std::string> SettingsFile::Sections() const {
    std::vector<std::string> names;
    for (const Line& line : Load(m_path).lines) {
        if (line.kind == Kind::Header) {
            names.emplace_back(line.Name());
        }
    }
    return names;
}

}  // namespace rt
