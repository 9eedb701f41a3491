// The calibration side of the analog inputs on a simulated 32-channel
// 5202-dLV started from its catalogue defaults (nominal calibration, a
// connector panel with offsets per channel): the FPGA gain and offset of one
// channel (determineCalData: the hardware range, eleven method look-ups,
// the base, connector and self-calibration points), its parts, and the AI
// update of all 32 used channels with their scaling. The counter
// "method_lookups" is how many calibration-method look-ups one
// determineCalData makes (each an XPath query of the base document).

#include "CalAccess.h"
#include "CalPoints.h"
#include "CommandIds.h"
#include "DriverInitXML.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "vtpxi_api.h"

#include "bench_environment.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kChannels = 32;

constexpr const char* kConfiguration = R"(<?xml version="1.0"?>
<vtpxi_api_config><Configuration>
  <Logger><LogLevel>LogOff</LogLevel></Logger>
  <Simulation><SimulationMode>SIMMODE_FORCE</SimulationMode>
    <SimulatedEnclosures><ID0><KEY EncName="0x01001710" UserSlotCnt="16" SlotNoOffset="1"/>
      <SerialNumber>0x00001711</SerialNumber><EncType>2</EncType><EncVersion>1</EncVersion></ID0></SimulatedEnclosures>
    <SimulatedBoards><ID0>
      <KEY BaseModel="0x02215202" BaseVersion="0x00100" ConModel="0x04200032" ConVersion="0x00100"/>
      <EncNumber>0</EncNumber><SlotNumber>3</SlotNumber>
      <SerialNumber>0x10000001</SerialNumber><ConSerialNumber>0x20000001</ConSerialNumber>
    </ID0></SimulatedBoards>
  </Simulation>
</Configuration></vtpxi_api_config>)";

// The library started with the board open and every channel used.
class Started : public bench::Environment {
public:
    Started()
    {
        const fs::path data = root() / "documents" / "Vantelis" / "Orvan";
        fs::create_directories(data);
        std::ofstream(data / "vtpxi_api_config.xml") << kConfiguration;
        int count = 0;
        if (VantDriverInit(&count) != 0 || count != -1 || VantSetParam_i32(0, CMD_OPEN_BOARD, 0) != 0)
            std::abort();
        char target[] = "BoardId0/AIAll";
        char item[] = "Used";
        char value[] = "True";
        if (VantSetParamStruct_str(target, item, value) != 0 || VantSetParam_i32(0, CMD_UPDATE_PARAM_AI, 100000) != 0)
            std::abort();
    }
    ~Started() { VantDriverDeInit(); }
};

// Counts the calibration-method look-ups of the board's access.
class CountingAccess : public cal::CalAccessBase {
public:
    pugi::xml_node getCalMethodNode(int channel, pugi::xml_node baseRoot) override
    {
        ++lookups;
        return cal::CalAccessBase::getCalMethodNode(channel, baseRoot);
    }
    long lookups = 0;
};

void BM_DetermineCalData(benchmark::State& state)
{
    const Started started;
    const cal::CalAccessPtr access = cal::GetCalAccess(0);
    int channel = 0;
    for (auto _ : state) {
        cal::AmpParameters out;
        benchmark::DoNotOptimize(access->determineCalData(0, channel, out));
        benchmark::DoNotOptimize(out);
        channel = (channel + 1) % kChannels;
    }
    auto counting = std::make_shared<CountingAccess>();
    cal::SetCalAccessFactory([counting](int) { return counting; });
    cal::AmpParameters out;
    counting->determineCalData(0, 0, out);
    cal::SetCalAccessFactory(nullptr);
    state.counters["method_lookups"] = static_cast<double>(counting->lookups);
}
BENCHMARK(BM_DetermineCalData)->Unit(benchmark::kMicrosecond);

// The parts: one method look-up, the base contribution and the connector
// contribution (its items read through the string interface).
void BM_CalMethodNode(benchmark::State& state)
{
    const Started started;
    const cal::CalAccessPtr access = cal::GetCalAccess(0);
    const XmlDocumentPtr base = OrvanBoardMgr::Instance().getBoardAt(0)->getBaseE2PromXML().document;
    for (auto _ : state)
        benchmark::DoNotOptimize(access->getCalMethodNode(0, base->document_element()));
}
BENCHMARK(BM_CalMethodNode)->Unit(benchmark::kMicrosecond);

void BM_BaseBoardCal(benchmark::State& state)
{
    const Started started;
    cal::CalAccessBase access;
    for (auto _ : state) {
        cal::AmpParameters out;
        benchmark::DoNotOptimize(access.getBaseBoardCal(0, 0, out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BaseBoardCal)->Unit(benchmark::kMicrosecond);

void BM_ConnectorCal(benchmark::State& state)
{
    const Started started;
    cal::CalAccessBase access;
    for (auto _ : state) {
        cal::AmpParameters out;
        benchmark::DoNotOptimize(access.getConCal(0, 0, out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ConnectorCal)->Unit(benchmark::kMicrosecond);

// The AI update of all 32 channels (every channel written again), with the
// FPGA scaling of each.
void BM_UpdateAi32Channels(benchmark::State& state)
{
    const Started started;
    GetApiConfigData().forceUpdateChannel[0] = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(VantSetParam_i32(0, CMD_UPDATE_PARAM_AI, 100000));
    GetApiConfigData().forceUpdateChannel[0] = 0;
}
BENCHMARK(BM_UpdateAi32Channels)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
