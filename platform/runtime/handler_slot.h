#pragma once
// A process-wide handler that any thread may replace or take. A caller takes a copy and calls it
// outside the lock, so a handler may block (a message box) or replace the slot itself.

#include <mutex>
#include <utility>

namespace rt {

template <class Handler>
class HandlerSlot {
public:
    // Returns the previous handler.
    Handler Set(Handler handler) {
        std::lock_guard guard(m_lock);
        std::swap(m_handler, handler);
        return handler;
    }
    Handler Get() const {
        std::lock_guard guard(m_lock);
        return m_handler;
    }

private:
    mutable std::mutex m_lock;
    Handler m_handler;  // GUARDED_BY(m_lock)
};

}  // namespace rt
