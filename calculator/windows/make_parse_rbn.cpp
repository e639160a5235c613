/*
 * Opens a window on a date and a time of day and works out its outputs again whenever a non-blank
 * time is accepted. Both entry points go through run, which binds the controls to variables on its
 * own stack and hands the same variables to the manager. The manager writes its results into them
 * and Redisplay brings the controls up to date.
 */
#include "calculator/windows/make_parse_rbn.h"

#include <string>

#include "calculator/numbers/date_time_numbers.h"
#include "calculator/windows/calculator_windows.h"
#include "platform/display/window.h"
#include "shell/procedure_frame.h"

namespace calc {
namespace {

enum class Family { Decimal, Long };

// The window's variables, zero until the procedure assigns them.
struct MakeParseVariables {
    rt::StandardDate testDate = 0;
    rt::StandardTime testTime = 0;
    rt::RealBigNumber realBigNumber;
    rt::StarDate starDate;
    rt::RealBigNumber realBigNumberFromStar;
    TimeSplit split;
};

class MakeParseManager : public shell::ProcedureWindow, public RbnOperations {
public:
    MakeParseManager(std::string name, disp::Window& window, MakeParseVariables& v, Family family)
        : shell::ProcedureWindow(std::move(name), window),
          m_v(v),
          m_family(family),
          m_testTime(window.Control("?TESTTIME")) {}

protected:
    void InitialAssignments() override { m_v.testDate = window().environment().clock.Now().date; }

    classes::Flow OnAccepted(const disp::Event& event) override {
        // Zero stands for a blank field, since a standard time counts from 1 at midnight. With
        // either field blank the earlier outputs stay as they are.
        if (event.control == m_testTime && m_v.testDate != 0 && m_v.testTime != 0) {
            compute();
            Redisplay();
        }
        return shell::ProcedureWindow::OnAccepted(event);
    }

private:
    void compute() {
        const bool exact = m_family == Family::Decimal;
        m_v.realBigNumber = rt::RealBigNumber::FromDouble(
            exact ? MakeRBN(m_v.testDate, m_v.testTime) : MakeRBNLong(m_v.testDate, m_v.testTime));
        // Made from the date and time, not from the RBN, so it is the same in both families even
        // where the Longs RBN has wrapped.
        m_v.starDate =
            GlobalDateTimeNumbers().MakeStarDate(m_v.testDate, m_v.testTime, rt::StarDate::kPlaces);
        const double star = m_v.starDate.ToDouble();
        m_v.realBigNumberFromStar =
            rt::RealBigNumber::FromDouble(exact ? StarDateToRBN(star) : StarDateToRBNLong(star));
        // Splits the family's own RBN, so a wrapped Longs value shows here as negative days.
        m_v.split = SplitRBN(m_v.realBigNumber.Value());
    }

    MakeParseVariables& m_v;
    Family m_family;
    const int m_testTime;
};

void run(const disp::Environment& environment, const char* name,
         const disp::WindowDescription& description, Family family) {
    // Declared before the window and the manager, which refer to it, so that it is destroyed after
    // both.
    MakeParseVariables v;
    disp::Window window(environment, description);
    window.Bind("?TESTDATE", disp::Binding::Of(v.testDate));
    window.Bind("?TESTTIME", disp::Binding::Of(v.testTime));
    window.Bind("?REALBIGNUMBERFROMSTAR", disp::Binding::Of(v.realBigNumberFromStar));
    window.Bind("?STARDATE", disp::Binding::Of(v.starDate));
    window.Bind("?REALBIGNUMBER", disp::Binding::Of(v.realBigNumber));
    BindTimeSplit(window, v.split);
    MakeParseManager manager(name, window, v, family);
    shell::RunProcedure(manager);
}

}  // namespace

void MakeParseRBN(const disp::Environment& environment) {
    run(environment, "MakeParseRBN", MakeParseWindow(), Family::Decimal);
}

void MakeParseRBN_Longs(const disp::Environment& environment) {
    run(environment, "MakeParseRBN_Longs", MakeParseLongsWindow(), Family::Long);
}

}  // namespace calc
