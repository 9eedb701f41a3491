// One info record through a channel logger into the explorer's text-file
// sink (autoFlush, minimum info, 50 MiB rotation). Beside it stands its
// reference, measured in the same run (thread CPU time): fwrite and fflush of a line of the
// same length into a file of the same folder ("ref_lines/s", and "vs_ref",
// the record's time over the reference's). A record the sink's minimum
// rejects (trace) is measured too. Files go to $ORVAN_BENCH_DIR, else
// $TMPDIR, else /tmp.

#include "uni_log.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

UNI_LOG_CHANNEL_LOGGER(bench)

namespace {

// CPU time of this thread: the machine may be busy with other work.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

const std::filesystem::path& folder()
{
    static const std::filesystem::path path = [] {
        const char* base = std::getenv("ORVAN_BENCH_DIR");
        if (!base || !*base)
            base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/uni_log_bench_XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        uni::log::init();
        uni::log::addTextFileSink(pattern + "/bench.log", true, UNI_LOG_INFO, 52428800, false, "", 0, 0, "");
        return std::filesystem::path(pattern);
    }();
    return path;
}

const std::string kText = "Thread 'ORVANet_Data_Client': starting execution...";

void BM_InfoRecord(benchmark::State& state)
{
    folder();
    for (auto _ : state)
        UNI_LOG(bench, UNI_LOG_INFO) << kText;

    // The same line as the record's, written by hand.
    const std::string line = "2026-01-01T00:00:00.000000 t0x00007f0000000000 bench [INFO] " + kText + "\n";
    FILE* file = std::fopen((folder() / "reference.log").c_str(), "w");
    const int rounds = 20000;
    const double start = threadSeconds();
    for (int i = 0; i < rounds; ++i) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fflush(file);
    }
    const double reference = (threadSeconds() - start) / rounds;
    std::fclose(file);

    const double again = threadSeconds();
    for (int i = 0; i < rounds; ++i)
        UNI_LOG(bench, UNI_LOG_INFO) << kText;
    const double mine = (threadSeconds() - again) / rounds;
    state.counters["ref_lines/s"] = 1.0 / reference;
    state.counters["vs_ref"] = mine / reference;
}
BENCHMARK(BM_InfoRecord);

void BM_FilteredTraceRecord(benchmark::State& state)
{
    folder();
    for (auto _ : state)
        UNI_LOG(bench, UNI_LOG_TRACE) << kText;
}
BENCHMARK(BM_FilteredTraceRecord);

} // namespace

BENCHMARK_MAIN();
