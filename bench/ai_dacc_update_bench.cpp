// The AI update (CMD_UPDATE_PARAM_AI) of a simulated 8-channel 7402-dACC and
// an 8-channel 5216-dACC with every channel used and changed, a fake clock
// (the relay and post-update waits are counted, not slept) and a
// calibration access that gives each channel a range of the other range
// group on every pass, so that every 7402 update takes the two-step relay
// sequence. The excitation table is read per channel (IEPE at 4 mA).

#include "bench_environment.h"

#include "BoardInit.h"
#include "CalAccess.h"
#include "ChannelUpdateAI.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_system_sim.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

class CountingClock : public IfBoardInitClock {
public:
    void SleepMs(uint32_t ms) override { waited += ms; }
    // Sum over all iterations; the benchmark divides it by its passes at the end.
    uint64_t waited = 0;
};

struct FlippingCalAccess : cal::CalAccessBase {
    int pass = 0;
    int32_t getHWRangeNode(int, int channel, int32_t, _sValNode& node) override
    {
        // The node follows the parity of pass plus channel. In pass 1 channels 0, 2, 4 and 6 get
        // node 4 and the odd ones node 0; pass 2 swaps them. So each channel changes node on every
        // pass, while the value stays 10.
        node = {((pass + channel) & 1) ? 4 : 0, 10.0f};
        return 0;
    }
};

std::string Document()
{
    // Each channel's ExcCur entries share their IDs with the method table further down: ID3 holds
    // 4 there and 20000 here, the row for the 4 mA the benchmark sets.
    std::string channels;
    for (int c = 0; c < 8; ++c) {
        const std::string n = std::to_string(c);
        channels += "<AI" + n + "><ExcCur><Table><ID0>50000</ID0><ID1>40000</ID1><ID2>30000</ID2><ID3>20000</ID3>"
                    "<ID4>12000</ID4></Table></ExcCur><MonitorInPos><ID0>2000</ID0><ID1>0</ID1></MonitorInPos>"
                    "<MonitorInNeg><ID0>2000</ID0><ID1>0</ID1></MonitorInNeg></AI" + n + ">";
    }
    return "<BaseEEPROM><CalMethod><AI_ExcCur><Range><ID0>10</ID0><ID1>5</ID1></Range><Table><ID0>10</ID0>"
           "<ID1>8</ID1><ID2>6</ID2><ID3>4</ID3><ID4>2</ID4></Table></AI_ExcCur><AI_Monitor><Table><ID0>100</ID0>"
           "<ID1>-100</ID1></Table></AI_Monitor></CalMethod><BaseCal>" + channels + "</BaseCal></BaseEEPROM>";
}

void BM_DaccAiUpdate(benchmark::State& state)
{
    const bool is5216 = state.range(0) == 1;
    const char* name = is5216 ? "ORVAN-5216-dACC-8-D" : "ORVAN-7402-dACC-8-D";
    const uint32_t channels = 8;
    state.SetLabel(name);
    // Declared ahead of the other objects, so it is destroyed only after the teardown at the end
    // of the function has run.
    bench::Environment environment;
    OrvanBoardMgr::CreateInstance();
    orvan_api_sim::OrvanSystemSim::CreateInstance();
    orvan_api_sim::OrvanSystemSim::Instance().init(1);
    BoardCount = 1;
    BOARD_PROP& record = BoardProps[0];
    record.handle = 1;
    record.open = 1;
    std::strncpy(record.identity.boardName, name, sizeof record.identity.boardName - 1);
    record.propChannelCount[KIND_AI] = record.hwChannelCount[KIND_AI] = channels;
    for (uint32_t c = 0; c < channels; ++c) {
        BOARD_AI_CHANNEL_PROP& ai = record.channels.ai[c];
        ai.Used = 1;
        ai.Mode = kAiModeIEPE;
        ai.InputType = kAiInputDIFF;
        // Both filter fields carry the not-used marker instead of a frequency.
        ai.LPFilterVal = ai.HPFilterVal = MarkerFloat(KEYWORD_PARAM_NOT_USED);
        ai.Excitation = {0.004f, UNIT_AMPERE};
    }
    SimulationActive = true;
    auto document = std::make_shared<pugi::xml_document>();
    if (!document->load_string(Document().c_str()))
        std::abort();
    OrvanBoardMgr::Instance().getBoard(0)->setBaseE2PromXML(document, E2PROM_SOURCE_DEFAULT);
    auto clock = std::make_shared<CountingClock>();
    SetBoardInitClock(clock);
    auto access = std::make_shared<FlippingCalAccess>();
    // The factory hands out the same object for any board index, so the pass counter raised in the
    // loop is the one getHWRangeNode reads during the update.
    cal::SetCalAccessFactory([access](int) { return access; });
    uint64_t passes = 0;
    for (auto _ : state) {
        ++access->pass;
        // Marked again on every pass so that each update finds all eight channels changed; these
        // stores are part of the timed loop.
        for (uint32_t c = 0; c < channels; ++c)
            record.channelStates.ai[c].Changed = 1;
        benchmark::DoNotOptimize(paramupdateai::ParamUpdateChannelAI(0, 100000));
        ++passes;
    }
    // The cast makes this a floating-point division: 30 ms over 20 passes gives 1.5. With no pass
    // made it reports 0.
    state.counters["waited_ms_per_update"] = passes ? static_cast<double>(clock->waited) / passes : 0.0;
    state.counters["channels"] = channels;
    // The process-wide settings are put back first, then the simulator and the manager are
    // released in the reverse order of their creation, so the next run can set up board 0 afresh.
    cal::SetCalAccessFactory(nullptr);
    SetBoardInitClock(nullptr);
    SimulationActive = false;
    BoardCount = 0;
    InitBoardProp(BoardProps[0]);
    orvan_api_sim::OrvanSystemSim::ReleaseInstance();
    OrvanBoardMgr::ReleaseInstance();
}
BENCHMARK(BM_DaccAiUpdate)->DenseRange(0, 1);

} // namespace

BENCHMARK_MAIN();
