/*
 * Settles which folder is current when a program starts and whether its file can be kept there.
 * The functions answer with a translated error text, or an empty string on success.
 * EnterDataFolder works out the path, makes the folder and then goes through EnterFolder, while
 * CanKeepFile judges whatever folder is current, so it belongs after the change of folder.
 */
#include "shell/start_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/runtime/translation.h"

namespace shell {
namespace {

// A message of the start in the user's language, naming the folder or file.
std::string Said(const char* text, const std::string& name, std::string_view more = {}) {
    return rt::FillIn(rt::Translate(rt::kPlatformTexts, text), {name, more});
}

// mkdir -p, private to the user as the data folders are.
bool MakeFolders(const std::string& path) {
    // Makes each parent in turn: for "/a/b/c" it tries "/a", "/a/b" and "/a/b/c". The search
    // starts at 1 to skip the leading slash, and at the last part substr with npos takes the whole
    // path. EEXIST also covers a plain file of that name, which EnterFolder reports for the last
    // part.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

}  // namespace

std::string EnterFolder(const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) {
        return errno == ENOENT
                   ? Said(SUITE_TEXT("Platform", "the folder '%1' does not exist"), folder)
                   : Said(SUITE_TEXT("Platform", "the folder '%1': %2"), folder,
                          std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        return Said(SUITE_TEXT("Platform", "'%1' is not a folder"), folder);
    }
    if (chdir(folder.c_str()) != 0) {
        return Said(SUITE_TEXT("Platform", "the folder '%1': %2"), folder, std::strerror(errno));
    }
    return {};
}

std::string CanKeepFile(const std::string& file) {
    struct stat status {};
    // lstat does not follow links, so a link whose target is missing counts as being there.
    if (lstat(file.c_str(), &status) == 0 || errno != ENOENT) {
        return {};  // whatever it is, opening it tells the user what is wrong with it
    }
    // Creating a file takes both the right to write to the folder and the right to search it.
    if (access(".", W_OK | X_OK) == 0) {
        return {};
    }
    // Saved at once, since getcwd and free may change errno before the message is made.
    const int why = errno;
    // Given no buffer, getcwd allocates one, which is freed below once copied; free accepts the
    // null of a failure.
    char* here = getcwd(nullptr, 0);
    const std::string folder = here != nullptr ? here : ".";
    std::free(here);
    return Said(
        SUITE_TEXT("Platform", "%1 cannot be created: %2"), file,
        why == EACCES || why == EROFS
            ? Said(SUITE_TEXT("Platform", "the folder '%1' cannot be written"), folder)
            : Said(SUITE_TEXT("Platform", "the folder '%1': %2"), folder, std::strerror(why)));
}

std::string EnterDataFolder(const std::string& program) {
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            // The user database serves when HOME is missing or relative. The result points to
            // storage the library owns, so it is copied into base before anything else can
            // overwrite it.
            const passwd* user = getpwuid(getuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') {
            return rt::Translate(
                rt::kPlatformTexts,
                SUITE_TEXT("Platform", "no home folder to keep the data folder in"));
        }
        base = std::string(home) + "/.local/share";
    }
    const std::string folder = base + "/" + program;
    if (!MakeFolders(folder)) {
        return Said(SUITE_TEXT("Platform", "the folder '%1' cannot be made: %2"), folder,
                    std::strerror(errno));
    }
    return EnterFolder(folder);
}

}  // namespace shell
