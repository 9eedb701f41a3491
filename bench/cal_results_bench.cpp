// The calibration server's result calculators and texts. Beside each figure
// stands its reference, measured in the same run (thread CPU time):
// - one analog channel's chain (MinMax, AvgRms, Phase on the phase
//   reference, SpecialSamples with 5 filter points) over 10,000 and 100,000
//   values, next to a plain loop that sums the same values ("ref_values/s",
//   and "vs_ref", the chain's time over the sum's; the goal is within 4x);
// - getResult texts of ACT for an AI channel ("%G") and a CNT channel
//   ("%X"), next to snprintf("%G") of the same values.

#include "Calculon.h"
#include "MeasResults.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

std::vector<double> signal(size_t n)
{
    std::vector<double> values(n);
    for (size_t i = 0; i < n; ++i)
        values[i] = 1.0 + 0.5 * std::sin(0.01 * static_cast<double>(i));
    return values;
}

double sumSeconds(const std::vector<double>& values, int rounds)
{
    const double start = threadSeconds();
    for (int r = 0; r < rounds; ++r) {
        double sum = 0;
        for (const double v : values)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    return (threadSeconds() - start) / rounds;
}

void BM_AnalogChain(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const std::vector<double> values = signal(n);
    auto store = std::make_shared<MeasResults>();
    auto details = std::make_shared<MeasDetails>();
    details->blockSize = static_cast<int>(n);
    details->filterPoints = 5;
    store->addChannel("AI0");
    const std::vector<std::shared_ptr<Calculon>> chain = {
        std::make_shared<CalculonMinMax>("AI0", store), std::make_shared<CalculonAvgRms>("AI0", store),
        std::make_shared<CalculonPhase>("AI0", store), std::make_shared<CalculonSpecialSamples>("AI0", store, details)};
    const auto run = [&] {
        store->update([&](MeasResults::Writer& writer) {
            for (const auto& calculator : chain)
                calculator->calculate(writer, values);
        });
    };
    for (auto _ : state)
        run();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));

    const int rounds = n > 50000 ? 20 : 200;
    double reference = 1e9;
    double mine = 1e9;
    for (int k = 0; k < 5; ++k) {
        reference = std::min(reference, sumSeconds(values, rounds));
        const double start = threadSeconds();
        for (int r = 0; r < rounds; ++r)
            run();
        mine = std::min(mine, (threadSeconds() - start) / rounds);
    }
    state.counters["ref_values/s"] = static_cast<double>(n) / reference;
    state.counters["vs_ref"] = mine / reference;
}
BENCHMARK(BM_AnalogChain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ActText(benchmark::State& state)
{
    const char* channel = state.range(0) == 0 ? "AI0" : "CNT0";
    MeasResults store;
    const std::vector<double> values = {0.5, 1234567.0, 1000, 80.9, 42480, 3.25e-7};
    size_t i = 0;
    for (auto _ : state) {
        store.update([&](MeasResults::Writer& w) { w.entry(channel).results.ACT = values[i % values.size()]; });
        benchmark::DoNotOptimize(store.getResult(channel, "ACT"));
        ++i;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));

    const int rounds = 100000;
    double reference = 1e9;
    for (int k = 0; k < 5; ++k) {
        const double start = threadSeconds();
        for (int r = 0; r < rounds; ++r) {
            char text[32];
            std::snprintf(text, sizeof text, "%G", values[static_cast<size_t>(r) % values.size()]);
            std::string copy(text);
            benchmark::DoNotOptimize(copy);
        }
        reference = std::min(reference, (threadSeconds() - start) / rounds);
    }
    state.counters["ref_texts/s"] = 1.0 / reference;
    state.SetLabel(channel);
}
BENCHMARK(BM_ActText)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
