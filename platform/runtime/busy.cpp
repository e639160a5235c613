#include "platform/runtime/busy.h"

#include <mutex>

namespace rt {
namespace {

std::mutex g_lock;
BusyHandler g_handler;  // GUARDED_BY(g_lock)

}  // namespace

BusyHandler SetBusyHandler(BusyHandler handler) {
    std::lock_guard guard(g_lock);
    std::swap(g_handler, handler);
    return handler;
}

void ShowBusy(bool on) {
    BusyHandler handler;
    {
        std::lock_guard guard(g_lock);
        handler = g_handler;
    }
    if (handler) {
        handler(on);
    }
}

}  // namespace rt
