// The connector panel production test over the fake device API: a scripted
// panel per case (I2C replies, register reads, the counters of the ring)
// and the log lines, verdict and calls it gives.

#include "CalCommandExecutor.h"
#include "HexText.h"
#include "OrvanCalMeasurement.h"
#include "cal_fake_api.h"
#include "cal_panel_scenario.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(CalHexText, LeadingHexDigits)
{
    // Digits are taken after an optional 0x up to the first character that is not a hex digit: "92
    // xx" gives 0x92. Without a digit the result is 0, so an unreadable text looks like a real
    // zero. Eight digits use the full 32 bits.
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {{"1A40", 0x1A40}, {"0x5a", 0x5A}, {"FFFF", 0xFFFF}, {"92 xx", 0x92}, {"", 0},
                 {"xyz", 0},       {"0x", 0},      {"0xg", 0},       {"C0FFEE12", 0xC0FFEE12}};
    for (const auto& c : cases)
        EXPECT_EQ(hexTextToInt(c.text), c.value) << c.text;
}

class CalBoardChecks : public CalAccessFake {
protected:
    // Runs the panel test on board 2, the last of three, by way of the command executor. The
    // scenario is replaced for each panel, while initSystem runs once per fixture. Journal and
    // mark are reset after it, so that Calls() and Lines() show this run and neither the set-up
    // nor an earlier panel.
    void Run(const Panel& p)
    {
        Scenario(3, PanelScenario(p));
        if (!started) {
            ASSERT_EQ(access.initSystem(false), 0);
            started = true;
        }
        fs::remove(journal);
        mark = CalTexts(logLines()).size();
        result = executor.executeSetString(commands::SetParamStructStr, "BoardID2", "INTERNALTEST",
                                           "orvan-9206-base_basecp");
    }
    // The test's own lines of the last run.
    std::vector<std::string> Lines() const
    {
        const auto all = CalTexts(logLines());
        std::vector<std::string> out;
        // rfind(x, 0) == 0 asks whether the line starts with x. Lines of other origin are left
        // out, as they would upset the exact comparison with kGoodLines.
        for (size_t i = mark; i < all.size(); ++i)
            if (all[i].rfind("BrdNr: ", 0) == 0 || all[i].rfind("-----> ", 0) == 0 || all[i].rfind("Base", 0) == 0 ||
                all[i].rfind("BASE", 0) == 0)
                out.push_back(all[i]);
        return out;
    }

    bool started = false;
    int result = -1;
    size_t mark = 0;
    // access is a member of the base class and outlives this pointer, so the deleter does nothing.
    // The members below use one another in the order of declaration, which is the order of
    // construction; moving one up would read a member that does not exist yet.
    std::shared_ptr<OrvanAccess> shared{&access, [](OrvanAccess*) {}};
    std::shared_ptr<OrvanCalMeasurement> measurement = [this] {
        auto m = std::make_shared<OrvanCalMeasurement>(shared);
        // The waits between the steps are skipped, so a run takes no real waiting time.
        m->setSleeper([](std::chrono::milliseconds) {});
        return m;
    }();
    CalCommandExecutor executor{shared, measurement, nullptr};
};

// Compared as a whole and in order, so a step that logs nothing, logs twice or comes at another
// place fails the comparison.
const std::vector<std::string> kGoodLines = {
    "BaseVersion: 5",
    "BASE CONNECTOR PANEL PRODUCTION TEST for BoardNr: 2",
    "BrdNr: 2 Test Panel I2C TESTS PASSED",
    "BrdNr: 2 Test Panel TESTS 02 PASSED",
    "BrdNr: 2 Test Panel PERIOD TEST 03 A PASSED",
    "BrdNr: 2 Test Panel PERIOD TEST 03 B PASSED",
    "BrdNr: 2 Test Panel PERIOD TEST 03 C PASSED",
    "BrdNr: 2 Test Panel IRIG TEST 04 PASSED",
    "BrdNr: 2 Test Panel TEST 05 PASSED",
    "BrdNr: 2 Test Panel IRIG TEST 06 A PASSED",
    "BrdNr: 2 Test Panel IRIG TEST 06 B PASSED",
    "-----> BASE CONNECTOR PANEL PRODUCTION TEST PASSED: BoardNr: 2",
};

TEST_F(CalBoardChecks, GoodPanelPassesEveryStepAndKeepsItsEeprom)
{
    // A default Panel describes a good one; the other cases change single replies of it.
    Run(Panel{});
    EXPECT_EQ(result, 0);
    EXPECT_THAT(Lines(), ElementsAreArray(kGoodLines));
    // The bytes read go back, then the verify reads them.
    for (const char* call : {"VantSetParamStruct_str\tBoardId2/I2C\tCtrlWordNoStop\tA0 0020 xx\t0",
                             "VantSetParamStruct_str\tBoardId2/I2C\tByteNoStop\t33 xx xx xx\t0",
                             "VantSetParamStruct_str\tBoardId2/I2C\tByteStop\t44 xx xx xx\t0",
                             "VantSetParam_i32\t2\t1084491010\t255\t0", // 0x40A4 := 0xFF
                             "VantSetParamStruct_str\tBoardId2/BoardCNT0\tUsed\tFalse\t0"})
        EXPECT_TRUE(Called(call)) << call;
}

TEST_F(CalBoardChecks, FailingStepsLogTheirLinesAndTheTestGoesOn)
{
    auto failed = [](const char* line) { return std::string("BrdNr: 2 Test Panel ") + line; };
    const std::string verdict = "-----> BASE CONNECTOR PANEL PRODUCTION TEST FAILED: BoardNr: 2";
    // A bad temperature pulls down the I2C summary, yet tests 02 still run and pass. byteNoStop
    // holds two reads of three bytes, 11 22 33 and then 11 99 33, so the verify sees a difference
    // in the second byte. 0x5554 differs from the passing 0x5555 in the lowest bit.
    const struct {
        const char* what;
        Panel panel;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"temperature FFFF", [] { Panel p; p.temperature = "FFFF"; return p; }(),
         {failed("TEMPERATURE TEST FAILED"), failed("I2C TESTS FAILED"), failed("TESTS 02 PASSED")},
         {failed("EEPROM TEST FAILED"), failed("I2C TESTS PASSED")}},
        {"temperature 0000", [] { Panel p; p.temperature = "0000"; return p; }(),
         {failed("TEMPERATURE TEST FAILED"), failed("I2C TESTS FAILED")}, {}},
        {"EEPROM other bytes", [] { Panel p; p.byteNoStop = {"11", "22", "33", "11", "99", "33"}; return p; }(),
         {failed("EEPROM TEST FAILED"), failed("I2C TESTS PASSED")}, {failed("I2C TESTS FAILED")}},
        {"[B] alone", [] { Panel p; p.readB = 0x5554; return p; }(),
         {failed("TESTS 02 [B] FAILED"), failed("TESTS 02 FAILED")},
         {failed("TESTS 02 [A] FAILED"), failed("TESTS 02 [D] FAILED"), failed("TESTS 02 PASSED")}},
        {"[D] alone", [] { Panel p; p.readD = 0xFFFE; return p; }(),
         {failed("TESTS 02 [D] FAILED"), failed("TESTS 02 FAILED")}, {failed("TESTS 02 [B] FAILED")}},
        {"test 05 never matching", [] { Panel p; p.reads00BC = {0x81102}; return p; }(),
         {failed("TEST 05 FAILED"), failed("IRIG TEST 06 B PASSED")}, {failed("TEST 05 PASSED")}},
    };
    for (const auto& c : cases) {
        // One fixture serves all the panels, so this also shows that a failure does not carry over
        // into the lines of the next run.
        Run(c.panel);
        EXPECT_EQ(result, 1) << c.what;
        const auto lines = Lines();
        for (const std::string& line : c.present)
            EXPECT_THAT(lines, Contains(line)) << c.what;
        for (const std::string& line : c.absent)
            EXPECT_THAT(lines, Not(Contains(line))) << c.what;
        ASSERT_FALSE(lines.empty()) << c.what;
        // The verdict is the last line even after a failed step, which shows that the test ran to
        // its end.
        EXPECT_EQ(lines.back(), verdict) << c.what;
    }
}

TEST_F(CalBoardChecks, OnlyTheLowHalfOfTheLoopBackCounts)
{
    Panel p;
    // The low 16 bits are 0x5555, which passes, and the 0xABCD above them must be ignored.
    p.readB = 0xABCD5555;
    Run(p);
    EXPECT_EQ(result, 0);
    EXPECT_THAT(Lines(), ElementsAreArray(kGoodLines));
}

TEST_F(CalBoardChecks, FailedFirstEepromReadWritesNothingBack)
{
    Panel p;
    // With the first read failed there are no bytes to put back, and a write would replace the
    // EEPROM's content with something that was not read from it.
    p.firstByteResult = 775;
    Run(p);
    EXPECT_EQ(result, 1);
    EXPECT_THAT(Lines(), Contains("BrdNr: 2 Test Panel EEPROM TEST FAILED"));
    // The line must also begin with the set call, so that a read of an item with the same name is
    // not taken for a write.
    for (const std::string& line : Calls())
        for (const char* item : {"\tCtrlWordNoStop\t", "\tByteNoStop\t", "\tByteStop\t"})
            EXPECT_FALSE(line.rfind("VantSetParamStruct_str\t", 0) == 0 && line.find(item) != std::string::npos)
                << line;
}

TEST_F(CalBoardChecks, OtherBoardTypesTouchNothing)
{
    // The run loads the library and sets the boards up; without that, an empty journal would prove
    // nothing about the board type.
    Run(Panel{});
    for (const char* type : {"other", "ORVAN-9206-BASE", ""}) {
        fs::remove(journal);
        // A type without the _BASECP ending is refused just like an unknown or an empty one: the
        // answer is 1, the same as for a failed panel, and no call is made.
        EXPECT_EQ(measurement->runInternalTest(1, type), 1) << type;
        EXPECT_TRUE(Calls().empty()) << type;
    }
}

} // namespace

namespace {

// The real device API with a simulated base board with the connector panel
// in place of the demo counter board (ID4).
class CalBoardChecksSimulated : public CalLogTest {
protected:
    void SetUp() override
    {
        CalLogTest::SetUp();
        std::ifstream in(DEMO_CONFIG);
        std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // This key marks the entry to be changed. The searches below start from its position, so
        // they find the tags that follow it and not those of an earlier board. The asserts end the
        // set-up if the demo file no longer has the expected text, instead of letting the test run
        // on another board.
        const std::string from = "<KEY BaseModel=\"0x03157405\" BaseVersion=\"0x00100\" ConModel=\"0x04157405\"";
        const size_t at = config.find(from);
        ASSERT_NE(at, std::string::npos);
        config.replace(at, from.size(), "<KEY BaseModel=\"0x03187405\" BaseVersion=\"0x00100\" ConModel=\"0x04009206\"");
        for (const auto& [old, now] : {std::pair<std::string, std::string>{"<Type>CNT</Type>", "<Type>BASE</Type>"},
                                       {"<DisplayName>ORVAN-CNT</DisplayName>", "<DisplayName>ORVAN-BASE</DisplayName>"}}) {
            const size_t p = config.find(old, at);
            ASSERT_NE(p, std::string::npos) << old;
            config.replace(p, old.size(), now);
        }
        const size_t conBv = config.find("<ConBv/>", at);
        ASSERT_NE(conBv, std::string::npos);
        // 8 is the length of the empty element that is replaced.
        config.replace(conBv, 8, "<ConBv>BASECP</ConBv>");
        // The temporary stream is destroyed at the end of the statement, which writes out and
        // closes the file before initSystem loads the library.
        std::ofstream(temp / "vtpxi_api_config.xml") << config;
        SetEnv("VTPXI_API_LIBRARY", REAL_API);
        ASSERT_EQ(access->initSystem(false), 0);
    }
    void TearDown() override
    {
        // The boards are closed first, while what the base class has set up still stands.
        access->closeSystem();
        CalLogTest::TearDown();
    }

    std::shared_ptr<OrvanAccess> access = std::make_shared<OrvanAccess>();
};

TEST_F(CalBoardChecksSimulated, EveryStepRunsAndLogsItsLines)
{
    std::string type;
    access->getBoardString(4, "", "boardname", type);
    std::printf("board 4: %s\n", type.c_str());
    OrvanCalMeasurement measurement(access);
    measurement.setSleeper([](std::chrono::milliseconds) {});
    // The verdict is not prescribed here. The checks ask that the steps log a result, whichever it
    // is, and that the last line agrees with the returned code.
    const int verdict = measurement.runInternalTest(4, "ORVAN-9206-BASE_BASECP");
    std::vector<std::string> lines;
    for (const std::string& text : CalTexts(logLines()))
        if (text.rfind("BrdNr: 4", 0) == 0 || text.rfind("-----> ", 0) == 0 || text.rfind("BaseVersion: ", 0) == 0 ||
            text.rfind("BASE CONNECTOR", 0) == 0) {
            lines.push_back(text);
            std::printf("%s\n", text.c_str());
        }
    // Guards the index 1 and the back() below. The BaseVersion line comes first, so the title
    // stands at index 1.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "BASE CONNECTOR PANEL PRODUCTION TEST for BoardNr: 4");
    // Both summaries and the counter steps always log a line of their own.
    for (const char* step : {"I2C TESTS", "TESTS 02", "PERIOD TEST 03 A", "PERIOD TEST 03 B", "PERIOD TEST 03 C",
                             "IRIG TEST 04", "TEST 05", "IRIG TEST 06 A", "IRIG TEST 06 B"}) {
        const std::string head = std::string("BrdNr: 4 Test Panel ") + step;
        EXPECT_THAT(lines, Contains(::testing::AnyOf(head + " PASSED", head + " FAILED"))) << step;
    }
    EXPECT_EQ(lines.back(), std::string("-----> BASE CONNECTOR PANEL PRODUCTION TEST ") +
                                (verdict == 0 ? "PASSED" : "FAILED") + ": BoardNr: 4");
}

} // namespace
