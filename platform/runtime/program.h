#pragma once
// Program entry, modules and runtime threads.
//
// A program is a list of modules and a main routine. RunProgram runs, in this order: every
// module's start-up (in list order), thread 1's thread start, the main routine on thread 1,
// thread 1's thread end, every module's shut-down (reverse order). Every further thread made
// by StartThread runs the thread-start hooks before its procedure and the thread-end hooks
// after it. Hooks run on the thread they concern.
//
// Thread numbers: 1 is the main routine's thread; later threads count up from 2. The process's
// own main thread (which runs the window system) has no runtime thread number (0).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace rt {

struct Module {
    std::string name;
    std::function<void()> startUp;
    std::function<void()> shutDown;
    std::function<void()> threadStart;
    std::function<void()> threadEnd;
};

// Runs the program on a new runtime thread 1 and waits for it. `host`, when given, runs on the
// calling thread while thread 1 runs (the window system's event loop) and must return once
// `stopHost` is called; RunProgram calls stopHost when thread 1 has finished its thread end.
// Returns the process exit code (0, or 1 when a start-up routine failed by throwing).
struct Host {
    std::function<void()> run;
    std::function<void()> stop;
};
int RunProgram(std::vector<Module> modules, std::function<void()> mainRoutine, Host host = {});

// Starts `procedure` on a new runtime thread with at least `stackBytes` of stack (the runtime
// enlarges small requests to what it needs to run safely). Returns the new thread's number.
// The thread is detached from its starter; the runtime joins it at the end of the program.
int StartThread(std::function<void()> procedure, std::size_t stackBytes);

// The calling thread's runtime number, 0 on a thread the runtime did not start.
int ThreadNumber();

// The stack size the runtime gives a thread for a requested size.
std::size_t EffectiveStackSize(std::size_t requested);

// Runs `closeOthers` (which asks every thread but the caller to end), then waits until all
// runtime threads other than the caller have ended. Used at program end.
void EndOtherThreads(const std::function<void()>& closeOthers);

// Number of runtime threads currently running (thread 1 included).
int RunningThreads();

// The program is asked from outside to end (SIGTERM, SIGINT or SIGHUP, the session ending):
// every window is to close as its user would close it, but without asking, so that placements
// are stored and nothing confirmed is lost. From then on message boxes are answered at once with
// their way out (message_box.h). Any thread may ask and look.
void RequestEnd();
bool EndRequested();
// For tests: the request taken back.
void WithdrawEndRequest();

}  // namespace rt
