#pragma once
// The application and the waiting that the Qt display's tests share.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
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

// Long enough for a loaded machine; a passing test never waits it out.
inline constexpr int kWaitMs = 20000;

// Runs the GUI thread's events until `done` holds, as Qt Test's QTRY_ checks wait (they report
// to Qt Test's own runner, not to these tests'); false if it does not come to hold in time.
template <class Predicate>
[[nodiscard]] bool WaitFor(Predicate done) {
    return QTest::qWaitFor(done, kWaitMs);
}

}  // namespace qtdisp::testing
