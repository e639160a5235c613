#pragma once
// Per-thread globals of the shell. Every runtime thread has its own copy of each, set to 0 (and
// ErrorStatus emptied) when the thread starts; they are never shared between threads.

#include <cstdint>

#include "platform/classes/error_manager.h"

namespace shell {

extern thread_local std::uint8_t RequestCode;
extern thread_local std::uint8_t ResponseCode;
extern thread_local std::int32_t NavigationRequest;

// The calling thread's ErrorStatus (what the error manager is bound to).
classes::ErrorStatus& ErrorStatus();

}  // namespace shell
