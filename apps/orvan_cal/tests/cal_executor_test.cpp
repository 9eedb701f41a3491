// The command executor against the scripted fake device API, whose call log
// shows what reached the library, and against the real device API with the
// demo boards. Every case runs in a process of its own.

#include "CalCommandExecutor.h"
#include "CalTargets.h"
#include "OrvanCalMeasurement.h"
#include "cal_fake_api.h"
#include "vtpxi_api.h"

#include <gmock/gmock.h>
#include <pugixml.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

CalVersions TestVersions() { return {"2.5.48441 [c]", "7.1.2.3", "3.0.1"}; }

class CalExecutorFake : public CalAccessFake {
protected:
    void Start(const std::string& rows = "", int boards = 5)
    {
        Scenario(boards, rows);
        ASSERT_EQ(access.initSystem(false), 0);
        fs::remove(journal);
        measurement->setSleeper([](std::chrono::milliseconds) {});
    }
    // Marks the result store as holding a set with AI3 in it.
    void FillResults()
    {
        measurement->getMeasResults()->update([](MeasResults::Writer& w) {
            w.entry("AI3").results.ACT = 7;
            w.setResultsAvailable(true);
        });
    }
    size_t CallIndex(const std::string& prefix) const
    {
        const auto calls = Calls();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].rfind(prefix, 0) == 0)
                return i;
        return std::string::npos;
    }
    std::vector<std::string> CalLog() const { return CalTexts(logLines()); }
    // The log texts written since the mark.
    std::vector<std::string> CalLogSince(size_t mark) const
    {
        const auto all = CalLog();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end()};
    }

    std::shared_ptr<OrvanAccess> shared{&access, [](OrvanAccess*) {}};
    std::shared_ptr<OrvanCalMeasurement> measurement = std::make_shared<OrvanCalMeasurement>(shared);
    CalCommandExecutor executor{shared, measurement, TestVersions};
};

TEST(CalTargets, TargetsGiveBoardAndSubItem)
{
    const struct {
        const char* target;
        int board;
        const char* sub;
    } cases[] = {
        {"boardid12/AI0", 12, "AI0"}, {"BID-3", -3, ""},          {"XYZ", 0, ""},
        {"", 0, ""},                  {"//BoardID5", 5, ""},       {"BoardID0/AI3/x", 0, "AI3"},
        {"BoardID0", 0, ""},          {"BoardID//CNT1", 0, "CNT1"}, {"BoardID99999999999/AI0", 0, "AI0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boardIndexFromTarget(c.target), c.board) << c.target;
        EXPECT_EQ(subItemFromTarget(c.target), c.sub) << c.target;
    }
}

TEST_F(CalExecutorFake, Int32SetsServeTheServersIdsAndPassTheRest)
{
    Start("<I32 board=\"1\" command=\"5\" result=\"261\"/>");
    const struct {
        const char* what;
        uint32_t board, id;
        int32_t value;
        int code;
        std::vector<std::string> sent;    // call-log prefixes that must appear
        std::vector<std::string> notSent; // and that must not
        std::vector<std::string> logged;
    } cases[] = {
        // The measurement runs on the board of the last full update (0 so far).
        {"start", 3, 4, 0, 0, {"VantGetParamStruct_str\tBoardID0\tScanDescriptor_v2"},
         {"VantSetParam_i32\t3\t4\t", "VantGetParamStruct_str\tBoardID3\t"}, {"Measurement start failed: no channel"}},
        {"stop", 1, 5, 0, 261, {"VantSetParam_i32\t1\t5\t0\t261"}, {}, {"Acquisition stop received"}},
        {"driver load", 2, 0xA000, 0, 0, {"VantSetParam_i32\t0\t1105\t0", "VantDriverDeInit", "VantDriverInit"},
         {"VantSetParam_i32\t2\t40960"}, {"Acquisition stop received", "CMD STAT HW OPEN: 0"}},
        {"average block count", 0, 0xA001, 8, 0, {}, {"VantSetParam_i32"}, {}},
        {"filter points", 0, 0xA002, 5, 0, {}, {"VantSetParam_i32"}, {}},
        {"filter trigger", 0, 0xA003, 3, 0, {}, {"VantSetParam_i32"}, {}},
        {"average block count 0", 0, 0xA001, 0, VTPXI_ERR_INVALID_VALUE, {}, {"VantSetParam_i32"}, {}},
        {"filter points out of range", 0, 0xA002, 100001, VTPXI_ERR_INVALID_VALUE, {}, {"VantSetParam_i32"}, {}},
        {"other id", 4, 1044, 9, 0, {"VantSetParam_i32\t4\t1044\t9\t0"}, {}, {}},
    };
    for (const auto& c : cases) {
        const size_t mark = CalLog().size();
        fs::remove(journal);
        EXPECT_EQ(executor.executeSetInt32(commands::SetParamI32, c.board, c.id, c.value), c.code) << c.what;
        for (const std::string& p : c.sent)
            EXPECT_NE(CallIndex(p), std::string::npos) << c.what << ": " << p;
        for (const std::string& p : c.notSent)
            EXPECT_EQ(CallIndex(p), std::string::npos) << c.what << ": " << p;
        for (const std::string& text : c.logged)
            EXPECT_THAT(CalLogSince(mark), Contains(text)) << c.what;
    }
    const auto settings = measurement->settings();
    EXPECT_EQ(settings.averageBlockCount, 8);
    EXPECT_EQ(settings.filterPoints, 5);
    EXPECT_EQ(settings.filterTrigger, 3.0);
    // A wrong kind sends nothing.
    fs::remove(journal);
    EXPECT_EQ(executor.executeSetInt32(commands::SetParamI64, 0, 1044, 1), -1);
    EXPECT_EQ(executor.executeSetInt64(commands::SetParamI32, 0, 1044, 1), -1);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(CalExecutorFake, FullUpdateSetsTheBoardAndChannelUpdatesFollowTheDevice)
{
    Start();
    EXPECT_EQ(executor.executeSetInt32(commands::SetParamI32, 2, VTPXI_CMD_UPDATE_PARAM_ALL, 0), 0);
    EXPECT_EQ(measurement->board(), 2);
    // Only the set-up's own full update reaches the library.
    int updates = 0;
    for (const std::string& line : Calls())
        updates += line.rfind("VantSetParam_i32\t2\t16\t", 0) == 0;
    EXPECT_EQ(updates, 1);
    // The set-up fails on the fake (no resolution): logged, still 0.
    EXPECT_THAT(CalLog(), Contains("Measurement Setup failed"));

    // The start now asks board 2 for its layout.
    fs::remove(journal);
    EXPECT_EQ(executor.executeSetInt32(commands::SetParamI32, 0, VTPXI_CMD_START_ACQUISITION, 0), 0);
    EXPECT_NE(CallIndex("VantGetParamStruct_str\tBoardID2\tScanDescriptor_v2"), std::string::npos);

    // An AI update is sent, then resets AI3's results.
    FillResults();
    const std::string before = measurement->getMeasResults()->getResult("AI3", "ACT");
    fs::remove(journal);
    EXPECT_EQ(executor.executeSetInt32(commands::SetParamI32, 2, VTPXI_CMD_UPDATE_PARAM_AI, 3), 0);
    EXPECT_EQ(CallIndex("VantSetParam_i32\t2\t23\t3\t0"), 0u);
    EXPECT_FALSE(measurement->getMeasResults()->resultsAvailable());
    EXPECT_NE(measurement->getMeasResults()->getResult("AI3", "ACT"), before);
    // Any other id leaves the results alone.
    FillResults();
    EXPECT_EQ(executor.executeSetInt32(commands::SetParamI32, 2, 1044, 0), 0);
    EXPECT_TRUE(measurement->getMeasResults()->resultsAvailable());
}

TEST_F(CalExecutorFake, NumericGetsAndWideSetsGoThrough)
{
    Start("<I32 board=\"1\" command=\"10\" value=\"-42\"/>"
          "<I64 board=\"1\" command=\"32\" value=\"81985529216486895\"/>"
          "<I32 board=\"2\" command=\"10\" result=\"256\"/>"
          "<I64 board=\"3\" command=\"3\" result=\"768\"/>");
    std::string reply = "x";
    EXPECT_EQ(executor.executeGetInt32(commands::GetParamI32, 1, 10, reply), 0);
    EXPECT_EQ(reply, "-42");
    EXPECT_EQ(executor.executeGetInt64(commands::GetParamI64, 1, 32, reply), 0);
    EXPECT_EQ(reply, "81985529216486895");
    EXPECT_EQ(executor.executeGetInt32(commands::GetParamI32, 2, 10, reply), 256);
    EXPECT_EQ(reply, "0");
    EXPECT_EQ(executor.executeSetInt64(commands::SetParamI64, 3, 3, 1LL << 40), 768);
    EXPECT_TRUE(Called("VantSetParam_i64\t3\t3\t1099511627776\t768"));
    fs::remove(journal);
    reply = "x";
    EXPECT_EQ(executor.executeGetInt32(commands::GetParamI64, 1, 10, reply), -1);
    EXPECT_EQ(reply, "0");
    reply = "x";
    EXPECT_EQ(executor.executeGetInt64(commands::GetParamI32, 1, 32, reply), -1);
    EXPECT_EQ(reply, "0");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(CalExecutorFake, StructSetsServeTheServersItems)
{
    Start("<Answer target=\"BoardID3\" item=\"HardwareCheck\" value=\"\" result=\"776\"/>");
    measurement->getCheckResults()->parse("<B BrdName=\"X\" Passed=\"True\"/>");
    ASSERT_EQ(measurement->getCheckResults()->get("X"), "True");
    const struct {
        const char* what;
        int kind;
        const char* target;
        const char* item;
        const char* value;
        int code;
        const char* sent; // a call-log prefix, or nullptr for no call at all
    } cases[] = {
        {"average", commands::SetParamStructStr, "BoardID2", "avg_block_count", "8", 0, nullptr},
        {"points", commands::SetParamStructStr, "BoardID2", "Filter_Points", "12abc", 0, nullptr},
        {"trigger", commands::SetParamStructStr, "BoardID2", "FILTER_TRIGGER", "0.5", 0, nullptr},
        {"average none", commands::SetParamStructStr, "BoardID2", "AVG_BLOCK_COUNT", "x", VTPXI_ERR_INVALID_VALUE,
         nullptr},
        {"trigger none", commands::SetParamStructStr, "BoardID2", "FILTER_TRIGGER", "inf", VTPXI_ERR_INVALID_VALUE,
         nullptr},
        {"other panel", commands::SetParamStructStr, "BoardID1", "INTERNALTEST", "other", 1, nullptr},
        {"base only", commands::SetParamStructStr, "BoardID1", "INTERNALTEST", "ORVAN-9206-BASE", 1, nullptr},
        {"empty type", commands::SetParamStructStr, "BoardID1", "internaltest", "", 1, nullptr},
        {"hardware check", commands::SetParamStructStr, "BoardID3", "calibrationhardwarecheck", "All", 776,
         "VantSetParamStruct_str\tBoardID3\tHardwareCheck\tAll\t776"},
        {"counter mode", commands::SetParamStructStr, "BoardID0/CNT0", "Mode", "Period", 0,
         "VantSetParamStruct_str\tBoardID0/CNT0\tMode\tPeriod\t0"},
        {"xml bypasses the items", commands::SetParamXmlStr, "BoardID0", "AVG_BLOCK_COUNT", "3", 0,
         "VantSetParamXML_str\tBoardID0\tAVG_BLOCK_COUNT\t3\t0"},
        {"wrong kind", commands::GetParamStructStr, "BoardID0", "Mode", "x", -1, nullptr},
    };
    for (const auto& c : cases) {
        fs::remove(journal);
        EXPECT_EQ(executor.executeSetString(c.kind, c.target, c.item, c.value), c.code) << c.what;
        if (c.sent) {
            EXPECT_THAT(Calls(), ElementsAre(c.sent)) << c.what;
        } else {
            EXPECT_TRUE(Calls().empty()) << c.what;
        }
    }
    const auto settings = measurement->settings();
    EXPECT_EQ(settings.averageBlockCount, 8);
    EXPECT_EQ(settings.filterPoints, 12);
    EXPECT_EQ(settings.filterTrigger, 0.5);
    EXPECT_EQ(measurement->board(), 1);
    // The hardware-check set emptied the table even though the device failed.
    EXPECT_EQ(measurement->getCheckResults()->get("X"), "empty");
}

TEST_F(CalExecutorFake, StructGetsServeResultsAndHardwareChecks)
{
    const std::string checks =
        "<Board BrdName=\"Brd4\" Passed=\"True\"><Check Target=\"XYZ\" Passed=\"False\"/></Board>";
    const std::string failing = Answer("BoardID1", "HardwareCheck", "", 776);
    Start(Answer("BoardID4", "HardwareCheck", checks) + failing + Answer("BoardID0/AI3", "rms", "1.5"));
    std::string reply;
    // Before any result set: 515, the input comes back, one log line.
    EXPECT_EQ(executor.executeGetString(commands::GetParamStructStr, "BoardID0/AI3", "RMS", "abc", reply),
              VTPXI_ERR_DAQ_NOT_STARTED);
    EXPECT_EQ(reply, "abc");
    EXPECT_THAT(CalLog(), Contains("ERR_DAQ_NOT_STARTED"));
    EXPECT_TRUE(Calls().empty());
    // Lower case is no result item: the device answers.
    EXPECT_EQ(executor.executeGetString(commands::GetParamStructStr, "BoardID0/AI3", "rms", "", reply), 0);
    EXPECT_EQ(reply, "1.5");
    EXPECT_TRUE(Called("VantGetParamStruct_str\tBoardID0/AI3\trms\t"));

    // The verdicts: none stored yet, then the device's result XML.
    EXPECT_EQ(executor.executeGetString(commands::GetParamStructStr, "BoardID4/XYZ", "GETHWCHECK", "", reply), 0);
    EXPECT_EQ(reply, "empty");
    EXPECT_EQ(executor.executeGetString(commands::GetParamStructStr, "BoardID4", "CalibrationHardwareCheck", "",
                                        reply),
              0);
    EXPECT_EQ(reply, "True");
    EXPECT_TRUE(Called("VantGetParamStruct_str\tBoardID4\tHardwareCheck\t"));
    const struct {
        const char* target;
        const char* verdict;
    } keys[] = {{"BoardID4/XYZ", "False"}, {"BoardID0", "empty"}, {"BoardID4/brd4", "True"}};
    for (const auto& k : keys) {
        EXPECT_EQ(executor.executeGetString(commands::GetParamStructStr, k.target, "gethwcheck", "", reply), 0);
        EXPECT_EQ(reply, k.verdict) << k.target;
    }
    // Without "Passed" the results are not taken in.
    Scenario(5, Answer("BoardID4", "HardwareCheck", "<B BrdName=\"Brd4\"/>") + failing +
                    Answer("BoardID0/AI3", "RMS", "<x/>"));
    EXPECT_EQ(executor.executeGetString(commands::GetParamStructStr, "BoardID4", "CALIBRATIONHARDWARECHECK", "",
                                        reply),
              0);
    EXPECT_EQ(reply, "False");
    // A failed read keeps the input and answers the device's code.
    EXPECT_EQ(executor.executeGetString(commands::GetParamStructStr, "BoardID1", "CalibrationHardwareCheck", "in",
                                        reply),
              776);
    EXPECT_EQ(reply, "in");

    // With a result set: the texts of the store.
    FillResults();
    EXPECT_EQ(executor.executeGetString(commands::GetParamStructStr, "BoardID0/AI3", "ACT", "", reply), 0);
    EXPECT_EQ(reply, measurement->getMeasResults()->getResult("AI3", "ACT"));
    EXPECT_EQ(executor.executeGetString(commands::GetParamStructStr, "BoardID0/AI3", "FILT", "", reply), 0);
    EXPECT_EQ(reply, measurement->getMeasResults()->getFilteredValues("AI3"));

    // XML reads go straight to the device; a wrong kind gives the input back.
    EXPECT_EQ(executor.executeGetString(commands::GetParamXmlStr, "BoardID0/AI3", "RMS", "", reply), 0);
    EXPECT_EQ(reply, "<x/>");
    EXPECT_TRUE(Called("VantGetParamXML_str\tBoardID0/AI3\tRMS\t"));
    fs::remove(journal);
    EXPECT_EQ(executor.executeGetString(commands::SetParamStructStr, "BoardID0", "rms", "kept", reply), -1);
    EXPECT_EQ(reply, "kept");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(CalExecutorFake, TextsAndWaits)
{
    std::string reply = "untouched";
    EXPECT_EQ(executor.executeText(commands::VersionCalServer, reply), 0);
    EXPECT_EQ(reply, "2.5.48441 [c]");
    EXPECT_EQ(executor.executeText(commands::VersionApi, reply), 0);
    EXPECT_EQ(reply, "7.1.2.3");
    reply = "untouched";
    EXPECT_EQ(executor.executeText(commands::EndOfScript, reply), -2);
    EXPECT_EQ(executor.executeText(commands::MsWait, reply), -1);
    EXPECT_EQ(reply, "untouched");

    std::vector<std::chrono::milliseconds> asked;
    executor.setSleeper([&](std::chrono::milliseconds ms) { asked.push_back(ms); });
    EXPECT_EQ(executor.executeWait(commands::MsWait, -5, reply), 0);
    EXPECT_EQ(executor.executeWait(commands::MsWait, 2000, reply), 0);
    EXPECT_EQ(executor.executeWait(commands::VersionApi, 2000, reply), -1);
    EXPECT_THAT(asked, ElementsAre(std::chrono::milliseconds(2000)));
    EXPECT_EQ(reply, "untouched");
}

TEST_F(CalExecutorFake, LongWaitEndsOnInterrupt)
{
    std::atomic<bool> done{false};
    std::atomic<int> code{-7};
    std::thread waiter([&] {
        std::string reply;
        code = executor.executeWait(commands::MsWait, 1000000000, reply);
        done = true;
    });
    // The interrupt may come before the wait begins: repeat it until it ends.
    while (!done) {
        executor.interruptWait();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    waiter.join();
    EXPECT_EQ(code, 0);
}

// The real device API with the demo boards: the station's sequence.
class CalExecutorDemo : public CalLogTest {
protected:
    void SetUp() override
    {
        CalLogTest::SetUp();
        fs::copy_file(DEMO_CONFIG, temp / "vtpxi_api_config.xml");
        SetEnv("VTPXI_API_LIBRARY", REAL_API);
        ASSERT_EQ(access->initSystem(false), 0);
        ASSERT_EQ(access->getBoardCount(), 7);
    }
    void TearDown() override
    {
        measurement->stop();
        access->closeSystem();
        CalLogTest::TearDown();
    }

    std::shared_ptr<OrvanAccess> access = std::make_shared<OrvanAccess>();
    std::shared_ptr<OrvanCalMeasurement> measurement = std::make_shared<OrvanCalMeasurement>(access);
    CalCommandExecutor executor{access, measurement, TestVersions};
};

TEST_F(CalExecutorDemo, StationSequenceMeasuresAnAnalogBoard)
{
    const uint32_t b = 0;
    access->setBoardString(b, "AIAll", "Used", "True");
    access->setParam_i32(b, VTPXI_CMD_UPDATE_PARAM_AI, 100000);
    std::string reply;
    EXPECT_EQ(executor.executeGetString(commands::GetParamStructStr, "BoardID0/AI3", "RMS", "", reply),
              VTPXI_ERR_DAQ_NOT_STARTED);
    EXPECT_EQ(executor.executeSetInt32(commands::SetParamI32, b, VTPXI_CMD_UPDATE_PARAM_ALL, 0), 0);
    EXPECT_EQ(executor.executeSetInt32(commands::SetParamI32, b, VTPXI_CMD_START_ACQUISITION, 0), 0);
    ASSERT_TRUE(measurement->waitForResults());
    EXPECT_EQ(executor.executeGetString(commands::GetParamStructStr, "BoardID0/AI0", "ACT", "", reply), 0);
    EXPECT_TRUE(std::isfinite(std::strtod(reply.c_str(), nullptr))) << reply;
    EXPECT_NE(reply, "No result");
    EXPECT_EQ(executor.executeSetInt32(commands::SetParamI32, b, VTPXI_CMD_STOP_ACQUISITION, 0), 0);
    EXPECT_THAT(CalTexts(logLines()), Contains("Acquisition stop received"));
    EXPECT_THAT(CalTexts(logLines()), Not(Contains(HasSubstr("Measurement Setup failed"))));
}

// The device API's own hardware-check document: whatever verdicts it
// carries land in the table, board by board and check by check.
TEST_F(CalExecutorDemo, HardwareCheckVerdictsComeFromTheDevicesDocument)
{
    struct Verdicts {
        std::string board, passed;
        std::vector<std::pair<std::string, std::string>> checks; // target, verdict
    };
    // The summary as the device gives it, read here on its own.
    const auto summary = [&](const std::string& target) {
        std::string xml;
        EXPECT_EQ(access->getParamStruct_Str(target, "HardwareCheck", xml), 0);
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(xml.c_str())) << xml;
        EXPECT_STREQ(doc.document_element().name(), "HardwareCheck") << xml;
        std::vector<Verdicts> boards;
        for (const pugi::xml_node& b : doc.document_element().children()) {
            Verdicts v{b.attribute("BrdName").value(), b.attribute("Passed").value(), {}};
            for (const pugi::xml_node& c : b.children("Check"))
                v.checks.emplace_back(c.attribute("Target").value(), c.attribute("Passed").value());
            boards.push_back(v);
        }
        return boards;
    };
    const auto lookup = [&](const std::string& key) {
        std::string reply;
        EXPECT_EQ(executor.executeGetString(commands::GetParamStructStr, "BoardID0/" + key, "GETHWCHECK", "", reply),
                  0);
        return reply;
    };

    // The check's outcome does not matter here: the table holds what the
    // document says, passed or not.
    const int code = executor.executeSetString(commands::SetParamStructStr, "BoardID0", "CalibrationHardwareCheck",
                                               "All");
    EXPECT_TRUE(code == 0 || code == 310003) << code;
    const std::vector<Verdicts> one = summary("BoardID0");
    ASSERT_EQ(one.size(), 1u);
    ASSERT_FALSE(one[0].board.empty());
    ASSERT_FALSE(one[0].checks.empty());
    EXPECT_EQ(lookup(one[0].board), "empty");

    std::string reply;
    EXPECT_EQ(executor.executeGetString(commands::GetParamStructStr, "BoardID0", "CalibrationHardwareCheck", "", reply),
              0);
    EXPECT_EQ(reply, "True");
    EXPECT_EQ(lookup(one[0].board), one[0].passed);
    for (const auto& [target, passed] : one[0].checks)
        EXPECT_EQ(lookup(target), passed) << target;

    // Every board in one summary: each board's own verdict, and of a target
    // several boards carry, the last board's.
    EXPECT_EQ(executor.executeGetString(commands::GetParamStructStr, "BoardIdAll", "CalibrationHardwareCheck", "",
                                        reply),
              0);
    EXPECT_EQ(reply, "True");
    const std::vector<Verdicts> all = summary("BoardIdAll");
    ASSERT_EQ(all.size(), 7u);
    std::map<std::string, std::string> expected;
    for (const Verdicts& board : all)
        expected[board.board] = board.passed;
    for (const Verdicts& board : all)
        for (const auto& [target, passed] : board.checks)
            expected[target] = passed;
    for (const auto& [key, passed] : expected)
        EXPECT_EQ(lookup(key), passed) << key;
}

} // namespace
