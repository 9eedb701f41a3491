// The connector panel production test over the fake device API: a scripted
// panel per case (I2C replies, register reads, the counters of the ring)
// and the log lines, verdict and calls it gives.

#include "CalCommandExecutor.h"
#include "HexText.h"
#include "OrvanCalMeasurement.h"
#include "cal_fake_api.h"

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
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {{"1A40", 0x1A40}, {"0x5a", 0x5A}, {"FFFF", 0xFFFF}, {"92 xx", 0x92}, {"", 0},
                 {"xyz", 0},       {"0x", 0},      {"0xg", 0},       {"C0FFEE12", 0xC0FFEE12}};
    for (const auto& c : cases)
        EXPECT_EQ(hexTextToInt(c.text), c.value) << c.text;
}

// One scan of 24 bytes: AI0, CNT0, CNT1 and three board counters.
const char* const kDescriptor =
    "<ScanDescriptor><Board2><ScanDescription version=\"2\">"
    "<C type=\"Analog\" index=\"0\"><S offset=\"0\" size=\"24\"/></C>"
    "<C type=\"Counter\" index=\"0\"><S offset=\"32\" size=\"32\"/></C>"
    "<C type=\"Counter\" index=\"1\"><S offset=\"64\" size=\"32\"/></C>"
    "<C type=\"BoardCounter\" index=\"0\"><S offset=\"96\" size=\"32\"/></C>"
    "<C type=\"BoardCounter\" index=\"1\"><S offset=\"128\" size=\"32\"/></C>"
    "<C type=\"BoardCounter\" index=\"2\"><S offset=\"160\" size=\"32\"/></C>"
    "</ScanDescription></Board2></ScanDescriptor>";

// What the scripted panel answers.
struct Panel {
    std::string temperature = "1A40";
    // The three ByteNoStop reads of the first read, then of the verify.
    std::vector<std::string> byteNoStop = {"11", "22", "33", "11", "22", "33"};
    std::vector<std::string> byteStop = {"44", "44"};
    int firstByteResult = 0;
    uint32_t readA = 0, readB = 0x5555, readC = 0xAAAA, readD = 0xFFFF;
    std::vector<uint32_t> reads00BC = {0x81102, 0x81102, 0x51102};
};

class CalBoardChecks : public CalAccessFake {
protected:
    static std::string Register(uint32_t offset, const std::vector<std::pair<uint32_t, int>>& rows)
    {
        std::string out;
        const auto word = static_cast<int32_t>(offset << 16 | 1282u);
        for (const auto& [value, result] : rows)
            out += "<I32 board=\"2\" command=\"" + std::to_string(word) + "\" value=\"" + std::to_string(value) +
                   "\" result=\"" + std::to_string(result) + "\"/>";
        return out;
    }
    static std::string I2c(const char* item, const std::vector<std::string>& values, int firstResult = 0)
    {
        std::string out;
        for (size_t i = 0; i < values.size(); ++i)
            out += Answer("BoardId2/I2C", item, values[i], i == 0 ? firstResult : 0);
        return out;
    }
    // The writes of the write-back take rows of their keys too: the first
    // read's rows, one row per write, the verify's rows.
    static std::vector<std::string> EepromRows(const std::vector<std::string>& reads, size_t perRead)
    {
        std::vector<std::string> rows(reads.begin(), reads.begin() + static_cast<std::ptrdiff_t>(perRead));
        rows.insert(rows.end(), perRead, "");
        rows.insert(rows.end(), reads.begin() + static_cast<std::ptrdiff_t>(perRead), reads.end());
        return rows;
    }
    void Run(const Panel& p)
    {
        auto word = [](int byte, int value) {
            return "<Word byte=\"" + std::to_string(byte) + "\" size=\"4\" value=\"" + std::to_string(value) + "\"/>";
        };
        std::vector<std::pair<uint32_t, int>> bc = {{0, 0}, {0, 0}};
        for (uint32_t v : p.reads00BC)
            bc.push_back({v, 0});
        Scenario(3, Answer("BoardId2/BaseEEPROM/BoardInfo", "BaseVersion", "5") + I2c("WordStop", {p.temperature}) +
                        I2c("ByteNoStop", EepromRows(p.byteNoStop, 3), p.firstByteResult) +
                        I2c("ByteStop", EepromRows(p.byteStop, 1)) +
                        Register(0x40AC, {{0, 0}, {p.readA, 0}, {0, 0}, {p.readB, 0}, {0, 0}, {p.readC, 0}, {p.readD, 0}}) +
                        Register(0x00BC, bc) + Answer("BoardID2", "ScanDescriptor_v2", kDescriptor) +
                        Answer("BoardID2/AI0", "scalevalue", "1") + Answer("BoardID2/AI0", "scaleoffset", "0") +
                        Answer("BoardID2", "BoardProperties", "<P/>") + Answer("BoardID2/AcqProp", "ResolutionAI", "24") +
                        "<Ring board=\"2\" scanSize=\"24\" blockSize=\"128\" blockCount=\"4\">" + word(4, 80) +
                        word(8, 80) + word(12, 800000) + word(16, 4160) + word(20, 1600) + "<Avail value=\"128\"/></Ring>");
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
        for (size_t i = mark; i < all.size(); ++i)
            if (all[i].rfind("BrdNr: ", 0) == 0 || all[i].rfind("-----> ", 0) == 0 || all[i].rfind("Base", 0) == 0 ||
                all[i].rfind("BASE", 0) == 0)
                out.push_back(all[i]);
        return out;
    }

    bool started = false;
    int result = -1;
    size_t mark = 0;
    std::shared_ptr<OrvanAccess> shared{&access, [](OrvanAccess*) {}};
    std::shared_ptr<OrvanCalMeasurement> measurement = [this] {
        auto m = std::make_shared<OrvanCalMeasurement>(shared);
        m->setSleeper([](std::chrono::milliseconds) {});
        return m;
    }();
    CalCommandExecutor executor{shared, measurement, nullptr};
};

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
        Run(c.panel);
        EXPECT_EQ(result, 1) << c.what;
        const auto lines = Lines();
        for (const std::string& line : c.present)
            EXPECT_THAT(lines, Contains(line)) << c.what;
        for (const std::string& line : c.absent)
            EXPECT_THAT(lines, Not(Contains(line))) << c.what;
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.back(), verdict) << c.what;
    }
}

TEST_F(CalBoardChecks, OnlyTheLowHalfOfTheLoopBackCounts)
{
    Panel p;
    p.readB = 0xABCD5555;
    Run(p);
    EXPECT_EQ(result, 0);
    EXPECT_THAT(Lines(), ElementsAreArray(kGoodLines));
}

TEST_F(CalBoardChecks, FailedFirstEepromReadWritesNothingBack)
{
    Panel p;
    p.firstByteResult = 775;
    Run(p);
    EXPECT_EQ(result, 1);
    EXPECT_THAT(Lines(), Contains("BrdNr: 2 Test Panel EEPROM TEST FAILED"));
    for (const std::string& line : Calls())
        for (const char* item : {"\tCtrlWordNoStop\t", "\tByteNoStop\t", "\tByteStop\t"})
            EXPECT_FALSE(line.rfind("VantSetParamStruct_str\t", 0) == 0 && line.find(item) != std::string::npos)
                << line;
}

TEST_F(CalBoardChecks, OtherBoardTypesTouchNothing)
{
    Run(Panel{});
    for (const char* type : {"other", "ORVAN-9206-BASE", ""}) {
        fs::remove(journal);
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
        config.replace(conBv, 8, "<ConBv>BASECP</ConBv>");
        std::ofstream(temp / "vtpxi_api_config.xml") << config;
        SetEnv("VTPXI_API_LIBRARY", REAL_API);
        ASSERT_EQ(access->initSystem(false), 0);
    }
    void TearDown() override
    {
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
    const int verdict = measurement.runInternalTest(4, "ORVAN-9206-BASE_BASECP");
    std::vector<std::string> lines;
    for (const std::string& text : CalTexts(logLines()))
        if (text.rfind("BrdNr: 4", 0) == 0 || text.rfind("-----> ", 0) == 0 || text.rfind("BaseVersion: ", 0) == 0 ||
            text.rfind("BASE CONNECTOR", 0) == 0) {
            lines.push_back(text);
            std::printf("%s\n", text.c_str());
        }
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
