// The simulated chips through the device function layer, the path the
// EEPROM managers and the sample-clock programming take on a simulated
// board: a 16 KiB base-EEPROM read byte by byte and a full programming of
// the clock synthesiser. Beside them, the memory of 128 simulated boards.

#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "orvan_system_sim.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>

namespace {

constexpr uint32_t kHandle = 1;

// One simulated board with simulation on, set up directly.
struct Simulator {
    Simulator()
    {
        orvan_api_sim::OrvanSystemSim::CreateInstance();
        orvan_api_sim::OrvanSystemSim::Instance().init(1);
        BoardCount = 1;
        BoardProps[0].handle = kHandle;
        SimulationActive = true;
    }
    ~Simulator()
    {
        SimulationActive = false;
        BoardCount = 0;
        orvan_api_sim::OrvanSystemSim::ReleaseInstance();
    }
};

void Check(int32_t status)
{
    if (status != ApiSuccess)
        std::abort();
}

void BM_EEPromRead16KiBByteByByte(benchmark::State& state)
{
    Simulator simulator;
    constexpr uint32_t kBytes = 16 * 1024;
    uint8_t byte = 0;
    for (auto _ : state) {
        Check(DevRegWrite(kHandle, 1, 80, 0x2000000));
        Check(DevWriteByteI2C(kHandle, 0xA0, true, false));
        Check(DevWriteByteI2C(kHandle, 0x00, false, false));
        Check(DevWriteByteI2C(kHandle, 0x00, false, false));
        Check(DevWriteByteI2C(kHandle, 0xA1, true, false));
        for (uint32_t i = 0; i + 1 < kBytes; ++i)
            Check(DevReadByteI2C(kHandle, &byte, false, false));
        Check(DevReadByteI2C(kHandle, &byte, false, true));
        benchmark::DoNotOptimize(byte);
    }
    state.SetItemsProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_EEPromRead16KiBByteByByte)->Unit(benchmark::kMicrosecond);

void BM_ClockSynthesiserProgramming(benchmark::State& state)
{
    Simulator simulator;
    // Register address, then the values written from it on.
    static const uint8_t kSequences[][5] = {
        {0x09, 0x00}, {0x40, 0x00, 0xC8, 0x0E}, {0x0C, 0x08}, {0x44, 0x20, 0x00, 0x00}, {0x47, 0x08}, {0x09, 0x01}};
    static const int kLengths[] = {2, 4, 2, 4, 2, 2};
    for (auto _ : state) {
        Check(DevRegWrite(kHandle, 1, 80, 0x1000000));
        for (size_t s = 0; s < std::size(kSequences); ++s) {
            Check(DevWriteByteI2C(kHandle, 0xD2, true, false));
            for (int i = 0; i < kLengths[s]; ++i)
                Check(DevWriteByteI2C(kHandle, kSequences[s][i], false, i + 1 == kLengths[s]));
        }
    }
}
BENCHMARK(BM_ClockSynthesiserProgramming);

// Heap taken by 128 simulated boards right after they are made (the base
// chips included: the 32 KiB base EEPROM of each board), and by their
// register spaces alone once software wrote a register of every page.
void BM_MemoryOf128Boards(benchmark::State& state)
{
    double perBoard = 0, registersPerBoard = 0, registersWrittenPerBoard = 0;
    for (auto _ : state) {
        orvan_api_sim::OrvanSystemSim::CreateInstance();
        const size_t before = mallinfo2().uordblks;
        orvan_api_sim::OrvanSystemSim::Instance().init(128);
        const size_t after = mallinfo2().uordblks;
        size_t registers = 0, written = 0;
        for (int b = 0; b < 128; ++b) {
            orvan_api_sim::OrvanBoardSim& board = *orvan_api_sim::OrvanSystemSim::Instance().getBoard(b);
            registers += sizeof(orvan_api_sim::OrvanBarSim) + board.getBarSim().heapBytes();
            for (uint32_t offset = 0; offset < orvan_api_sim::OrvanBarSim::kCells; offset += 1024)
                board.regWrite(1, offset + 8, 1);
            written += sizeof(orvan_api_sim::OrvanBarSim) + board.getBarSim().heapBytes();
        }
        perBoard = double(after - before) / 128;
        registersPerBoard = double(registers) / 128;
        registersWrittenPerBoard = double(written) / 128;
        orvan_api_sim::OrvanSystemSim::ReleaseInstance();
    }
    state.counters["board_bytes"] = perBoard;
    state.counters["register_space_bytes"] = registersPerBoard;
    state.counters["register_space_all_pages_bytes"] = registersWrittenPerBoard;
}
BENCHMARK(BM_MemoryOf128Boards)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
