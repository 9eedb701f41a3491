// The clock synthesiser search, which runs under the API lock whenever a
// sample rate is set or checked: one search per rate of a logarithmic sweep
// and per acquisition overclock factor, and the rate that tries the most
// settings on its own.

#include "ParamUpdateAcqSampleRate.h"
#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

#include <benchmark/benchmark.h>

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

void BM_SearchSweep(benchmark::State& state)
{
    Boards boards;
    GiveClockModel(static_cast<int>(state.range(0)));
    const std::vector<double> rates = Sweep();
    uint64_t candidates = 0, most = 0;
    for (auto _ : state) {
        for (double rate : rates) {
            double real = 0.0;
            PLL_VALUES pll{};
            int divider = 1;
            uint64_t tried = 0;
            benchmark::DoNotOptimize(calcPLL_CY22150(0, rate, &real, &pll, &divider, &tried));
            candidates += tried;
            most = std::max(most, tried);
        }
    }
    const double searches = static_cast<double>(state.iterations()) * static_cast<double>(rates.size());
    state.counters["candidates_mean"] = static_cast<double>(candidates) / searches;
    state.counters["candidates_max"] = static_cast<double>(most);
    state.counters["per_search"] = benchmark::Counter(searches, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SearchSweep)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

// The rate of the sweep (overclock 1) that tries the most settings.
void BM_SearchWorstRate(benchmark::State& state)
{
    Boards boards;
    GiveClockModel(1);
    double worst = 0.0;
    uint64_t most = 0;
    for (double rate : Sweep()) {
        double real = 0.0;
        PLL_VALUES pll{};
        int divider = 1;
        uint64_t tried = 0;
        calcPLL_CY22150(0, rate, &real, &pll, &divider, &tried);
        if (tried > most) {
            most = tried;
            worst = rate;
        }
    }
    for (auto _ : state) {
        double real = 0.0;
        PLL_VALUES pll{};
        int divider = 1;
        benchmark::DoNotOptimize(calcPLL_CY22150(0, worst, &real, &pll, &divider));
    }
    state.counters["rate_hz"] = worst;
    state.counters["candidates"] = static_cast<double>(most);
}
BENCHMARK(BM_SearchWorstRate)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
