// The measurement over the fake device API's scripted ring: the ring reads,
// the settings, the set-up, the channel resets, the hardware checks and the
// measurement thread.

#include "AI_Calibration.h"
#include "OrvanCalMeasurement.h"
#include "cal_fake_api.h"
#include "vtpxi_api.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// One scan of 16 bytes: AI0 (24 bits) at byte 0, CNT0 at 4, CNT1 at 8,
// BoardCNT0 at 12.
const char* const kDescriptor =
    "<ScanDescriptor><Board0><ScanDescription version=\"2\">"
    "<C type=\"Analog\" index=\"0\"><S offset=\"0\" size=\"24\"/></C>"
    "<C type=\"Counter\" index=\"0\"><S offset=\"32\" size=\"32\"/></C>"
    "<C type=\"Counter\" index=\"1\"><S offset=\"64\" size=\"32\"/></C>"
    "<C type=\"BoardCounter\" index=\"0\"><S offset=\"96\" size=\"32\"/></C>"
    "</ScanDescription></Board0></ScanDescriptor>";

// Puts one scripted board behind the access object and holds the details and results that the
// objects under test share. A case calls Board first, then Calibration or a set-up of its own, and
// reads the call log to see what reached the device. Board and Calibration both empty that log at
// their end, so the counts start from there.
class CalMeasurementFake : public CalAccessFake {
protected:
    // The board 0 with the descriptor, its scales and a ring of blockCount
    // blocks of blockSize 16-byte scans.
    void Board(int blockSize, int blockCount, const std::string& ringRows, const std::string& more = "")
    {
        // The extra rows come first: a key's rows are taken in order.
        Scenario(1, more + Answer("BoardID0", "ScanDescriptor_v2", kDescriptor) + Answer("BoardID0/AI0", "scalevalue", "2") +
                        Answer("BoardID0/AI0", "scaleoffset", "1") + Answer("BoardID0", "BoardProperties", "<P/>") +
                        Answer("BoardID0/AcqProp", "ResolutionAI", "24") + "<Ring board=\"0\" scanSize=\"16\" blockSize=\"" +
                        std::to_string(blockSize) + "\" blockCount=\"" + std::to_string(blockCount) + "\">" + ringRows +
                        "</Ring>");
        // The system is initialised once per case; later calls of Board just exchange the scenario
        // under the running access object.
        if (!started) {
            ASSERT_EQ(access.initSystem(false), 0);
            started = true;
        }
        fs::remove(journal);
    }
    // Turns counts into the answers of successive ring queries. A negative number becomes an error
    // result with the sign removed: {128, -775} gives one answer of 128 scans and then a failure
    // with result 775.
    static std::string Avail(const std::vector<int>& counts)
    {
        std::string rows;
        for (int n : counts)
            rows += n >= 0 ? "<Avail value=\"" + std::to_string(n) + "\"/>"
                           : "<Avail result=\"" + std::to_string(-n) + "\"/>";
        return rows;
    }
    // CNT0 counts the scans.
    static std::string SerialWord() { return "<Word byte=\"4\" size=\"4\" value=\"0\" step=\"1\"/>"; }

    // An acquisition object set up for board 0, jobs with calculators.
    std::shared_ptr<AI_Calibration> Calibration()
    {
        // The set-up comes first because it fills the shared details for board 0, which the jobs
        // and the calibration object then use.
        CalibrationFunctions(shared, details, results).setupAcquisition(0);
        StructStringReader reader;
        auto calibration = std::make_shared<AI_Calibration>(shared, details, results, 0);
        // A sleeper that returns at once keeps the polling from slowing the tests down.
        calibration->setSleeper([](std::chrono::milliseconds) {});
        calibration->setJobs(buildMeasurementJobs(access, 0, fetchScanDescriptor(reader, 0), details, results, true));
        // This readies the calibration object; the cases that read the ring send the device's
        // start command themselves.
        calibration->start();
        fs::remove(journal);
        return calibration;
    }

    // Takes CNT0 out of raw scans: four bytes, lowest first, at byte 4 of each 16-byte scan. The
    // bytes C8 00 00 00 give 200. The loop's bound leaves out a last scan that is cut off before
    // the counter's end.
    static std::vector<int> Counters(const std::vector<uint8_t>& scans)
    {
        std::vector<int> values;
        for (size_t at = 4; at + 4 <= scans.size(); at += 16)
            values.push_back(scans[at] | scans[at + 1] << 8 | scans[at + 2] << 16 | scans[at + 3] << 24);
        return values;
    }
    static std::vector<int> Sequence(int first, int count)
    {
        std::vector<int> values(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            values[static_cast<size_t>(i)] = first + i;
        return values;
    }
    // Counts log lines that begin with the prefix. End it with a tab where a command number must
    // match exactly, as "\t4" would also count command 40.
    int CallCount(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& line : Calls())
            n += line.rfind(prefix, 0) == 0;
        return n;
    }

    bool started = false;
    // The deleter does nothing because the access object is a member of the base fixture and must
    // not be deleted through this pointer.
    std::shared_ptr<OrvanAccess> shared{&access, [](OrvanAccess*) {}};
    std::shared_ptr<MeasDetails> details = std::make_shared<MeasDetails>();
    std::shared_ptr<MeasResults> results = std::make_shared<MeasResults>();
};

TEST_F(CalMeasurementFake, FirstScansAfterAStartAreOnlyFreed)
{
    // The three counts drive three reads: 100 scans are left in the ring, 250 are freed without a
    // result, and 128 fill one block and give the first set. CNT0 numbers the scans, so the last
    // one is 377, or 179 in hex.
    Board(128, 4, SerialWord() + Avail({100, 250, 128}));
    auto calibration = Calibration();
    ASSERT_EQ(access.setParam_i32(0, VTPXI_CMD_START_ACQUISITION, 0), 0);
    EXPECT_EQ(calibration->acquireAverage(), 0); // 100: below the skip and the block
    EXPECT_EQ(CallCount("VantSetParam_i32\t0\t39\t"), 0);
    EXPECT_EQ(calibration->acquireAverage(), 0); // 250: freed
    EXPECT_TRUE(Called("VantSetParam_i32\t0\t39\t250\t0"));
    EXPECT_FALSE(results->resultsAvailable());
    EXPECT_EQ(calibration->acquireAverage(), 0); // 128: one set
    EXPECT_TRUE(Called("VantSetParam_i32\t0\t39\t128\t0"));
    EXPECT_TRUE(results->resultsAvailable());
    // The newest scan is number 250 + 127.
    EXPECT_EQ(results->getResult("CNT0", "ACT"), "179");
}

TEST_F(CalMeasurementFake, NewestScansAreCopiedAcrossTheRingsEnd)
{
    // A read returns the newest wanted scans, so the first serial is the scans consumed before,
    // plus those available, minus those wanted. For 400 consumed and 256 of 256 wanted that is
    // 400; in a ring of 512 scans, 112 come from its end and 144 from its start.
    const struct {
        const char* what;
        int blockSize, blockCount;
        std::vector<int> avail; // the last one is the read under test
        unsigned wanted;
        int firstSerial;
    } cases[] = {
        {"700 available, 500 wanted", 100, 10, {700}, 500, 200},
        {"the newest begin in the last block and wrap", 128, 4, {400, 256}, 256, 400},
        // 200 scans in, off a block boundary: 312 to the end, 200 from the start.
        {"712 available, 512 wanted", 128, 4, {712}, 512, 200},
        {"wanted equals the ring", 128, 4, {300, 512}, 512, 300},
    };
    for (const auto& c : cases) {
        Board(c.blockSize, c.blockCount, SerialWord() + Avail(c.avail));
        auto calibration = Calibration();
        ASSERT_EQ(access.setParam_i32(0, VTPXI_CMD_START_ACQUISITION, 0), 0);
        std::vector<uint8_t> out;
        int available = 0;
        // Earlier counts are read in full to move the read position forward, which lets the read
        // under test begin in the middle of the ring.
        for (size_t i = 0; i + 1 < c.avail.size(); ++i)
            ASSERT_EQ(calibration->readScans(out, static_cast<unsigned>(c.avail[i]), available, false), 0) << c.what;
        ASSERT_EQ(calibration->readScans(out, c.wanted, available, false), 0) << c.what;
        EXPECT_EQ(available, c.avail.back()) << c.what;
        EXPECT_EQ(Counters(out), Sequence(c.firstSerial, static_cast<int>(c.wanted))) << c.what;
        // All available scans are freed, not just those copied: with 700 available and 500 wanted,
        // the call frees 700.
        EXPECT_TRUE(Called("VantSetParam_i32\t0\t39\t" + std::to_string(c.avail.back()) + "\t0")) << c.what;
    }
}

TEST_F(CalMeasurementFake, OverwriteRestartsAndTheMeasurementGoesOn)
{
    Board(128, 4, SerialWord() + Avail({-VTPXI_ERR_BUFFER_OVERWRITE, 128}));
    auto calibration = Calibration();
    ASSERT_EQ(access.setParam_i32(0, VTPXI_CMD_START_ACQUISITION, 0), 0);
    // Drops the start command just sent, so that the first three lines are the failed query, the
    // stop and the new start, in this order.
    fs::remove(journal);
    EXPECT_EQ(calibration->acquireAverage(), 0);
    const auto calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_THAT(calls[0], HasSubstr("VantGetParam_i32\t0\t37\t\t1794"));
    EXPECT_EQ(calls[1], "VantSetParam_i32\t0\t5\t0\t0");
    EXPECT_EQ(calls[2], "VantSetParam_i32\t0\t4\t0\t0");
    // The 128 scans after the restart give a set at once; the skip of the first scans is not
    // repeated here.
    EXPECT_EQ(calibration->acquireAverage(), 0);
    EXPECT_TRUE(results->resultsAvailable());
    int warnings = 0;
    for (const std::string& text : CalTexts(logLines()))
        warnings += text == "WARNING: BUFFER OVERFLOW/OVERWRITE OCCURED -> MEASUREMENT is RESTARTED [Board LOOP]";
    EXPECT_EQ(warnings, 1);
}

TEST_F(CalMeasurementFake, OtherErrorsStopTheAcquisitionAndTheThread)
{
    Board(128, 4, SerialWord() + Avail({128, 128, -775}));
    OrvanCalMeasurement measurement(shared);
    measurement.setSleeper([](std::chrono::milliseconds) {});
    ASSERT_EQ(measurement.setup(), 0);
    // Mode 0 answers -1 here although the measurement thread runs, so the outcome has to be read
    // from the log.
    EXPECT_EQ(measurement.start(0), -1);
    // The thread ends on its own; wait for its last line.
    const std::string end = "ERROR: Data Acquisition Error: " + access.toError(static_cast<uint32_t>(-1)) + "[-1]";
    // Waits up to 500 times 10 ms, about five seconds, and leaves as soon as the thread's last
    // line is in the log.
    for (int i = 0; i < 500 && !testing::Value(CalTexts(logLines()), Contains(end)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto texts = CalTexts(logLines());
    EXPECT_THAT(texts, Contains("ERROR: Acquisition stopped with error: " + access.toError(775) + " [775]"));
    EXPECT_THAT(texts, Contains(end));
    EXPECT_TRUE(Called("VantSetParam_i32\t0\t5\t0\t0"));
    // Stopping after the thread has ended by itself still succeeds and still logs the stop.
    EXPECT_EQ(measurement.stop(), 0);
    EXPECT_THAT(CalTexts(logLines()), Contains("Acquisition stop received"));
}

TEST_F(CalMeasurementFake, AverageBlockCountSetsTheSetsLength)
{
    Board(128, 8, SerialWord() + Avail({200, 300, 600}));
    auto calibration = Calibration();
    // Four blocks of 128 scans make a set of 512. The 300 scans of the second read are too few and
    // stay in the ring unfreed, so the count of free commands remains at the one from the skip.
    calibration->withDetails([](MeasDetails& d) { d.averageBlockCount = 4; });
    ASSERT_EQ(access.setParam_i32(0, VTPXI_CMD_START_ACQUISITION, 0), 0);
    EXPECT_EQ(calibration->acquireAverage(), 0); // skip
    EXPECT_EQ(calibration->acquireAverage(), 0); // 300 < 512: waits
    EXPECT_FALSE(results->resultsAvailable());
    EXPECT_EQ(CallCount("VantSetParam_i32\t0\t39\t"), 1);
    EXPECT_EQ(calibration->acquireAverage(), 0);
    EXPECT_TRUE(results->resultsAvailable());
    // The set covers scans 200 + 600 - 512 = 288 to 799.
    EXPECT_EQ(results->getResult("CNT0", "ACT"), "31F");
    // The counter's DIFF texts are the first and last value of the set in hex: 120 is 288 and 31F
    // is 799.
    EXPECT_EQ(results->getResult("CNT0", "DIFF"), "120; 31F");

    // More than the ring holds: refused.
    calibration->withDetails([](MeasDetails& d) { d.averageBlockCount = 9; });
    EXPECT_EQ(calibration->acquireAverage(), VTPXI_ERR_INVALID_VALUE);
}

TEST_F(CalMeasurementFake, SettingsOutOfRangeAreRefused)
{
    OrvanCalMeasurement measurement(shared);
    // The rows sit on both sides of each limit: 1 to 10000 for the block count and 0 to 100000 for
    // the filter points, where 0 is allowed.
    const struct {
        int (OrvanCalMeasurement::*set)(int);
        int value;
        int result;
    } cases[] = {
        {&OrvanCalMeasurement::setAverageBlockCount, 1, 0},      {&OrvanCalMeasurement::setAverageBlockCount, 10000, 0},
        {&OrvanCalMeasurement::setAverageBlockCount, 0, 771},    {&OrvanCalMeasurement::setAverageBlockCount, -1, 771},
        {&OrvanCalMeasurement::setAverageBlockCount, 10001, 771}, {&OrvanCalMeasurement::setFilterPoints, 0, 0},
        {&OrvanCalMeasurement::setFilterPoints, 100000, 0},     {&OrvanCalMeasurement::setFilterPoints, -1, 771},
        {&OrvanCalMeasurement::setFilterPoints, 100001, 771},
    };
    for (const auto& c : cases)
        EXPECT_EQ((measurement.*c.set)(c.value), c.result) << c.value;
    // The trigger has no range to test beyond being a finite number.
    EXPECT_EQ(measurement.setFilterTrigger(2.5), 0);
    EXPECT_EQ(measurement.setFilterTrigger(std::nan("")), 771);
    EXPECT_EQ(measurement.setFilterTrigger(INFINITY), 771);
}

TEST_F(CalMeasurementFake, SetupRunsNineCallsAndReportsTheFirstError)
{
    // A positive device error outranks a negative one: with -5 from the first call and 775 from
    // the second, the set-up returns 775. Without a later device error the -5 is returned, and
    // then the failure line is not logged.
    const struct {
        std::string rows;
        int result;
        bool logged;
    } cases[] = {
        {"", 0, false},
        {"<I32 board=\"0\" command=\"16\" result=\"768\"/>", 768, true},
        {Answer("BoardID0/AcqProp", "ResolutionAI", "24", -5) + "<I32 board=\"0\" command=\"16\" result=\"775\"/>", 775, true},
        {Answer("BoardID0/AcqProp", "ResolutionAI", "24", -5), -5, false},
        {Answer("BoardID0", "BoardProperties", "", 100007), 100007, true},
    };
    for (const auto& c : cases) {
        Board(128, 4, "", c.rows);
        OrvanCalMeasurement measurement(shared);
        // The log file is shared by the cases of this loop, so the lines of earlier rounds are
        // left out of the count.
        const size_t before = CalTexts(logLines()).size();
        EXPECT_EQ(measurement.setup(), c.result) << c.rows;
        const auto texts = CalTexts(logLines());
        EXPECT_EQ(std::count(texts.begin() + static_cast<long>(before), texts.end(), "Measurement Setup failed"),
                  c.logged ? 1 : 0)
            << c.rows;
        const auto calls = Calls();
        // Nine calls are expected in the failing cases too: an error does not cut the set-up
        // short. The check also guards the indexing below.
        ASSERT_EQ(calls.size(), 9u) << c.rows;
        const char* expected[] = {"VantGetParamStruct_str\tBoardID0/AcqProp\tResolutionAI",
                                  "VantSetParam_i32\t0\t16\t",
                                  "VantGetParam_i32\t0\t258\t",
                                  "VantGetParam_i32\t0\t263\t",
                                  "VantGetParam_i64\t0\t32\t",
                                  "VantGetParam_i64\t0\t33\t",
                                  "VantGetParam_i32\t0\t40\t",
                                  "VantGetParam_i32\t0\t42\t",
                                  "VantGetParamStruct_str\tBoardID0\tBoardProperties"};
        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ(calls[i].rfind(expected[i], 0), 0u) << calls[i];
    }
}

TEST_F(CalMeasurementFake, ChannelUpdatesResetTheirEntriesAndTheFlag)
{
    Board(128, 4, "");
    auto calibration = Calibration();
    const std::vector<std::string> names = {"AI0", "AI3", "CNT0", "SubCNT1", "BoardCNT0", "SubBoardCNT0", "DISCRET2"};
    // Refills everything before each case, as the update before it has cleared the flag and some
    // of the entries.
    auto fill = [&] {
        results->update([&](MeasResults::Writer& w) {
            for (const std::string& n : names)
                w.entry(n).results.ACT = 7;
            w.phaseBuffer1() = {1, 2};
            w.phaseBuffer2() = {3};
            w.setResultsAvailable(true);
        });
        calibration->withDetails([](MeasDetails& d) {
            d.firstValues = {"AI0"};
            d.triggerList = {"AI0"};
        });
    };
    // Kind 24 with channel 100000 takes in the board counters as well, whereas kind 26 touches
    // just those. Kind 23, the analog one, is the single kind here that also empties the phase
    // buffers, the first values and the trigger list.
    const struct {
        int kind, channel;
        std::vector<std::string> reset;
        bool listsEmptied;
    } cases[] = {
        {24, 100000, {"CNT0", "SubCNT1", "BoardCNT0", "SubBoardCNT0"}, false},
        {24, 1, {"SubCNT1"}, false},
        {23, 3, {"AI3"}, true},
        {26, 0, {"BoardCNT0", "SubBoardCNT0"}, false},
        {25, 2, {"DISCRET2"}, false},
    };
    for (const auto& c : cases) {
        fill();
        std::vector<std::string> before;
        for (const std::string& n : names)
            before.push_back(results->getResult(n, "ACT"));
        calibration->channelUpdate(c.kind, c.channel);
        for (size_t i = 0; i < names.size(); ++i) {
            const bool reset = std::find(c.reset.begin(), c.reset.end(), names[i]) != c.reset.end();
            // An entry's text must differ from the one before the update exactly when the entry is
            // listed as reset; the 7 written by fill makes the change to 0 visible.
            EXPECT_EQ(results->getResult(names[i], "ACT") == before[i], !reset) << c.kind << " " << names[i];
        }
        EXPECT_FALSE(results->resultsAvailable()) << c.kind;
        EXPECT_EQ(results->phaseBuffer1().empty(), c.listsEmptied) << c.kind;
        EXPECT_EQ(results->phaseBuffer2().empty(), c.listsEmptied) << c.kind;
        calibration->withDetails([&](MeasDetails& d) {
            EXPECT_EQ(d.firstValues.empty(), c.listsEmptied) << c.kind;
            EXPECT_EQ(d.triggerList.empty(), c.listsEmptied) << c.kind;
        });
    }
    // AI updates read the channel's scale again.
    EXPECT_EQ(CallCount("VantGetParamStruct_str\tBoardID0/AI0\tscalevalue"), 1);
}

TEST_F(CalMeasurementFake, HardwareChecksJudgeTheCountersLastValues)
{
    auto word = [](int byte, int value) {
        return "<Word byte=\"" + std::to_string(byte) + "\" size=\"4\" value=\"" + std::to_string(value) + "\"/>";
    };
    // Verdict 0 is a pass and 1 a failure. Mode 1 compares the two counters, so 80 and 79 pass
    // while 82 and 79 fail. The other modes judge BoardCNT0, as the last row shows: 800000 in CNT0
    // does not help mode 2.
    const struct {
        int mode;
        int cnt0, cnt1, board;
        int verdict;
    } cases[] = {
        {1, 80, 79, 0, 0},      {1, 80, 0, 0, 1},       {1, 82, 79, 0, 1},      {2, 0, 0, 800000, 0},
        {2, 0, 0, 800001, 1},   {3, 0, 0, 4160, 0},     {3, 0, 0, 4320, 1},     {4, 0, 0, 1600, 0},
        {4, 0, 0, 1440, 1},     {2, 800000, 0, 0, 1},
    };
    OrvanCalMeasurement measurement(shared);
    measurement.setSleeper([](std::chrono::milliseconds) {});
    for (const auto& c : cases) {
        Board(128, 4, word(4, c.cnt0) + word(8, c.cnt1) + word(12, c.board) + Avail({128}));
        // Repeated for each scenario, because the measurement object is kept over all rows while
        // the ring is defined anew.
        ASSERT_EQ(measurement.setup(), 0);
        fs::remove(journal);
        EXPECT_EQ(measurement.start(c.mode), c.verdict) << c.mode << " " << c.cnt0 << " " << c.cnt1 << " " << c.board;
        // A good value ends the check after one ring query; a bad one is polled 200 times before
        // the check gives up. The check's last call is the stop command in either case.
        EXPECT_EQ(CallCount("VantGetParam_i32\t0\t37\t"), c.verdict == 0 ? 1 : 200) << c.mode;
        EXPECT_EQ(Calls().back(), "VantSetParam_i32\t0\t5\t0\t0");
    }
    // A failing read fails at once.
    Board(128, 4, word(4, 80) + word(8, 80) + Avail({-775}));
    ASSERT_EQ(measurement.setup(), 0);
    fs::remove(journal);
    EXPECT_EQ(measurement.start(1), 1);
    // A device error is not retried, unlike a wrong counter value.
    EXPECT_EQ(CallCount("VantGetParam_i32\t0\t37\t"), 1);
}

TEST_F(CalMeasurementFake, DescriptorFallsBackToTheOlderItem)
{
    // Needed to initialise the access object; the next line then replaces the scenario with one
    // that offers just the older item.
    Board(128, 4, Avail({128}));
    Scenario(1, Answer("BoardID0", "ScanDescriptor", kDescriptor));
    StructStringReader reader;
    // Four entries, one for each sample of the descriptor: AI0, CNT0, CNT1 and BoardCNT0.
    EXPECT_EQ(fetchScanDescriptor(reader, 0).size(), 4u);
    EXPECT_TRUE(Called("VantGetParamStruct_str\tBoardID0\tScanDescriptor_v2"));

    // Neither item: nothing starts.
    Board(128, 4, Avail({128}), Answer("BoardID0", "ScanDescriptor_v2", "", 100007));
    OrvanCalMeasurement measurement(shared);
    // Runs while the ring can still be read, so that the start below fails for want of a
    // descriptor and not for want of a ring.
    ASSERT_EQ(measurement.setup(), 0);
    fs::remove(journal);
    Scenario(1, "<Ring board=\"0\" scanSize=\"16\" blockSize=\"128\" blockCount=\"4\"/>");
    EXPECT_EQ(measurement.start(0), -1);
    EXPECT_FALSE(Called("VantSetParam_i32\t0\t4\t"));
    // The prefix has no closing tab and so matches both item names: one query for the newer item
    // and one for the older.
    EXPECT_EQ(CallCount("VantGetParamStruct_str\tBoardID0\tScanDescriptor"), 2);
}

// A scale or offset text that is no number counts as 1 and 0.
TEST_F(CalMeasurementFake, ScaleTextsThatAreNoNumberGiveOneAndZero)
{
    // The first row adds no answers and gets the fixture's scale 2 and offset 1. In the last row
    // the scale 0.5 is kept while the offset falls back to 0, so the two texts are judged
    // separately.
    const struct {
        std::string scale, offset;
        double expectedScale, expectedOffset;
    } cases[] = {{"", "", 2.0, 1.0}, {"abc", "none", 1.0, 0.0}, {"0.5", "x1", 0.5, 0.0}};
    for (const auto& c : cases) {
        const std::string rows = c.scale.empty() ? ""
                                                 : Answer("BoardID0/AI0", "scalevalue", c.scale) +
                                                       Answer("BoardID0/AI0", "scaleoffset", c.offset);
        Board(128, 4, Avail({128}), rows);
        CalibrationFunctions(shared, details, results).setupAcquisition(0);
        StructStringReader reader;
        const auto jobs = buildMeasurementJobs(access, 0, fetchScanDescriptor(reader, 0), details, results, false);
        ASSERT_FALSE(jobs.empty()) << c.scale;
        // The descriptor lists AI0 first, so the first job is the analog one; a job of another
        // type would make this cast throw.
        const auto& analog = dynamic_cast<const OrvanCalAnalogJob&>(*jobs[0]);
        EXPECT_EQ(analog.scale(), c.expectedScale) << c.scale;
        EXPECT_EQ(analog.offset(), c.expectedOffset) << c.offset;
    }
}

TEST_F(CalMeasurementFake, UnusableRingStartsNothing)
{
    Board(128, 4, Avail({128}));
    OrvanCalMeasurement measurement(shared);
    // Without a set-up the ring is unknown.
    EXPECT_EQ(measurement.start(0), -1);
    // The ring is checked before the device is told to start, so no start command may appear in
    // the log.
    EXPECT_FALSE(Called("VantSetParam_i32\t0\t4\t"));
    EXPECT_THAT(CalTexts(logLines()), Contains(HasSubstr("Ring buffer not usable")));
}

} // namespace

namespace {

// The real device API with the demo boards, every channel taken into use.
class CalMeasurementDemo : public CalLogTest {
protected:
    // Loads the demo configuration and takes every channel group that has channels into use, board
    // by board. The configuration copy and the library path are in place before the system is
    // initialised.
    void SetUp() override
    {
        CalLogTest::SetUp();
        fs::copy_file(DEMO_CONFIG, temp / "vtpxi_api_config.xml");
        SetEnv("VTPXI_API_LIBRARY", REAL_API);
        ASSERT_EQ(access->initSystem(false), 0);
        ASSERT_EQ(access->getBoardCount(), 7);
        for (int b = 0; b < 7; ++b)
            for (const auto& [group, update] : {std::pair{"AI", VTPXI_CMD_UPDATE_PARAM_AI},
                                                {"CNT", VTPXI_CMD_UPDATE_PARAM_CNT},
                                                {"Discret", VTPXI_CMD_UPDATE_PARAM_DI}}) {
                // The count arrives as text. A group the board lacks leaves a text that converts
                // to 0 or less, and it is skipped.
                std::string count;
                access->getBoardString(static_cast<uint32_t>(b), group, "channels", count);
                if (std::atoi(count.c_str()) <= 0)
                    continue;
                // Written to the group's collective name, such as AIAll; the update command with
                // 100000 then applies it to all channels of the group.
                access->setBoardString(static_cast<uint32_t>(b), (std::string(group) + "All").c_str(), "Used", "True");
                access->setParam_i32(static_cast<uint32_t>(b), update, 100000);
            }
    }
    void TearDown() override
    {
        // The system is closed before the base fixture cleans up.
        access->closeSystem();
        CalLogTest::TearDown();
    }

    std::shared_ptr<OrvanAccess> access = std::make_shared<OrvanAccess>();
};

TEST_F(CalMeasurementDemo, EveryBoardsDescriptorGivesItsEntriesAndJobs)
{
    for (int b = 0; b < 6; ++b) {
        OrvanCalMeasurement measurement(access);
        measurement.setBoard(b);
        // The CAN board has no analog resolution: its set-up reports that.
        measurement.setup();
        std::string text;
        access->getBoardString(static_cast<uint32_t>(b), nullptr, "ScanDescriptor_v2", text);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(text.c_str())) << b;
        // Counts straight from the XML, apart from the code under test, to get the expected
        // numbers.
        size_t samples = 0, analog = 0, counterSamples = 0;
        for (const pugi::xpath_node& c : doc.select_nodes("/ScanDescriptor/*/ScanDescription/*")) {
            const std::string type = c.node().attribute("type").value();
            // A counter may carry several samples and yields one entry for each child element,
            // while an analog or discrete channel yields one entry however many children it has.
            const size_t n = static_cast<size_t>(std::distance(c.node().children().begin(), c.node().children().end()));
            if (type == "Counter" || type == "BoardCounter") {
                samples += n;
                counterSamples += n;
            } else if (type == "Analog" || type == "Discret") {
                samples += 1;
                analog += type == "Analog";
            }
        }
        StructStringReader reader;
        const auto entries = fetchScanDescriptor(reader, b);
        EXPECT_EQ(entries.size(), samples) << b;
        size_t analogJobs = 0, counterJobs = 0;
        for (const auto& job : measurement.buildJobs(entries, true)) {
            // The cast gives null for a job of another type, so a job is counted under its own
            // type and discrete jobs under neither.
            analogJobs += dynamic_cast<OrvanCalAnalogJob*>(job.get()) != nullptr;
            counterJobs += dynamic_cast<OrvanCalCounterJob*>(job.get()) != nullptr;
        }
        EXPECT_EQ(analogJobs, analog) << b;
        EXPECT_EQ(counterJobs, counterSamples) << b;
        std::printf("board %d: %zu entries, %zu analog, %zu counter samples\n", b, samples, analog, counterSamples);
    }
}

TEST_F(CalMeasurementDemo, AnalogBoardMeasuresAndStartsAgain)
{
    OrvanCalMeasurement measurement(access);
    measurement.setBoard(0);
    ASSERT_EQ(measurement.setup(), 0);
    measurement.start(0);
    // The thread fills the store in the background, so the first set must be awaited before a
    // value is read.
    ASSERT_TRUE(measurement.waitForResults());
    const std::string rms = measurement.getMeasResults()->getResult("AI0", "RMS");
    const double value = std::strtod(rms.c_str(), nullptr);
    // A result text of NAN or INF is understood by strtod and would fail here.
    EXPECT_TRUE(std::isfinite(value)) << rms;
    // Within the channel's range as the scale gives it: the 24-bit full
    // scale times the scale plus the offset.
    std::string scale, offset;
    access->getChannelString(0, "AI", 0, "scalevalue", scale);
    access->getChannelString(0, "AI", 0, "scaleoffset", offset);
    // 8388608 is 2 to the power 23, the largest magnitude of a signed 24-bit sample. A scale of 2
    // and an offset of 1 would allow up to 16777217.
    EXPECT_LE(std::fabs(value), std::fabs(std::stod(scale)) * 8388608.0 + std::fabs(std::stod(offset))) << rms;

    // A change of AI0 clears it and the next set fills it again.
    measurement.channelsChanged(VTPXI_CMD_UPDATE_PARAM_AI, 0);
    EXPECT_TRUE(measurement.getMeasResults()->resultsAvailable());
    EXPECT_TRUE(std::isfinite(std::strtod(measurement.getMeasResults()->getResult("AI0", "RMS").c_str(), nullptr)));

    // The measurement thread is stopped first and the device after it.
    EXPECT_EQ(measurement.stop(), 0);
    EXPECT_EQ(access->setParam_i32(0, VTPXI_CMD_STOP_ACQUISITION, 0), 0);
    const auto texts = CalTexts(logLines());
    EXPECT_THAT(texts, Contains("Starting measurement"));
    EXPECT_THAT(texts, Contains("Acquisition stop received"));

    // A second start needs no new set-up: the settings of the first one still hold.
    measurement.start(0);
    EXPECT_TRUE(measurement.waitForResults());
    measurement.stop();
    access->setParam_i32(0, VTPXI_CMD_STOP_ACQUISITION, 0);
}

// The worker's calls while the measurement thread runs: results read,
// channels changed, settings changed (ThreadSanitizer shows the races).
TEST_F(CalMeasurementDemo, WorkerCallsDuringAMeasurement)
{
    OrvanCalMeasurement measurement(access);
    measurement.setBoard(0);
    ASSERT_EQ(measurement.setup(), 0);
    measurement.start(0);
    ASSERT_TRUE(measurement.waitForResults());
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(measurement.getMeasResults()->getResult("AI" + std::to_string(i % 4), "AVG").empty());
        // Odd rounds change AI1 or AI3 and even rounds change CNT0 or CNT2, so both kinds of
        // update meet the running thread.
        measurement.channelsChanged(i % 2 ? VTPXI_CMD_UPDATE_PARAM_AI : VTPXI_CMD_UPDATE_PARAM_CNT, i % 4);
        // The set's length switches between one and two blocks and the filter points run from 0 to
        // 4, all within the accepted ranges, so a non-zero answer would be an error.
        EXPECT_EQ(measurement.setAverageBlockCount(1 + i % 2), 0);
        EXPECT_EQ(measurement.setFilterPoints(i % 5), 0);
        std::string text;
        // A device read from this thread while the measurement thread uses the same access object.
        EXPECT_EQ(access->getBoardString(0, "AcqProp", "SampleRate", text), 0);
    }
    // After the last change a complete set must still arrive, which shows that the thread has
    // survived the calls.
    EXPECT_TRUE(measurement.waitForResults());
    measurement.stop();
    access->setParam_i32(0, VTPXI_CMD_STOP_ACQUISITION, 0);
}

} // namespace
