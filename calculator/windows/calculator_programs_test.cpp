// Both calculator programs run whole through the shell on the test display: start-up, the
// first procedure, shut-down, and what the settings file holds afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <set>
#include <thread>

#include "calculator/windows/calculator_programs.h"
#include "platform/display/test/test_driver.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/program.h"
#include "platform/runtime/settings_file.h"
#include "platform/runtime/standard_date.h"
#include "platform/runtime/testing/locale_rollback.h"
#include "platform/runtime/testing/test_files.h"
#include "shell/program_shell.h"

namespace calc {
namespace {

class CalculatorProgram : public ::testing::Test {
protected:
    // Runs the program on its own thread, as the process's main thread would, and hands the
    // driver over once its first window waits for input.
    void run(const shell::ProgramTable& program,
             const std::function<void(disp::TestDriver&)>& use) {
        disp::TestDisplay display;
        const disp::Environment environment{display, m_clock};
        disp::TestDriver driver(display);
        std::latch started(1);
        shell::ProgramTable table = program;
        table.firstProcedure = [&started,
                                first = program.firstProcedure](const disp::Environment& env) {
            started.count_down();
            first(env);
        };
        int exitCode = -1;
        std::thread process([&] { exitCode = shell::Enter(table, environment); });
        started.wait();
        driver.WaitIdle();
        use(driver);
        process.join();
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(rt::RunningThreads(), 0);
    }

    std::set<std::string> sections(const std::string& program) const {
        const auto path = m_home.Path() / program / (program + ".ini");
        const auto list = rt::SettingsFile(path.string()).Sections();
        return {list.begin(), list.end()};
    }

private:
    rt::testing::LocaleRollback m_locale{"en_US"};
    rt::FixedClock m_clock{76'818, 4'320'001};
    // The programs' default settings stores go under a config folder of the test's own.
    rt::testing::TempFolder m_home{"calc_programs"};
    rt::testing::EnvRollback m_config{"XDG_CONFIG_HOME", m_home.Path().c_str()};
};

// Closing the frame while calculator windows are open closes them first: each stores its
// placement while the settings manager is still readied, and the program ends cleanly.
TEST_F(CalculatorProgram, Chronaut2EndsWithItsCalculatorsOpen) {
    run(Chronaut2Program(), [](disp::TestDriver& driver) {
        driver.Choose("P11$APPFRAME", "Make / Parse RBN (Longs)");
        driver.Choose("P11$APPFRAME", "Make / Parse RBN");
        driver.Choose("P11$APPFRAME", "Compare Dates");
        driver.Type("P24$WINDOW", "?BEGINTIME", "12:00:00.00");
        driver.Leave("P24$WINDOW");
        EXPECT_EQ(driver.Windows().size(), 4U);
        driver.Close("P11$APPFRAME");
        EXPECT_TRUE(driver.Windows().empty());
    });
    EXPECT_EQ(sections("chronaut2"),
              (std::set<std::string>{"MainFrame", "MakeParseRBN", "MakeParseRBN_Longs",
                                     "CompareDates", "__Dont_Touch_Me__"}));
}

// Chronaut3 keeps no placement: its file holds the bookkeeping section alone.
TEST_F(CalculatorProgram, Chronaut3StoresOnlyTheBookkeeping) {
    run(Chronaut3Program(), [](disp::TestDriver& driver) {
        EXPECT_EQ(driver.Caption("P1$WINDOW"), "Chronaut2");
        driver.ResizeTo("P1$WINDOW", 400, 220);
        driver.Press("P1$WINDOW", "?CLOSE");
        EXPECT_TRUE(driver.Windows().empty());
    });
    EXPECT_EQ(sections("chronaut3"), (std::set<std::string>{"__Dont_Touch_Me__"}));
}

}  // namespace
}  // namespace calc
