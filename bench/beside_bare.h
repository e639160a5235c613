#pragma once
// What the store benchmarks share: an operation of ours timed beside a bare one doing the same
// work in the same run, with the medians and their ratio printed against the target ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Job {
    int runs;
    std::function<void()> op;
};

inline double Median(std::vector<double>& values) {
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

class BesideBare {
public:
    explicit BesideBare(double target) : m_target(target) {
        char over[32];
        std::snprintf(over, sizeof over, "  > %.1f", target);
        m_over = over;
    }

    // Both sides alternately after a warm-up of each, so that the machine's load falls on both;
    // each side first every other time, as the side that runs second finds the machine warmer.
    void Report(const char* name, const Job& ours, const Job& bare) {
        using Clock = std::chrono::steady_clock;
        ours.op();
        bare.op();
        std::vector<double> a, b;
        for (int i = 0; i < ours.runs; ++i) {
            const bool oursFirst = i % 2 == 0;
            for (auto [job, out] : {std::pair{oursFirst ? &ours : &bare, oursFirst ? &a : &b},
                                    std::pair{oursFirst ? &bare : &ours, oursFirst ? &b : &a}}) {
                const auto start = Clock::now();
                job->op();
                out->push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
        }
        const double oursUs = Median(a);
        const double bareUs = Median(b);
        const double ratio = oursUs / std::max(bareUs, 0.001);
        const bool ok = ratio <= m_target;
        m_within = m_within && ok;
        std::printf("%-34s %10.1f us %10.1f us %7.2f %s\n", name, oursUs, bareUs, ratio,
                    ok ? "" : m_over.c_str());
    }
    bool Within() const { return m_within; }

private:
    double m_target;
    std::string m_over;
    bool m_within = true;
};

}  // namespace bench
