// Cost of one start and stop of the library: VantDriverInit with the
// built-in configuration (no configuration file anywhere) or the same text
// with logging off, no devices, and 0, 16 or 128 simulated boards described
// through the configuration store, prepared one after the other or on the
// worker pool. Every iteration is a whole VantDriverInit plus
// VantDriverDeInit in this process.

#include "DocumentCache.h"
#include "vtpxi_api.h"

#include "bench_environment.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The private surroundings of bench::Environment; with logging off, the
// temporary folder holds the built-in configuration text with the log level
// "LogOff".
class Environment : public bench::Environment {
public:
    explicit Environment(bool logging)
    {
        if (!logging) {
            std::string text = kDefaultApiConfigText;
            const std::string level = "<LogLevel>LogOnError</LogLevel>";
            const size_t at = text.find(level);
            if (at == std::string::npos)
                std::abort();
            text.replace(at, level.size(), "<LogLevel>LogOff</LogLevel>");
            std::ofstream(root() / "tmp" / kApiConfigFileName) << text;
        }
    }
};

std::string Boards(int count)
{
    std::string text = "<SimulatedBoards>";
    for (int i = 0; i < count; ++i)
        text += "<ID" + std::to_string(i) + "><KEY BaseModel=\"0x1234\" BaseVersion=\"0x10000\"/></ID" +
                std::to_string(i) + ">";
    return text + "</SimulatedBoards>";
}

// range(0): simulated boards; range(1): 1 for the built-in configuration,
// 0 for the same with logging off; range(2): pool workers, 0 for sequential.
void BM_DriverInitDeInit(benchmark::State& state)
{
    const int boards = static_cast<int>(state.range(0));
    const bool logging = state.range(1) != 0;
    const int workers = static_cast<int>(state.range(2));
    Environment environment(logging);
    const std::string description = Boards(boards);
    for (auto _ : state) {
        // The stop releases the configuration store: it is set again for
        // every start.
        state.PauseTiming();
        if (boards > 0)
            bench::SetConfig("simulation", "SimulatedBoards", description);
        if (workers > 0) {
            bench::SetConfig("Thread", "Enabled", "true");
            bench::SetConfig("Thread", "PoolSize", std::to_string(workers));
        }
        state.ResumeTiming();

        int count = 0;
        const int rc = VantDriverInit(&count);
        benchmark::DoNotOptimize(rc);
        if (count != -boards) {
            state.SkipWithError("unexpected board count");
            break;
        }
        VantDriverDeInit();
    }
    state.counters["boards"] = boards;
    state.counters["logging"] = logging;
    state.counters["workers"] = workers;
}

void Arguments(benchmark::internal::Benchmark* bench)
{
    const unsigned processors = std::thread::hardware_concurrency();
    const int pool = static_cast<int>(processors ? processors : 1);
    for (const int boards : {0, 16, 128})
        for (const int logging : {1, 0})
            for (const int workers : {0, pool})
                bench->Args({boards, logging, workers});
}

} // namespace

BENCHMARK(BM_DriverInitDeInit)->Apply(Arguments)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
