#include "platform/runtime/message_box.h"

#include <mutex>

#include "platform/runtime/program.h"

namespace rt {
namespace {

std::mutex g_lock;
MessageBoxHandler g_handler;  // GUARDED_BY(g_lock)

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard guard(g_lock);
    std::swap(g_handler, handler);
    return handler;
}

Button WayOut(const MessageRequest& request) {
    if (request.buttons & ButtonCancel) {
        return ButtonCancel;
    }
    if (request.buttons & ButtonNo) {
        return ButtonNo;
    }
    return request.defaultButton;
}

Button ShowMessage(MessageRequest request) {
    request.thread = ThreadNumber();
    if (EndRequested()) {
        return WayOut(request);
    }
    MessageBoxHandler handler;
    {
        std::lock_guard guard(g_lock);
        handler = g_handler;
    }
    if (!handler) {
        return request.defaultButton;
    }
    const Button answer = handler(request);
    // A box closed because the program is ending was not answered by its user.
    return EndRequested() ? WayOut(request) : answer;
}

}  // namespace rt
