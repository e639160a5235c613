#include "platform/store/pg/testing/test_server.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "platform/runtime/testing/test_files.h"
#include "platform/runtime/testing/test_process.h"

namespace store::pgtest {
namespace {

namespace fs = std::filesystem;
using rt::testing::ReadAll;
using rt::testing::WaitFor;

constexpr const char* kUser = "suitepg";  // the server's own user when the tests run as root

// The newest server installed the Debian way, or the folder named by SUITE_PG_BIN.
std::string BinFolder() {
    if (const char* env = std::getenv("SUITE_PG_BIN"); env != nullptr && *env != '\0') {
        return env;
    }
    std::string best;
    int bestVersion = -1;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string name = entry.path().filename().string();
        const int version = std::atoi(name.c_str());
        // Names compare as numbers, so 16 beats 9, which plain text order would not give. A
        // missing folder only sets ec, and the result stays empty.
        if (version > bestVersion && fs::exists(entry.path() / "bin" / "postgres", ec)) {
            bestVersion = version;
            best = (entry.path() / "bin").string();
        }
    }
    return best;
}

// Runs `argv` as uid/gid (when root), output to `log`; returns the child's pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& log, uid_t uid, gid_t gid,
            bool dieWithParent) {
    // The list is built before the fork because the child of a threaded process must not allocate.
    // The pointers refer to the strings of argv, which stay alive until the exec.
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // Taken before the fork: the child compares it with getppid to notice a parent that died
    // before prctl took effect, when no signal would come.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    // The child: only async-signal-safe calls from here on.
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int null = open("/dev/null", O_RDONLY);
    if (fd < 0 || null < 0 || dup2(null, 0) < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) {
        _exit(126);
    }
    if (geteuid() == 0) {
        // The order matters: after setuid the process no longer has the right to change its
        // groups.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
            _exit(126);
        }
    }
    // After the change of user, which clears it: no server outlives a test binary that died.
    if (dieWithParent && (prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || getppid() != parent)) {
        _exit(126);
    }
    execv(args[0], args.data());
    _exit(127);
}

// The unprivileged user that owns the server's files. Made once by scripts/setup.sh: a test
// that made it would race the other test binaries, which look it up while it is half written.
bool ServerUser(uid_t& uid, gid_t& gid, std::string& error) {
    if (geteuid() != 0) {
        uid = geteuid();
        gid = getegid();
        return true;
    }
    if (const passwd* pw = getpwnam(kUser); pw != nullptr) {
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        return true;
    }
    error = std::string("no user ") + kUser +
            " for the test server: run scripts/setup.sh, which makes it";
    return false;
}

}  // namespace

TestServer::~TestServer() {
    // A forked copy of the object has the same fields but another pid, and must not stop the
    // server or remove its files.
    if (m_owner == getpid()) {
        Stop();
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
}

TestServer* TestServer::Shared() {
    // Started at the first call and once per process, even if that fails; the static's destructor
    // stops the server at normal exit.
    static std::unique_ptr<TestServer> server = [] {
        auto s = std::make_unique<TestServer>();
        s->Start();
        return s;
    }();
    return server->Running() ? server.get() : nullptr;
}

bool TestServer::Fail(std::string text) {
    m_error = std::move(text);
    return false;
}

bool TestServer::Start() {
    m_owner = getpid();
    const std::string bin = BinFolder();
    if (bin.empty()) {
        return Fail("no database server installed under /usr/lib/postgresql");
    }
    if (!ServerUser(m_uid, m_gid, m_error)) {
        return false;
    }
    std::string templ = (fs::temp_directory_path() / "pgtest_XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        return Fail("no temporary folder");
    }
    m_folder = templ;
    if (chown(m_folder.c_str(), m_uid, m_gid) != 0) {
        return Fail("cannot hand the folder to the server's user");
    }
    // The socket's name holds the port: one derived from the pid keeps parallel runs apart
    // even where they share a folder for sockets.
    m_port = 20000 + static_cast<int>(getpid() % 40000);
    const std::string log = m_folder + "/initdb.log";
    const pid_t init = Spawn({bin + "/initdb", "-D", m_folder + "/data", "-U", "postgres", "-A",
                              "trust", "-E", "UTF8", "--locale=C", "--no-sync"},
                             log, m_uid, m_gid, true);
    if (init < 0 || WaitFor(init) != 0) {
        return Fail("initdb failed: " + ReadAll(log));
    }
    // Who may connect: everybody on the socket (a folder only its owner enters), but two roles
    // that the fault tests use.
    std::ofstream hba(m_folder + "/data/pg_hba.conf", std::ios::trunc);
    hba << "local all refused reject\n"
           "local all secret scram-sha-256\n"
           "local all all trust\n";
    hba.close();
    if (!Run()) {
        return false;
    }
    return Exec(
        "CREATE ROLE refused LOGIN; CREATE ROLE secret LOGIN PASSWORD 'not-given-by-tests';");
}

bool TestServer::Run() {
    const std::string bin = BinFolder();
    m_pid = Spawn(
        {bin + "/postgres", "-D", m_folder + "/data", "-k", m_folder, "-p", std::to_string(m_port),
         "-c", "listen_addresses=", "-c", "fsync=off", "-c", "full_page_writes=off", "-c",
         "max_connections=100", "-c", "shared_buffers=32MB", "-c", "log_min_messages=warning"},
        m_folder + "/server.log", m_uid, m_gid, true);
    if (m_pid < 0) {
        return Fail("cannot start the server");
    }
    return WaitReady();
}

bool TestServer::WaitReady() {
    const std::string conn = ConnInfo();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        if (PQping(conn.c_str()) == PQPING_OK) {
            return true;
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // waitpid has reaped the process, so its number may be given to another; Stop must not
            // signal it.
            m_pid = -1;
            return Fail("the server ended at start: " + ReadAll(m_folder + "/server.log"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Fail("the server did not accept connections within 120 s");
}

bool TestServer::Stop() {
    if (m_pid <= 0) {
        return true;
    }
    kill(m_pid, SIGINT);  // fast shutdown
    WaitFor(m_pid);
    m_pid = -1;
    return true;
}

std::string TestServer::ConnInfo(std::string_view user, std::string_view dbname) const {
    return "host=" + m_folder + " port=" + std::to_string(m_port) + " user=" + std::string(user) +
           " dbname=" + std::string(dbname) + " connect_timeout=10";
}

bool TestServer::Exec(std::string_view sql, std::string_view dbname) {
    PGconn* conn = PQconnectdb(ConnInfo("postgres", dbname).c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (!ok) {
        m_error = PQerrorMessage(conn);
    } else {
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        PGresult* r = PQexec(conn, std::string(sql).c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok) {
            m_error = PQresultErrorMessage(r);
        }
        PQclear(r);
    }
    PQfinish(conn);
    return ok;
}

bool TestServer::CreateDatabase(std::string_view name, std::string_view owner) {
    // CREATE DATABASE cannot run inside a transaction, so it goes alone in its call. The quotes
    // keep capitals in the names.
    return Exec("CREATE DATABASE \"" + std::string(name) + "\" OWNER \"" + std::string(owner) +
                "\"");
}

}  // namespace store::pgtest
