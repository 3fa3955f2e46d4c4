// The assistant benchmarks' way of printing a figure: a few warm-up runs, then the
// median, the 95th percentile and the slowest of the timed runs. Nothing is asserted.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace qv::bench {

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
    std::printf("%-58s n=%-5d p50=%9.3f ms  p95=%9.3f ms  max=%9.3f ms\n", name, runs, at(0.5), at(0.95),
                millis.back());
}

// Keeps a result alive so that the work is not optimised away.
template <class T>
void keep(T const& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

}  // namespace qv::bench
