#pragma once
// Updatepeople: the form that inserts, changes, deletes or shows one person. It takes its
// request from the thread's RequestCode and leaves its result in ResponseCode.

#include "platform/display/environment.h"

namespace roster {

void Updatepeople(const disp::Environment& environment);

}  // namespace roster
