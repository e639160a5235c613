#pragma once
// The application and the event pumping that the Qt display's tests share.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <functional>
#include <memory>

namespace qtdisp::testing {

// The application lives from the first test to the end of the tests, not into the exit
// handlers, where Qt's own statics are already gone.
class AppEnvironment : public ::testing::Environment {
public:
    explicit AppEnvironment(char* name) : m_argv{name, nullptr} {}
    void SetUp() override { app = std::make_unique<QApplication>(m_argc, m_argv); }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QApplication> app;

private:
    int m_argc = 1;
    char* m_argv[2];
};

// Runs the GUI thread's events until `done` holds; false after ten seconds.
inline bool PumpUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    QTimer tick;
    tick.start(5);  // wakes the loop to look at `done` again
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace qtdisp::testing
