#pragma once
// The clock that "today" and the time of day come from, local time. It is passed to what needs
// it (the program's environment), so a test shows its procedures a moment of its own choosing
// and no test can leave another's clock behind. Every clock may be read from any thread.

#include <atomic>
#include <cstdint>

#include "platform/runtime/standard_date.h"

namespace rt {

struct LocalNow {
    StandardDate date;
    StandardTime time;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalNow Now() const = 0;
};

// The system's local time.
const Clock& SystemClock();

// A clock that stands at the moment it was last set to. Set may be called while other threads
// read: each reading is one whole moment, never the date of one and the time of another.
class FixedClock final : public Clock {
public:
    FixedClock(StandardDate date, StandardTime time) { Set(date, time); }
    void Set(StandardDate date, StandardTime time);
    LocalNow Now() const override;

private:
    std::atomic<std::uint64_t> m_moment{0};  // date in the high half, time in the low
};

}  // namespace rt
