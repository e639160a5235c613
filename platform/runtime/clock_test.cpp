#include "platform/runtime/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace rt {
namespace {

using namespace std::chrono;

TEST(Clock, SystemClockShowsADayOfThisCenturyAndAValidTime) {
    const LocalNow now = SystemClock().Now();
    EXPECT_GT(now.date, DateFromCivil(year{2000} / 1 / 1));
    EXPECT_LT(now.date, DateFromCivil(year{2200} / 1 / 1));
    EXPECT_GE(now.time, 1);
    EXPECT_LE(now.time, 8'640'000);
}

// Every date a field can hold comes back as set, those before day 0 included.
TEST(Clock, FixedClockShowsTheMomentItWasSetTo) {
    FixedClock clock{76'818, 4'320'001};
    EXPECT_EQ(clock.Now().date, 76'818);
    EXPECT_EQ(clock.Now().time, 4'320'001);
    for (const LocalNow m :
         {LocalNow{-1, 1}, LocalNow{INT32_MIN, 8'640'000}, LocalNow{INT32_MAX, 0}}) {
        clock.Set(m.date, m.time);
        EXPECT_EQ(clock.Now().date, m.date);
        EXPECT_EQ(clock.Now().time, m.time);
    }
}

// A test moves its clock while the procedures' threads read it: no reading mixes the date of one
// moment with the time of another.
TEST(Clock, FixedClockIsReadWholeWhileItIsSet) {
    FixedClock clock{1, 1};
    std::atomic<bool> stop = false;
    std::thread setter([&] {
        for (int i = 0; !stop; ++i) {
            clock.Set(i % 2 ? 2 : 1, i % 2 ? 2 : 1);
        }
    });
    int mixed = 0;
    for (int i = 0; i < 100'000; ++i) {
        const LocalNow now = clock.Now();
        mixed += now.date != now.time;
    }
    stop = true;
    setter.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace rt
