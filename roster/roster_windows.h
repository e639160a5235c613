#pragma once
// The window descriptions of the roster: the browse window of Main and the people form.

#include "platform/display/description.h"

namespace roster {

const disp::WindowDescription& BrowseWindow();  // P1$QUICKWINDOW
const disp::WindowDescription& FormWindow();    // P10$QUICKWINDOW

// Control numbers the procedures refer to (they follow the description order).
namespace browse {
constexpr int kList = 1, kSelect = 2, kView = 3, kInsert = 4, kChange = 5, kDelete = 6;
constexpr int kSheet = 7, kTabKeyId = 8, kTabKeyLastName = 9, kClose = 10, kHelp = 11;
}  // namespace browse
namespace form {
constexpr int kSheet = 1, kTab = 2, kIdPrompt = 3, kId = 4, kFirstName = 6, kLastName = 8;
constexpr int kGender = 10, kOk = 11, kCancel = 12, kHelp = 13;
}  // namespace form

}  // namespace roster
