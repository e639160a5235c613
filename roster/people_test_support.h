#pragma once
// Test support for the people file: a temporary current directory and the message boxes shown.

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/message_box.h"

namespace roster::testing {

// Makes a fresh directory the current one for the test, and removes it afterwards.
class TempCurrentDir {
public:
    TempCurrentDir() {
        namespace fs = std::filesystem;
        m_previous = fs::current_path();
        std::string templ = (fs::temp_directory_path() / "people_XXXXXX").string();
        if (mkdtemp(templ.data()) != nullptr) {
            m_dir = templ;
            fs::current_path(m_dir);
        }
    }
    ~TempCurrentDir() {
        std::error_code ec;
        std::filesystem::current_path(m_previous, ec);
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::string& Path() const { return m_dir; }

private:
    std::filesystem::path m_previous;
    std::string m_dir;
};

// Captures the boxes shown ("caption / text"), answering each with its default button.
class CapturedBoxes {
public:
    CapturedBoxes() {
        m_previous = rt::SetMessageBoxHandler([this](const rt::MessageRequest& r) {
            std::lock_guard guard(m_lock);
            m_shown.push_back(r.caption + " / " + r.text);
            return r.defaultButton;
        });
    }
    ~CapturedBoxes() { rt::SetMessageBoxHandler(m_previous); }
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
    std::vector<std::string> m_shown;
    rt::MessageBoxHandler m_previous;
};

}  // namespace roster::testing
