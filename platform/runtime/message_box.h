#pragma once
// The message-box call. A message box blocks only the calling thread until it is answered.
// The display installs the handler that shows real boxes; tests install a stand-in that answers.
// Without a handler a box is answered at once with its default button, and logged as a warning.
// Once the program is asked to end (rt::RequestEnd), a box is answered at once with its way out:
// Cancel, else No, else its default button, so no question can hold the program up or start a
// write.

#include <functional>
#include <string>
#include <vector>

namespace rt {

enum class Icon { None, Information, Question, Exclamation, Hand };

enum Button : unsigned {
    ButtonNone = 0,
    ButtonOk = 1,
    ButtonYes = 2,
    ButtonNo = 4,
    ButtonCancel = 8,
};

struct MessageRequest {
    std::string text;     // lines separated by '\n'
    std::string caption;  // empty: no caption of its own
    Icon icon = Icon::None;
    unsigned buttons = ButtonOk;
    Button defaultButton = ButtonOk;
    int thread = 0;  // the asking runtime thread, filled in by ShowMessage
    // File paths that `text` holds: a display breaks their lines only between their parts.
    std::vector<std::string> paths = {};
};

using MessageBoxHandler = std::function<Button(const MessageRequest&)>;

// Replaces the process's handler; returns the previous one. Thread-safe.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
Button ShowMessage(MessageRequest request);
Button WayOut(const MessageRequest& request);

}  // namespace rt
