// Where the server's module is loaded from.

#include "platform/store/server_driver.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/runtime/busy.h"
#include "platform/runtime/testing/test_files.h"
#include "platform/store/testing/store_records.h"

namespace store {
namespace {

namespace fs = std::filesystem;

// A module planted beside the current folder is never the one loaded, whatever the program's
// own path says.
TEST(ServerModulePath, NeverRelativeToTheCurrentFolder) {
    const rt::testing::TempFolder temp("server_module_path");
    const fs::path folder = temp.Path() / "work";
    const fs::path beside = folder / SUITE_STORE_MODULE_FROM_BIN;
    fs::create_directories(beside);
    std::ofstream(beside / kServerModule) << "planted";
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
              (beside / kServerModule).lexically_normal().string());
    fs::current_path(before);
}

// A server that takes the connection and never answers: the open through the loaded module ends
// within its bound, with the program's busy cursor shown meanwhile.
TEST(ServerDriver, ServerThatNeverAnswersEndsTheOpenWithinItsBound) {
    const rt::testing::TempFolder folder("silent_server");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket = (folder.Path() / ".s.PGSQL.5432").string();
    ASSERT_LT(socket.size(), sizeof address.sun_path);
    socket.copy(address.sun_path, socket.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    std::atomic<int> on{0}, off{0};
    const rt::BusyHandler previous = rt::SetBusyHandler([&](bool shown) { ++(shown ? on : off); });
    auto driver = ServerDriver(fixture::TestLayout(),
                               "host=" + folder.Path().string() + " port=5432 dbname=people");
    ASSERT_EQ(driver->SetOption("Answer=1"), Result::Ok) << driver->ErrorText();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(driver->Open(Access::ReadWrite), Result::Error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    EXPECT_EQ(driver->ErrorText(), "the database server did not answer within 1 second");
    EXPECT_EQ(on.load(), 1);
    EXPECT_EQ(off.load(), 1);
    rt::SetBusyHandler(previous);
    ::close(listener);
}

}  // namespace
}  // namespace store
