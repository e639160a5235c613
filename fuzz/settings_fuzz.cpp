// Arbitrary bytes as a settings file: a read, a write and a removal must neither crash nor lose
// what they just did, and a write must keep the bytes it did not change.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/runtime/settings_file.h"
#include "platform/runtime/testing/test_files.h"

namespace {

// Memory-backed when there is one: every write syncs to the disk, which bounds the runs.
std::filesystem::path FastFolder() {
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error)
               ? std::filesystem::path("/dev/shm")
               : std::filesystem::temp_directory_path();
}

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "settings_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const rt::testing::TempFolder folder("settings_fuzz", FastFolder());
    const std::string path = (folder.Path() / "fuzz.ini").string();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    rt::testing::WriteAll(path, bytes);

    rt::SettingsFile file(path);
    file.Get("Main", "XPos", "default");
    file.Sections();
    const bool hadWidth = file.Get("Main", "Width", "\n") != "\n";

    Check(file.Put("Main", "Width", "123"), "put refused");
    Check(file.Get("Main", "width", "default") == "123", "put not read back");
    const std::string written = rt::testing::ReadAll(path);
    // A new entry only adds lines.
    Check(hadWidth || written.size() > bytes.size(), "write lost bytes");

    Check(file.Remove("main", "WIDTH"), "remove refused");
    Check(file.Get("Main", "Width", "default") == "default", "remove not read back");
    return 0;
}
