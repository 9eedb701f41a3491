// The clock synthesiser search, which runs under the API lock whenever a
// sample rate is set or checked: one search per rate of a logarithmic sweep
// and per acquisition overclock factor, the rate the walk over every setting
// took longest for, and the slowest rate of the sweep. Beside each figure
// stands its reference, the walk over every setting that the search
// replaced (range "walk" 1); both give the same setting.

#include "ParamUpdateAcqSampleRate.h"
#include "PropertyXMLReaders.h"
#include "SynthesiserSearchReference.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

void GiveClockModel(int acqOverClock)
{
    pugi::xml_document document;
    document.load_string(("<Board><AcquisitionProperties><AcqProp><ADCFeatures><ID0 ADCMode=\"0\" AcqOverClock=\"" +
                          std::to_string(acqOverClock) +
                          "\" PLLOverClock=\"1\">1000000000</ID0></ADCFeatures></AcqProp></AcquisitionProperties></Board>")
                             .c_str());
    auto model = std::make_unique<Prop::Board>(0);
    ProcessBoardPropertyXML(document.document_element(), model.get());
    OrvanBoardMgr::Instance().getBoard(0)->setPropBoard(std::move(model));
}

struct Boards {
    Boards()
    {
        OrvanBoardMgr::CreateInstance();
        BoardCount = 1;
        BoardProps[0].open = 1;
    }
    ~Boards()
    {
        OrvanBoardMgr::ReleaseInstance();
        BoardCount = 0;
    }
};

std::vector<double> Sweep()
{
    std::vector<double> rates;
    for (double rate = 5000.0; rate < 5e7; rate *= 1.25)
        rates.push_back(rate);
    return rates;
}

SynthesiserChoice Search(bool walk, double x) { return walk ? SearchSynthesiserReference(x) : SearchSynthesiser(x); }

// range(0): overclock factor; range(1): 1 for the walk. The search through
// calcPLL_CY22150 (the library's entry) for the new search.
void BM_SearchSweep(benchmark::State& state)
{
    Boards boards;
    const int overclock = static_cast<int>(state.range(0));
    const bool walk = state.range(1) != 0;
    GiveClockModel(overclock);
    const std::vector<double> rates = Sweep();
    uint64_t candidates = 0, most = 0;
    for (auto _ : state) {
        for (double rate : rates) {
            uint64_t tried = 0;
            if (walk) {
                tried = SearchSynthesiserReference(overclock * rate).tried;
            } else {
                double real = 0.0;
                PLL_VALUES pll{};
                int divider = 1;
                benchmark::DoNotOptimize(calcPLL_CY22150(0, rate, &real, &pll, &divider, &tried));
            }
            candidates += tried;
            most = std::max(most, tried);
        }
    }
    const double searches = static_cast<double>(state.iterations()) * static_cast<double>(rates.size());
    state.counters["candidates_mean"] = static_cast<double>(candidates) / searches;
    state.counters["candidates_max"] = static_cast<double>(most);
    state.counters["per_search"] = benchmark::Counter(searches, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(walk ? "walk" : "search");
}
BENCHMARK(BM_SearchSweep)->ArgsProduct({{1, 2, 8}, {0, 1}})->ArgNames({"overclock", "walk"})->Unit(benchmark::kMillisecond);

// The rate of the sweep (overclock 1) the walk tries the most settings for.
void BM_SearchWorstRate(benchmark::State& state)
{
    const bool walk = state.range(0) != 0;
    double worst = 0.0;
    uint64_t most = 0;
    for (double rate : Sweep()) {
        const uint64_t tried = SearchSynthesiserReference(rate).tried;
        if (tried > most) {
            most = tried;
            worst = rate;
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Search(walk, worst));
    state.counters["rate_hz"] = worst;
    state.counters["candidates"] = static_cast<double>(Search(walk, worst).tried);
    state.SetLabel(walk ? "walk" : "search");
}
BENCHMARK(BM_SearchWorstRate)->Arg(0)->Arg(1)->ArgName("walk")->Unit(benchmark::kMicrosecond);

// The slowest search of the sweep at the three overclock factors: each rate
// timed on its own, its least time over the iterations (the machine's other
// work only adds), the largest of those in slowest_us.
void BM_SearchSlowestRate(benchmark::State& state)
{
    std::vector<double> xs;
    for (const int overclock : {1, 2, 8})
        for (double rate : Sweep())
            xs.push_back(overclock * rate);
    std::vector<double> least(xs.size(), 1e9);
    for (auto _ : state) {
        for (size_t i = 0; i < xs.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(SearchSynthesiser(xs[i]));
            least[i] = std::min(least[i], std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    const auto slowest = std::max_element(least.begin(), least.end());
    state.counters["slowest_us"] = *slowest * 1e6;
    state.counters["at_x_hz"] = xs[static_cast<size_t>(slowest - least.begin())];
}
BENCHMARK(BM_SearchSlowestRate)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
