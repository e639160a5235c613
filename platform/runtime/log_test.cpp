#include "platform/runtime/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/runtime/testing/test_files.h"

namespace {

// The probe's stderr under `rules` (none: QT_LOGGING_RULES unset), with no logging rules file
// of the user's and no message pattern of the machine's in the way.
std::string ProbeUnder(const char* rules) {
    const rt::testing::TempFolder temp("log_test");
    const std::string folder = temp.Path().string();
    std::string command = "env -u QT_MESSAGE_PATTERN -u QT_LOGGING_RULES XDG_CONFIG_HOME='" +
                          folder + "' XDG_CONFIG_DIRS='" + folder + "'";
    if (rules != nullptr) {
        command += std::string(" QT_LOGGING_RULES='") + rules + "'";
    }
    command += std::string(" '") + LOG_PROBE + "' 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p) != nullptr) {
            out += buffer;
        }
        pclose(p);
    }
    return out;
}

// Warnings show by default and details do not; the rules turn details on per category and
// level, and may silence warnings as well.
TEST(Log, TheLoggingRulesSwitchEachCategoryAndLevel) {
    struct Case {
        const char* rules;
        const char* out;
    };
    const Case cases[] = {
        {nullptr, "suite.store: warning line\nsuite.classes: warning line\n"},
        {"suite.store.debug=true",
         "suite.store: debug line\nsuite.store: warning line\nsuite.classes: warning line\n"},
        {"suite.*=true",
         "suite.store: debug line\nsuite.store: info line\nsuite.store: warning line\n"
         "suite.classes: debug line\nsuite.classes: info line\nsuite.classes: warning line\n"},
        {"suite.classes.info=true;suite.store.warning=false",
         "suite.classes: info line\nsuite.classes: warning line\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProbeUnder(c.rules), c.out) << (c.rules ? c.rules : "no rules");
    }
}

}  // namespace
