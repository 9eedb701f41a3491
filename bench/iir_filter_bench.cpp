// The IIR design that the AI update and every sample-rate change run once
// per analog channel: decimation, pole placement, stage table and register
// words, for Bessel and Butterworth prototypes of the orders the property
// model allows; and the effective-filter choice from the channel record.

#include "ChannelPropSupport.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_iir.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

void BM_IIRDesign(benchmark::State& state)
{
    const uint32_t type = static_cast<uint32_t>(state.range(0));
    const int order = static_cast<int>(state.range(1));
    std::vector<orvan_iir::Triple> denominators;
    orvan_iir::Triple numerator{};
    std::vector<double> gains;
    orvan_iir::IIRStageTable stages{};
    std::array<uint32_t, 17> words{};
    for (auto _ : state) {
        uint32_t exponent = 0;
        double rate = 0.0;
        orvan_iir::CalculateDecimation(1000000.0, 1000.0, &exponent, &rate);
        const double corner = 1000.0;
        orvan_iir::calculatefilterparams(type, 0, order, &corner, rate, denominators, numerator, gains);
        orvan_iir::BuildStageTable(denominators, numerator, gains, &stages);
        orvan_iir::EncodeIIRRegisters(stages, exponent, &words);
        benchmark::DoNotOptimize(words);
    }
}
BENCHMARK(BM_IIRDesign)->ArgNames({"type", "order"})->Args({0, 2})->Args({0, 8})->Args({1, 2})->Args({1, 8});

void BM_EffectiveIIRFilter(benchmark::State& state)
{
    OrvanBoardMgr::CreateInstance();
    BoardCount = 1;
    BoardProps[0].AcqProp.SampleRate = 10000.0f;
    BoardProps[0].channels.ai[0].IIRFilterVal = MarkerFloat(KEYWORD_AUTO);
    for (auto _ : state) {
        IIRFilterSettings settings;
        orvan_iir::GetEffectiveIIRFilter(0, 0, &settings);
        benchmark::DoNotOptimize(settings);
    }
    OrvanBoardMgr::ReleaseInstance();
    BoardCount = 0;
}
BENCHMARK(BM_EffectiveIIRFilter);

} // namespace

BENCHMARK_MAIN();
