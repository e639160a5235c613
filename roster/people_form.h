#pragma once
// Updatepeople: the form that inserts, changes, deletes or shows one person. It takes its
// request from the thread's RequestCode and leaves its result in ResponseCode.

namespace roster {

void Updatepeople();

}  // namespace roster
