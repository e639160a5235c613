#pragma once
// A private database server for tests: made by initdb in a temporary folder, run by an
// unprivileged user (a dedicated system user when the tests run as root), listening only on a
// socket in that folder, and stopped and removed at the end. Nothing but this machine is ever
// contacted.
//
// One server per test binary: Shared() starts it at its first use and stops it when the
// process that started it exits. Roles the tests rely on: the superuser "postgres" (trusted
// on the socket), "refused" (every connection rejected) and "secret" (a password that the
// tests never give).

#include <sys/types.h>
#include <string>
#include <string_view>

namespace store::pgtest {

class TestServer {
public:
    TestServer() = default;
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // The server of this test binary, started on first use; nullptr (with Error()) when it
    // could not be started.
    static TestServer* Shared();

    bool Start();
    // Fast shutdown (open transactions rolled back, clients cut off); the folder is kept.
    bool Stop();
    bool Restart() { return Stop() && Run(); }
    bool Running() const { return m_pid > 0; }

    // A libpq connection string for a role and database of this server.
    std::string ConnInfo(std::string_view user = "postgres",
                         std::string_view dbname = "postgres") const;
    // Runs SQL as the superuser; false with Error() on failure.
    bool Exec(std::string_view sql, std::string_view dbname = "postgres");
    // A new database, empty, owned by `owner`.
    bool CreateDatabase(std::string_view name, std::string_view owner = "postgres");

    const std::string& Folder() const { return m_folder; }
    int Port() const { return m_port; }
    const std::string& Error() const { return m_error; }

private:
    bool Run();
    bool WaitReady();
    bool Fail(std::string text);

    std::string m_folder;
    std::string m_error;
    int m_port = 0;
    pid_t m_pid = -1;
    pid_t m_owner = -1;  // the process that started it
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

}  // namespace store::pgtest
