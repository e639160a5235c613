/*
 * Passes busy on and off calls to one handler shared by the whole process.
 */
#include "platform/runtime/busy.h"

#include "platform/runtime/handler_slot.h"

namespace rt {
namespace {

HandlerSlot<BusyHandler> g_handler;

}  // namespace

BusyHandler SetBusyHandler(BusyHandler handler) {
    return g_handler.Set(std::move(handler));
}

void ShowBusy(bool on) {
    // The call uses a local copy, which replacing the handler meanwhile does not alter.
    if (const BusyHandler handler = g_handler.Get()) {
        handler(on);
    }
}

}  // namespace rt
