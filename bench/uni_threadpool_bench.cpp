// Cost of spreading per-board work over the worker pool: one job per board,
// then a wait for all, against the same work on the calling thread.

#include "uni_threadpool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>

namespace {

// A small stand-in for the work of one board.
void BoardWork(std::atomic<double>* sink)
{
    double value = 0.0;
    for (int i = 1; i < 2000; ++i)
        value += std::sqrt(static_cast<double>(i));
    double old = sink->load();
    while (!sink->compare_exchange_weak(old, old + value)) {
    }
}

void BM_Sequential(benchmark::State& state)
{
    const int boards = static_cast<int>(state.range(0));
    std::atomic<double> sink{0.0};
    for (auto _ : state)
        for (int b = 0; b < boards; ++b)
            BoardWork(&sink);
    benchmark::DoNotOptimize(sink.load());
}

void BM_Pool(benchmark::State& state)
{
    const int boards = static_cast<int>(state.range(0));
    uni::ThreadPool pool(static_cast<int32_t>(state.range(1)), "bench");
    std::atomic<double> sink{0.0};
    for (auto _ : state) {
        for (int b = 0; b < boards; ++b)
            pool.Post(BoardWork, &sink);
        pool.WaitAll();
    }
    benchmark::DoNotOptimize(sink.load());
}

// What a start and stop with the pool enabled pay for the workers: the
// pool gets n workers and loses them again.
void BM_StartAndStopWorkers(benchmark::State& state)
{
    uni::ThreadPool pool("bench");
    const int32_t workers = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        pool.SetPoolSize(workers);
        pool.SetPoolSize(0);
    }
}

} // namespace

BENCHMARK(BM_StartAndStopWorkers)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sequential)->Arg(16)->Arg(128);
BENCHMARK(BM_Pool)->Args({16, 4})->Args({128, 4})->Args({128, 16});
BENCHMARK_MAIN();
