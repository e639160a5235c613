/*
 * Runs a program as a list of modules and a main routine on threads it starts itself, and keeps
 * count of those threads. RunProgram fills the shared registry, launches thread 1 and joins it,
 * while the calling thread is free for the host's event loop. launch and threadEntry keep the
 * running count under the registry's lock, and EndOtherThreads waits on it. The module list must
 * be in place before thread 1 starts, since the hooks read it without the lock. The end request is
 * a separate atomic flag that is only stored and reported here.
 */
#include "platform/runtime/program.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "platform/runtime/log.h"

namespace rt {
namespace {

#if defined(SUITE_SANITIZED)
// Sanitizers keep shadow frames and redzones on the stack.
constexpr std::size_t kMinimumStack = 8u << 20;
#else
// Enough for the window manager, the pictures and the store driver's deepest calls.
constexpr std::size_t kMinimumStack = 1u << 20;
#endif

struct Registry {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Module> modules;  // GUARDED_BY(lock) for writes; read-only while threads run
    int nextNumber = 2;           // GUARDED_BY(lock)
    int running = 0;              // GUARDED_BY(lock)
};

Registry& registry() {
    static Registry r;
    return r;
}

// Stays 0 on a thread not started here. threadEntry sets it before the body runs, so the
// thread-start hooks can already ask for their number.
thread_local int t_threadNumber = 0;

void runThreadStart() {
    for (const Module& m : registry().modules) {
        if (m.threadStart) {
            m.threadStart();
        }
    }
}

// Reverse of the start order, so a module's end hook runs while the modules listed before it are
// still set up for this thread.
void runThreadEnd() {
    const auto& modules = registry().modules;
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
        if (it->threadEnd) {
            it->threadEnd();
        }
    }
}

struct ThreadStart {
    std::function<void()> body;
    int number;
};

void* threadEntry(void* arg) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
    t_threadNumber = start->number;
    start->body();
    // The procedure and what it captured are destroyed before the count drops, so a waiter cannot
    // go on while their destructors still run.
    start.reset();
    Registry& r = registry();
    {
        // Notified under the lock: once a waiter sees the count drop, nothing here touches the
        // registry again.
        std::lock_guard guard(r.lock);
        --r.running;
        r.changed.notify_all();
    }
    return nullptr;
}

pthread_t launch(std::function<void()> body, int number, std::size_t stackBytes, bool detached) {
    Registry& r = registry();
    {
        // Counted before the thread exists, so EndOtherThreads called straight after StartThread
        // waits for the new thread even if it has not run yet.
        std::lock_guard guard(r.lock);
        ++r.running;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, EffectiveStackSize(stackBytes));
    if (detached) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    }
    pthread_t id{};
    // threadEntry takes ownership once the thread is created; if creation fails it never runs, so
    // the object is deleted below.
    auto* start = new ThreadStart{std::move(body), number};
    if (pthread_create(&id, &attr, threadEntry, start) != 0) {
        delete start;
        std::lock_guard guard(r.lock);
        --r.running;
        log::Warning(log::Category::Runtime, "cannot start thread " + std::to_string(number));
        id = {};
    }
    pthread_attr_destroy(&attr);
    return id;
}

}  // namespace

std::size_t EffectiveStackSize(std::size_t requested) {
    return std::max(requested, kMinimumStack);
}

int ThreadNumber() {
    return t_threadNumber;
}

int StartThread(std::function<void()> procedure, std::size_t stackBytes) {
    Registry& r = registry();
    int number;
    {
        std::lock_guard guard(r.lock);
        number = r.nextNumber++;
    }
    launch(
        [procedure = std::move(procedure)] {
            runThreadStart();
            procedure();
            runThreadEnd();
        },
        number, stackBytes, true);
    return number;
}

namespace {
std::atomic<bool> g_endRequested{false};
}  // namespace

void RequestEnd() {
    g_endRequested = true;
}

bool EndRequested() {
    return g_endRequested;
}

void WithdrawEndRequest() {
    g_endRequested = false;
}

int RunningThreads() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.running;
}

void EndOtherThreads(const std::function<void()>& closeOthers) {
    Registry& r = registry();
    // The caller is part of the count only if it is a runtime thread. With thread 1 calling and
    // two more running, the count is 3 and the wait lasts until it is 1.
    const int self = ThreadNumber() != 0 ? 1 : 0;
    std::unique_lock guard(r.lock);
    while (r.running > self) {
        // Asked again now and then: a thread that was just starting when the first request went
        // out may have opened its window since.
        if (closeOthers) {
            // The mutex is not recursive and ending threads need it to count themselves out, so
            // the callback runs without it.
            guard.unlock();
            closeOthers();
            guard.lock();
        }
        r.changed.wait_for(guard, std::chrono::milliseconds(200),
                           [&] { return r.running <= self; });
    }
}

int RunProgram(std::vector<Module> modules, std::function<void()> mainRoutine, Host host) {
    Registry& r = registry();
    {
        std::lock_guard guard(r.lock);
        r.modules = std::move(modules);
        r.nextNumber = 2;
    }
    std::atomic<int> exitCode = 0;
    pthread_t thread1 = launch(
        [&] {
            // Counts the modules whose start-up returned. If the second of three throws, this is
            // 1: the main routine is skipped and only the first module is shut down.
            std::size_t started = 0;
            try {
                for (const Module& m : r.modules) {
                    if (m.startUp) {
                        m.startUp();
                    }
                    ++started;
                }
            } catch (const std::exception& e) {
                log::Warning(log::Category::Runtime, std::string("start-up failed: ") + e.what());
                exitCode = 1;
            }
            if (exitCode == 0) {
                runThreadStart();
                mainRoutine();
                runThreadEnd();
            }
            for (std::size_t i = started; i-- > 0;) {
                if (r.modules[i].shutDown) {
                    r.modules[i].shutDown();
                }
            }
            // Comes after the shut-downs, so the host's loop still runs during them, and after a
            // failed start-up too, since host.run waits for it.
            if (host.stop) {
                host.stop();
            }
        },
        1, kMinimumStack, false);
    if (host.run) {
        host.run();
    }
    // The thread's body captures this function's locals by reference, so they must outlive it.
    pthread_join(thread1, nullptr);
    return exitCode;
}

}  // namespace rt
