#include "platform/classes/error_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
