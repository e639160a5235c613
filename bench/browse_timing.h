#pragma once
// What the browse benchmarks share: a browse operation through the test display timed in
// milliseconds, as the median of several, beside the bare read of the same page.

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline double MedianMs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct BrowseFigure {
    std::string what;
    double browse;  // ms: the median of `samples`
    double bare;    // ms
    std::vector<double> samples;

    // A later round's repetitions of the same operation, pooled with these.
    void Pool(const BrowseFigure& more) {
        samples.insert(samples.end(), more.samples.begin(), more.samples.end());
        browse = MedianMs(samples);
    }
};

inline double TimedMs(const std::function<void()>& act) {
    const auto t0 = std::chrono::steady_clock::now();
    act();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Each open starts the procedure and opens the file anew: the window `window` is closed first,
// and the driver idle, but before the first.
template <class Driver>
std::vector<double> TimedOpens(Driver& driver, const char* window, int times,
                               const std::function<void()>& start) {
    std::vector<double> opens;
    for (int i = 0; i < times; ++i) {
        if (i > 0) {
            driver.Close(window);
            driver.WaitIdle();
        }
        opens.push_back(TimedMs(start));
    }
    return opens;
}

// `act` `times` times, each undone by `undo` when there is one; the median as a figure.
inline void Repeat(std::vector<BrowseFigure>& figures, int times, const std::string& what,
                   const std::function<void()>& act, const std::function<void()>& undo,
                   double baseline) {
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        ms.push_back(TimedMs(act));
        if (undo) {
            undo();
        }
    }
    figures.push_back({what, MedianMs(ms), baseline, ms});
}

}  // namespace bench
