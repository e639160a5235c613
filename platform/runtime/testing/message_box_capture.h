#pragma once
// Test support: stands in for the display's message boxes while it lives. Each box shown is
// recorded as "caption / text" and answered from a list of answers, or with its default button
// once the list runs out. The previous handler comes back when it is destroyed.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/message_box.h"

namespace rt::testing {

class CapturedBoxes {
public:
    CapturedBoxes() {
        m_previous = SetMessageBoxHandler([this](const MessageRequest& r) {
            std::lock_guard guard(m_lock);
            m_shown.push_back(r.caption + " / " + r.text);
            if (m_answers.empty()) {
                return r.defaultButton;
            }
            const Button b = m_answers.front();
            m_answers.pop_front();
            return b;
        });
    }
    ~CapturedBoxes() { SetMessageBoxHandler(m_previous); }
    CapturedBoxes(const CapturedBoxes&) = delete;
    CapturedBoxes& operator=(const CapturedBoxes&) = delete;

    void Answer(Button b) {
        std::lock_guard guard(m_lock);
        m_answers.push_back(b);
    }
    void Clear() {
        std::lock_guard guard(m_lock);
        m_shown.clear();
    }
    std::vector<std::string> Shown() {
        std::lock_guard guard(m_lock);
        return m_shown;
    }
    std::vector<std::string> Captions() {
        std::vector<std::string> out;
        for (const std::string& s : Shown()) {
            out.push_back(s.substr(0, s.find(" / ")));
        }
        return out;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_shown;  // GUARDED_BY(m_lock)
    std::deque<Button> m_answers;      // GUARDED_BY(m_lock)
    MessageBoxHandler m_previous;
};

// Whether `shown` is the platform's own words `before` and `after` around a text of the file
// driver's. That text is the database engine's wording, not the platform's, so a test asks only
// that there is one.
inline bool AroundDriverText(const std::string& shown, const std::string& before,
                             const std::string& after) {
    return shown.size() > before.size() + after.size() && shown.starts_with(before) &&
           shown.ends_with(after);
}

}  // namespace rt::testing
