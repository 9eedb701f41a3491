// Cost of developer-log records: one the threshold rejects, written with
// LogWrite and with the ORVAN_LOG macros, and the lines per second each log
// type writes ("normal", "failsafe", "crashsafe").
// The files go to $ORVAN_BENCH_DIR, else $TMPDIR, else /tmp.

#include "logger.h"
#include "logging.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

namespace {

std::atomic<uint64_t> g_allocations{0};

struct BenchFolder {
    BenchFolder()
    {
        const char* base = getenv("ORVAN_BENCH_DIR");
        if (!base || !*base)
            base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvan_log_bench_XXXXXX";
        if (mkdtemp(pattern.data()))
            root = pattern;
        setenv("ORVAN_COMMON_DOCUMENTS", root.c_str(), 1);
    }
    ~BenchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
};

const char* const kMessage = "ERR_BOARD_NOT_FOUND (0x0100)";

void BM_RejectedRecord(benchmark::State& state)
{
    LoggingEnabled = true;
    LogThreshold = static_cast<int32_t>(state.range(0));
    bool first = false;
    LogWrite(LOG_LEVEL_DEBUG, kMessage, "bench.cpp", "Bench", "", 1, first);  // registry exists
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        bool firstLine = false;
        LogArgBuffer args;
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
            args.AppendFormat(" int nBoardNo = %d,", 3);
        LogWrite(LOG_LEVEL_DEBUG, kMessage, "bench.cpp", "Bench", args.c_str(), __LINE__, firstLine);
        benchmark::DoNotOptimize(firstLine);
    }
    state.counters["allocs/record"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before) /
                                                         static_cast<double>(state.iterations()));
    LogThreshold = LOG_OFF;
}
BENCHMARK(BM_RejectedRecord)->Arg(LOG_OFF)->Arg(LOG_ON_ERROR)->ArgName("threshold");

// The same record as the library's functions write it, through the macros.
const char* const s_SourceTag = "bench.cpp";

void BM_RejectedScopedRecord(benchmark::State& state)
{
    LoggingEnabled = true;
    LogThreshold = static_cast<int32_t>(state.range(0));
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        LogArgBuffer args;
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
            args.AppendFormat(" int nBoardNo = %d,", 3);
        ORVAN_LOG_SCOPE("Bench", args.c_str());
        ORVAN_LOG(LOG_LEVEL_DEBUG, kMessage);
        benchmark::DoNotOptimize(orvanLogScope.firstLine);
    }
    state.counters["allocs/record"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before) /
                                                         static_cast<double>(state.iterations()));
    LogThreshold = LOG_OFF;
}
BENCHMARK(BM_RejectedScopedRecord)->Arg(LOG_OFF)->Arg(LOG_ON_ERROR)->ArgName("threshold");

void BM_RejectedCallTrace(benchmark::State& state)
{
    LoggingEnabled = true;
    LogThreshold = LOG_ON_ERROR;
    const uint64_t before = g_allocations.load();
    for (auto _ : state)
        LogApiCall(0, 0, "Set_i32", 0, 1, 0, nullptr, nullptr, nullptr);
    state.counters["allocs/call"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before) /
                                                       static_cast<double>(state.iterations()));
    LogThreshold = LOG_OFF;
}
BENCHMARK(BM_RejectedCallTrace);

// What a writer pays per record of the developer log.
void BM_WrittenRecord(benchmark::State& state)
{
    BenchFolder folder;
    LogSetType(static_cast<int32_t>(state.range(0)));
    LogStartup();
    LogSetDevLogFile("bench.log");
    LogThreshold = LOG_DEVELOPER_DEBUG;
    const auto sink = orvan_log::CLogger::Instance().GetSink("DevLog", orvan_log::SinkKind::File);
    for (auto _ : state) {
        bool first = true;
        LogWrite(LOG_LEVEL_DEBUG, kMessage, "bench.cpp", "Bench", "", __LINE__, first);
    }
    LogShutdown();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["lost"] = benchmark::Counter(static_cast<double>(sink->lostLines()));
    LogThreshold = LOG_OFF;
    LogSetType(LOG_TYPE_NORMAL);
}
BENCHMARK(BM_WrittenRecord)
    ->Arg(LOG_TYPE_NORMAL)
    ->Arg(LOG_TYPE_FAILSAFE)
    ->Arg(LOG_TYPE_CRASHSAFE)
    ->ArgName("type")
    ->UseRealTime();

// A whole session: start, a burst of records, shutdown with every line on
// disk. Lines per second counted to the end of the shutdown.
void BM_Session(benchmark::State& state)
{
    BenchFolder folder;
    const int lines = static_cast<int>(state.range(1));
    uint64_t lost = 0;
    LogSetType(static_cast<int32_t>(state.range(0)));
    LogThreshold = LOG_DEVELOPER_DEBUG;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        LogStartup();
        LogSetDevLogFile("bench.log");
        const auto sink = orvan_log::CLogger::Instance().GetSink("DevLog", orvan_log::SinkKind::File);
        for (int i = 0; i < lines; ++i) {
            bool first = true;
            LogWrite(LOG_LEVEL_DEBUG, kMessage, "bench.cpp", "Bench", "", __LINE__, first);
        }
        LogShutdown();
        lost += sink->lostLines();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * lines);
    state.counters["lost"] = benchmark::Counter(static_cast<double>(lost));
    LogThreshold = LOG_OFF;
    LogSetType(LOG_TYPE_NORMAL);
}
BENCHMARK(BM_Session)
    ->Args({LOG_TYPE_NORMAL, 20000})
    ->Args({LOG_TYPE_FAILSAFE, 2000})
    ->Args({LOG_TYPE_CRASHSAFE, 2000})
    ->ArgNames({"type", "lines"})
    ->UseManualTime();

} // namespace

// Counts the allocations of the whole program. The replacement pair is
// malloc and free, which the compiler cannot see as matching.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

BENCHMARK_MAIN();
