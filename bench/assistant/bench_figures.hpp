// The figures the assistant's benchmarks print: a list of times as its median, 95th
// percentile and extremes, and a timed repetition of one piece of work.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace qv::bench {

inline void print_figures(char const* what, std::vector<double> values) {
    if (values.empty()) {
        std::printf("%s: no figures\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    auto at = [&](double share) { return values[static_cast<std::size_t>(share * (values.size() - 1))]; };
    std::printf("%-44s n=%zu  min %.3f  median %.3f  p95 %.3f  max %.3f ms\n", what, values.size(),
                values.front(), at(0.5), at(0.95), values.back());
}

// Runs `work` `runs` times after a warm-up and prints the median, the 95th percentile
// and the slowest run.
inline void measure(char const* name, int runs, std::function<void()> const& work) {
    using Clock = std::chrono::steady_clock;
    for (int warm = 0; warm < std::max(1, runs / 20); ++warm) work();
    std::vector<double> millis;
    millis.reserve(static_cast<std::size_t>(runs));
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        work();
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(millis.begin(), millis.end());
    auto at = [&](double share) { return millis[static_cast<std::size_t>(share * (millis.size() - 1))]; };
    std::printf("%-58s n=%-5d p50=%8.4f ms  p95=%8.4f ms  max=%8.4f ms\n", name, runs, at(0.5), at(0.95),
                millis.back());
}

// Keeps a result alive so that the work is not optimised away.
template <class T>
void keep(T const& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

}  // namespace qv::bench
