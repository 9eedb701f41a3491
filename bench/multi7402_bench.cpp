// The 7402-MULTI channel front end: the linearisation step of one channel
// (table build and the 145 register writes of the table) from the point
// list and through the RTD computation, and the six blocks that make one
// STD expander word with a fixed hardware range node.

#include "CalAccess.h"
#include "ChannelUpdateAI_7402_MULTI.h"
#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_backend.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstring>
#include <memory>

namespace {

using namespace paramupdateai;

// Content of the one register that the backend below remembers. It sits at namespace scope so that
// both lambdas reach it without a capture, and it keeps its value from one MultiBoard to the next.
uint32_t g_control = 0;

// Register access without hardware: each call reports success. A value written to 0x250 is
// returned by the next read of 0x250, so read-modify-write works there; writes to other offsets
// are dropped and read back as 0.
const DevBackend kRegisters = {
    .name = "7402-MULTI bench registers",
    .usesDeviceFiles = false,
    .regRead = [](uint32_t, uint32_t, uint32_t offset, uint32_t* value) {
        *value = offset == 0x250 ? g_control : 0;
        return static_cast<int32_t>(ApiSuccess);
    },
    .regWrite = [](uint32_t, uint32_t, uint32_t offset, uint32_t value) {
        if (offset == 0x250)
            g_control = value;
        return static_cast<int32_t>(ApiSuccess);
    },
};

// Gives the same range node for any arguments, so the range block's input does not depend on
// calibration data.
struct FixedRange : cal::CalAccessBase {
    int32_t getHWRangeNode(int, int, int32_t, _sValNode& node) override
    {
        node = {5, 10.0f};
        return 0;
    }
};


constexpr const char* kBoard = R"(<Board><ChannelProperties><AI BlockCnt="8" BlockStart="0" Default="Voltage">
  <Mode Mode="Voltage"><range Unit="V" Default="0"><ID0>-10..10</ID0></range></Mode></AI></ChannelProperties>
  <Variable><LPFlt><ID0>1000</ID0><ID1>60000</ID1><ID2>100000</ID2></LPFlt><HPFlt><ID0>0</ID0><ID1>1</ID1></HPFlt>
  <BridgeRes><ID0>120</ID0><ID1>350</ID1></BridgeRes><ShuntRes><ID0>50</ID0><ID1>100</ID1></ShuntRes>
  <LinearizationTables><PT_TEST PhyValUnit="degC" ValUnit="Ohm" Res0="100 Ohm">
    <Entry PhyVal="-100" Val="0"/><Entry PhyVal="0" Val="100"/><Entry PhyVal="100" Val="228"/>
    <Entry PhyVal="200" Val="356"/></PT_TEST></LinearizationTables></Variable></Board>)";

// Board 0 detected, open and simulated, with its channel 0 a voltage input.
class MultiBoard {
public:
    // Sets up process-wide state, so only one MultiBoard may exist at a time. The manager comes
    // first because getBoardAt needs it, and the register backend is installed before simulation
    // is switched on.
    MultiBoard()
    {
        OrvanBoardMgr::CreateInstance();
        auto document = std::make_shared<pugi::xml_document>();
        document->load_string(kBoard);
        auto model = std::make_shared<Prop::Board>(0);
        ProcessBoardPropertyXML(document->document_element(), model.get());
        BoardCount = 1;
        BOARD_PROP& record = BoardProps[0];
        record.open = 1;
        record.channelAvailability = 1;
        record.propChannelCount[KIND_AI] = record.hwChannelCount[KIND_AI] = 8;
        std::strcpy(record.identity.boardName, "ORVAN-7402-MULTI");
        OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(0);
        board->setPropertiesXML(document);
        board->setPropBoard(model);
        // Each AI record gets the same settings, although the benchmarks address channel 0 only.
        for (BOARD_AI_CHANNEL_PROP& ai : record.channels.ai) {
            ai.Mode = 1;
            ai.InputType = 3;
            ai.RangeMin = -10.0f;
            ai.RangeMax = 10.0f;
            ai.RangeUnit = UNIT_VOLT;
            ai.LPFilterVal = 60000.0f;
            ai.HPFilterVal = 0.0f;
            // Bridge, excitation and shunt are marked as not used by keyword values instead of
            // being left at a number that could be taken for a setting.
            ai.BridgeResistance = MarkerFloat(KEYWORD_PARAM_NOT_USED);
            ai.Excitation = {MarkerFloat(KEYWORD_PARAM_NOT_USED), UNIT_KEYWORD};
            ai.ShuntType = kParamNotUsed;
        }
        ChannelPropEntry entry;
        // 129 points make 128 equal steps of 0.078125 V: i = 0 gives -5 V, i = 64 gives 0 V and i
        // = 128 gives 5 V, paired with 0, 64 and 128 degC.
        for (int i = 0; i < 129; ++i)
            entry.linPoints.push_back({VALUEUNIT{i / 12.8f - 5.0f, UNIT_VOLT}, VALUEUNIT{float(i), UNIT_DEGREE_CELSIUS}});
        board->setChannelPropEntry(0, entry);
        // The current backend is remembered before it is replaced, so that the destructor can put
        // it back.
        m_previous = DevSimulationBackend();
        DevInstallSimulationBackend(&kRegisters);
        SimulationActive = true;
        // The factory's capture owns the single FixedRange and hands out that same object for any
        // board.
        cal::SetCalAccessFactory([cal = std::make_shared<FixedRange>()](int) { return cal; });
    }
    ~MultiBoard()
    {
        // The factory, the simulation flag and the backend are undone before the manager goes.
        // Resetting the record also drops changes a benchmark made to it, such as the RTD mode, so
        // the next MultiBoard starts from a fresh one.
        cal::SetCalAccessFactory(nullptr);
        SimulationActive = false;
        DevInstallSimulationBackend(m_previous);
        OrvanBoardMgr::ReleaseInstance();
        BoardCount = 0;
        InitBoardProp(BoardProps[0]);
    }

private:
    const DevBackend* m_previous = nullptr;
};

void BM_UpdateLinearizationTable(benchmark::State& state)
{
    // Declared before blocks and so destroyed after it, which keeps the board state in place for
    // as long as blocks exists.
    MultiBoard board;
    ChannelUpdateAI_7402_MULTI_STD blocks;
    for (auto _ : state)
        benchmark::DoNotOptimize(blocks.UpdateLinearizationTable(0, 0));
}
BENCHMARK(BM_UpdateLinearizationTable);

void BM_UpdateLinearizationRTD(benchmark::State& state)
{
    MultiBoard board;
    // A reference into the global record: the settings below replace the voltage input made by the
    // constructor, and they must be in place before the first call.
    BOARD_AI_CHANNEL_PROP& ai = BoardProps[0].channels.ai[0];
    ai.Mode = 3;
    ai.LinearisationTable = 3;   // PT_TEST
    ai.RangeMin = 0.0f;
    ai.RangeMax = 100.0f;
    ai.RangeUnit = UNIT_DEGREE_CELSIUS;
    ai.SensorRes0 = {100.0f, UNIT_OHM};
    ai.InputOffset = 0.0f;
    ChannelUpdateAI_7402_MULTI_STD blocks;
    // One call ahead of the loop shows whether the table is accepted, so that a refusal is
    // reported and not timed as if it were the full computation.
    if (blocks.UpdateLinearizationRTD(0, 0) != 0)
        state.SkipWithError("RTD table refused");
    for (auto _ : state)
        benchmark::DoNotOptimize(blocks.UpdateLinearizationRTD(0, 0));
}
BENCHMARK(BM_UpdateLinearizationRTD);

void BM_StdWordSixBlocks(benchmark::State& state)
{
    MultiBoard board;
    ChannelUpdateAI_7402_MULTI_STD blocks;
    for (auto _ : state) {
        // The word starts anew in each pass, so bits set by the previous pass do not carry over.
        // All six blocks work on this one variable through its address.
        int v = 0x100000;
        int32_t rc = blocks.GetLPFPortExpanderVal(0, 0, &v);
        // The codes are ORed, so rc is zero only if all six blocks return zero.
        rc |= blocks.GetHPFPortExpanderVal(0, 0, &v);
        rc |= blocks.GetRangePortExpanderVal(0, 0, &v);
        rc |= blocks.GetModeInputPortExpanderVal(0, 0, &v);
        // The low four bits are set between the fourth and fifth block, so the bridge and shunt
        // blocks receive the word with these bits already on.
        v |= 0xF;
        rc |= blocks.GetQBridgePortExpanderVal(0, 0, &v);
        rc |= blocks.GetShuntPortExpanderVal(0, 0, &v);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_StdWordSixBlocks);

} // namespace

BENCHMARK_MAIN();
