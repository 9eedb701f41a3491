// A string get through the export: target parse, item lookup, the answer and
// the copy into the caller's buffer. The library is started by
// VantDriverInit with the built-in configuration and one simulated board
// (no device is found, so it stands in); the simple gets run at the default log level and with
// logging off.
//
// Beside each measurement: the heap allocations per call (a counting
// operator new in this program) and the reference, a lookup in an
// std::unordered_map<std::string, std::string> plus a copy of the answer into
// a buffer, with the ratio of the two.

#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "allocation_counter.h"
#include "bench_environment.h"
#include "vtpxi_api.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

using bench::g_allocations;


namespace {

using Clock = std::chrono::steady_clock;

// One simulated board in place of the built-in configuration's none; no
// device is found, so the simulated boards stand in.
void AddSimulatedBoard()
{
    char target[] = "driver/api/config/simulation";
    char item[] = "SimulatedBoards";
    char value[] = "<SimulatedBoards><ID0><KEY BaseModel=\"0x1234\" BaseVersion=\"0x10000\"/></ID0></SimulatedBoards>";
    if (VantSetParamStruct_str(target, item, value) != 0)
        std::abort();
}

std::string GetText(const char* target, const char* item)
{
    char buffer[256] = {};
    if (VantGetParamStruct_str(target, item, buffer, sizeof buffer) != 0)
        return std::string();
    return buffer;
}

void SetLogLevel(const char* level)
{
    char target[] = "driver/api";
    char item[] = "loglevel";
    std::string value = level;
    if (VantSetParamStruct_str(target, item, value.data()) != 0 || GetText("driver/api", "loglevel") != level) {
        std::fprintf(stderr, "cannot set the log level %s\n", level);
        std::abort();
    }
}

// The reference of a simple get: the item's answer looked up by its name in
// a hash map of a few items and copied into the caller's buffer.
class Reference {
public:
    Reference(const char* item, const std::string& answer)
        : m_item(item)
    {
        for (const char* other : {"versionex", "versionrevision", "comment", "buildtype", "loglevel", "logtype",
                                  "logappend", "serialnumber", "basemodel", "baseversion"})
            m_items[other] = other;
        m_items[item] = answer;
    }

    int Get(const char* item, char* buffer, size_t size) const
    {
        const auto found = m_items.find(item);
        if (found == m_items.end())
            return 1;
        if (found->second.size() >= size)
            return 2;
        std::memcpy(buffer, found->second.c_str(), found->second.size() + 1);
        return 0;
    }

    // Nanoseconds per lookup and copy, the best of a few rounds.
    double Nanoseconds() const
    {
        constexpr int kCalls = 1 << 20;
        char buffer[64];
        double best = 1e30;
        for (int round = 0; round < 5; ++round) {
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < kCalls; ++i) {
                const char* item = m_item;
                benchmark::DoNotOptimize(item);
                const int rc = Get(item, buffer, sizeof buffer);
                benchmark::DoNotOptimize(rc);
                benchmark::DoNotOptimize(buffer);
            }
            const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCalls;
            if (ns < best)
                best = ns;
        }
        return best;
    }

private:
    const char* m_item;
    std::unordered_map<std::string, std::string> m_items;
};

// Reports the allocations per call, the reference and the ratio of a loop
// that ran from start with allocations counted from allocationsBefore.
void ReportAgainst(benchmark::State& state, const Reference& reference, Clock::time_point start,
                   unsigned long long allocationsBefore)
{
    const double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    const unsigned long long allocations = g_allocations.load() - allocationsBefore;
    const double calls = static_cast<double>(state.iterations());
    const double referenceNs = reference.Nanoseconds();
    state.counters["allocs"] = static_cast<double>(allocations) / calls;
    state.counters["ref_ns"] = referenceNs;
    state.counters["ratio"] = elapsed / calls / referenceNs;
}

// range(0): 0 at the default log level, 1 with logging off.
void SimpleGet(benchmark::State& state, const char* target, const char* item)
{
    const std::string answer = GetText(target, item);
    if (answer.empty()) {
        state.SkipWithError("the item answers nothing");
        return;
    }
    const std::string before = GetText("driver/api", "loglevel");
    if (state.range(0) == 1)
        SetLogLevel("LogOff");
    const Reference reference(item, answer);
    char buffer[64] = {};
    const unsigned long long allocationsBefore = g_allocations.load();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        const int rc = VantGetParamStruct_str(target, item, buffer, sizeof buffer);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(buffer);
    }
    ReportAgainst(state, reference, start, allocationsBefore);
    if (answer != buffer)
        state.SkipWithError("the answer changed");
    SetLogLevel(before.c_str());
    state.SetLabel(state.range(0) == 1 ? "LogOff" : before);
}

void BM_GetDriverApiVersion(benchmark::State& state) { SimpleGet(state, "driver/api", "version"); }
BENCHMARK(BM_GetDriverApiVersion)->Arg(0)->Arg(1);

void BM_GetBoardName(benchmark::State& state) { SimpleGet(state, "BoardId0", "boardname"); }
BENCHMARK(BM_GetBoardName)->Arg(0)->Arg(1);

// The string worker alone, without the export's frame (mutex, call records,
// the copy into the caller's buffer), at the default log level.
void WorkerGet(benchmark::State& state, const char* target, const char* item)
{
    const std::string targetText(target), itemText(item);
    const std::string answer = GetText(target, item);
    const Reference reference(item, answer);
    std::string result = answer;
    const unsigned long long allocationsBefore = g_allocations.load();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        const int rc = InternalGetParamStruct_str(targetText, itemText, result);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(result);
    }
    ReportAgainst(state, reference, start, allocationsBefore);
    if (answer.empty() || result != answer)
        state.SkipWithError("the answer changed");
}

void BM_WorkerDriverApiVersion(benchmark::State& state) { WorkerGet(state, "driver/api", "version"); }
BENCHMARK(BM_WorkerDriverApiVersion);

void BM_WorkerBoardName(benchmark::State& state) { WorkerGet(state, "BoardId0", "boardname"); }
BENCHMARK(BM_WorkerBoardName);

void BM_Reference(benchmark::State& state)
{
    const Reference reference("version", GetText("driver/api", "version"));
    char buffer[64];
    const unsigned long long allocationsBefore = g_allocations.load();
    for (auto _ : state) {
        const char* item = "version";
        benchmark::DoNotOptimize(item);
        const int rc = reference.Get(item, buffer, sizeof buffer);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(buffer);
    }
    state.counters["allocs"] =
        static_cast<double>(g_allocations.load() - allocationsBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Reference);

void BM_GetConfigurationKey(benchmark::State& state)
{
    char buffer[64];
    const unsigned long long allocationsBefore = g_allocations.load();
    for (auto _ : state) {
        const int rc = VantGetParamStruct_str("driver/api/config/Thread", "PoolSize", buffer, sizeof buffer);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(buffer);
    }
    state.counters["allocs"] =
        static_cast<double>(g_allocations.load() - allocationsBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GetConfigurationKey);

void BM_GetListing(benchmark::State& state)
{
    int length = 0;
    VantGetParamStruct_strLEN("driver/api/config", "Listing", &length);
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    for (auto _ : state) {
        const int rc = VantGetParamStruct_str("driver/api/config", "Listing", buffer.data(), buffer.size());
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_GetListing);

void BM_LengthThenGetListing(benchmark::State& state)
{
    std::vector<char> buffer(4096);
    for (auto _ : state) {
        int length = 0;
        VantGetParamStruct_strLEN("driver/api/config", "Listing", &length);
        const int rc = VantGetParamStruct_str("driver/api/config", "Listing", buffer.data(),
                                              static_cast<size_t>(length) + 1);
        benchmark::DoNotOptimize(rc);
    }
}
BENCHMARK(BM_LengthThenGetListing);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::Environment environment;
    AddSimulatedBoard();
    int count = 0;
    const int rc = VantDriverInit(&count);
    // The board items need an open board; the open answers what the
    // simulated board's missing documents give, the board is open anyway.
    const int open = VantSetParam_i32(0, VTPXI_CMD_OPEN_BOARD, 0);
    std::fprintf(stderr, "VantDriverInit: %d, board count %d, open board 0: %d, log level %s\n", rc, count, open,
                 GetText("driver/api", "loglevel").c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    VantDriverDeInit();
    return 0;
}
