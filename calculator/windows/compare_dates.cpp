/*
 * Runs the Compare Dates window from opening to closing. CompareDates owns the variables, binds
 * them to the controls and hands both to a manager that reacts to events. Accepting a time turns
 * that side's date and time into a Star Date and then an RBN; a later event, finding both RBNs
 * set, works out the difference and its split.
 */
#include "calculator/windows/compare_dates.h"

#include "calculator/numbers/date_time_numbers.h"
#include "platform/display/keys.h"
#include "platform/display/window.h"
#include "shell/procedure_frame.h"

namespace calc {
namespace {

// The window's variables, zero until the procedure assigns them.
struct CompareVariables {
    // Zero stands for "not entered" in these four, and OnAccepted computes nothing while one of
    // its pair is zero. Midnight typed into a time field is not zero and does count.
    rt::StandardDate beginDate = 0;
    rt::StandardTime beginTime = 0;
    rt::StandardDate endDate = 0;
    rt::StandardTime endTime = 0;
    rt::RealBigNumber rbnBeginDate;
    rt::StarDate beginStarDate;
    TimeSplit split;
    rt::StarDate7 endStarDate;  // one place fewer than the beginning's
    rt::RealBigNumber rbnEndDate;
    rt::RealBigNumber grossDifference;
};

class CompareDatesManager : public shell::ProcedureWindow, public RbnOperations {
public:
    // Chronaut2 uses this manager's own RBN operations, Chronaut3 the global ones. The cast gives
    // both arms of the choice one common type.
    CompareDatesManager(disp::Window& window, CompareVariables& v, Program program)
        : shell::ProcedureWindow("CompareDates", window, program == Program::Chronaut2),
          m_v(v),
          m_beginTime(window.Control("?BEGINTIME")),
          m_endTime(window.Control("?ENDTIME")),
          m_ops(program == Program::Chronaut2 ? static_cast<const RbnOperations&>(*this)
                                              : GlobalDateTimeNumbers()) {}

protected:
    void InitialAssignments() override {
        // The clock is read once, so both dates agree even if midnight passes in between.
        const rt::StandardDate today = window().environment().clock.Now().date;
        m_v.beginDate = today;
        m_v.endDate = today;
    }

    // Runs before the platform dispatches, so an RBN computed at one event shows in the
    // difference at the next.
    classes::Flow OnEvent(const disp::Event& event) override {
        if (!m_v.rbnBeginDate.IsZero() && !m_v.rbnEndDate.IsZero()) {
            // Subtracts afresh each time, because SplitRBNPlusOne adds its one to grossDifference
            // itself. With noon on both sides, 663,711,840,001 - 663,711,840,002 = -1, shown as 0.
            m_v.grossDifference = m_v.rbnEndDate.Value() - m_v.rbnBeginDate.Value();
            m_v.split = m_ops.SplitRBNPlusOne(m_v.grossDifference);
            Redisplay();
        }
        return shell::ProcedureWindow::OnEvent(event);
    }

    classes::Flow OnAccepted(const disp::Event& event) override {
        const DateTimeNumbers& numbers = GlobalDateTimeNumbers();
        if (event.control == m_beginTime && m_v.beginDate != 0 && m_v.beginTime != 0) {
            m_v.beginStarDate =
                numbers.MakeStarDate(m_v.beginDate, m_v.beginTime, rt::StarDate::kPlaces);
            // The RBN comes from the rounded Star Date, not from the date and time, so the number
            // of places affects it: the same noon gives ...002 here and ...001 for the end.
            m_v.rbnBeginDate =
                rt::RealBigNumber::FromDouble(m_ops.StarDateToRBN(m_v.beginStarDate.ToDouble()));
            Redisplay();
        } else if (event.control == m_endTime && m_v.endDate != 0 && m_v.endTime != 0) {
            m_v.endStarDate =
                numbers.MakeStarDate(m_v.endDate, m_v.endTime, rt::StarDate7::kPlaces);
            m_v.rbnEndDate =
                rt::RealBigNumber::FromDouble(m_ops.StarDateToRBN(m_v.endStarDate.ToDouble()));
            Redisplay();
        }
        return shell::ProcedureWindow::OnAccepted(event);
    }

    classes::Flow OnWindowEvent(const disp::Event& event) override {
        if (event.kind == disp::EventKind::AlertKey && event.value == disp::kCtrlR) {
            // Only shows current values again; no Star Date is remade, so a changed date still
            // waits for its time.
            Redisplay();
        }
        return shell::ProcedureWindow::OnWindowEvent(event);
    }

private:
    CompareVariables& m_v;
    const int m_beginTime;
    const int m_endTime;
    // May refer to this very object, so a manager must not be copied.
    const RbnOperations& m_ops;
};

}  // namespace

void CompareDates(const disp::Environment& environment, Program program) {
    // Declared before the window and manager, which refer to it, so that it is destroyed last.
    CompareVariables v;
    disp::Window window(environment, CompareDatesWindow(program));
    window.Bind("?BEGINDATE", disp::Binding::Of(v.beginDate));
    window.Bind("?BEGINTIME", disp::Binding::Of(v.beginTime));
    window.Bind("?ENDDATE", disp::Binding::Of(v.endDate));
    window.Bind("?ENDTIME", disp::Binding::Of(v.endTime));
    window.Bind("?RBNBEGINDATE", disp::Binding::Of(v.rbnBeginDate));
    window.Bind("?BEGINSTARDATE", disp::Binding::Of(v.beginStarDate));
    BindTimeSplit(window, v.split);
    window.Bind("?ENDSTARDATE", disp::Binding::Of(v.endStarDate));
    window.Bind("?RBNENDDATE", disp::Binding::Of(v.rbnEndDate));
    window.Bind("?GROSSDIFFERENCE", disp::Binding::Of(v.grossDifference));
    CompareDatesManager manager(window, v, program);
    shell::RunProcedure(manager);
}

}  // namespace calc
