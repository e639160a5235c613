#include "calculator/windows/main_frame.h"

#include <string>
#include <utility>

#include "calculator/windows/calculator_windows.h"
#include "calculator/windows/compare_dates.h"
#include "calculator/windows/make_parse_rbn.h"
#include "platform/display/window.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/program.h"
#include "platform/runtime/regional_text.h"
#include "platform/runtime/standard_date.h"
#include "platform/runtime/translation.h"
#include "shell/procedure_frame.h"

namespace calc {
namespace {

constexpr int kDayNameWidth = 9;
constexpr int kClockPeriod = 100;  // hundredths of a second: one tick a second

class MainFrameManager : public shell::ProcedureWindow {
public:
    MainFrameManager(disp::Window& window, const std::string& dayNames)
        : shell::ProcedureWindow("MainFrame", window),
          m_itemLongs(window.Control("?ITEM3")),
          m_itemMakeParse(window.Control("?ITEM1")),
          m_itemCompare(window.Control("?ITEM2")),
          m_dayNames(dayNames),
          m_longDate(*rt::Picture::Parse("D4")),
          m_timeOfDay(*rt::Picture::Parse("T3")) {}

    void EventLoop() override {
        const int period = window().Get(disp::Property::TimerPeriod);
        if (period < 1 || period > kClockPeriod) {
            window().Set(disp::Property::TimerPeriod, kClockPeriod);
        }
        showClock();
        shell::ProcedureWindow::EventLoop();
    }

protected:
    void AfterOpen() override {
        window().SetStatusText(frame::kCredit1, frame::kCreditText1);
        window().SetStatusText(frame::kCredit2, frame::kCreditText2);
    }

    classes::Flow OnWindowEvent(const disp::Event& event) override {
        const classes::Flow result = shell::ProcedureWindow::OnWindowEvent(event);
        if (event.kind == disp::EventKind::Timer) {
            showClock();
        }
        return result;
    }

    classes::Flow OnAccepted(const disp::Event& event) override {
        // Of the menus only Tests has items of the program's own; every other item carries a
        // standard action that the platform's handling below carries out.
        testsMenu(event.control);
        return shell::ProcedureWindow::OnAccepted(event);
    }

private:
    // Starts the item's window on a new thread. The thread is not kept: each choice opens one
    // more window. Reports the item as not dealt with, so the platform still sees it.
    bool testsMenu(int control) {
        // By value: the frame's window, and its copy, may be gone while the thread still runs.
        const disp::Environment env = window().environment();
        if (control == m_itemLongs) {
            rt::StartThread([env] { MakeParseRBN_Longs(env); }, kCalculatorStackBytes);
        } else if (control == m_itemMakeParse) {
            rt::StartThread([env] { MakeParseRBN(env); }, kCalculatorStackBytes);
        } else if (control == m_itemCompare) {
            rt::StartThread([env] { CompareDates(env, Program::Chronaut2); },
                            kCalculatorStackBytes);
        }
        return false;
    }

    void showClock() {
        // One reading for both sections, so they never straddle midnight.
        const rt::Clock& clock = window().environment().clock;
        const rt::LocalNow now = clock.Now();
        const rt::StandardDate today = now.date;
        std::string name = m_dayNames.substr(
            static_cast<std::size_t>(kDayNameWidth * rt::Weekday(today)), kDayNameWidth);
        name.erase(name.find_last_not_of(' ') + 1);
        // Shown in the user's language, as the locale names it; the table's where it has none.
        if (std::string local = rt::regional::WeekdayName(rt::Weekday(today)); !local.empty()) {
            name = std::move(local);
        }
        window().SetStatusText(frame::kDate,
                               name + ", " + m_longDate.Format(rt::Decimal::FromInt(today), clock));
        window().SetStatusText(frame::kTime,
                               m_timeOfDay.Format(rt::Decimal::FromInt(now.time), clock));
    }

    const int m_itemLongs;
    const int m_itemMakeParse;
    const int m_itemCompare;
    const std::string& m_dayNames;
    rt::Picture m_longDate;
    rt::Picture m_timeOfDay;
};

}  // namespace

void MainFrame(const disp::Environment& environment, const disp::WindowDescription& frame) {
    const std::string dayNames = "Sunday   Monday   Tuesday  WednesdayThursday Friday   Saturday ";
    disp::Window window(environment, frame);
    MainFrameManager manager(window, dayNames);
    shell::RunProcedure(manager);
}

void MainFrame(const disp::Environment& environment) {
    MainFrame(environment, AppFrameWindow());
}

}  // namespace calc
