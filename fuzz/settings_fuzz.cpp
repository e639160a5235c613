// Arbitrary bytes as a settings file: a read, a write and a removal must neither crash nor lose
// what they just did, and a write must keep the bytes it did not change.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/runtime/settings_file.h"

namespace {

std::string TempFolder() {
    // Memory-backed when there is one: every write syncs to the disk, which bounds the runs.
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "settings_fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    static std::string made;
    made = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    return pattern;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "settings_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = TempFolder();
    const std::string path = folder + "/fuzz.ini";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    rt::SettingsFile file(path);
    file.Get("Main", "XPos", "default");
    file.Sections();
    const bool hadWidth = file.Get("Main", "Width", "\n") != "\n";

    Check(file.Put("Main", "Width", "123"), "put refused");
    Check(file.Get("Main", "width", "default") == "123", "put not read back");
    const std::string written = ReadAll(path);
    // A new entry only adds lines.
    Check(hadWidth || written.size() > bytes.size(), "write lost bytes");

    Check(file.Remove("main", "WIDTH"), "remove refused");
    Check(file.Get("Main", "Width", "default") == "default", "remove not read back");
    return 0;
}
