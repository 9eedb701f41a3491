// The digital and analog reference items through the string interface, as a
// default configuration applies them: a digital threshold clamped to its
// programmable range, a digital filter snapped to an allowed value, and a
// reference value checked against the calibrated internal references.

#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "Board.h"
#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <memory>

namespace {

// Times string set and get calls on board 0, whose channels and reference calibration come from
// the two XML texts embedded here. Each benchmark builds its own ModelBoard, which fills the
// process-wide board record and manager and clears them again when it goes out of scope. The set
// benchmarks share SetItem, which checks one answer before it times the same call.
constexpr char kModel[] = R"(<Board><ChannelProperties>
  <Discret0 Default="DI"><Mode Mode="DI">
    <threshold Default="0" ProgMin="0" ProgMax="10"><ID0>1</ID0></threshold>
    <retrigger Default="0"><ID0>0.5</ID0></retrigger>
    <filter Default="0"><ID0>0</ID0><ID1>0.001</ID1><ID2>0.01</ID2><ID3>0.1</ID3></filter>
  </Mode><Used><ID0>False</ID0><ID1>True</ID1></Used></Discret0>
  <ARef0 Default="RefPosOutEn"><Mode Mode="RefPosOutEn">
    <Value Unit="V" Default="0"><ID0>0</ID0><ID1>2.5</ID1><ID2>5</ID2></Value>
  </Mode></ARef0>
</ChannelProperties></Board>)";

// The calibrated references include 2.5 and 5, the nonzero values that kModel offers for ARef0.
constexpr char kBaseEEProm[] = R"(<BaseEEPROM><BaseCal><IntRef>
  <ID0>0</ID0><ID1>0.5</ID1><ID2>1</ID2><ID3>1.5</ID3><ID4>2</ID4><ID5>2.5</ID5><ID6>4</ID6><ID7>5</ID7>
</IntRef></BaseCal></BaseEEPROM>)";

// Board 0 open, one digital and one reference channel, in their modes.
class ModelBoard {
public:
    // The order matters: the manager must exist before getBoard, and the modes come last because
    // their calls address the board prepared above them. A failed step aborts, so no benchmark
    // runs on a half-built board.
    ModelBoard()
    {
        OrvanBoardMgr::CreateInstance();
        BoardCount = 1;
        BOARD_PROP& record = BoardProps[0];
        record.open = 1;
        record.channelAvailability = 1;
        pugi::xml_document document;
        if (!document.load_string(kModel))
            std::abort();
        auto model = std::make_shared<Prop::Board>(0);
        if (ProcessBoardPropertyXML(document.document_element(), model.get()) != 0)
            std::abort();
        // One channel of each kind, matching the single Discret0 and ARef0 in kModel.
        record.propChannelCount[KIND_DI] = 1;
        record.propChannelCount[KIND_AREF] = 1;
        OrvanBoard* board = OrvanBoardMgr::Instance().getBoard(0);
        board->setPropBoard(model);
        // Held by a shared pointer because the board is given the document itself, whereas the
        // model's document is only read into Prop::Board.
        auto eeprom = std::make_shared<pugi::xml_document>();
        if (!eeprom->load_string(kBaseEEProm))
            std::abort();
        board->setBaseE2PromXML(eeprom, E2PROM_SOURCE_DEFAULT);
        if (InternalSetParamStruct_str("BoardId0/Discret0", "mode", "DI") != 0 ||
            InternalSetParamStruct_str("BoardId0/ARef0", "mode", "RefPosOutEn") != 0)
            std::abort();
    }
    ~ModelBoard()
    {
        OrvanBoardMgr::ReleaseInstance();
        BoardCount = 0;
        InitBoardProp(BoardProps[0]);
    }
};

// The set must answer as expected, or the measurement is of a refusal.
void SetItem(benchmark::State& state, const char* target, const char* item, const char* value, int32_t expected)
{
    ModelBoard board;
    // This call already applies the value, so the timed calls set an item that holds it.
    if (InternalSetParamStruct_str(target, item, value) != expected) {
        state.SkipWithError("unexpected answer");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(InternalSetParamStruct_str(target, item, value));
}

void BM_DigitalThreshold(benchmark::State& state) { SetItem(state, "BoardId0/Discret0", "threshold", "4.5", 0); }
BENCHMARK(BM_DigitalThreshold);

void BM_DigitalFilterSnapped(benchmark::State& state)
{
    // 0.005 lies between the listed 0.001 and 0.01, so a nonzero answer is the expected one here.
    SetItem(state, "BoardId0/Discret0", "filter", "0.005", -151611);
}
BENCHMARK(BM_DigitalFilterSnapped);

void BM_ReferenceValue(benchmark::State& state) { SetItem(state, "BoardId0/ARef0", "value", "2.5 V", 0); }
BENCHMARK(BM_ReferenceValue);

void BM_ReferenceValueRead(benchmark::State& state)
{
    // No value is set first, so the read returns what setting the mode left. The string outlives
    // the loop, letting iterations reuse its storage.
    ModelBoard board;
    std::string text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(InternalGetParamStruct_str("BoardId0/ARef0", "value", text));
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ReferenceValueRead);

} // namespace

BENCHMARK_MAIN();
