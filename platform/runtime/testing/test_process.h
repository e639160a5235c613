#pragma once
// Test support for other processes: the end of a child waited for, and a program that a
// multi-process test starts as another station.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace rt::testing {

// Waits for the child `pid` to end: its exit status, 128 + the signal that ended it, or -1 when
// there is no such child.
inline int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A program started as another station: its stdin and stdout on pipes that no program started
// later inherits, in a folder of its own when one is given. At its end it is either killed or,
// its input closed, waited for. One thread uses one TestProcess.
class TestProcess {
public:
    enum class AtEnd { Kill, Wait };

    TestProcess(const std::string& program, std::vector<std::string> args,
                const std::string& folder = {}, AtEnd atEnd = AtEnd::Wait)
        : m_atEnd(atEnd) {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (!folder.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        }
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_stdin = in[1];
        m_stdout = fdopen(out[0], "r");
    }
    ~TestProcess() {
        if (m_atEnd == AtEnd::Kill) {
            Kill();
        }
        CloseInput();
        if (m_pid > 0) {
            Wait();
        }
        if (m_stdout != nullptr) {
            fclose(m_stdout);
        }
    }
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    bool Started() const { return m_pid > 0 && m_stdout != nullptr; }
    pid_t Pid() const { return m_pid; }
    // The next line the program says; empty at its end.
    std::string Line() {
        char buf[512];
        if (m_stdout == nullptr || fgets(buf, sizeof buf, m_stdout) == nullptr) {
            return {};
        }
        std::string s(buf);
        if (!s.empty() && s.back() == '\n') {
            s.pop_back();
        }
        return s;
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (std::string l = Line(); !l.empty(); l = Line()) {
            out.push_back(l);
        }
        return out;
    }
    // false when the line did not reach the program whole; true once its input is closed.
    bool Send(const std::string& line) {
        const std::string l = line + "\n";
        return m_stdin < 0 || write(m_stdin, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    }
    void CloseInput() {
        if (m_stdin >= 0) {
            close(m_stdin);
            m_stdin = -1;
        }
    }
    void Kill() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
        }
    }
    int Wait() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

private:
    AtEnd m_atEnd;
    pid_t m_pid = -1;
    int m_stdin = -1;
    FILE* m_stdout = nullptr;
};

}  // namespace rt::testing
