/*
 * Runs a program from its table. Enter hands the runtime a module, whose steps construct the
 * global services and give each thread its globals and file set-up, and a main routine that
 * readies the services, runs the first procedure and shuts the services down in reverse order. The
 * file set-up of thread 1 waits for the main routine, because the settings are not readied when
 * that thread starts.
 */
#include "shell/program_shell.h"

#include <mutex>
#include <optional>

#include "platform/classes/error_manager.h"
#include "platform/classes/settings_manager.h"
#include "platform/display/display.h"
#include "shell/globals.h"

namespace shell {
namespace {

std::mutex g_traceLock;
std::function<void(const std::string&)> g_trace;  // GUARDED_BY(g_traceLock)

// The trace function is called with the lock held, so it must not call SetTrace or reach another
// traced step: the mutex is not recursive.
void trace(const std::string& step) {
    std::lock_guard guard(g_traceLock);
    if (g_trace) {
        g_trace(step + " " + std::to_string(rt::ThreadNumber()));
    }
}

// Runs FileSetUp when made on any thread but thread 1 (whose set-up waits until the global
// services are readied), and FileTearDown on every thread when destroyed.
class FileLifetime {
public:
    explicit FileLifetime(const ProgramTable& program) : m_program(program) {
        if (rt::ThreadNumber() != 1 && m_program.fileSetUp) {
            trace("FileSetUp");
            m_program.fileSetUp();
        }
    }
    ~FileLifetime() {
        if (m_program.fileTearDown) {
            trace("FileTearDown");
            m_program.fileTearDown();
        }
    }
    FileLifetime(const FileLifetime&) = delete;
    FileLifetime& operator=(const FileLifetime&) = delete;

private:
    const ProgramTable& m_program;
};

// Optional so that threadStart and threadEnd decide when it is made and destroyed, instead of the
// moment the thread itself ends.
thread_local std::optional<FileLifetime> t_fileLifetime;

}  // namespace

void SetTrace(std::function<void(const std::string&)> traceFunction) {
    std::lock_guard guard(g_traceLock);
    g_trace = std::move(traceFunction);
}

const char* SuiteVersion() {
    return SUITE_VERSION;
}

int Enter(const ProgramTable& program, const disp::Environment& environment, rt::Host host) {
    rt::Module own;
    own.name = program.name;
    own.startUp = [&program] {
        trace("startUp");
        rt::SetProgramName(program.name);
        if (program.ownServices) {
            program.ownServices();
        }
        // The services live as function statics; touching them here constructs them in order.
        classes::GlobalFuzzyMatcher();
        classes::GlobalErrors();
        classes::GlobalSettings();
    };
    own.shutDown = [] { trace("shutDown"); };
    own.threadStart = [&program] {
        trace("threadStart");
        ErrorStatus() = {};
        RequestCode = 0;
        ResponseCode = 0;
        NavigationRequest = 0;
        // Comes last, since FileSetUp may run in here and should find the thread's globals already
        // reset.
        t_fileLifetime.emplace(program);
    };
    own.threadEnd = [&program] {
        // The tear-down goes first, while ErrorStatus and the program's other per-thread state are
        // still there for it to use.
        t_fileLifetime.reset();
        ErrorStatus() = {};
        if (program.threadEnd) {
            program.threadEnd();
        }
        trace("threadEnd");
    };

    auto mainRoutine = [&program, &environment] {
        trace("main");
        // Binds the function, not one status, so that each thread's errors land in its own
        // ErrorStatus.
        classes::GlobalErrors().BindStatus(&ErrorStatus);
        classes::FuzzyMatcher& fuzzy = classes::GlobalFuzzyMatcher();
        fuzzy.Init();
        fuzzy.SetOption(classes::FuzzyMatcher::NoCase, true);
        fuzzy.SetOption(classes::FuzzyMatcher::WordOnly, false);
        classes::GlobalSettings().Init(program.settingsName, classes::SettingsKind::SettingsFile);
        if (program.fileSetUp) {
            trace("FileSetUp");
            program.fileSetUp();
        }
        trace("firstProcedure");
        if (program.firstProcedure) {
            program.firstProcedure(environment);
        }
        // Windows still open on other threads close through their own tear-down, so their
        // placement is stored while the settings manager is still readied.
        rt::EndOtherThreads([&environment] { environment.display.CloseWindowsOfOtherThreads(1); });
        classes::GlobalSettings().Kill();
        fuzzy.Kill();
        trace("mainEnd");
    };
    // Made before the runtime starts and destroyed after it returns, so it covers the whole run.
    const disp::DisplayRoute route(environment.display);
    return rt::RunProgram({own}, mainRoutine, std::move(host));
}

}  // namespace shell
