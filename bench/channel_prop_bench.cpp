// The analog input setters on a board with a property model: an item set
// through the string command (target parse, item lookup, the check against
// the property under the channel's mode, the store), and the defaults of a
// mode, which walk every property of the mode. Beside each measurement the
// heap allocations per call (a counting operator new in this program).

#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "ChannelPropAi.h"
#include "PropertyXMLReaders.h"
#include "allocation_counter.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <pugixml.hpp>
#include <string>

using bench::g_allocations;

namespace {

constexpr char kModel[] = R"(<Board><ChannelProperties><AI0 Default="Voltage"><Mode Mode="Voltage">
  <range Unit="V" Default="0"><ID0>-10..10</ID0><ID1>-1..1</ID1></range>
  <lpfilter_type Default="0"><ID0>Bessel</ID0><ID1>Butterworth</ID1></lpfilter_type>
  <lpfilter_val Default="1"><ID0>Off</ID0><ID1>1000</ID1><ID2>10000</ID2><ID3>20000</ID3></lpfilter_val>
  <iirfilter_val Default="0"><ID0>Off</ID0><ID1>1000</ID1></iirfilter_val>
  <InputType Default="0"><ID0>DIFF</ID0><ID1>SE</ID1></InputType>
  <adcmaxsamplerate Default="0"><ID0>200000</ID0></adcmaxsamplerate>
</Mode><Used><ID0>False</ID0><ID1>True</ID1></Used></AI0></ChannelProperties></Board>)";

void ReportAllocations(benchmark::State& state, unsigned long long before)
{
    state.counters["allocs/call"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before),
                                                       benchmark::Counter::kAvgIterations);
}

// Board 0 open with one analog input and the model above; the channel in
// its default mode.
struct ModelBoard {
    ModelBoard()
    {
        OrvanBoardMgr::CreateInstance();
        InitBoardProp(BoardProps[0]);
        BoardProps[0].open = 1;
        BoardProps[0].channelAvailability = 1;
        BoardCount = 1;
        pugi::xml_document document;
        if (!document.load_string(kModel))
            std::abort();
        auto model = std::make_unique<Prop::Board>(0);
        if (ProcessBoardPropertyXML(document.document_element(), model.get()) != 0)
            std::abort();
        OrvanBoardMgr::Instance().getBoard(0)->setPropBoard(std::move(model));
        if (InternalSetParamStruct_str("BoardId0/AI0", "Mode", "Voltage") != 0)
            std::abort();
    }
    ~ModelBoard()
    {
        OrvanBoardMgr::ReleaseInstance();
        BoardCount = 0;
        InitBoardProp(BoardProps[0]);
    }
};

void BM_AiSetSnappedFilterValue(benchmark::State& state)
{
    const ModelBoard board;
    const std::string target = "BoardId0/AI0";
    const std::string item = "lpfilter_val";
    const std::string value = "5000";
    const auto before = g_allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(InternalSetParamStruct_str(target, item, value));
    ReportAllocations(state, before);
}
BENCHMARK(BM_AiSetSnappedFilterValue);

void BM_AiDefaultsOfAMode(benchmark::State& state)
{
    const ModelBoard board;
    BOARD_AI_CHANNEL_PROP record{};
    record.Mode = 1;  // Voltage
    const auto before = g_allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(SetChannelPropAiDefault(0, 0, record));
    ReportAllocations(state, before);
}
BENCHMARK(BM_AiDefaultsOfAMode);

} // namespace

BENCHMARK_MAIN();
