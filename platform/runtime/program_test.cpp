/*
 * Runs a small program whose hooks write a trace, and compares the order and thread numbers with
 * the expected list; it also checks stack sizes and how message boxes answer once the program must
 * end. The message box handler and the end request outlast a test, so the last test puts both
 * back.
 */
#include "platform/runtime/program.h"

#include <gtest/gtest.h>

#include "platform/runtime/message_box.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Start-up, thread 1's start, the main routine, thread 1's end, shut-down; hooks of further
// threads run on those threads around their procedures.
TEST(Program, RunsModulesInOrder) {
    // Threads 1 and 2 both append to the trace.
    std::mutex lock;
    std::vector<std::string> trace;
    auto log = [&](std::string s) {
        std::lock_guard guard(lock);
        trace.push_back(s + " " + std::to_string(rt::ThreadNumber()));
    };
    std::vector<rt::Module> modules = {
        {"a", [&] { log("startUp a"); }, [&] { log("shutDown a"); }, [&] { log("threadStart a"); },
         [&] { log("threadEnd a"); }},
        {"b", [&] { log("startUp b"); }, [&] { log("shutDown b"); }, nullptr, nullptr},
    };
    int code = rt::RunProgram(modules, [&] {
        log("main");
        std::atomic<bool> done = false;
        rt::StartThread([&] { log("proc"); }, 25'000);
        // Waits for thread 2, so its end is traced before thread 1's and the order is fixed.
        rt::EndOtherThreads({});
        (void)done;
    });
    EXPECT_EQ(code, 0);
    std::vector<std::string> expected = {
        "startUp a 1", "startUp b 1",   "threadStart a 1", "main 1",       "threadStart a 2",
        "proc 2",      "threadEnd a 2", "threadEnd a 1",   "shutDown b 1", "shutDown a 1",
    };
    EXPECT_EQ(trace, expected);
}

TEST(Program, SmallStacksAreEnlarged) {
    // A request of 25,000 bytes must grow to at least 1 MiB, while 64 MiB is kept as asked.
    EXPECT_GE(rt::EffectiveStackSize(25'000), 1u << 20);
    EXPECT_EQ(rt::EffectiveStackSize(64u << 20), 64u << 20);
}

}  // namespace

namespace {

// Once the program is asked to end, no box waits for its user or says yes to anything.
TEST(EndRequest, BoxesAreAnsweredWithTheirWayOut) {
    const rt::MessageBoxHandler before =
        rt::SetMessageBoxHandler([](const rt::MessageRequest&) { return rt::ButtonYes; });
    struct {
        unsigned buttons;
        rt::Button defaultButton;
        rt::Button wayOut;
    } const cases[] = {
        {rt::ButtonYes | rt::ButtonNo | rt::ButtonCancel, rt::ButtonYes, rt::ButtonCancel},
        {rt::ButtonYes | rt::ButtonNo, rt::ButtonYes, rt::ButtonNo},
        {rt::ButtonOk, rt::ButtonOk, rt::ButtonOk},
    };
    for (const auto& c : cases) {
        rt::MessageRequest request;
        request.buttons = c.buttons;
        request.defaultButton = c.defaultButton;
        EXPECT_EQ(rt::ShowMessage(request), rt::ButtonYes) << "the user is asked";
        rt::RequestEnd();
        EXPECT_EQ(rt::ShowMessage(request), c.wayOut);
        // Without this the next case would not reach the handler, whose Yes shows that the user
        // was asked.
        rt::WithdrawEndRequest();
    }
    rt::SetMessageBoxHandler(before);
}

}  // namespace
