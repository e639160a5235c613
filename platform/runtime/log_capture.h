#pragma once
// Forwards to the runtime's test kit until the store's tests include it from there.
#include "platform/runtime/testing/log_capture.h"
