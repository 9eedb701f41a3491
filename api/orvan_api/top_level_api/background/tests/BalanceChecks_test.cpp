// The balance checks' test map, test execution and result documents on a
// board whose property model is read from a document.

#include "BalanceChecksAI.h"

#include "ApiErrorCodes.h"

#include "../../tests/ai_board_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Builds the property model that the tests load. The Voltage mode has one range and the
// Calibration mode two, so the number of ranges in the map shows which mode was consulted. The
// first argument is inserted into the Calibration mode, the second into the Voltage mode.
std::string Document(const std::string& calibration, const char* voltageFeatures = "")
{
    return std::string(R"(<ChannelProperties><AI BlockCnt="1" BlockStart="0" Default="Voltage">
  <Mode Mode="Voltage"><range Unit="V" Default="0"><ID0>-10..10</ID0></range>)") +
           voltageFeatures + R"(</Mode>
  <Mode Mode="Calibration"><range Unit="V" Default="0"><ID0>-10..10</ID0><ID1>-1..1</ID1></range>)" + calibration +
           R"(</Mode>
  <Used><ID0>False</ID0><ID1>True</ID1></Used>
</AI></ChannelProperties>)";
}

// Offers the shorted input that an amplifier check needs. Leaving it out of a document produces
// the invalid-test path.
const char* const kShort = "<InputType><ID0>Short</ID0><ID1>CalSource</ID1></InputType>";

class BalanceMapTest : public AiBoardModelTest {
protected:
    BalanceTestSetup& setup() { return BalanceChecksAI::testSetup(); }
    // Returns null both when board 0 is missing and when the channel is missing from it, because
    // prepareTestMap stores neither of them without content. The pointer is valid until the map is
    // prepared again.
    const BalanceChannelEntry* channel(int c)
    {
        const auto board = setup().boards.find(0);
        if (board == setup().boards.end())
            return nullptr;
        const auto found = board->second.channels.find(c);
        return found == board->second.channels.end() ? nullptr : &found->second;
    }
};

// Each row changes only the contents of the Calibration mode and expects the same couplings for
// both of its ranges.
TEST_F(BalanceMapTest, CouplingsFollowTheCalibrationModesFilters)
{
    struct Case {
        const char* what;
        std::string calibration;
        std::vector<int32_t> couplings;  // per range
        int32_t result;
        std::string rangeText;
    };
    // The couplings are listed in the order in which the cases are created, AC before DC. The row
    // without a short expects one case per range whose coupling was never set, hence the 0.
    const Case cases[] = {
        {"high-pass 0 and 0.5", std::string(kShort) + "<hpfilter_val><ID0>0</ID0><ID1>0.5</ID1></hpfilter_val>",
         {kCouplingAC, kCouplingDC}, eTR_Pending, "10 V"},
        {"high-pass 0.5 and 1", std::string(kShort) + "<hpfilter_val><ID0>0.5</ID0><ID1>1</ID1></hpfilter_val>",
         {kCouplingAC}, eTR_Pending, "10 V"},
        {"no high-pass values", kShort, {kCouplingDC}, eTR_Pending, "10 V"},
        {"no shorted input", "<InputType><ID0>CalSource</ID0></InputType>", {0}, eTR_InvalidTest, ""},
    };
    for (const Case& c : cases) {
        LoadBoard(Document(c.calibration), "ORVAN-3120-LV", 1);
        ASSERT_EQ(BalanceChecksAI::prepareTestMap(setup(), 0, 100000, kAmplifierBalance, 200), ERR_NONE) << c.what;
        EXPECT_EQ(setup().averagingMs, 200);
        const BalanceChannelEntry* entry = channel(0);
        ASSERT_NE(entry, nullptr) << c.what;
        // Two ranges come from the Calibration mode; the Voltage mode of the document has just
        // one.
        ASSERT_EQ(entry->ranges.size(), 2u) << c.what;
        for (const BalanceRangeEntry& range : entry->ranges) {
            std::vector<int32_t> couplings;
            for (const TestCase& test : range.tests) {
                couplings.push_back(test.coupling);
                EXPECT_EQ(test.result, c.result) << c.what;
                if (c.result == eTR_Pending)
                    EXPECT_EQ(test.info.ChnProps.at("InputType"), "Short") << c.what;
            }
            // An invalid range is already marked done when the map is made, whereas a range with
            // pending cases is not.
            EXPECT_EQ(couplings, c.couplings) << c.what;
            EXPECT_EQ(range.done, c.result == eTR_InvalidTest) << c.what;
        }
        EXPECT_EQ(entry->ranges[0].rangeText, c.rangeText) << c.what;
        EXPECT_EQ(entry->ranges[0].tests[0].info.Range.sRange, "10 V") << c.what;
        EXPECT_EQ(entry->ranges[1].tests[0].info.Range.sRange, "1 V") << c.what;
        EXPECT_FLOAT_EQ(entry->ranges[1].tests[0].info.Range.value.Val, 1.0f) << c.what;
        // Runs the fixture's cleanup and setup between rows, so that the next document is loaded
        // on a fresh board.
        TearDown();
        SetUp();
    }
}

// Each amplifier case keeps the self-calibration offset of the range it
// tests (where its result is written back), not that of the channel's
// current hardware range.
TEST_F(BalanceMapTest, AmplifierCasesKeepTheOffsetsOfTheirTestedRange)
{
    LoadBoard(Document(std::string(kShort) + "<hpfilter_val><ID0>0</ID0><ID1>0.5</ID1></hpfilter_val>"),
              "ORVAN-3120-LV", 1);
    OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(0);
    auto document = [](const std::string& text) {
        auto xml = std::make_shared<pugi::xml_document>();
        EXPECT_TRUE(xml->load_string(text.c_str()));
        return xml;
    };
    // The range with ID0 is 10 V and the one with ID1 is 1 V, although ID1 is written first. The
    // self-calibration values below use the same IDs, so an offset has to be found by ID and not
    // by position.
    board->setBaseE2PromXML(document("<BaseEEPROM><CalMethod><AI_ADC><Range Default=\"0\"><ID1>1</ID1><ID0>10</ID0>"
                                     "</Range></AI_ADC></CalMethod></BaseEEPROM>"),
                            E2PROM_SOURCE_DEFAULT);
    board->setSelfCalE2PromXML(
        document("<BaseEEPROM><SelfCal><AI0><ADC><Range>"
                 "<ID0><Gain>1</Gain><Offset>0.01</Offset><OffsetAC>0.03</OffsetAC></ID0>"
                 "<ID1><Gain>1</Gain><Offset>0.002</Offset><OffsetAC>0.004</OffsetAC></ID1>"
                 "</Range></ADC></AI0></SelfCal></BaseEEPROM>"),
        E2PROM_SOURCE_DEFAULT);
    // The channel stands on its 1 V hardware range.
    Ai(0).Mode = 1;
    // Puts the channel on a different range from the first tested one. A lookup by the channel's
    // own range would return the 1 V offsets for both rows and fail on the 10 V row.
    Ai(0).RangeMin = Ai(0).HWRangeMin = -1.0f;
    Ai(0).RangeMax = Ai(0).HWRangeMax = 1.0f;
    Ai(0).AmplRange = 1.0f;
    Ai(0).RangeUnit = UNIT_VOLT;
    ASSERT_EQ(BalanceChecksAI::prepareTestMap(setup(), 0, 100000, kAmplifierBalance, 200), ERR_NONE);
    const BalanceChannelEntry* entry = channel(0);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->ranges.size(), 2u);
    // The four offsets all differ, so swapping the couplings or the ranges would show up in the
    // comparison.
    const float expected[2][2] = {{0.03f, 0.01f}, {0.004f, 0.002f}};  // AC, DC of 10 V and 1 V
    for (size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(entry->ranges[r].rangeText);
        ASSERT_EQ(entry->ranges[r].tests.size(), 2u);
        for (size_t t = 0; t < 2; ++t)
            EXPECT_FLOAT_EQ(entry->ranges[r].tests[t].storedOffset, expected[r][t]) << "coupling " << t;
    }
}

TEST_F(BalanceMapTest, SensorRangesAndTheChannelsOfAnAcquiringBoard)
{
    BOARD_AI_CHANNEL_PROP record{};
    record.RangeUnit = UNIT_VOLT;
    RANGEINFO range;
    // Limits of equal magnitude are written as one value, so -10 to 10 becomes "10 V".
    record.RangeMin = -10.0f;
    record.RangeMax = 10.0f;
    ASSERT_EQ(BalanceChecksAI::sensorRange(0, 0, record, range), ERR_NONE);
    EXPECT_EQ(range.sRange, "10 V");
    record.RangeMin = -5.0f;
    ASSERT_EQ(BalanceChecksAI::sensorRange(0, 0, record, range), ERR_NONE);
    EXPECT_EQ(range.sRange, "-5 V..10 V");
    // Both limits are -10, so one value is written, and the negative maximum selects the lower
    // text, which keeps the sign.
    record.RangeMin = -10.0f;
    record.RangeMax = -10.0f;
    ASSERT_EQ(BalanceChecksAI::sensorRange(0, 0, record, range), ERR_NONE);
    EXPECT_EQ(range.sRange, "-10 V");

    LoadBoard(Document(kShort), "ORVAN-3120-LV", 1);
    Ai(0).Mode = 1;  // "Voltage"
    // On an acquiring board a channel needs Used equal to 1 to enter the map, so the same call
    // finds nothing before that is set and finds the channel afterwards.
    BoardProps[0].acqRunning = 1;
    ASSERT_EQ(BalanceChecksAI::prepareTestMap(setup(), 0, 100000, kAmplifierBalance, 200), ERR_NONE);
    EXPECT_EQ(channel(0), nullptr) << "not in use on an acquiring board";
    Ai(0).Used = 1;
    ASSERT_EQ(BalanceChecksAI::prepareTestMap(setup(), 0, 100000, kAmplifierBalance, 200), ERR_NONE);
    EXPECT_NE(channel(0), nullptr);
    // The sensor check takes only channels whose mode has the feature.
    ASSERT_EQ(BalanceChecksAI::prepareTestMap(setup(), 0, 100000, kSensorBalance, 200), ERR_NONE);
    EXPECT_EQ(channel(0), nullptr);
    // Starts again with a document whose Voltage mode carries the feature SensorUnbalance.
    // Everything set on the channel before is gone, so its mode and range are set anew.
    TearDown();
    SetUp();
    LoadBoard(Document(kShort, "<ChannelFeatures><ID0>SensorUnbalance</ID0></ChannelFeatures>"), "ORVAN-3120-LV", 1);
    Ai(0).Mode = 1;
    Ai(0).RangeMax = 10.0f;
    Ai(0).RangeMin = -10.0f;
    Ai(0).RangeUnit = UNIT_VOLT;
    ASSERT_EQ(BalanceChecksAI::prepareTestMap(setup(), 0, 100000, kSensorBalance, 200), ERR_NONE);
    ASSERT_NE(channel(0), nullptr);
    EXPECT_FALSE(channel(0)->ranges.empty());
    for (const BalanceRangeEntry& r : channel(0)->ranges) {
        // The range text is filled in by the amplifier branch alone; a sensor case carries its
        // range in the test's own info.
        EXPECT_TRUE(r.rangeText.empty());
        ASSERT_EQ(r.tests.size(), 1u);
        EXPECT_EQ(r.tests[0].coupling, kCouplingDC);
    }
    EXPECT_EQ(channel(0)->ranges[0].tests[0].info.Range.sRange, "10 V") << "the channel's own range first";
}

// eTR_InProgress has no row in the table and gives an empty text, whereas eTR_Pending has one and
// gives "False" although it isn't a final result.
TEST(BalanceResultTextTest, NamesAndTexts)
{
    EXPECT_EQ(BalanceChecksAI::TestResultAsSring(eTR_InProgress, 0), "");
    EXPECT_EQ(BalanceChecksAI::TestResultAsSring(eTR_Pending, 0), "False");
    EXPECT_EQ(BalanceChecksAI::TestResultAsSring(eTR_Pending, 1), "eTR_Pending");
    EXPECT_EQ(BalanceChecksAI::TestResultAsSring(eTR_MeasError, 0), "OverLimit");
    EXPECT_EQ(BalanceChecksAI::TestResultAsSring(eTR_Empty, 0), "True");
    EXPECT_EQ(BalanceChecksAI::TestResultAsSring(eTR_InvalidTest, 0), "NA");
    uint32_t samples = 0;
    EXPECT_TRUE(BalanceChecksAI::samplesPerAverage(200, 30000.0, samples));
    // 200 ms at 30000 samples per second are 200 * 30000 / 1000 = 6000 samples.
    EXPECT_EQ(samples, 6000u);
    // The product 72000 * 30000 is 2160000000, more than a signed 32-bit integer holds, while the
    // resulting count of 2160000 is small.
    EXPECT_TRUE(BalanceChecksAI::samplesPerAverage(72000, 30000.0, samples)) << "beyond 32-bit products";
    EXPECT_EQ(samples, 2160000u);
    // At this rate the largest averaging time would need about 64 billion samples, which doesn't
    // fit the 32-bit count, so the function reports failure.
    EXPECT_FALSE(BalanceChecksAI::samplesPerAverage(INT32_MAX, 30000.0, samples));
}

// --- Execution over a map made by hand -------------------------------------------

class BalanceExecutionTest : public AiBoardModelTest {
protected:
    // The test setup is shared by the whole program, so it is replaced with an empty one before
    // each test. The averaging record gets its AI0 entry here because average() writes a result
    // into it directly.
    void SetUp() override
    {
        AiBoardModelTest::SetUp();
        LoadBoard(Document(kShort), "ORVAN-3120-LV", 1);
        BalanceTestSetup& s = BalanceChecksAI::testSetup();
        s = BalanceTestSetup{};
        s.averagingMs = 200;
        m_record.board = 0;
        m_record.avgEntries["AI0"] = AvgEntry{};
    }
    // Adds the given number of ranges to channel 0, each with one pending DC case. It appends, so
    // a test that needs a fresh channel has to clear the map first. The returned reference points
    // into the map and ends with its entry.
    BalanceChannelEntry& channel(int32_t testType, int ranges)
    {
        BalanceTestSetup& s = BalanceChecksAI::testSetup();
        s.testType = testType;
        BalanceChannelEntry& entry = s.boards[0].channels[0];
        for (int r = 0; r < ranges; ++r) {
            BalanceRangeEntry range;
            TestCase test;
            test.testType = testType;
            test.coupling = kCouplingDC;
            // The text uses an integer division and the value a real one: the third range is named
            // "3 V" and has the value 3.33. The first two agree at 10 and 5.
            test.info.Range.sRange = std::to_string(10 / (r + 1)) + " V";
            test.info.Range.value = Scalar(10.0f / static_cast<float>(r + 1), UNIT_VOLT);
            range.tests.push_back(test);
            entry.ranges.push_back(range);
        }
        return entry;
    }
    // Puts a finished average into the record and has it evaluated, which takes the place of a
    // real acquisition. The case to judge is the one that setupNextTestCase linked to the entry
    // before.
    void average(double mean, bool overload)
    {
        m_record.avgEntries["AI0"].mean = mean;
        m_record.avgEntries["AI0"].overload = overload;
        ASSERT_EQ(BalanceChecksAI::evaluateAverages(m_record), ERR_NONE);
    }
    AVGDATAACQ m_record;
};

// Follows the three sensor ranges in order: an overload sends the channel on to its next range,
// and the first usable measurement ends it.
TEST_F(BalanceExecutionTest, ASensorChannelMovesOnAfterAnOverloadAndStopsAtItsFirstSuccess)
{
    BalanceChannelEntry& entry = channel(kSensorBalance, 3);
    std::vector<std::string> names;
    ASSERT_EQ(BalanceChecksAI::setupNextTestCase(&m_record, names), ERR_NONE);
    EXPECT_EQ(names, std::vector<std::string>{"AI0"});
    EXPECT_EQ(entry.ranges[0].tests[0].result, eTR_InProgress);
    EXPECT_EQ(m_record.avgEntries["AI0"].testCase, &entry.ranges[0].tests[0]);
    average(0.5, true);
    EXPECT_EQ(entry.ranges[0].tests[0].result, eTR_Overload);

    ASSERT_EQ(BalanceChecksAI::setupNextTestCase(&m_record, names), ERR_NONE);
    EXPECT_EQ(m_record.avgEntries["AI0"].testCase, &entry.ranges[1].tests[0]);
    // The overloaded range is marked done by the time the next case has been set up.
    EXPECT_TRUE(entry.ranges[0].done);
    average(0.25, false);
    EXPECT_EQ(entry.ranges[1].tests[0].result, eTR_Success);
    EXPECT_FLOAT_EQ(entry.ranges[1].tests[0].measured, 0.25f);

    ASSERT_EQ(BalanceChecksAI::setupNextTestCase(&m_record, names), ERR_NONE);
    // An empty list of names tells the caller that no channel has anything left to measure.
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(entry.done);
    EXPECT_EQ(entry.ranges[2].tests[0].result, eTR_Pending) << "the third range is not run";
    EXPECT_FALSE(BalanceChecksAI::hasPendingTests(0));
}

// A case averages for the averaging time after skipping only the samples
// taken before its settings (none here: the board holds none and has no
// block); it skips no further averaging time.
TEST_F(BalanceExecutionTest, ACaseAveragesItsAveragingTimeAfterTheStaleSamples)
{
    channel(kAmplifierBalance, 1);
    const struct {
        int32_t averagingMs;
        uint32_t perAverage;
    } cases[] = {{200, 6000}, {30000, 900000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.averagingMs);
        // The second round uses the same case again, so its result and the done marks of range and
        // channel are put back first. Without that there would be no pending case to set up.
        BalanceChecksAI::testSetup().averagingMs = c.averagingMs;
        BalanceChecksAI::testSetup().boards[0].channels[0].ranges[0].tests[0].result = eTR_Pending;
        BalanceChecksAI::testSetup().boards[0].channels[0].ranges[0].done = false;
        BalanceChecksAI::testSetup().boards[0].channels[0].done = false;
        BoardProps[0].AcqProp.SampleRate = 30000.0f;
        ASSERT_EQ(BalanceChecksAI::BalanceAIProcessingFunc(-1, &m_record, BackgroundAvgAcq_v2, nullptr), ERR_NONE);
        const AvgAcqChannelEntry& entry = m_record.acqEntries["AI0"];
        EXPECT_EQ(entry.samplesToAverage, c.perAverage);
        EXPECT_EQ(entry.samplesToSkip, 0u);
    }
    // Gives the board an empty background record before the fixture, and with it m_record, is
    // destroyed.
    OrvanBoardMgr::Instance().getBoardAt(0)->setBackgroundRecord(BackgroundRecord{});
}

// A board whose partners still run is finalised at the first free-samples
// call after its last case: later calls and a cancel store and document
// nothing again.
TEST_F(BalanceExecutionTest, ABoardWithRunningPartnersIsFinalisedOnce)
{
    channel(kAmplifierBalance, 1);
    BoardProps[0].AcqProp.SampleRate = 30000.0f;
    m_record.bAPIBoard = true;
    OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(0);
    // Names board 1 as a partner. It stays listed for the whole test, which makes this a board
    // with running partners when its own last case is over.
    board->updateBackgroundRecord([](BackgroundRecord& r) { r.vOtherBoards = {1}; });
    // This call sets up the one case, average() then gives it its result, and the next call finds
    // nothing left to run and writes the document.
    ASSERT_EQ(BalanceChecksAI::BalanceAIProcessingFunc(-1, &m_record, BackgroundAvgAcq_v2, nullptr), ERR_NONE);
    average(0.05, false);
    ASSERT_EQ(BalanceChecksAI::BalanceAIProcessingFunc(-1, &m_record, BackgroundAvgAcq_v2, nullptr), ERR_NONE);
    const auto written = board->getHwCheckResults().getChannelResult(0);
    ASSERT_TRUE(written) << "the last case finalises the board";
    EXPECT_STREQ(written->document_element().child("ID0").child_value("Offset"), "0.050000");

    // What a repeated finalisation would write again lands in an empty slot.
    board->getHwCheckResults().setChannelResult(0, nullptr);
    ASSERT_EQ(BalanceChecksAI::BalanceAIProcessingFunc(-1, &m_record, BackgroundAvgAcq_v2, nullptr), ERR_NONE);
    EXPECT_FALSE(board->getHwCheckResults().getChannelResult(0)) << "a later free-samples call";
    ASSERT_EQ(BalanceChecksAI::cancelBalanceChecks(), ERR_NONE);
    EXPECT_FALSE(board->getHwCheckResults().getChannelResult(0)) << "a cancel after the check";
    board->setBackgroundRecord(BackgroundRecord{});
}

// Unlike a sensor channel, an amplifier channel goes through its ranges whatever the earlier
// results were, so the second range is still pending after the first one failed.
TEST_F(BalanceExecutionTest, AnAmplifierOffsetAtItsLimitIsOverLimit)
{
    BalanceChannelEntry& entry = channel(kAmplifierBalance, 2);
    std::vector<std::string> names;
    ASSERT_EQ(BalanceChecksAI::setupNextTestCase(&m_record, names), ERR_NONE);
    TestCase& first = entry.ranges[0].tests[0];
    EXPECT_FLOAT_EQ(first.limit, 0.2f) << "2 % of the 10 V range";
    // The mean lies on the limit itself and is rejected, so an offset has to be smaller than the
    // limit to pass.
    average(static_cast<double>(0.2f), false);
    EXPECT_EQ(first.result, eTR_MeasError);
    EXPECT_TRUE(BalanceChecksAI::hasPendingTests(0));
    ASSERT_EQ(BalanceChecksAI::setupNextTestCase(&m_record, names), ERR_NONE);
    TestCase& second = entry.ranges[1].tests[0];
    // The limit follows the range: 2 % of 5 V is 0.1 V. The next average, -0.0999, is judged by
    // its magnitude and just passes.
    EXPECT_FLOAT_EQ(second.limit, 0.1f);
    average(-0.0999, false);
    EXPECT_EQ(second.result, eTR_Success);
    // The entry still refers to the second case, so this call would overwrite its success if
    // finished cases were judged again.
    average(std::nan(""), false);
    EXPECT_EQ(second.result, eTR_Success) << "a final result is not evaluated again";

    // The documents of the channel: one test element per case.
    ASSERT_EQ(BalanceChecksAI::writeCheckDocument(0, 0), ERR_NONE);
    const auto stored = OrvanBoardMgr::Instance().getBoardAt(0)->getHwCheckResults().getChannelResult(0);
    ASSERT_TRUE(stored);
    const pugi::xml_node check = stored->document_element();
    EXPECT_STREQ(check.attribute("Target").value(), "AI0");
    EXPECT_STREQ(check.attribute("Type").value(), "Amplifier Balance Test");
    EXPECT_STREQ(check.child_value("Averaging"), "200msec");
    EXPECT_STREQ(check.child("ID0").attribute("Passed").value(), "OverLimit");
    EXPECT_STREQ(check.child("ID0").attribute("Limit").value(), "0.200000");
    EXPECT_STREQ(check.child("ID1").attribute("Passed").value(), "True");
    EXPECT_STREQ(check.child("ID1").attribute("Coupling").value(), "DC");
    EXPECT_STREQ(check.child("ID1").child_value("Offset"), "-0.099900");
    EXPECT_STREQ(check.child("ID1").child("Offset").attribute("Unit").value(), "V");
    // One case over its limit is enough to fail the channel, even though the other one passed.
    EXPECT_STREQ(check.attribute("Passed").value(), "False");
    // The map holds channel 0 alone, so asking for channel 3 returns an error.
    EXPECT_EQ(BalanceChecksAI::writeCheckDocument(0, 3), ERR_AI_CHANNEL_NOT_VALID);
}

TEST_F(BalanceExecutionTest, DocumentsOfInvalidAndOverloadedChannels)
{
    BalanceChannelEntry& entry = channel(kAmplifierBalance, 2);
    // Sets the results by hand in place of running the cases; the document is written from the
    // map, so no measurement is needed. With every case invalid, the summary is "NA" and not a
    // failure.
    for (BalanceRangeEntry& range : entry.ranges)
        range.tests[0].result = eTR_InvalidTest;
    ASSERT_EQ(BalanceChecksAI::writeCheckDocument(0, 0), ERR_NONE);
    auto stored = OrvanBoardMgr::Instance().getBoardAt(0)->getHwCheckResults().getChannelResult(0);
    ASSERT_TRUE(stored);
    pugi::xml_node check = stored->document_element();
    for (const char* id : {"ID0", "ID1"}) {
        EXPECT_STREQ(check.child(id).attribute("Limit").value(), "NA");
        EXPECT_STREQ(check.child(id).attribute("Passed").value(), "NA");
        EXPECT_STREQ(check.child(id).child_value("Offset"), "NA");
        EXPECT_STREQ(check.child(id).child("Offset").attribute("Passed").value(), "NA");
    }
    EXPECT_STREQ(check.attribute("Passed").value(), "NA");

    // A sensor channel whose every range overloaded has no valid measurement.
    BalanceChecksAI::testSetup().boards.clear();
    BalanceChannelEntry& sensor = channel(kSensorBalance, 2);
    for (BalanceRangeEntry& range : sensor.ranges)
        range.tests[0].result = eTR_Overload;
    ASSERT_EQ(BalanceChecksAI::writeCheckDocument(0, 0), ERR_NONE);
    // The sensor check's document is read from the measurement results, not from the channel
    // results used for the amplifier check.
    stored = OrvanBoardMgr::Instance().getBoardAt(0)->getHwCheckResults().getMeasurementResult(0);
    ASSERT_TRUE(stored);
    check = stored->document_element();
    // With no usable range the document still has one test element, taken from the last range
    // tried: the second of two, 5 V. Its offset is written as zero and the channel is reported as
    // not passed.
    EXPECT_STREQ(check.child("ID0").attribute("Range").value(), "5 V") << "the last range";
    EXPECT_STREQ(check.child("ID0").child_value("Offset"), "0.000000");
    EXPECT_STREQ(check.attribute("Passed").value(), "False");
}

} // namespace
