// A string get through the export: target parse, item lookup, the answer and
// the copy into the caller's buffer.

#include "vtpxi_api.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_GetSimpleItem(benchmark::State& state)
{
    char buffer[64];
    for (auto _ : state) {
        const int rc = VantGetParamStruct_str("driver/api", "version", buffer, sizeof buffer);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_GetSimpleItem);

void BM_GetConfigurationKey(benchmark::State& state)
{
    char buffer[64];
    for (auto _ : state) {
        const int rc = VantGetParamStruct_str("driver/api/config/Thread", "PoolSize", buffer, sizeof buffer);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(buffer);
    }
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

BENCHMARK_MAIN();
