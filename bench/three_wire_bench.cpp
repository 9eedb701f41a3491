// The three-wire line-resistance measurement over a stand-in interface, on
// boards of the 7402-MULTI definition (two cases per channel, 100 ms
// pre-time and 200 ms measuring time each):
// - one run of a 6- and a 32-channel board, every step driven as the
//   background loop drives it: the time per processing call (what a
//   free-samples call spends under the API mutex besides the read-out), and
//   as counters the steps, the run's time on the loop's clock (steps x
//   (2 blocks + pre-time + measuring time), in ms) against the estimate the
//   getter answers while the run is open, and the base-EEPROM bytes the
//   run's one self-calibration write sends (the whole document);
// - the getter's summary of 128 boards of 32 measured channels.

#include "CheckResults.h"
#include "CommandIds.h"
#include "HwCheckDocuments.h"
#include "SelfTestAI.h"
#include "XMLSupport.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>

namespace {

constexpr float kRate = 100000.0f;
size_t g_eepromBytes = 0;

int32_t SetItem(const std::string&, const std::string&, const std::string&) { return 0; }
int32_t GetItem(const std::string&, const std::string& item, std::string& value)
{
    value = item == "Range" ? "10 Ohm" : item == "Excitation" ? "1 mA" : item == "SampleRate" ? "100000" : "25.00";
    return 0;
}
int32_t SetNumeric(int board, uint32_t command, int32_t)
{
    if (command == CMD_BOARD_BASEEEPROM_SELFCAL_WRITE)
        g_eepromBytes += xpugi::document_to_string(
                             *OrvanBoardMgr::Instance().getBoardAt(board)->getSelfCalE2PromXML().document, false)
                             .size();
    return 0;
}
int32_t GetNumeric(int, uint32_t, int32_t* value)
{
    *value = 0;
    return 0;
}
uint32_t Unit(int, int) { return UNIT_OHM; }
bool Scan(int, const std::string&, ScanDescriptorEntry&, int32_t& scanSize)
{
    scanSize = 128;
    return true;
}
const SelfMeasIo kIo{SetItem, GetItem, SetNumeric, GetNumeric, Unit, Scan};

const char* const kDefinition =
    "<ThreeWireInternalLineResistance Version=\"2\"><Checkpoint>"
    "<LineResistance0><Operation>Meas</Operation><PreTime Unit=\"msec\">100</PreTime><MeasTime Unit=\"msec\">200"
    "</MeasTime><Limit Unit=\"Ohm\">5</Limit><Setting Type=\"AI\" Path=\"\" Item=\"Excitation\">1 mA</Setting>"
    "</LineResistance0><LineResistance1><Operation>Meas</Operation><PreTime Unit=\"msec\">100</PreTime>"
    "<MeasTime Unit=\"msec\">200</MeasTime><Limit Unit=\"Ohm\">5</Limit><Setting Type=\"AI\" Path=\"\" "
    "Item=\"Excitation\">10 mA</Setting></LineResistance1></Checkpoint></ThreeWireInternalLineResistance>";

// Boards 0..count-1 with the definition, the channels and a nominal
// self-calibration document.
void MakeBoards(int count, int channels)
{
    BoardCount = count;
    for (int b = 0; b < count; ++b) {
        BOARD_PROP& record = BoardProps[b];
        InitBoardProp(record);
        record.open = 1;
        record.channelAvailability = 1;
        record.propChannelCount[KIND_AI] = static_cast<uint32_t>(channels);
        std::strncpy(record.identity.boardName, "ORVAN-7402-MULTI", sizeof record.identity.boardName - 1);
        auto properties = std::make_shared<pugi::xml_document>();
        properties->load_string(("<Board><BoardFeatures><AI><Channels>" + std::to_string(channels) +
                                 "</Channels></AI></BoardFeatures><Variable>" + kDefinition + "</Variable></Board>")
                                    .c_str());
        std::string selfCal = "<BaseEEPROM><SelfCal>";
        for (int c = 0; c < channels; ++c)
            selfCal += "<AI" + std::to_string(c) + "><ADC><Range><ID0><Gain>1</Gain><Offset>0</Offset></ID0></Range>"
                       "</ADC></AI" + std::to_string(c) + ">";
        selfCal += "</SelfCal><BoardInfo><SelfCal><Date/><Time/><BaseBoardTemp/><ConPanelTemp/></SelfCal>"
                   "</BoardInfo></BaseEEPROM>";
        auto document = std::make_shared<pugi::xml_document>();
        document->load_string(selfCal.c_str());
        OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(b);
        board->setPropertiesXML(properties);
        board->setSelfCalE2PromXML(document, E2PROM_SOURCE_DEFAULT);
    }
}

// The runner with its board restore left out (no hardware here).
class Runner : public ThreeWireOffsetMeasurement {
public:
    void begin() { BeginRun(); }

protected:
    int32_t restoreBoard(int) override { return 0; }
};

void BM_ThreeWireRun(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    OrvanBoardMgr::CreateInstance();
    MakeBoards(1, channels);
    SetSelfMeasIo(&kIo);
    Runner runner;
    int64_t steps = 0, calls = 0;
    int32_t block = 0, count = 0;
    double estimateMs = 0.0;
    g_eepromBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ThreeWireOffsetMeasurement::buildTestTree(runner.testList(), 0, 100000);
        // The block the run's plan takes: the shortest time at the rate.
        std::vector<const SelfMeasTestTest*> measured;
        for (const HWChecksAITestTest* test : runner.testList().GetTestsOfBoard(0))
            measured.push_back(test);
        PlanBlocks(measured, kRate, block, count);
        runner.testList().acqAdmin[0] = SelfMeasAcqAdmin{block, kRate};
        runner.StoreBackup(0, BackupLineResistances(0, runner.testList().GetTestsOfBoard(0)));
        estimateMs = SumPendingDurations(runner, 0).ConvertTo(UnitCodeFromName("msec")).Val;
        AVGDATAACQ record;
        runner.begin();
        state.ResumeTiming();
        int32_t processed = -1;
        for (;;) {
            runner.ProcessingFunc(processed, &record, BackgroundAvgAcq_v2, nullptr);
            ++calls;
            processed = 1;
            if (runner.testList().GetRunningTestsOfChannel(0, 0).empty())
                break;
            ++steps;
            for (auto& [name, average] : record.avgEntries)
                average.mean = 2.5;
        }
    }
    SetSelfMeasIo(nullptr);
    OrvanBoardMgr::ReleaseInstance();
    BoardCount = 0;
    const double runs = static_cast<double>(state.iterations());
    const double perRun = static_cast<double>(steps) / runs;
    state.counters["steps"] = perRun;
    state.counters["run_ms"] = perRun * (2.0 * block * 1000.0 / kRate + 100.0 + 200.0);
    state.counters["block"] = block;
    state.counters["estimate_ms"] = estimateMs;
    state.counters["eeprom_bytes"] = static_cast<double>(g_eepromBytes) / runs;
    state.counters["sec_per_call"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate |
                                                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_ThreeWireRun)->Arg(6)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_ThreeWireGetter(benchmark::State& state)
{
    constexpr int kBoards = 128, kChannels = 32;
    OrvanBoardMgr::CreateInstance();
    MakeBoards(kBoards, kChannels);
    SetSelfMeasIo(&kIo);
    // One stored document per channel, as a passed run leaves them.
    std::deque<HWChecksAITestTest> cases;
    for (int line = 0; line < 2; ++line) {
        HWChecksAITestTest test(2, 0, 0);
        test.checkType = HWChecksAITestTest::LineResistance;
        test.operation = HWChecksAITestTest::OpMeas;
        test.rangeText = "10 Ohm";
        test.measValue = Scalar(2.5f + 0.6f * line, UNIT_OHM);
        test.limit = Scalar(5.0f, UNIT_OHM);
        test.excitation = Scalar(line == 0 ? 1.0f : 10.0f, UnitCodeFromName("mA"));
        test.state = SelfMeasTestTest::StateTrue;
        cases.push_back(test);
    }
    std::vector<HWChecksAITestTest*> pointers{&cases[0], &cases[1]};
    for (int b = 0; b < kBoards; ++b)
        for (int c = 0; c < kChannels; ++c)
            OrvanBoardMgr::Instance().getBoardAt(b)->getThreeWireResults().set(
                static_cast<size_t>(c), CreateThreeWireResultDocument(b, c, pointers, "25.00", "25.00"));
    ThreeWireOffsetMeasurement runner;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text;
        runner.GetThreeWireLineResistanceResults(100010, 100000, "", text);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    SetSelfMeasIo(nullptr);
    OrvanBoardMgr::ReleaseInstance();
    BoardCount = 0;
    state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ThreeWireGetter)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
