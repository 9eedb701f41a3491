// The acquisition plug-in's analog-input model: rebuilding the offered
// low-pass choices of an 18-value IIR series (done on every low-pass count
// and value question) next to copying a vector of 18 doubles (the
// reference; goal: within 20x), and a host message round trip (message 5,
// the enabled range count) next to calling EnabledCount directly.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "OrvanDAQ.h"

namespace {

void BM_CopyEighteenDoubles(benchmark::State& state)
{
    std::vector<double> series(std::begin(orvan::kIIRSeries), std::end(orvan::kIIRSeries));
    for (auto _ : state) {
        std::vector<double> copy = series;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetLabel("reference");
}
BENCHMARK(BM_CopyEighteenDoubles);

void BM_BuildFilterChoices(benchmark::State& state)
{
    orvan::TFiltOrderProps order;
    for (double v : orvan::kIIRSeries)
        order.Add(v, true);
    order.CurrentValue = 900000;
    order.ChoiceFlag = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(orvan::BuildFilterChoices(order, true, false, false, -1, 200000, 100000));
    state.SetLabel("goal: within 20x of BM_CopyEighteenDoubles");
}
BENCHMARK(BM_BuildFilterChoices);

std::unique_ptr<orvan::TBoard> ModesBoard()
{
    std::ifstream in(std::string(ORVAN_DAQ_TEST_DATA) + "/ai16_modes.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto board = std::make_unique<orvan::TBoard>();
    board->Target = "BoardID0";
    TXMLSetup doc(TXMLSetup::Lenient);
    doc.LoadFromString(text.str());
    board->ReadProperties(doc);
    return board;
}

void BM_EnabledCountDirect(benchmark::State& state)
{
    auto board = ModesBoard();
    for (auto _ : state)
        benchmark::DoNotOptimize(board->AI(0)->Ranges()->EnabledCount());
    state.SetLabel("reference");
}
BENCHMARK(BM_EnabledCountDirect);

void BM_MessageRoundTrip(benchmark::State& state)
{
    auto board = ModesBoard();
    com::ComPtr<orvan::TOrvanDAQ> daq = com::MakeObject<orvan::TOrvanDAQ>();
    daq->Boards().Add(board.get());
    daq->Boards().AddUsed(board.get());
    const com::Variant param(int32_t{0});
    for (auto _ : state) {
        com::Variant reply;
        int32_t result = 0;
        benchmark::DoNotOptimize(daq->HandleMessage(5, param, &reply, &result));
    }
    daq = nullptr;
    state.SetLabel("against BM_EnabledCountDirect");
}
BENCHMARK(BM_MessageRoundTrip);

}  // namespace

BENCHMARK_MAIN();
