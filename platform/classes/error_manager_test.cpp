#include "platform/classes/error_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/runtime/testing/log_capture.h"
#include "platform/runtime/testing/message_box_capture.h"

namespace {

using classes::Msg;

// The file a message names is handed to the display as a path, so that its lines break only
// between the path's parts; a message that names no file hands none.
TEST(ErrorManager, TheFileAMessageNamesGoesWithItAsAPath) {
    std::vector<std::vector<std::string>> paths;
    const rt::MessageBoxHandler previous =
        rt::SetMessageBoxHandler([&paths](const rt::MessageRequest& r) {
            paths.push_back(r.paths);
            return r.defaultButton;
        });
    classes::ErrorManager errors;
    errors.SetFile("/srv/club records/people-2026.db");
    errors.Throw(Msg::RecordInsertError);
    errors.Throw(Msg::ConfirmCancel);
    rt::SetMessageBoxHandler(previous);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], std::vector<std::string>{"/srv/club records/people-2026.db"});
    EXPECT_TRUE(paths[1].empty());
}

// Every message shown is logged once, as the box shows it: a fault as a warning, a question that
// only asks to confirm as a detail.
TEST(ErrorManager, EveryMessageShownIsLoggedAsShown) {
    struct Case {
        Msg id;
        std::string line;  // empty: only checked against the box
    };
    const std::vector<Case> cases = {
        {Msg::FileCreationError,
         "suite.classes warning: File Creation Error: Error: (disk I/O error (10)) creating "
         "/srv/club records/people.db."},
        {Msg::AutoIncrementError,
         "suite.classes warning: Auto Increment Error: Attempts to automatically number this "
         "record have failed. File: /srv/club records/people.db Key: PEO:KeyId Error: disk I/O "
         "error (10). Try Again?"},
        {Msg::ConfirmDelete,
         "suite.classes info: Confirm Delete: Are you sure you want to delete the highlighted "
         "record?"},
        {Msg::ConfirmCancel,
         "suite.classes info: Changes will be lost!: Are you sure you want to cancel?"},
        {Msg::AccessDenied, ""},
        {Msg::InvalidKey, ""},
        {Msg::KeyNotBuilt, ""},
        {Msg::FileAccessError, ""},
        {Msg::TransactionCancelled, ""},
        {Msg::RecordInsertError, ""},
        {Msg::RecordChangedByOther, ""},
        {Msg::UpdateError, ""},
        {Msg::RetryUpdate, ""},
        {Msg::RecordRetrievalError, ""},
        {Msg::DeleteError, ""},
        {Msg::RecordDeletedByOther, ""},
        {Msg::ReservationLost, ""},
        {Msg::ForeignJournal, ""},
    };
    classes::ErrorManager errors;
    errors.SetFile("/srv/club records/people.db");
    errors.SetKey("PEO:KeyId");
    errors.SetErrorText("disk I/O error (10)");
    for (const Case& c : cases) {
        rt::testing::CapturedBoxes boxes;
        rt::testing::CapturedLog log(rt::testing::CapturedLog::Details::On);
        errors.Throw(c.id);
        const auto shown = boxes.Shown();
        const auto lines = log.Lines();
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_EQ(lines.size(), 1u) << log.All();
        std::string box = shown[0];
        box.replace(box.find(" / "), 3, ": ");
        std::replace(box.begin(), box.end(), '\n', ' ');
        const bool confirms = c.id == Msg::ConfirmDelete || c.id == Msg::ConfirmCancel;
        EXPECT_EQ(lines[0], (confirms ? "suite.classes info: " : "suite.classes warning: ") + box);
        if (!c.line.empty()) {
            EXPECT_EQ(lines[0], c.line);
        }
    }
}

// With no display to show it, a box is answered with its default, and the log is the one place
// its words are found.
TEST(ErrorManager, ABoxNoDisplayShowsIsLoggedByTheRuntime) {
    const rt::MessageBoxHandler previous = rt::SetMessageBoxHandler(nullptr);
    rt::testing::CapturedLog log;
    classes::ErrorManager errors;
    errors.SetFile("people.db");
    errors.SetErrorText("file is not a database (26)");
    EXPECT_EQ(errors.Throw(Msg::FileAccessError), rt::ButtonOk);
    rt::SetMessageBoxHandler(previous);
    EXPECT_NE(log.All().find("suite.runtime warning: no display shows a box; answered with its "
                             "default: File Access Error: File people.db could not be opened.  "
                             "Error: file is not a database (26).\n"),
              std::string::npos)
        << log.All();
}

}  // namespace
