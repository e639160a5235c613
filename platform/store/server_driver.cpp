/*
 * Finds the server module's file, loads it at the first request and hands out the drivers its
 * entry function makes. ServerDriver asks Entry for that function; Entry loads the module once per
 * process and keeps either the function or the reason for the failure. On a failed load the caller
 * still gets a driver, an Unavailable that carries the reason. The load is not tried again until
 * the program restarts.
 */
#include "platform/store/server_driver.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/runtime/busy.h"
#include "platform/store/reason.h"

namespace store {
namespace {

namespace fs = std::filesystem;

// Stands in for the server's driver when its module is missing or broken.
class Unavailable : public Driver {
public:
    // m_name reads m_layout, not the parameter, which has been moved from by then; this relies on
    // m_layout being declared first.
    Unavailable(Layout layout, std::string reason)
        : m_layout(std::move(layout)), m_name(m_layout.table), m_error(std::move(reason)) {}

    void SetName(std::string_view name) override { m_name = name; }
    std::string FullName() const override { return m_name + " (database server)"; }
    // Options are accepted so that setting up goes on and the failure shows at Open, with its
    // reason in ErrorText.
    Result SetOption(std::string_view) override { return Result::Ok; }
    void SetWait(std::chrono::milliseconds) override {}

    Result Open(Access) override { return Result::Error; }
    Result Create() override { return Result::CannotCreate; }
    Result RegainWrite() override { return Result::NotOpen; }
    void Close() override {}
    bool IsOpen() const override { return false; }
    bool IsReadOnly() const override { return false; }

    Result Add(const void*) override { return Result::NotOpen; }
    Result Reserve(const void*) override { return Result::NotOpen; }
    Result ReserveNext(void*) override { return Result::NotOpen; }
    Result Update(const void*) override { return Result::NotOpen; }
    Result Delete(const void*) override { return Result::NotOpen; }
    Result Get(std::int64_t, void*) override { return Result::NotOpen; }
    Result ReadPage(int, PageFrom, std::string_view, int, std::vector<Row>& rows) override {
        // Cleared so that rows of an earlier read are not taken for this one's.
        rows.clear();
        return Result::NotOpen;
    }
    Result Fetch(std::string_view, void*) override { return Result::NotOpen; }
    std::string Position(int, const void*) const override { return {}; }
    Result KeyRange(int, std::string&, std::string&) override { return Result::NotOpen; }
    std::string KeyOf(int, const void*) const override { return {}; }
    bool KeyPrefix(int, std::string_view, std::string&, std::string&) const override {
        return false;
    }
    std::string CollationName() const override { return {}; }
    bool RebuiltAtOpen() const override { return false; }
    void Unwatch() override {}
    bool OthersChanged() override { return false; }

    Result Begin(std::chrono::milliseconds) override { return Result::NotOpen; }
    Result Commit() override { return Result::NotOpen; }
    Result Rollback() override { return Result::NotOpen; }
    bool InTransaction() const override { return false; }
    Result RebuildKeys() override { return Result::NotOpen; }

    const std::string& ErrorText() const override { return m_error; }
    int ErrorCode() const override { return 0; }
    const Layout& GetLayout() const override { return m_layout; }

private:
    Layout m_layout;
    std::string m_name;
    std::string m_error;
};

fs::path ModulePath() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // An unreadable link is passed on as an empty path, which is not absolute and so selects the
    // install prefix.
    return ServerModulePath(ec ? std::string() : exe.string());
}

// Loaded once and kept for the program's life; null with the reason when it cannot be.
ServerDriverFn Entry(std::string& error) {
    static std::once_flag once;
    static ServerDriverFn entry = nullptr;
    static std::string reason;
    // Threads that arrive during the first load wait here. Neither entry nor reason is written
    // again afterwards, so both are read below without a lock.
    std::call_once(once, [] {
        const fs::path path = ModulePath();
        // RTLD_NOW makes an unresolved function fail here, with a reason, instead of at a later
        // call. The handle is never closed, as the entry and its drivers run the module's code.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            // Copied at once, since a later dl call may overwrite the text.
            reason = ::dlerror();
            return;
        }
        entry = reinterpret_cast<ServerDriverFn>(::dlsym(module, kServerEntry));
        if (entry == nullptr) {
            reason =
                Reason(SUITE_TEXT("Message", "%1 has no entry %2"), {path.string(), kServerEntry});
        } else if (auto busy = reinterpret_cast<ServerBusyFn>(::dlsym(module, kServerBusyEntry))) {
            // This entry is optional: a module without it still supplies drivers.
            busy(&rt::ShowBusy);
        }
    });
    error = reason;
    return entry;
}

}  // namespace

// An installed program looks only beside its install; the build tree's module serves only
// programs run from the build tree.
std::string ServerModulePath(const std::string& exe) {
    const fs::path program(exe);
    if (!program.is_absolute()) {
        return (fs::path(SUITE_INSTALLED_MODULE_DIR) / kServerModule).lexically_normal().string();
    }
    std::error_code ec;
    const fs::path bin = program.parent_path();
    const fs::path installed =
        (bin / SUITE_STORE_MODULE_FROM_BIN / kServerModule).lexically_normal();
    // With ec, a path that cannot be examined counts as absent instead of throwing.
    if (fs::exists(installed, ec)) {
        return installed.string();
    }
#ifdef SUITE_BUILD_TREE
    // The closing slash on both sides keeps the match to whole folder names: /src/build/ does not
    // begin /src/build2/bin/.
    const std::string tree = fs::path(SUITE_BUILD_TREE).lexically_normal().string() + "/";
    if ((bin.lexically_normal().string() + "/").starts_with(tree)) {
        return (fs::path(SUITE_BUILD_MODULE_DIR) / kServerModule).string();
    }
#endif
    // Returned though no file was found there, so that the failed load concerns the place where
    // the module is expected.
    return installed.string();
}

std::unique_ptr<Driver> ServerDriver(const Layout& layout, const std::string& connection) {
    std::string error;
    if (ServerDriverFn entry = Entry(error)) {
        // The raw pointer goes straight into the unique_ptr, which owns it from here.
        return std::unique_ptr<Driver>(entry(&layout, connection.c_str()));
    }
    return std::make_unique<Unavailable>(
        layout, Reason(SUITE_TEXT("Message", "the database server's driver cannot be loaded: %1"),
                       {error}));
}

}  // namespace store
