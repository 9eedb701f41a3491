// The acquisition plug-in's device-API binding: VantGetParam_str through
// the wrapper (buffer made from the caller's text, answer copied back) next
// to a direct call of the bound function with a ready buffer (the
// reference; goal: within 1.2x), and CheckApiResult on the success path
// (code 0) next to an empty function (the reference). The table is filled
// with a local answer, so the figures are of the plug-in's side only.
#include "VantPxiNet_Load.h"
#include "vantpxi_err.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr char kAnswer[] = "2.5.48441 r1234 of the network device API";

int GetAnswer(const char*, const char*, char* buffer, size_t size)
{
    if (sizeof kAnswer > size)
        return 230001;
    std::memcpy(buffer, kAnswer, sizeof kAnswer);
    return 0;
}

void Fill()
{
    orvan::NetApi().VantGetParamStruct_str = &GetAnswer;
}

void BM_DirectBoundCall(benchmark::State& state)
{
    Fill();
    char buffer[100];
    for (auto _ : state) {
        buffer[0] = '\0';
        benchmark::DoNotOptimize(orvan::NetApi().VantGetParamStruct_str("Driver/API", "versionrevision", buffer, sizeof buffer));
        benchmark::DoNotOptimize(buffer);
    }
    state.SetLabel("reference");
}
BENCHMARK(BM_DirectBoundCall);

void BM_VantGetParam_str(benchmark::State& state)
{
    Fill();
    const std::string target = "Driver/API", item = "versionrevision";
    std::string value;
    for (auto _ : state) {
        value.clear();
        benchmark::DoNotOptimize(orvan::VantGetParam_str(target, item, value));
        benchmark::DoNotOptimize(value);
    }
    state.SetLabel("reference BM_DirectBoundCall, goal within 1.2x");
}
BENCHMARK(BM_VantGetParam_str);

__attribute__((noinline)) bool Empty(int code, const std::string& text, host::IApp* app)
{
    benchmark::DoNotOptimize(code);
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(app);
    return false;
}

void BM_EmptyFunction(benchmark::State& state)
{
    const std::string text = "TOrvanDAQ.InitORVANDevices.VantSetParam_i32(0, CMD_CLOSE_BOARD, 0)";
    for (auto _ : state)
        benchmark::DoNotOptimize(Empty(0, text, nullptr));
    state.SetLabel("reference");
}
BENCHMARK(BM_EmptyFunction);

void BM_CheckApiResultSuccess(benchmark::State& state)
{
    const std::string text = "TOrvanDAQ.InitORVANDevices.VantSetParam_i32(0, CMD_CLOSE_BOARD, 0)";
    for (auto _ : state)
        benchmark::DoNotOptimize(orvan::CheckApiResult(0, text, nullptr));
    state.SetLabel("reference BM_EmptyFunction");
}
BENCHMARK(BM_CheckApiResultSuccess);

}  // namespace

BENCHMARK_MAIN();
