// The channel updates of the serial ports.
//
// BM_BaudSearchNoAnswer: the GPS receiver search over 1, 3 and 6 rates
// against a UART whose receiver never answers (a scripted device table),
// with the pause after an empty poll (pause 1) and without it (pause 0: the
// line reads poll the ring back to back, as they did before the pause).
// The clock is the real one plus the pauses, which take no real time: with
// pauses the run is fast while the clock shows the time a caller waits.
// Counters: lock_ms, how long the search holds the API mutex (2 s per rate);
// polls and polls_per_s, the ring polls and their rate on that clock;
// cpu_ms, the processor time the search used. Without pauses a run takes
// lock_ms of real time (12 s for six rates).
//
// BM_CanUpdateFourPorts: CMD_UPDATE_PARAM_CAN's update of four changed ports
// of a simulated CAN board: termination, bit timing and the port
// configuration; i2c_per_port counts the I2C transactions per port.

#include "../api/orvan_api/top_level_api/tests/scripted_uart.h"
#include "bench_environment.h"

#include "ParamUpdateChannelCan.h"
#include "ParamUpdateChannelUart.h"
#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_sim.h"
#include "orvan_system_sim.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char kGpsModel[] = R"(<Board><AcquisitionProperties><AcqProp><Timing>
  <OptionGPSUart><ID0>9600</ID0><ID1>115200</ID1></OptionGPSUart>
</Timing></AcqProp></AcquisitionProperties>
<ChannelProperties><UART0 Default="Raw"><Mode Mode="Raw"/>
  <ReceiverType><ID0>nv08c</ID0></ReceiverType></UART0></ChannelProperties></Board>)";

// The steady clock plus the pauses, which are only counted (or, without
// pauses, not even that: the line reads then poll back to back).
class BenchClock : public IfUartClock {
public:
    explicit BenchClock(bool pause) : m_pause(pause) {}
    uint64_t NowNs() override
    {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count()) +
               m_paused;
    }
    void SleepMs(uint32_t ms) override
    {
        if (m_pause)
            m_paused += static_cast<uint64_t>(ms) * 1000000u;
    }

private:
    bool m_pause;
    uint64_t m_paused = 0;
};

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Counts the ring polls of the scripted table.
DevBackend g_countingUart;
std::atomic<uint64_t> g_polls{0};

void BM_BaudSearchNoAnswer(benchmark::State& state)
{
    bench::Environment environment;
    OrvanBoardMgr::CreateInstance();
    BoardCount = 1;
    BOARD_PROP& record = BoardProps[0];
    record.open = 1;
    record.channelAvailability = 1;
    record.propChannelCount[KIND_UART] = 1;
    pugi::xml_document document;
    if (!document.load_string(kGpsModel))
        std::abort();
    auto model = std::make_shared<Prop::Board>(0);
    if (ProcessBoardPropertyXML(document.document_element(), model.get()) != 0)
        std::abort();
    OrvanBoard& board = *OrvanBoardMgr::Instance().getBoard(0);
    board.setPropBoard(model);
    board.bindGPSAccess();
    if (!board.getGPSAccess())
        state.SkipWithError("no receiver command builder");

    scripted_uart::state = scripted_uart::State{};
    g_countingUart = scripted_uart::kTable;
    g_countingUart.asyncPollFrames = [](uint32_t handle, uint32_t channel, uint32_t* first, uint32_t* count) {
        g_polls.fetch_add(1, std::memory_order_relaxed);
        return scripted_uart::kTable.asyncPollFrames(handle, channel, first, count);
    };
    const DevBackend* previous = DevSimulationBackend();
    DevInstallSimulationBackend(&g_countingUart);
    DevSelectBackend(true);
    auto clock = std::make_shared<BenchClock>(state.range(1) != 0);
    SetUartClock(clock);

    static const uint32_t kRates[] = {9600, 19200, 38400, 57600, 115200, 230400};
    const std::vector<uint32_t> rates(kRates, kRates + state.range(0));
    double lockMs = 0, cpuMs = 0;
    uint64_t polls = 0;
    for (auto _ : state) {
        scripted_uart::state.transcript.clear();
        const uint64_t polled = g_polls.load();
        const uint64_t begin = clock->NowNs();
        const double cpu = ThreadCpuMs();
        uint32_t found = 0;
        benchmark::DoNotOptimize(doAutoBaud(0, 0, rates, found));
        cpuMs += ThreadCpuMs() - cpu;
        lockMs += static_cast<double>(clock->NowNs() - begin) / 1e6;
        polls += g_polls.load() - polled;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["lock_ms"] = lockMs / n;
    state.counters["cpu_ms"] = cpuMs / n;
    state.counters["polls"] = static_cast<double>(polls) / n;
    state.counters["polls_per_s"] = static_cast<double>(polls) / (lockMs / 1e3);

    SetUartClock(nullptr);
    DevInstallSimulationBackend(previous);
    DevSelectBackend(false);
    BoardCount = 0;
    InitBoardProp(record);
    OrvanBoardMgr::ReleaseInstance();
}
BENCHMARK(BM_BaudSearchNoAnswer)
    ->ArgNames({"rates", "pause"})
    ->ArgsProduct({{1, 3, 6}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The simulator's device table with its I2C transactions counted.
DevBackend g_countingSim;
std::atomic<uint64_t> g_transactions{0};

void BM_CanUpdateFourPorts(benchmark::State& state)
{
    bench::Environment environment;
    OrvanBoardMgr::CreateInstance();
    orvan_api_sim::OrvanSystemSim::CreateInstance();
    orvan_api_sim::OrvanSystemSim::Instance().init(1);
    BoardCount = 1;
    BOARD_PROP& record = BoardProps[0];
    record.handle = 1;
    record.open = 1;
    std::strncpy(record.identity.boardName, "ORVAN-CAN", sizeof record.identity.boardName - 1);
    record.identity.baseModelId = 0x03167409;
    record.propChannelCount[KIND_CAN] = 4;
    for (BOARD_CAN_CHANNEL_PROP& port : record.channels.can) {
        port.Used = 1;
        port.BaudRate = 500000;
        port.Termination = 1;
        port.SyncCounter = 1;
    }
    g_countingSim = orvan_api_sim::SimulatorBackend();
    g_countingSim.i2cWriteByteStartNoStop = [](uint32_t handle, uint8_t byte) {
        g_transactions.fetch_add(1, std::memory_order_relaxed);
        return orvan_api_sim::SimulatorBackend().i2cWriteByteStartNoStop(handle, byte);
    };
    const DevBackend* previous = DevSimulationBackend();
    DevInstallSimulationBackend(&g_countingSim);
    SimulationActive = true;
    uint64_t transactions = 0;
    for (auto _ : state) {
        std::memset(record.channelStates.canChanged, 1, sizeof record.channelStates.canChanged);
        const uint64_t before = g_transactions.load();
        if (ParamUpdateChannelCAN(0, 100000) != 0)
            state.SkipWithError("the update does not answer 0");
        transactions += g_transactions.load() - before;
    }
    state.counters["i2c_per_port"] = static_cast<double>(transactions) / (4.0 * static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * 4);
    SimulationActive = false;
    DevInstallSimulationBackend(previous);
    BoardCount = 0;
    InitBoardProp(record);
    orvan_api_sim::OrvanSystemSim::ReleaseInstance();
    OrvanBoardMgr::ReleaseInstance();
}
BENCHMARK(BM_CanUpdateFourPorts);

} // namespace

BENCHMARK_MAIN();
