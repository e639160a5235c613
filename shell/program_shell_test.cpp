/*
 * Enters the shell with small made-up programs and checks two things: the order of its steps from
 * start-up to shut-down, read from the trace, and the separation of threads, whose codes, error
 * status and procedure names must not reach one another. The programs open no window; their first
 * procedure starts threads and waits for them, and the results are collected in locals of the test
 * that the callbacks capture by reference.
 */
#include "shell/program_shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/classes/error_manager.h"
#include "platform/display/test/test_display.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/testing/test_files.h"
#include "shell/globals.h"

namespace {

class TempHome : public ::testing::Test {
protected:
    // The trace function set by a test refers to that test's locals, so it is removed before
    // another test enters the shell.
    void TearDown() override { shell::SetTrace({}); }
    rt::testing::TempFolder m_home{"shell_test"};
    rt::testing::EnvRollback m_config{"XDG_CONFIG_HOME", m_home.Path().c_str()};
    disp::TestDisplay m_display;
    const disp::Environment m_env{m_display, rt::SystemClock()};
};

using ShellOrder = TempHome;

// The shell's steps in order; FileSetUp for thread 1 only after the services are readied, for
// every other thread at its start; FileTearDown once per thread at its end.
TEST_F(ShellOrder, StartUpMainRoutineAndShutDown) {
    std::mutex lock;
    std::vector<std::string> trace;
    // The shell calls this with its trace lock held, so it must not call SetTrace itself.
    shell::SetTrace([&](const std::string& step) {
        std::lock_guard guard(lock);
        trace.push_back(step);
    });
    shell::ProgramTable program;
    program.name = "shelltest";
    program.fileSetUp = [] {};
    program.fileTearDown = [] {};
    program.firstProcedure = [](const disp::Environment&) {
        rt::StartThread([] {}, 25'000);
        // Thread 1 traces nothing between firstProcedure and mainEnd, so the four steps of thread
        // 2 can stand in one place only.
        rt::EndOtherThreads({});
    };
    EXPECT_EQ(shell::Enter(program, m_env), 0);
    const std::vector<std::string> expected = {
        "startUp 1",      "threadStart 1", "main 1",         "FileSetUp 1", "firstProcedure 1",
        "threadStart 2",  "FileSetUp 2",   "FileTearDown 2", "threadEnd 2", "mainEnd 1",
        "FileTearDown 1", "threadEnd 1",   "shutDown 1",
    };
    EXPECT_EQ(trace, expected);
}

using ShellThreads = TempHome;

// A new thread finds its codes at 0 whatever another thread holds, and the error manager's name
// list answers each thread with its own innermost window.
TEST_F(ShellThreads, PerThreadGlobalsAndProcedureNames) {
    std::atomic<int> failures = 0;
    shell::ProgramTable program;
    program.name = "shelltest";
    program.firstProcedure = [&](const disp::Environment&) {
        shell::RequestCode = 7;
        shell::ResponseCode = 8;
        shell::NavigationRequest = 9;
        classes::ErrorManager& errors = classes::GlobalErrors();
        // The trailing blanks are expected to be cut off: the check at the end wants the name back
        // as MainFrame.
        errors.SetProcedureName("MainFrame   ");
        errors.SetFile("thread one's file");
        for (int i = 0; i < 4; ++i) {
            rt::StartThread(
                [&failures, i] {
                    classes::ErrorManager& e = classes::GlobalErrors();
                    // Thread 1 holds 7, 8, 9 and a file name at this moment, so a variable shared
                    // between threads would show here as a value other than 0 or empty.
                    if (shell::RequestCode != 0 || shell::ResponseCode != 0 ||
                        shell::NavigationRequest != 0 || !e.Status().file.empty()) {
                        ++failures;
                    }
                    if (!e.GetProcedureName().empty()) {
                        ++failures;
                    }
                    const std::string name = "Window" + std::to_string(i);
                    for (int round = 0; round < 200; ++round) {
                        e.SetProcedureName(name);
                        // Four threads add and remove the same name Inner side by side, so a
                        // removal that took another thread's entry could be caught by the checks
                        // below.
                        e.SetProcedureName("Inner");
                        if (e.GetProcedureName() != "Inner") {
                            ++failures;
                        }
                        e.DelProcedureName();
                        if (e.GetProcedureName() != name) {
                            ++failures;
                        }
                        e.DelProcedureName();
                    }
                },
                25'000);
        }
        rt::EndOtherThreads({});
        if (errors.GetProcedureName() != "MainFrame" || shell::RequestCode != 7 ||
            errors.Status().file != "thread one's file") {
            ++failures;
        }
        errors.DelProcedureName();
    };
    EXPECT_EQ(shell::Enter(program, m_env), 0);
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
