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

Button ShowMessage(MessageRequest request) {
    request.thread = ThreadNumber();
    MessageBoxHandler handler;
    {
        std::lock_guard guard(g_lock);
        handler = g_handler;
    }
    if (!handler) {
        return request.defaultButton;
    }
    return handler(request);
}

}  // namespace rt
