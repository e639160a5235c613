/*
 * Lists the people file in two sort orders and opens the form to insert, change or delete a
 * person. Main builds the window and its manager, then hands the manager to shell::RunProcedure;
 * its overrides open the file and wire the buttons, add the sort orders and columns, and last size
 * the controls and reset the list. The view outlasts the window: it is built once per thread from
 * the file manager of that moment, so managers made anew are not picked up until ReleaseBrowseView
 * has run. FileSetUp must have run on the thread.
 */
#include "roster/people_browse.h"

#include <cstring>
#include <optional>

#include "platform/classes/resizer.h"
#include "platform/runtime/message_box.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/translation.h"
#include "roster/people_file.h"
#include "roster/people_form.h"
#include "roster/people_procedure.h"
#include "roster/people_views.h"
#include "roster/roster_windows.h"
#include "shell/globals.h"

namespace roster {
namespace {

// PeopleView: readied the first time Main runs on a thread, released at the thread's end.
thread_local std::optional<PeopleView> t_view;

constexpr int kByLastName = 1;  // sort orders, in the order they are added
constexpr int kById = 2;
// Hundredths of a second between looks for other stations' work: well within the second in
// which it is to show, and a look costs no read while nothing changed.
constexpr int kFollowPeriod = 25;

PeopleRecord recordOf(const std::string& bytes) {
    PeopleRecord r;
    // Cleared first, so that a row shorter than the record leaves the fields it does not reach
    // cleared. Bytes beyond the record's size are ignored.
    Clear(r);
    std::memcpy(&r, bytes.data(), std::min(bytes.size(), sizeof r));
    return r;
}

class PeopleBrowse : public classes::BrowseManager {
public:
    // Asks the sheet at each call: tab 1 lists by last name, any other by identifier. SetOwner
    // must have run before, since m_window is null until then.
    int ChooseOrder(bool force) override {
        disp::Window& w = m_window->window();
        const bool secondTab = w.display().SheetTab(w.Id(), m_sheet) == 1;
        return SetSort(secondTab ? kByLastName : kById, force);
    }
    // The window whose sheet's tab picks the order.
    void SetOwner(classes::WindowManager& owner, int sheet) {
        m_window = &owner;
        m_sheet = sheet;
    }

private:
    classes::WindowManager* m_window = nullptr;
    int m_sheet = 0;
};

class BrowseManagerWindow : public PeopleProcedure {
public:
    explicit BrowseManagerWindow(disp::Window& window)
        : PeopleProcedure("Main", window),
          m_list(window.Control("?BROWSE:1")),
          m_select(window.Control("?SELECT:2")),
          m_view(window.Control("?VIEW:3")),
          m_insert(window.Control("?INSERT:4")),
          m_change(window.Control("?CHANGE:4")),
          m_delete(window.Control("?DELETE:4")),
          m_sheet(window.Control("?CURRENTTAB")),
          m_close(window.Control("?CLOSE")) {}

    // The form takes its request from shell::RequestCode and leaves its answer in
    // shell::ResponseCode, as the call itself returns nothing. The first test looks at the
    // browse's own `request`, not at the parameter `request_`: a browse opened for viewing refuses
    // any update.
    int RunUpdate(int /*procedure*/, int request_) override {
        if (request == classes::ViewRecord) {
            return classes::RequestCancelled;
        }
        shell::RequestCode = static_cast<std::uint8_t>(request_);
        Updatepeople(window().environment());
        return shell::ResponseCode;
    }

protected:
    void InitialAssignments() override {
        firstField = m_list;
        // Closing a browse that was opened to pick a person means none was picked, so the caller
        // is told of a cancel.
        SetResultButton(m_close, request == classes::SelectRecord ? classes::RequestCancelled
                                                                  : classes::RequestCompleted);
    }

    int BeforeOpen() override {
        if (!OpenPeople()) {
            return classes::LevelFatal;
        }
        // Only after OpenPeople has succeeded; a later browse on the same thread reuses the view.
        if (!t_view) {
            t_view.emplace(*AccessPeople());
        }
        m_browse.SetOwner(*this, m_sheet);
        m_browse.SetSelectButton(m_select, true);
        m_browse.Init(m_list, *t_view, *this);
        // A browse for viewing gets no buttons that change the file, in step with the refusal in
        // RunUpdate.
        if (request != classes::ViewRecord) {
            m_browse.SetInsertButton(m_insert);
            m_browse.SetChangeButton(m_change);
            m_browse.SetDeleteButton(m_delete);
        }
        m_browse.SetViewButton(m_view);
        m_browse.SetPopup(true);
        m_browse.SetActionKeys(true);
        m_browse.SetFollow(kFollowPeriod);
        AddComponent(m_browse);
        return classes::LevelBenign;
    }

    void AfterOpen() override {
        // These two calls keep their order: ChooseOrder picks by number, 1 for the last name and 2
        // for the identifier.
        m_browse.AddSortOrder(KeyLastName, std::make_unique<classes::StringStep>());
        m_browse.AddSortOrder(KeyId, std::make_unique<classes::LongStep>());
        // The row's fields 1 to 4 from the record's, through the list's pictures.
        const auto columns = disp::ParseListFormat(
            disp::ControlByNumber(window().Description(), m_list)->listFormat);
        // A column the list format lacks, or a picture that does not parse, falls back to S30.
        // With three columns in the format, for example, picture(3) is S30.
        auto picture = [&](std::size_t i) {
            auto p = rt::Picture::Parse(i < columns.size() ? columns[i].picture : "S30");
            return p ? *p : *rt::Picture::Parse("S30");
        };
        const rt::Picture id = picture(0), first = picture(1), last = picture(2),
                          gender = picture(3);
        const rt::Clock& clock = window().environment().clock;
        // The pictures are copied into the functions but the clock is held by reference, so the
        // environment must outlive the browse.
        m_browse.AddColumn([id, &clock](const std::string& r) {
            return id.Format(rt::Decimal::FromInt(recordOf(r).ID), clock);
        });
        m_browse.AddColumn(
            [first](const std::string& r) { return first.FormatText(FirstName(recordOf(r))); });
        m_browse.AddColumn(
            [last](const std::string& r) { return last.FormatText(LastName(recordOf(r))); });
        m_browse.AddColumn(
            [gender](const std::string& r) { return gender.FormatText(Gender(recordOf(r))); });
        m_resizer.Init(*this, classes::Resizer::Strategy2);
    }

    void AfterPlacement() override {
        m_resizer.Resize();
        m_browse.SetUpdateProcedure(1);
        // The forced reset comes last, when the orders, columns and sizes are in place.
        m_browse.Reset(true);
    }

    classes::Flow OnWindowEvent(const disp::Event& event) override {
        if (event.kind == disp::EventKind::GainFocus) {
            rt::MessageRequest box;
            box.text = rt::Translate(rt::kWindowTexts, SUITE_TEXT("Window", "Event:GainFocus"));
            rt::ShowMessage(box);
        }
        return ProcedureWindow::OnWindowEvent(event);
    }

private:
    const int m_list, m_select, m_view, m_insert, m_change, m_delete, m_sheet, m_close;
    PeopleBrowse m_browse;
    classes::Resizer m_resizer;
};

}  // namespace

void Main(const disp::Environment& environment) {
    disp::Window window(environment, BrowseWindow());
    // Built after the window, whose controls its constructor looks up by name, and so destroyed
    // before it.
    BrowseManagerWindow manager(window);
    shell::RunProcedure(manager);
}

void ReleaseBrowseView() {
    t_view.reset();
}

}  // namespace roster
