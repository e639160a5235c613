#pragma once
// Test support: takes the log's lines while it lives, each as "category level: text" (level one
// of debug, info, warning). Only the lines that the logging rules let through arrive; with
// Details::On the details of every category are turned on for its life. The previous sink comes
// back when it is destroyed.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/log.h"

namespace rt::testing {

class CapturedLog {
public:
    enum class Details { Off, On };

    explicit CapturedLog(Details details = Details::Off) : m_details(details) {
        if (m_details == Details::On) {
            log::SetRules("suite.*.debug=true;suite.*.info=true");
        }
        m_previous = log::SetSink([this](log::Category c, log::Level level, std::string_view text) {
            const char* name = level == log::Level::Warning ? "warning"
                               : level == log::Level::Info  ? "info"
                                                            : "debug";
            std::lock_guard guard(m_lock);
            m_lines.push_back(std::string(log::CategoryName(c)) + " " + name + ": " +
                              std::string(text));
        });
    }
    ~CapturedLog() {
        log::SetSink(std::move(m_previous));
        if (m_details == Details::On) {
            log::SetRules({});
        }
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<std::string> Lines() {
        std::lock_guard guard(m_lock);
        return m_lines;
    }
    // Every line, one after the other, for a search through all of them.
    std::string All() {
        std::string all;
        for (const std::string& line : Lines()) {
            all += line + "\n";
        }
        return all;
    }

private:
    Details m_details;
    std::mutex m_lock;
    std::vector<std::string> m_lines;  // GUARDED_BY(m_lock)
    log::Sink m_previous;
};

}  // namespace rt::testing
