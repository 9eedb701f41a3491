// The data-transfer check's per-sample test: batches of one block (20,000
// scans of one 4-byte counter) over the check's ring of 100 blocks, the last
// batch of each round wrapping at the ring's end. Items per second count
// samples: the check keeps pace with 200,000 samples per second when one
// sample costs far less than 5 us (a 20 ms poll handles 4,000 of them).
//
// And the I2C traffic of one declared step on the I2C bus fake: bus
// selections and bus transactions per step, for one and two command bytes.

#include "../api/orvan_api/tests/unit_support/i2c_bus_backend.h"

#include "DataTransferCheck.h"
#include "HwCheckDeclarations.h"
#include "orvan_board_prop.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBlockScans = 20000;
constexpr uint32_t kBlocks = 100;

void BM_CounterSamples(benchmark::State& state)
{
    std::vector<int32_t> ring(kBlockScans * kBlocks);
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = static_cast<int32_t>(i);
    const uint64_t start = reinterpret_cast<uintptr_t>(ring.data());
    const uint64_t total = ring.size() * sizeof(int32_t);
    // Start half a block before the end, so that every batch but the first
    // folds back: the counter wraps with the ring.
    uint64_t position = start + total - kBlockScans * 2;
    CounterTrack track;
    track.previous = static_cast<double>(ring.size() - kBlockScans / 2 - 1);
    track.seen = 1;
    std::string outcome;
    for (auto _ : state) {
        CheckCounterSamples(position, start + total, total, 4, kBlockScans, INT64_MAX, track, outcome);
        position += kBlockScans * 4;
        if (position >= start + total)
            position -= total;
        // The ring's values restart at 0 after the wrap.
        track.dataError = false;
        track.previous = static_cast<double>(ring[(position - start) / 4]) - 1.0;
    }
    benchmark::DoNotOptimize(outcome);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlockScans);
}
BENCHMARK(BM_CounterSamples);

void BM_I2CStepTraffic(benchmark::State& state)
{
    const bool twoBytes = state.range(0) == 2;
    I2CBusBackend bus;
    BoardCount = 1;
    BoardProps[0].handle = 1;
    BoardProps[0].open = 1;
    BoardProps[0].state.deviceAssigned = 1;
    pugi::xml_document document;
    document.load_string(twoBytes ? "<S Type='I2C' Adress='0xA0' CMD='0x0000' SCLSource='0x2000000'>E</S>"
                                  : "<S Type='I2C' Adress='0xD2' CMD='0x00' SCLSource='0x1000000'>C</S>");
    I2CTest test(document.first_child());
    size_t runs = 0;
    for (auto _ : state) {
        test.execute(0);
        ++runs;
    }
    size_t selections = 0;
    size_t transactions = 0;
    for (const std::string& entry : I2CBusBackend::Transcript())
        (entry.rfind("bus ", 0) == 0 ? selections : transactions) += 1;
    state.counters["bus_selections_per_step"] = static_cast<double>(selections) / static_cast<double>(runs);
    state.counters["transactions_per_step"] = static_cast<double>(transactions) / static_cast<double>(runs);
    state.counters["byte_transfers_per_step"] =
        static_cast<double>(I2CBusBackend::Bus().transfers.size()) / static_cast<double>(runs);
    BoardCount = 0;
    InitBoardProp(BoardProps[0]);
}
BENCHMARK(BM_I2CStepTraffic)->Arg(1)->Arg(2)->Iterations(1000);

} // namespace

BENCHMARK_MAIN();
