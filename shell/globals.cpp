/*
 * Defines the shell's thread-local codes and builds each thread's error status on first use.
 */
#include "shell/globals.h"

namespace shell {

thread_local std::uint8_t RequestCode = 0;
thread_local std::uint8_t ResponseCode = 0;
thread_local std::int32_t NavigationRequest = 0;

classes::ErrorStatus& ErrorStatus() {
    thread_local classes::ErrorStatus status;
    return status;
}

}  // namespace shell
