// Where the server's module is loaded from.

#include "platform/store/server_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/runtime/testing/test_files.h"

namespace store {
namespace {

namespace fs = std::filesystem;

// A module planted beside the current folder is never the one loaded, whatever the program's
// own path says.
TEST(ServerModulePath, NeverRelativeToTheCurrentFolder) {
    const rt::testing::TempFolder temp("server_module_path");
    const fs::path folder = temp.Path() / "work";
    fs::create_directories(folder / "../lib/chronaut-suite");
    std::ofstream(folder / "../lib/chronaut-suite" / kServerModule) << "planted";
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    const std::string installed =
        (fs::path(SUITE_INSTALLED_MODULE_DIR) / kServerModule).lexically_normal().string();
    for (const std::string exe : {"", "rostera", "./rostera", "bin/rostera"}) {
        EXPECT_EQ(ServerModulePath(exe), installed) << exe;
    }
    // A program of the build tree takes the build tree's; an installed one looks beside itself.
    EXPECT_EQ(ServerModulePath(fs::path(SUITE_BUILD_MODULE_DIR).parent_path().parent_path() /
                               "programs" / "rostera" / "rostera"),
              (fs::path(SUITE_BUILD_MODULE_DIR) / kServerModule).string());
    EXPECT_EQ(ServerModulePath((folder / "rostera").string()),
              (folder / "../lib/chronaut-suite" / kServerModule).lexically_normal().string());
    fs::current_path(before);
}

}  // namespace
}  // namespace store
