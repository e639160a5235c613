#pragma once
// How the Qt display's calls reach the GUI thread; for the display's own files only.

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/display/qt/qt_display.h"

namespace qtdisp {

// An answer handed from the GUI thread to the waiting runtime thread exactly once. Our own lock
// and condition, so the hand-over is visible to the thread sanitizer (Qt's are not).
template <class T>
class Answer {
public:
    void Give(T value) {
        std::lock_guard guard(m_lock);
        if (!m_value) {
            m_value = value;
            m_given.notify_all();  // under the lock: the waiter may free us once it sees the value
        }
    }
    T Wait() {
        std::unique_lock guard(m_lock);
        m_given.wait(guard, [this] { return m_value.has_value(); });
        return *m_value;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_given;
    std::optional<T> m_value;  // GUARDED_BY(m_lock)
};

inline bool OnGuiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

template <class F>
void QtDisplay::onGui(F&& f) {
    if (OnGuiThread()) {
        drain();
        f();
        return;
    }
    Answer<bool> done;
    QMetaObject::invokeMethod(
        m_context.get(),
        [&] {
            drain();  // what this thread posted before comes first
            f();
            done.Give(true);
        },
        Qt::QueuedConnection);
    done.Wait();
}

}  // namespace qtdisp
