#include "platform/runtime/message_box.h"

#include <algorithm>

#include "platform/runtime/handler_slot.h"
#include "platform/runtime/log.h"
#include "platform/runtime/program.h"

namespace rt {
namespace {

HandlerSlot<MessageBoxHandler> g_handler;

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return g_handler.Set(std::move(handler));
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
    const MessageBoxHandler handler = g_handler.Get();
    if (!handler) {
        // Nobody sees the box: the log is the only place it shows.
        std::string text = request.text;
        std::replace(text.begin(), text.end(), '\n', ' ');
        log::Warning(log::Category::Runtime, "no display shows a box; answered with its default: " +
                                                 request.caption + ": " + text);
        return request.defaultButton;
    }
    const Button answer = handler(request);
    // A box closed because the program is ending was not answered by its user.
    return EndRequested() ? WayOut(request) : answer;
}

}  // namespace rt
