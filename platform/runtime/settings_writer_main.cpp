// Writes distinct keys into one settings file, for the test of several processes writing at once.
// Usage: settings_writer <file> <section> <key prefix> <count>; exits 0 when every write held.
// settings_writer --die-holding-lock <file> takes the file's lock and ends without releasing it,
// as a program that crashes while writing.

#include <QLockFile>
#include <QString>

#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

#include "platform/runtime/settings_file.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--die-holding-lock") {
        QLockFile lock(QString::fromStdString(rt::SettingsPath(argv[2]) + ".lock"));
        if (!lock.tryLock(0)) {
            return 1;
        }
        _exit(0);
    }
    if (argc != 5) {
        return 2;
    }
    rt::SettingsFile file(argv[1]);
    const std::string section = argv[2];
    const std::string prefix = argv[3];
    const int count = std::atoi(argv[4]);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const std::string key = prefix + std::to_string(i);
        // Every other write goes through Apply, so both paths meet other processes.
        const bool ok = (i % 2 == 0) ? file.Put(section, key, std::to_string(i))
                                     : file.Apply(section, {{key, std::to_string(i), false}});
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
