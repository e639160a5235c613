#pragma once
// Long work a person waits for (the one-time making of a file's keys at its open): the work says
// how far it is, the display shows that after a moment and lets the person stop it. The work
// runs on a runtime thread and only writes the shared state; the display reads it on its own
// thread. The display installs the handler; without one nothing is shown and the work is not
// stopped but by an end request.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace rt {

struct Progress {
    explicit Progress(std::string what) : text(std::move(what)) {}
    const std::string text;        // what is being done, shown as it is
    std::atomic<int> permille{0};  // how far, 0 to 1000
    std::atomic<bool> done{false};
    std::atomic<bool> stop{false};  // set by the display: the person asked to stop
    // Set by the display while it asks the person whether to stop: the work waits for the
    // answer, so that what the person answers is what happens.
    std::atomic<bool> asking{false};
};

using ProgressHandler = std::function<void(std::shared_ptr<Progress>)>;

// Replaces the process's handler; returns the previous one. Thread-safe.
ProgressHandler SetProgressHandler(ProgressHandler handler);

// The work's side, on the working thread: made at its start, done at its end.
class ProgressReport {
public:
    explicit ProgressReport(std::string text);
    ~ProgressReport();
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    void Set(int permille);
    // The person asked to stop, or the program is asked to end; waits while the person is
    // asked.
    bool Stopped() const;

private:
    std::shared_ptr<Progress> m_progress;
};

}  // namespace rt
