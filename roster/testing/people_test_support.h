#pragma once
// Test support for the people file: a temporary current directory and the message boxes shown.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/runtime/testing/message_box_capture.h"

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

using CapturedBoxes = rt::testing::CapturedBoxes;

}  // namespace roster::testing
