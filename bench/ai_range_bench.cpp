// The range side of the analog inputs: a range set through its text form
// (parse, unit, checks, amplifier conversion), the amplifier conversion
// alone, and the resampling of a linearisation table to 128 steps.

#include "AmplifierRange.h"
#include "ChannelPropAiRange.h"
#include "LinearisationTables.h"
#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

// Matches BlockCnt in the property document below, so that the model describes every channel the
// loops touch.
constexpr int kChannels = 8;

// Board 0 detected and open with eight voltage inputs and their ranges.
class RangeBoard {
public:
    // The board manager must exist before getBoardAt(0) can be asked for the board. One document
    // serves twice: parsed into the model, and handed to the board as it is.
    RangeBoard()
    {
        OrvanBoardMgr::CreateInstance();
        auto document = std::make_shared<pugi::xml_document>();
        document->load_string(R"(<Board><ChannelProperties><AI BlockCnt="8" BlockStart="0" Default="Voltage">
            <Mode Mode="Voltage"><range Unit="V" Default="0" MaxOutputOffset="100" MinTotalOffset="-100"
              MaxTotalOffset="100"><ID0>-10..10</ID0><ID1>-1..1</ID1><ID2>-0.1..0.1</ID2></range></Mode>
            </AI></ChannelProperties></Board>)");
        auto model = std::make_shared<Prop::Board>(0);
        ProcessBoardPropertyXML(document->document_element(), model.get());
        BoardCount = 1;
        BoardProps[0].open = 1;
        BoardProps[0].channelAvailability = 1;
        BoardProps[0].propChannelCount[KIND_AI] = kChannels;
        std::strcpy(BoardProps[0].identity.boardName, "ORVAN-3120-LV");
        OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(0);
        board->setPropertiesXML(document);
        board->setPropBoard(model);
        // Every channel starts at -10..10 V, the widest of the three ranges listed in the
        // document.
        for (int ch = 0; ch < kChannels; ++ch) {
            BOARD_AI_CHANNEL_PROP& p = BoardProps[0].channels.ai[ch];
            p.Mode = 1;
            p.RangeUnit = UNIT_VOLT;
            p.RangeMax = 10.0f;
            p.RangeMin = -10.0f;
        }
    }
    // BoardProps and BoardCount are global, so the record is reset for the next benchmark's board;
    // two RangeBoard objects must not overlap.
    ~RangeBoard()
    {
        OrvanBoardMgr::ReleaseInstance();
        BoardCount = 0;
        InitBoardProp(BoardProps[0]);
    }
};

void BM_SetRange_Str(benchmark::State& state)
{
    RangeBoard board;
    const char* const texts[] = {"1 V", "-10..10 V", "100 mV"};
    // Three texts and eight channels share no factor, so 24 passes cover every pairing: pass 0
    // sets channel 0 to "1 V", pass 8 sets it to "100 mV".
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SetChannelPropAiRange_Str(0, i % kChannels, texts[i % 3]));
        ++i;
    }
}
BENCHMARK(BM_SetRange_Str);

void BM_LogicalRangeToAmplifierRange(benchmark::State& state)
{
    RangeBoard board;
    // Works on a copy, so the offset set next stays out of the board's record.
    BOARD_AI_CHANNEL_PROP p = BoardProps[0].channels.ai[0];
    p.InputOffset = 0.5f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(amplifierrange::LogicalRangeToAmplifierRange(0, 0, p));
        benchmark::DoNotOptimize(p.AmplRange);
    }
}
BENCHMARK(BM_LogicalRangeToAmplifierRange);

void BM_ResampleLinTable(benchmark::State& state)
{
    lintable_t table;
    // 65 points from -200 to 1080 degrees, with resistance rising throughout: i = 10 gives 0
    // degrees and 100 Ohm, i = 15 gives 100 degrees and 139.5 Ohm.
    for (int i = 0; i <= 64; ++i) {
        const float t = static_cast<float>(i * 20 - 200);
        table.points.push_back({{t, UNIT_DEGREE_CELSIUS}, {100.0f + 0.385f * t + 1e-4f * t * t, UNIT_OHM}});
    }
    // Kept outside the loop, so that constructing and destroying the result table is not timed on
    // each pass.
    lintable_t out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ResampleLinTable(out, table, kLinTablePoints));
        benchmark::DoNotOptimize(out.points.data());
    }
}
BENCHMARK(BM_ResampleLinTable);

} // namespace

BENCHMARK_MAIN();
