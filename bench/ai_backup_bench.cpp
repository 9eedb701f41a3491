// The backup of the AI settings (push then pop of every channel of a
// 32-channel board, each pop running the setters and the range loop) and
// the scaled limit-monitor read with the monitor's transactions and waits
// replaced (the calibration reads and the scaling remain). Items per second
// count channels, respectively reads.

#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "ChannelPropAi.h"
#include "ChannelPropAiBackup.h"
#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// BlockCnt in the board document below repeats this number, so the two have to change together.
constexpr int kChannels = 32;

// Sets up board 0 in the process-wide manager and records, and takes it down again in the
// destructor. Only one object may live at a time: a second would write the same BoardProps[0], and
// its end would clear the record under the first. Each benchmark builds its own before the timed
// loop.
class BackupBoard {
public:
    BackupBoard()
    {
        OrvanBoardMgr::CreateInstance();
        auto document = std::make_shared<pugi::xml_document>();
        document->load_string(R"(<Board><ChannelProperties><AI BlockCnt="32" BlockStart="0" Default="Voltage">
            <Mode Mode="Voltage">
              <range Unit="V" Default="0" MaxOutputOffset="100" MinTotalOffset="-100" MaxTotalOffset="100">
                <ID0>-10..10</ID0><ID1>-1..1</ID1><ID2>-0.1..0.1</ID2></range>
              <lpfilter_type Default="0"><ID0>Bessel</ID0><ID1>Butterworth</ID1></lpfilter_type>
              <lpfilter_order Default="0"><ID0>4</ID0><ID1>8</ID1></lpfilter_order>
              <lpfilter_val Default="1"><ID0>Off</ID0><ID1>1000</ID1><ID2>10000</ID2></lpfilter_val>
              <InputType Default="0"><ID0>DIFF</ID0><ID1>SE</ID1></InputType>
              <adcmode Default="0"><ID0>0</ID0><ID1>1</ID1></adcmode>
            </Mode>
            <Used><ID0>False</ID0><ID1>True</ID1></Used>
            </AI></ChannelProperties></Board>)");
        auto model = std::make_shared<Prop::Board>(0);
        // The model is filled from the same document the board receives further down, so the XML
        // and the parsed properties agree.
        ProcessBoardPropertyXML(document->document_element(), model.get());
        BoardCount = 1;
        BoardProps[0].open = 1;
        BoardProps[0].channelAvailability = 1;
        BoardProps[0].propChannelCount[KIND_AI] = kChannels;
        std::strcpy(BoardProps[0].identity.boardName, "ORVAN-5202-dLV");
        OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(0);
        board->setPropertiesXML(document);
        board->setPropBoard(model);
        auto base = std::make_shared<pugi::xml_document>();
        // Only AI0 has monitor points here, 3500 and 500 beside the table values 10 and -10; AI0
        // is the channel the read benchmark asks for.
        base->load_string(R"(<BaseEEPROM>
            <CalMethod><AI_Monitor><Table><ID0>10</ID0><ID1>-10</ID1></Table></AI_Monitor></CalMethod>
            <BaseCal><AI0><MonitorInPos><ID0>3500</ID0><ID1>500</ID1></MonitorInPos>
              <MonitorInNeg><ID0>3500</ID0><ID1>500</ID1></MonitorInNeg></AI0></BaseCal></BaseEEPROM>)");
        board->setBaseE2PromXML(base, E2PROM_SOURCE_DEFAULT);
        for (int ch = 0; ch < kChannels; ++ch) {
            // Mode goes first because the ranges stand inside a Mode element. The 1 V range
            // differs from the document's default entry, -10..10.
            InternalSetParamStruct_str("BoardId0/AI" + std::to_string(ch), "Mode", "Voltage");
            InternalSetParamStruct_str("BoardId0/AI" + std::to_string(ch), "range", "1 V");
            BoardProps[0].channels.ai[ch].Used = 1;
        }
    }
    ~BackupBoard()
    {
        // Drops the readAdc hook a benchmark may have installed; it would otherwise outlive this
        // object and serve the next benchmark too.
        LimitMonitorAccessDefaults();
        OrvanBoardMgr::ReleaseInstance();
        BoardCount = 0;
        InitBoardProp(BoardProps[0]);
    }
};

void BM_PushPopAllChannels(benchmark::State& state)
{
    BackupBoard board;
    uint32_t token = 0;
    for (auto _ : state) {
        // Each push is popped before the next channel is pushed. One iteration handles 32 pairs,
        // so 100 iterations count as 3200 items.
        for (int ch = 0; ch < kChannels; ++ch) {
            benchmark::DoNotOptimize(PushChannelPropAi(0, ch));
            benchmark::DoNotOptimize(PopChannelPropAi(0, ch, &token));
        }
    }
    state.SetItemsProcessed(state.iterations() * kChannels);
}
BENCHMARK(BM_PushPopAllChannels);

void BM_InputPosScaled(benchmark::State& state)
{
    BackupBoard board;
    // A constant stands in for the converter read: 0xBCD is 3021, which lies between AI0's monitor
    // points 500 and 3500.
    LimitMonitorHooks().readAdc = [](int, int, int, int* raw) -> int32_t {
        *raw = 0xBCD;
        return 0;
    };
    std::string text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(InternalGetParamStruct_str("BoardId0/AI0", "InputPosScaled", text));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InputPosScaled);

} // namespace

BENCHMARK_MAIN();
