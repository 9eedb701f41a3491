// The decoded CAN read: the ring entries of one poll decoded into the
// caller's records, as InternalReadCAN does in one pass.

#include "CanFrames.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<BOARD_CAN_RAW_FRAME> Entries(size_t count)
{
    std::vector<BOARD_CAN_RAW_FRAME> entries(count);
    for (size_t i = 0; i < count; ++i) {
        BOARD_CAN_RAW_FRAME& raw = entries[i];
        // Every third entry sets bit 30 and carries its number in the low bits; the others put an
        // 11-bit value in bits 18 to 28, so entry 4 gives 0x00100000.
        raw.Hdr = (i % 3 == 0) ? (0x40000000u | static_cast<uint32_t>(0x1000 + i)) : static_cast<uint32_t>(i & 0x7FF) << 18;
        // One of bits 28 to 31 is set in turn, with 0 to 8 in bits 24 to 27: entry 13 gives
        // 0x24000000.
        raw.Ctrl = (1u << (28 + i % 4)) | (static_cast<uint32_t>(i % 9) << 24);
        raw.TimeStamp = static_cast<uint32_t>(i * 1000);
        for (int b = 0; b < 8; ++b)
            raw.Data[b] = static_cast<uint8_t>(i + b);
    }
    return entries;
}

void BM_DecodeCanEntries(benchmark::State& state)
{
    const auto entries = Entries(static_cast<size_t>(state.range(0)));
    std::vector<BOARD_CAN_FRAME> records(entries.size());
    // Kept across iterations, although the time stamps start again at 0 with each pass.
    orvan::CanPortTimeBase bases[orvan::kCanPortCount];
    for (auto _ : state) {
        size_t delivered = 0;
        // The index advances only on Delivered, so the next entry reuses the slot of one that was
        // not, and records never overflows.
        for (const BOARD_CAN_RAW_FRAME& entry : entries)
            if (DecodeCanEntry(entry, bases, records[delivered]) == CanEntryOutcome::Delivered)
                ++delivered;
        benchmark::DoNotOptimize(records.data());
        benchmark::DoNotOptimize(delivered);
    }
    // Counts entries decoded, not records delivered.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeCanEntries)->Arg(16)->Arg(1024)->Arg(16384);

} // namespace

BENCHMARK_MAIN();
