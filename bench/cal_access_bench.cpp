// The calibration server's buffered string reads through OrvanAccess, over
// the scripted fake device API (no simulator cost). Beside each figure
// stands its reference, measured in the same run (thread CPU time): the bare
// export with a buffer of its own ("ref_reads/s", and "vs_ref", the wrapped
// read's time over the bare one's):
// - a warm 40-byte struct read (goal: within 1.2x: the lock and the copy);
// - a 1 MB struct value read the first time (one 230001, one length query,
//   one resize), next to the bare call with a 1 MB buffer;
// - an XML read near 100 KiB next to the bare call.

#include "OrvanAccess.h"
#include "vtpxi_api_loader.h"

#include "cal_bench_compare.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The fake with three values, loaded once for the whole run.
OrvanAccess& access()
{
    static OrvanAccess* instance = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("cal_access_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const auto file = dir / "scenario.xml";
        std::ofstream(file) << "<Scenario boards=\"0\"><Answer target=\"BoardID0\" item=\"small\" value=\""
                            << std::string(40, 's') << "\"/><Answer target=\"BoardID0\" item=\"big\" value=\""
                            << std::string(1 << 20, 'b') << "\"/><Answer target=\"BoardID0\" item=\"xml\" value=\""
                            << std::string(100000, 'x') << "\"/></Scenario>";
        setenv("ORVAN_NETAPI_SCENARIO", file.c_str(), 1);
        setenv("VTPXI_API_LIBRARY", FAKE_API, 1);
        auto* a = new OrvanAccess;
        a->initSystem(false);
        return a;
    }();
    return *instance;
}

void BM_StructReadWarm(benchmark::State& state)
{
    OrvanAccess& a = access();
    std::string text;
    auto mine = [&] {
        text.clear();
        benchmark::DoNotOptimize(a.getParamStruct_Str("BoardID0", "small", text));
    };
    for (auto _ : state)
        mine();
    std::vector<char> buffer(64);
    calBenchCompare(state, "ref_reads/s", 20000, mine, [&] {
        vtpxi_api_guard api;
        benchmark::DoNotOptimize(api->VantGetParamStruct_str("BoardID0", "small", buffer.data(), buffer.size()));
    });
}
BENCHMARK(BM_StructReadWarm);

// The first read of a large value in a fresh reader: the retry path.
void BM_StructReadGrowing(benchmark::State& state)
{
    access();
    std::string text;
    auto mine = [&] {
        StructStringReader fresh;
        text.clear();
        benchmark::DoNotOptimize(fresh.read("BoardID0", "big", text));
    };
    for (auto _ : state)
        mine();
    std::vector<char> buffer((1 << 20) + 1);
    calBenchCompare(state, "ref_reads/s", 20, mine, [&] {
        vtpxi_api_guard api;
        buffer[0] = '\0'; // no input text, as in the fresh reader
        benchmark::DoNotOptimize(api->VantGetParamStruct_str("BoardID0", "big", buffer.data(), buffer.size()));
    });
}
BENCHMARK(BM_StructReadGrowing)->Unit(benchmark::kMicrosecond);

void BM_XmlRead(benchmark::State& state)
{
    OrvanAccess& a = access();
    std::string text;
    auto mine = [&] { benchmark::DoNotOptimize(a.getParamXML_Str("BoardID0", "xml", text)); };
    for (auto _ : state)
        mine();
    std::vector<char> buffer(0x19000);
    calBenchCompare(state, "ref_reads/s", 200, mine, [&] {
        vtpxi_api_guard api;
        buffer[0] = '\0';
        benchmark::DoNotOptimize(
            api->VantGetParamXML_str("BoardID0", "xml", buffer.data(), static_cast<uint32_t>(buffer.size())));
    });
}
BENCHMARK(BM_XmlRead)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
