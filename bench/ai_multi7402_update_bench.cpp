// The AI update (CMD_UPDATE_PARAM_AI) of a simulated 8-channel 7402-MULTI,
// STD and S1, in its worst case: every channel used and changed, a current
// excitation of 4 mA on every channel and every expander shadow back at its
// state after a board reset (bit 12 clear), so that every channel takes the
// extra expander write of the current range. The clock is fake: the settle
// times are counted, not slept, so the time measured is the computation and
// the simulated bus traffic alone.
//
// Counters per update: waited_ms (the settle times asked for),
// i2c_transfers (every transfer started, repeated attempts included),
// tca6424_transfers and tca6424_retries (attempts at 0x44 that the bus
// refused and the driver repeated), dac_transfers (0x1E). The second
// argument refuses every n-th transfer start at 0x44 (0: none), to show
// what the driver's repeats cost.

#include "bench_environment.h"

#include "BoardInit.h"
#include "CalAccess.h"
#include "ChannelUpdateAI.h"
#include "ParamUpdateChannelAi.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_backend.h"
#include "orvan_dev_sim.h"
#include "orvan_system_sim.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr UnitCode kMilliAmpere = UNIT_AMPERE | UNIT_NEGATIVE_POWER | 3;

class CountingClock : public IfBoardInitClock {
public:
    void SleepMs(uint32_t ms) override { waited += ms; }
    uint64_t waited = 0;
};

struct FixedRange : cal::CalAccessBase {
    int32_t getHWRangeNode(int, int, int32_t, _sValNode& node) override
    {
        node = {5, 10.0f};
        return 0;
    }
};

// Transfer starts of the simulated bus, by address byte.
struct BusCounts {
    uint64_t transfers = 0, tca6424 = 0, refused = 0, dac = 0;
    uint32_t refuseEvery = 0;
};
BusCounts g_bus;
DevBackend g_backend;

const DevBackend* CountingBackend()
{
    g_backend = orvan_api_sim::SimulatorBackend();
    g_backend.name = "7402-MULTI bench bus";
    g_backend.i2cWriteByteStartNoStop = [](uint32_t handle, uint8_t byte) {
        ++g_bus.transfers;
        if (byte == 0x1E)
            ++g_bus.dac;
        if (byte == 0x44) {
            ++g_bus.tca6424;
            if (g_bus.refuseEvery != 0 && g_bus.tca6424 % g_bus.refuseEvery == 0) {
                ++g_bus.refused;
                return static_cast<int32_t>(ApiFailed);
            }
        }
        return orvan_api_sim::SimulatorBackend().i2cWriteByteStartNoStop(handle, byte);
    };
    return &g_backend;
}

std::string Calibration()
{
    std::string channels;
    for (int c = 0; c < 8; ++c) {
        const std::string n = std::to_string(c);
        channels += "<AI" + n + "><ExcVoltage Tag=\"0\"><ID0>48000</ID0><ID1>20000</ID1><ID2>10000</ID2><ID3>0</ID3>"
                    "</ExcVoltage><ExcCur Tag=\"1\"><ID0>40000</ID0><ID1>20000</ID1><ID2>2000</ID2></ExcCur>"
                    "<ExcCur Tag=\"0\"><ID0>52500</ID0><ID1>30000</ID1><ID2>18000</ID2></ExcCur></AI" + n + ">";
    }
    return "<BaseEEPROM><CalMethod><AI_ExcVoltage Unit=\"V\" Tag=\"0\"><ID0>24</ID0><ID1>10</ID1><ID2>5</ID2>"
           "<ID3>0</ID3></AI_ExcVoltage><AI_ExcCur Unit=\"mA\" Min=\"0\" Max=\"20\" Tag=\"1\"><ID0>20</ID0>"
           "<ID1>10</ID1><ID2>1</ID2></AI_ExcCur><AI_ExcCur Unit=\"mA\" Min=\"20\" Max=\"250\" Tag=\"0\">"
           "<ID0>250</ID0><ID1>100</ID1><ID2>20</ID2></AI_ExcCur></CalMethod><BaseCal>" + channels +
           "</BaseCal></BaseEEPROM>";
}

void BM_Multi7402AiUpdate(benchmark::State& state)
{
    const bool s1 = state.range(0) == 1;
    state.SetLabel(s1 ? "S1" : "STD");
    bench::Environment environment;
    OrvanBoardMgr::CreateInstance();
    orvan_api_sim::OrvanSystemSim::CreateInstance();
    orvan_api_sim::OrvanSystemSim::Instance().init(1);
    BoardCount = 1;
    BOARD_PROP& record = BoardProps[0];
    record.handle = 1;
    record.open = 1;
    std::strncpy(record.identity.boardName, "ORVAN-7402-MULTI", sizeof record.identity.boardName - 1);
    record.identity.baseModelId = s1 ? 0x2105202 : 0x2000003;
    record.identity.conModelId = s1 ? 0x04010001 : 0x04000001;
    record.propChannelCount[KIND_AI] = record.hwChannelCount[KIND_AI] = 8;
    for (int c = 0; c < 8; ++c) {
        BOARD_AI_CHANNEL_PROP& ai = record.channels.ai[c];
        ai.Used = 1;
        ai.Mode = 1;
        ai.InputType = 3;   // DIFF
        ai.IIRFilterVal = MarkerFloat(KEYWORD_OFF);
        ai.LPFilterVal = ai.HPFilterVal = ai.BridgeResistance = MarkerFloat(KEYWORD_PARAM_NOT_USED);
        ai.AdcMode = ai.AdcMaxSampleRate = ai.ShuntType = ai.LinearisationTable = kParamNotUsed;
        ai.Excitation = {4.0f, kMilliAmpere};
    }
    SimulationActive = true;
    auto document = std::make_shared<pugi::xml_document>();
    if (!document->load_string(Calibration().c_str()))
        std::abort();
    OrvanBoardMgr::Instance().getBoard(0)->setBaseE2PromXML(document, E2PROM_SOURCE_DEFAULT);
    const DevBackend* previous = DevSimulationBackend();
    DevInstallSimulationBackend(CountingBackend());
    g_bus = BusCounts{};
    g_bus.refuseEvery = static_cast<uint32_t>(state.range(1));
    auto clock = std::make_shared<CountingClock>();
    SetBoardInitClock(clock);
    cal::SetCalAccessFactory([access = std::make_shared<FixedRange>()](int) { return access; });
    uint64_t passes = 0;
    for (auto _ : state) {
        for (int c = 0; c < 8; ++c) {
            record.channelStates.ai[c].Changed = 1;
            record.channelStates.ai[c].HwShadow0 = 0;   // as after a board reset
        }
        benchmark::DoNotOptimize(ParamUpdateChannelAI(0, 100000));
        ++passes;
    }
    const double n = passes ? static_cast<double>(passes) : 1.0;
    state.counters["waited_ms"] = static_cast<double>(clock->waited) / n;
    state.counters["i2c_transfers"] = static_cast<double>(g_bus.transfers) / n;
    state.counters["tca6424_transfers"] = static_cast<double>(g_bus.tca6424) / n;
    state.counters["tca6424_retries"] = static_cast<double>(g_bus.refused) / n;
    state.counters["dac_transfers"] = static_cast<double>(g_bus.dac) / n;
    cal::SetCalAccessFactory(nullptr);
    SetBoardInitClock(nullptr);
    DevInstallSimulationBackend(previous);
    SimulationActive = false;
    BoardCount = 0;
    InitBoardProp(BoardProps[0]);
    orvan_api_sim::OrvanSystemSim::ReleaseInstance();
    OrvanBoardMgr::ReleaseInstance();
}
BENCHMARK(BM_Multi7402AiUpdate)->ArgsProduct({{0, 1}, {0, 4}});

} // namespace

BENCHMARK_MAIN();
