#pragma once
// What the calculator window tests share: the test display with its driver, the en_US locale,
// a test clock on 24 April 2011 at 12:00:00.00 and a settings file of the test's own. Each is
// put back when the test ends.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/classes/settings_manager.h"
#include "platform/display/environment.h"
#include "platform/display/test/test_driver.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/settings_file.h"
#include "platform/runtime/standard_date.h"
#include "platform/runtime/testing/locale_rollback.h"
#include "platform/runtime/testing/test_files.h"

namespace calc::testing {

constexpr rt::StandardDate kApril24 = 76'818;  // 24 April 2011, a Sunday
constexpr rt::StandardTime kNoon = 4'320'001;  // 12:00:00.00

class CalculatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        classes::GlobalSettings().Init(SettingsPath(), classes::SettingsKind::SettingsFile);
        m_display.emplace();
        m_driver.emplace(*m_display);
    }

    void TearDown() override {
        // The driver closes what is still open while the settings can still be written.
        m_driver.reset();
        m_display.reset();
        classes::GlobalSettings().Kill();
    }

    void SetClock(rt::StandardDate date, rt::StandardTime time) { m_clock.Set(date, time); }

    std::string SettingsPath() const { return (m_folder.Path() / "calc.ini").string(); }
    std::vector<std::string> Sections() const {
        return rt::SettingsFile(SettingsPath()).Sections();
    }

    // The text a field shows, without the blanks that fill it to its picture's width.
    std::string Shown(const disp::WindowRef& window, const disp::ControlRef& control) {
        std::string text = driver().Text(window, control);
        const auto first = text.find_first_not_of(' ');
        if (first == std::string::npos) {
            return "";
        }
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    }

    disp::TestDriver& driver() { return *m_driver; }
    // What the procedures under test run in: the test display and the test clock.
    disp::Environment env() { return {*m_display, m_clock}; }

private:
    rt::testing::LocaleRollback m_locale{"en_US"};
    rt::testing::TempFolder m_folder{"calc_windows"};
    rt::FixedClock m_clock{kApril24, kNoon};
    std::optional<disp::TestDisplay> m_display;
    std::optional<disp::TestDriver> m_driver;
};

}  // namespace calc::testing
