// The AI update (CMD_UPDATE_PARAM_AI's channel loop) of a simulated
// 8-channel strain-gauge board in its old and its new base-board layout and
// of a 7402-V, every channel used and changed, with a counting clock (the
// loop's post-update waits and the strain-gauge second pass's 1 ms are
// counted, not slept) and the simulator's back end behind a counter of I2C
// transactions (address bytes), BAR 1 writes and DAC8568 writes. The
// strain-gauge channels take a voltage excitation (both DACs, the voltage
// table read per channel) and the connector panel's nibble changes on every
// pass. The shift register's busy wait (waitShiftRegBusy_Clear) reads the
// simulator's control register, whose busy bit clears on the write: its
// polls are counted as BAR 1 reads of 0x204.

#include "bench_environment.h"

#include "BoardInit.h"
#include "CalAccess.h"
#include "ChannelUpdateAI.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_backend.h"
#include "orvan_dev_sim.h"
#include "orvan_system_sim.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

class CountingClock : public IfBoardInitClock {
public:
    void SleepMs(uint32_t ms) override { waited += ms; }
    uint64_t waited = 0;
};

struct Counts {
    uint64_t i2c = 0, barWrites = 0, dac = 0, shiftPolls = 0;
};
Counts g_counts;
DevBackend g_backend;

const DevBackend* CountingBackend()
{
    g_backend = orvan_api_sim::SimulatorBackend();
    g_backend.i2cWriteByteStartNoStop = [](uint32_t h, uint8_t byte) {
        ++g_counts.i2c;
        return orvan_api_sim::SimulatorBackend().i2cWriteByteStartNoStop(h, byte);
    };
    g_backend.regWrite = [](uint32_t h, uint32_t bar, uint32_t offset, uint32_t value) {
        ++g_counts.barWrites;
        if (bar == 1 && offset == 0x90)
            ++g_counts.dac;
        return orvan_api_sim::SimulatorBackend().regWrite(h, bar, offset, value);
    };
    g_backend.regRead = [](uint32_t h, uint32_t bar, uint32_t offset, uint32_t* value) {
        if (bar == 1 && offset == 0x204)
            ++g_counts.shiftPolls;
        return orvan_api_sim::SimulatorBackend().regRead(h, bar, offset, value);
    };
    return &g_backend;
}

// The range group alternates per pass.
struct FlippingCalAccess : cal::CalAccessBase {
    int pass = 0;
    int32_t getHWRangeNode(int, int channel, int32_t, _sValNode& node) override
    {
        node = {((pass + channel) & 1) ? 4 : 0, 1.0f};
        return 0;
    }
};

std::string Document(bool newLayout)
{
    std::string channels;
    for (int c = 0; c < 8; ++c) {
        const std::string n = std::to_string(c);
        channels += "<AI" + n + "><ExcVoltage><Table><ID0>60000</ID0><ID1>30000</ID1><ID2>15000</ID2><ID3>6000</ID3>"
                    "</Table></ExcVoltage></AI" + n + ">";
    }
    return std::string("<BaseEEPROM><BoardInfo><BaseVersion>") + (newLayout ? "100" : "10") +
           "</BaseVersion></BoardInfo><CalMethod><AI_ExcVoltage><Table><ID0>10</ID0><ID1>5</ID1><ID2>2.5</ID2>"
           "<ID3>1</ID3></Table></AI_ExcVoltage></CalMethod><BaseCal>" + channels + "</BaseCal></BaseEEPROM>";
}

constexpr const char* kProperties =
    "<Board><Variable><BridgeRes><ID0>120</ID0><ID1>350</ID1></BridgeRes></Variable></Board>";

// 0: strain gauge, old layout; 1: strain gauge, new layout; 2: 7402-V.
void BM_StrainGaugeAndHvAiUpdate(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const char* name = kind == 2 ? "ORVAN-7402-V-8-D" : "ORVAN-7402-dSTG-8-D";
    constexpr uint32_t kChannels = 8;
    state.SetLabel(kind == 2 ? "7402-V" : kind == 1 ? "dSTG new layout" : "dSTG old layout");
    bench::Environment environment;
    OrvanBoardMgr::CreateInstance();
    orvan_api_sim::OrvanSystemSim::CreateInstance();
    orvan_api_sim::OrvanSystemSim::Instance().init(1);
    const DevBackend* previous = DevSimulationBackend();
    DevInstallSimulationBackend(CountingBackend());
    SimulationActive = true;
    BoardCount = 1;
    BOARD_PROP& record = BoardProps[0];
    record.handle = 1;
    record.open = 1;
    record.state.deviceAssigned = 1;
    record.channelAvailability = 1;
    std::strncpy(record.identity.boardName, name, sizeof record.identity.boardName - 1);
    record.propChannelCount[KIND_AI] = record.hwChannelCount[KIND_AI] = kChannels;
    record.AcqProp.SampleRate = 10000.0f;
    for (uint32_t c = 0; c < kChannels; ++c) {
        BOARD_AI_CHANNEL_PROP& ai = record.channels.ai[c];
        ai.Used = 1;
        ai.Mode = 5;          // "Bridge"
        ai.InputType = 4;     // "BRFULL"
        ai.LPFilterVal = ai.HPFilterVal = MarkerFloat(KEYWORD_PARAM_NOT_USED);
        ai.Excitation = {2.5f, UNIT_VOLT};
        ai.ShuntType = static_cast<uint32_t>(KEYWORD_OFF);
    }
    auto document = std::make_shared<pugi::xml_document>();
    auto properties = std::make_shared<pugi::xml_document>();
    if (!document->load_string(Document(kind == 1).c_str()) || !properties->load_string(kProperties))
        std::abort();
    OrvanBoardMgr::Instance().getBoard(0)->setBaseE2PromXML(document, E2PROM_SOURCE_DEFAULT);
    OrvanBoardMgr::Instance().getBoard(0)->setPropertiesXML(properties);
    auto clock = std::make_shared<CountingClock>();
    SetBoardInitClock(clock);
    auto access = std::make_shared<FlippingCalAccess>();
    cal::SetCalAccessFactory([access](int) { return access; });
    g_counts = Counts{};
    uint64_t passes = 0;
    for (auto _ : state) {
        ++access->pass;
        for (uint32_t c = 0; c < kChannels; ++c) {
            record.channelStates.ai[c].Changed = 1;
            // The panel's nibble changes every pass (bridge 0 or 120 Ohm).
            record.channels.ai[c].BridgeResistance = (access->pass & 1) ? 0.0f : 120.0f;
        }
        benchmark::DoNotOptimize(paramupdateai::ParamUpdateChannelAI(0, 100000));
        ++passes;
    }
    const double perChannel = passes ? 1.0 / (static_cast<double>(passes) * kChannels) : 0.0;
    state.counters["i2c_per_channel"] = static_cast<double>(g_counts.i2c) * perChannel;
    state.counters["bar_writes_per_channel"] = static_cast<double>(g_counts.barWrites) * perChannel;
    state.counters["dac_per_channel"] = static_cast<double>(g_counts.dac) * perChannel;
    state.counters["shift_polls_per_channel"] = static_cast<double>(g_counts.shiftPolls) * perChannel;
    state.counters["waited_ms_per_update"] = passes ? static_cast<double>(clock->waited) / passes : 0.0;
    cal::SetCalAccessFactory(nullptr);
    SetBoardInitClock(nullptr);
    SimulationActive = false;
    DevInstallSimulationBackend(previous);
    BoardCount = 0;
    InitBoardProp(BoardProps[0]);
    orvan_api_sim::OrvanSystemSim::ReleaseInstance();
    OrvanBoardMgr::ReleaseInstance();
}
BENCHMARK(BM_StrainGaugeAndHvAiUpdate)->DenseRange(0, 2);

} // namespace

BENCHMARK_MAIN();
