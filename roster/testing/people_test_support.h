#pragma once
// Test support for the people file: a temporary current directory and the message boxes shown.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/runtime/testing/message_box_capture.h"
#include "platform/runtime/testing/test_files.h"

namespace roster::testing {

// A folder of the test's own, the current one while the test runs.
class TempCurrentDir {
public:
    TempCurrentDir() { std::filesystem::current_path(m_folder.Path()); }
    ~TempCurrentDir() {
        std::error_code ec;
        std::filesystem::current_path(m_previous, ec);
    }
    TempCurrentDir(const TempCurrentDir&) = delete;
    TempCurrentDir& operator=(const TempCurrentDir&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::filesystem::path m_previous = std::filesystem::current_path();
    rt::testing::TempFolder m_folder{"people"};
    std::string m_path = m_folder.Path().string();
};

using CapturedBoxes = rt::testing::CapturedBoxes;

}  // namespace roster::testing
