// The acquisition plug-in's synchronisation routing: building the routing
// of 16 boards (master, back-panel master, slaves, outputs; every list
// built and handed on, nothing written), and keeping it as a recorded
// sequence, next to applying it to the fake device API, whose calls cost
// next to nothing (no call log; goal: the building under 5% of the apply), and
// snapping each of the 103 standard rates next to finding the nearest of
// them by a plain search (the reference).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "OrvanChassis.h"
#include "SampleRateDividers.h"
#include "SyncRouting.h"
#include "VantPxiNet_Load.h"

namespace {

struct SixteenBoards {
    std::vector<std::unique_ptr<orvan::TBoard>> boards;
    orvan::TBoards list;
    orvan::TSyncSettings settings;

    SixteenBoards()
    {
        for (int i = 0; i < 16; ++i) {
            auto b = std::make_unique<orvan::TBoard>();
            b->BoardID = static_cast<uint8_t>(i);
            b->Target = "BoardID" + std::to_string(i);
            b->SyncIO = b->ExtSync10 = b->IrigIO = b->AuxSource = true;
            b->StartDelayMax = 1000;
            b->IntSigDividerMax[0] = b->IntSigDividerMax[1] = 65535;
            b->RateDivisor = (i % 4) + 1;
            b->Active = true;
            orvan::TOrvanSyncOptions& o = b->SyncOptions;
            if (i == 0) {
                b->Master = b->BackPanelMaster = true;
                o.SyncOutSignal = "Sync I/O";
                o.AUXOutSignal = "Frequency";
                o.AUXOutFreqValue = 10;
            } else if (i == 8) {
                b->BackPanelMaster = true;
                o.SyncInSignal = "Sync I/O";
                o.SyncOutSignal = "Clk and Trig";
            } else {
                o.AUXOutSignal = i % 2 ? "Trigger" : "Disable";
            }
            list.Add(b.get());
            list.AddUsed(b.get());
            boards.push_back(std::move(b));
        }
        settings.SampleRate = 10000;
        settings.DividerLCM = orvan::StartCounterLCM(list);
    }
    void Route(orvan::TSyncTarget& out)
    {
        for (auto& b : boards)
            orvan::UpdateSyncOptions(*b, false, settings, out);
    }
};

// Takes every list and command and writes nothing.
struct CountingTarget final : orvan::TSyncTarget {
    size_t writes = 0;
    int Apply(const std::string&, orvan::TActions list) override
    {
        writes += list.size();
        return 0;
    }
    int Command(int32_t, int32_t, const char*) override { return 0; }
    int Read(const std::string&, const std::string&, std::string&) override { return 0; }
    void Report(const std::string&) override {}
    void DebugText(const std::string&) override {}
};

void BM_BuildRouting16(benchmark::State& state)
{
    SixteenBoards system;
    CountingTarget out;
    for (auto _ : state) {
        out.writes = 0;
        system.Route(out);
        benchmark::DoNotOptimize(out.writes);
    }
    state.counters["writes"] = static_cast<double>(out.writes);
    state.SetLabel("goal: under 5% of BM_ApplyRouting16");
}
BENCHMARK(BM_BuildRouting16);

// The same with the sequence kept, as the tests compare it.
void BM_RecordRouting16(benchmark::State& state)
{
    SixteenBoards system;
    orvan::TSyncRecorder out;
    out.Answers["StartDelay"] = "0 nsec";
    for (auto _ : state) {
        out.Clear();
        system.Route(out);
        benchmark::DoNotOptimize(out.Entries.data());
    }
    state.SetLabel("compare BM_ApplyRouting16");
}
BENCHMARK(BM_RecordRouting16);

void BM_ApplyRouting16(benchmark::State& state)
{
    const std::string scenario = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                 "/orvan_sync_bench_scenario.xml";
    std::ofstream(scenario) << "<Scenario boards='16'/>";
    setenv("ORVAN_NETAPI_PATH", NETAPI_FAKE, 1);
    setenv("ORVAN_NETAPI_SCENARIO", scenario.c_str(), 1);
    unsetenv("ORVAN_NETAPI_LOG");
    if (!orvan::LoadDeviceApi()) {
        state.SkipWithError("the fake device API does not load");
        return;
    }
    SixteenBoards system;
    orvan::TDeviceSyncTarget out(nullptr);
    for (auto _ : state)
        system.Route(out);
    orvan::UnloadDeviceApi();
    std::remove(scenario.c_str());
    state.SetLabel("reference: the same routing written to the fake device API");
}
BENCHMARK(BM_ApplyRouting16);

void BM_NearestStandardRateSearch(benchmark::State& state)
{
    const std::vector<double>& rates = orvan::StandardRates();
    for (auto _ : state)
        for (double x : rates) {
            double best = rates.front();
            for (double p : rates)
                if (std::fabs(x - p) < std::fabs(x - best))
                    best = p;
            benchmark::DoNotOptimize(best);
        }
    state.SetLabel("reference: nearest of the 103 rates for each of them");
}
BENCHMARK(BM_NearestStandardRateSearch);

void BM_SnapAllStandardRates(benchmark::State& state)
{
    const std::vector<double>& rates = orvan::StandardRates();
    for (auto _ : state)
        for (double x : rates)
            benchmark::DoNotOptimize(orvan::SnapToStandardRate(x));
    state.SetLabel("all 103 rates; compare BM_NearestStandardRateSearch");
}
BENCHMARK(BM_SnapAllStandardRates);

}  // namespace

BENCHMARK_MAIN();
