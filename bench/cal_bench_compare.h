#pragma once
// The calibration server benches' reference comparison: the bare export and
// the server's own call, each the best of five rounds of thread CPU time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

inline double calBenchThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

// Sets the counter rateName to the bare call's rate and "vs_ref" to the
// own call's time over the bare one's.
template <typename Mine, typename Bare>
void calBenchCompare(benchmark::State& state, const char* rateName, int rounds, Mine mine, Bare bare)
{
    double reference = 1e9, own = 1e9;
    for (int k = 0; k < 5; ++k) {
        double start = calBenchThreadSeconds();
        for (int r = 0; r < rounds; ++r)
            bare();
        reference = std::min(reference, (calBenchThreadSeconds() - start) / rounds);
        start = calBenchThreadSeconds();
        for (int r = 0; r < rounds; ++r)
            mine();
        own = std::min(own, (calBenchThreadSeconds() - start) / rounds);
    }
    state.counters[rateName] = 1.0 / reference;
    state.counters["vs_ref"] = own / reference;
}
