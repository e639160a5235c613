#pragma once
// What tests that touch files share: a folder of the test's own under the temporary directory,
// whole files read and written as bytes, and an environment variable set for one test. For
// tests only; header-only, so any test target may include it.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace rt::testing {

// A new empty folder "<prefix>.XXXXXX" under the temporary directory (or `base`), unique across
// the processes that run tests at once. It goes with everything in it when the object goes, also
// when a test has taken away the write permission of the folder itself.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix, const std::filesystem::path& base =
                                                       std::filesystem::temp_directory_path()) {
        std::string pattern = (base / (prefix + ".XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        }
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Sets (or, with nullptr, clears) an environment variable and puts the old value back when it
// goes.
class EnvRollback {
public:
    EnvRollback(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvRollback() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
    EnvRollback(const EnvRollback&) = delete;
    EnvRollback& operator=(const EnvRollback&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

}  // namespace rt::testing
