/*
 * Exercises the STD and S1 updaters of the 7402-MULTI board against a simulated board and compares
 * the bus traffic they cause with the expected sequence. The fixture describes board 0 with eight
 * plain channels and a calibration document with round numbers, so expected DAC codes can be
 * worked out by hand. Recorded traffic is turned into short event strings; taking it empties the
 * recording, so a check sees what happened since the one before. Channel records and shadow words
 * last through a test until Describe resets them, which is why the order of the calls within a
 * test matters.
 */
#include "ChannelUpdateAI_7402_MULTI.h"
#include "ChannelUpdateAIModels.h"

#include "../../../tests/unit_support/simulated_boards.h"
#include "../../tests/board_traffic.h"
#include "ApiErrorCodes.h"
#include "CalAccess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace paramupdateai;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

constexpr float kNotUsed = MarkerFloat(KEYWORD_PARAM_NOT_USED);
constexpr UnitCode kMilliAmpere = UNIT_AMPERE | UNIT_NEGATIVE_POWER | 3;
// Plain numbers of the modes and input types that the cases below put into the channel records.
constexpr uint32_t kModeCurrent = 6, kModeExcCurMonitor = 10;
constexpr uint32_t kInputShort = 0, kInputCalSource = 1, kInput3Wire = 30, kInput3WireType2 = 31;

// Answers range node 5 for any board and channel, so the range bits are the same in all expected
// words and do not depend on the calibration document.
struct FakeCalAccess : cal::CalAccessBase {
    int32_t getHWRangeNode(int, int, int32_t, _sValNode& node) override
    {
        node = {5, 10.0f};
        return ERR_NONE;
    }
};

// The voltage table: 24, 10, 5, 0 V at 2000 codes per volt. The current
// tables: Tag 1 for 0..20 mA (20, 10, 1 mA at 2000 codes per mA) and Tag 0
// for 20..250 mA (250, 100, 20 mA at 150 codes per mA from 18000).
const char* const kCurrentTables = R"(<AI_ExcCur Unit="mA" Min="0" Max="20" Tag="1"><ID0>20</ID0><ID1>10</ID1>
  <ID2>1</ID2></AI_ExcCur><AI_ExcCur Unit="mA" Min="20" Max="250" Tag="0"><ID0>250</ID0><ID1>100</ID1><ID2>20</ID2>
  </AI_ExcCur>)";
// Paired with the tables above by Tag and ID. 4 mA lies in Tag 1 and gives 4 x 2000 = 8000; 50 mA
// lies in Tag 0 and gives 18000 + 30 x 150 = 22500.
const char* const kCurrentCodes = R"(<ExcCur Tag="1"><ID0>40000</ID0><ID1>20000</ID1><ID2>2000</ID2></ExcCur>
  <ExcCur Tag="0"><ID0>52500</ID0><ID1>30000</ID1><ID2>18000</ID2></ExcCur>)";

// Builds a document in two halves: CalMethod holds the nominal values once, BaseCal the matching
// codes for each of the eight channels. Tests can replace the current tables and codes while the
// voltage table and the resistances stay.
std::string Calibration(const std::string& currentTables = kCurrentTables,
                        const std::string& currentCodes = kCurrentCodes, const std::string& extra = "")
{
    std::string channels;
    // All channels get the same codes, so expected values do not depend on the channel a test
    // picks.
    for (int c = 0; c < 8; ++c) {
        const std::string n = std::to_string(c);
        channels += "<AI" + n + "><ExcVoltage Tag=\"0\"><ID0>48000</ID0><ID1>20000</ID1><ID2>10000</ID2><ID3>0</ID3>"
                    "</ExcVoltage>" + currentCodes + "<ExcCurMonitor><Gain>50</Gain></ExcCurMonitor>"
                    "<ShuntRes><ID1><CorrFactor>1.002</CorrFactor></ID1></ShuntRes>"
                    "<ThreeWireLineRes><ID0>10</ID0><ID1>12</ID1></ThreeWireLineRes></AI" + n + ">";
    }
    return "<BaseEEPROM><CalMethod><AI_ExcVoltage Unit=\"V\" Tag=\"0\"><ID0>24</ID0><ID1>10</ID1><ID2>5</ID2>"
           "<ID3>0</ID3></AI_ExcVoltage>" + currentTables +
           "<ShuntRes><ID0>100</ID0><ID1>50</ID1></ShuntRes>"
           "<ThreeWireLineRes><ID0>1</ID0><ID1>5</ID1></ThreeWireLineRes></CalMethod><BaseCal>" + channels + extra +
           "</BaseCal></BaseEEPROM>";
}

class Multi7402UpdateTest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the recorder, the calibration factory and the
        // description build on its simulated board.
        SimulatedBoardsTest::SetUp();
        m_traffic = std::make_unique<BoardTraffic>();
        // The lambda owns one shared fake and hands out the same object on each request.
        cal::SetCalAccessFactory([cal = std::make_shared<FakeCalAccess>()](int) { return cal; });
        Describe("ORVAN-7402-MULTI", 0x2000003, 0x04000001);
    }
    void TearDown() override
    {
        // The factory is global, so it is reset here to keep the fake from reaching other tests;
        // the rest is taken down in reverse order of SetUp.
        cal::SetCalAccessFactory(nullptr);
        m_traffic.reset();
        SimulatedBoardsTest::TearDown();
    }

    // Eight DIFF voltage channels without filters or excitation.
    void Describe(const char* name, int32_t model, int32_t connector, const std::string& calibration = Calibration())
    {
        // Can be called again within a test to switch the variant: the name, the IDs, the channel
        // settings and the shadow words are all set anew.
        BOARD_PROP& record = BoardProps[0];
        // The name is cleared first and the copy stops one byte short, so it stays terminated.
        std::memset(record.identity.boardName, 0, sizeof record.identity.boardName);
        std::strncpy(record.identity.boardName, name, sizeof record.identity.boardName - 1);
        record.identity.baseModelId = model;
        record.identity.conModelId = connector;
        record.propChannelCount[KIND_AI] = record.hwChannelCount[KIND_AI] = 8;
        record.open = 1;
        for (BOARD_AI_CHANNEL_PROP& ai : record.channels.ai) {
            ai = BOARD_AI_CHANNEL_PROP{};
            ai.Mode = 1;
            ai.InputType = kAiInputDIFF;
            ai.IIRFilterVal = MarkerFloat(KEYWORD_OFF);
            // Filters and bridge resistance start as unused, so a test sets only what it is about
            // and the rest of the word is known.
            ai.LPFilterVal = ai.HPFilterVal = ai.BridgeResistance = kNotUsed;
            ai.Excitation = {kNotUsed, UNIT_KEYWORD};
            ai.AdcMode = ai.AdcMaxSampleRate = kParamNotUsed;
            ai.ShuntType = kParamNotUsed;
            ai.LinearisationTable = kParamNotUsed;
        }
        // Fresh states make the next update behave as after a reset, including the first word that
        // has bit 12 alone.
        for (ChannelUpdateState& state : record.channelStates.ai)
            state = ChannelUpdateState{};
        SetBase(calibration);
    }
    static void SetBase(const std::string& text)
    {
        // Parsed into a new document and given to board 0, so a test can change the calibration
        // between two calls. A text that does not load fails the test and is printed.
        auto document = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(document->load_string(text.c_str())) << text;
        Board(0)->setBaseE2PromXML(document, E2PROM_SOURCE_DEFAULT);
    }
    // Returns a reference, so tests write straight into the record the updaters read.
    static BOARD_AI_CHANNEL_PROP& Ai(int c) { return BoardProps[0].channels.ai[c]; }
    // The last channel word as the updater remembers it; tests also preset it to imitate an
    // earlier update.
    static uint32_t& Shadow(int c) { return BoardProps[0].channelStates.ai[c].HwShadow0; }

    // The recorded traffic of channel c as events, in order: "E <word>" an
    // expander word, "A <code>" / "B <code>" the DAC writes (command 0x00 /
    // 0x11), "SRC <byte>" the source expander, "IND <byte>" the indicator
    // expander (bus 10), "wait <ms>".
    static Lines Events(int c)
    {
        char own[16];
        // Channel c is reached over the bus with bit 16 + c set: channel 0 is 00010000, channel 6
        // is 00400000.
        std::snprintf(own, sizeof own, "%08X", 0x10000u << c);
        std::string bus;
        Lines out;
        for (const std::string& l : BoardTraffic::Take()) {
            if (l.rfind("bus ", 0) == 0) {
                // A bus line yields no event; it tells which channel the following writes belong
                // to.
                bus = l.substr(4);
            } else if (l.rfind("wait ", 0) == 0) {
                // Waits carry no bus and are kept for any channel asked for.
                out.push_back(l);
            } else if (l.rfind("W 44 84 ", 0) == 0 && bus == own) {
                // The expander gets its three bytes lowest first: "W 44 84 0F 88 60" is read from
                // the end and becomes "E 60880F".
                out.push_back("E " + Hex(std::stoul(l.substr(14, 2), nullptr, 16) << 16 |
                                         std::stoul(l.substr(11, 2), nullptr, 16) << 8 |
                                         std::stoul(l.substr(8, 2), nullptr, 16)));
            } else if (l.rfind("W 1E ", 0) == 0 && bus == own && l.size() == 13) {
                const std::string command = l.substr(5, 2);
                // The code is sent high byte first: "4E 20" is 0x4E20, or 20000.
                const uint32_t code = std::stoul(l.substr(8, 2), nullptr, 16) << 8 | std::stoul(l.substr(11, 2), nullptr, 16);
                // An unknown command is shown with a question mark, so a comparison of the full
                // events fails instead of missing it.
                out.push_back((command == "00" ? "A " : command == "11" ? "B " : "? " + command + " ") +
                              std::to_string(code));
            } else if (l.rfind("W 70 01 ", 0) == 0 && bus == "00010000") {
                // The source and indicator expanders are matched on fixed buses, so their events
                // appear whichever channel is asked for.
                out.push_back("SRC " + l.substr(8));
            } else if (l.rfind("W 70 01 ", 0) == 0 && bus == "04000000") {
                out.push_back("IND " + l.substr(8));
            }
        }
        return out;
    }
    static std::string Hex(uint32_t value)
    {
        char text[16];
        // Upper case without leading zeros; the expected words must be written the same way to
        // compare equal.
        std::snprintf(text, sizeof text, "%X", value);
        return text;
    }
    // Only the expander words and DAC codes of the events.
    static Lines Hardware(const Lines& events)
    {
        Lines out;
        // Leaves out waits and the source and indicator events, for tests in which timing does not
        // matter.
        for (const std::string& e : events)
            if (e[0] == 'E' || e[0] == 'A' || e[0] == 'B')
                out.push_back(e);
        return out;
    }

    std::unique_ptr<BoardTraffic> m_traffic;
};

// Bits 16, 13, 10, 4 (low-pass off, range 5), 15, 11 (DIFF), 20 and the
// bridge presets 0..3 of an STD word without excitation.
constexpr uint32_t kStdPlain = 0x100000 | 0x20000 | 0x2410 | 0x8800 | 0xF;
// The value is 0x12AC10; the STD word is the same with the four lowest bits set, 0x12AC1F.
constexpr uint32_t kS1Plain = 0x100000 | 0x20000 | 0x2410 | 0x8800;

// Both IDs decide. Model 0x2105202 is S1 with connector 0x04010001, STD with 0x04000001 and
// unknown with 0x04020001, while model 0x2000003 is STD with either connector listed for it.
TEST_F(Multi7402UpdateTest, FactoryByModelAndConnectorIds)
{
    enum Kind { Std, S1, None };
    const struct {
        int32_t model, connector;
        Kind kind;
    } cases[] = {
        {0x2000003, 0x04000001, Std}, {0x2000004, 0x04020001, Std}, {0x2105202, 0x04010001, S1},
        {0x2105202, 0x04000001, Std}, {0x2105202, 0x04020001, None}, {0x2000003, 0x04010001, Std},
        {0x2000001, 0x04010001, None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(static_cast<uint32_t>(c.model)) + "/" + Hex(static_cast<uint32_t>(c.connector)));
        Describe("ORVAN-7402-MULTI", c.model, c.connector);
        ChannelUpdatePtr updater;
        const int32_t rc = GetChannelUpdater(0, 0, updater);
        // Both casts are checked for each case, so an unknown pair has to give neither class.
        EXPECT_EQ(c.kind == Std, dynamic_cast<ChannelUpdateAI_7402_MULTI_STD*>(updater.get()) != nullptr);
        EXPECT_EQ(c.kind == S1, dynamic_cast<ChannelUpdateAI_7402_MULTI_S1*>(updater.get()) != nullptr);
        EXPECT_EQ(rc, c.kind == None ? ERR_INTERNAL_ERROR : ERR_NONE);
        Ai(0).Used = 1;
        // The loop skips channels that are not marked as changed, so without this line no traffic
        // would appear.
        BoardProps[0].channelStates.ai[0].Changed = 1;
        // Runs the same pair through the public loop. A known pair must reach the hardware; an
        // unknown one is refused with its own error code and writes nothing.
        const int32_t loop = paramupdateai::ParamUpdateChannelAI(0, 0);
        if (c.kind == None) {
            EXPECT_EQ(loop, ERR_BOARD_TYPE_NOT_VALID);
            EXPECT_THAT(Hardware(Events(0)), IsEmpty());
        } else {
            EXPECT_NE(loop, ERR_BOARD_TYPE_NOT_VALID);
            EXPECT_FALSE(Hardware(Events(0)).empty());
        }
    }
}

// Checks the two limit rules apart from any hardware. In the STD rows from 5 V upward voltage
// times current is 500 mW (5 x 100, 10 x 50, 20 x 25), and below that the current stays at 100 mA.
TEST_F(Multi7402UpdateTest, ExcitationLimitsPerVariant)
{
    ChannelUpdateAI_7402_MULTI_STD standard;
    ChannelUpdateAI_7402_MULTI_S1 s1;
    const struct {
        ChannelUpdateAI_7402_MULTI_common* variant;
        float volts, limit_mA;
    } limits[] = {
        {&standard, 2.0f, 100.0f}, {&standard, 5.0f, 100.0f}, {&standard, 10.0f, 50.0f}, {&standard, 20.0f, 25.0f},
        {&s1, 10.0f, 120.0f},      {&s1, 12.0f, 50.0f},       {&s1, 15.0f, 50.0f},       {&s1, 20.0f, 40.0f},
        {&s1, 24.0f, 30.0f},
    };
    for (const auto& c : limits) {
        Scalar current;
        ASSERT_EQ(c.variant->GetExcitationCurrentLimitForVoltage(Scalar(c.volts, UNIT_VOLT), &current), ERR_NONE);
        EXPECT_EQ(current.Unit, kMilliAmpere);
        EXPECT_FLOAT_EQ(current.Val, c.limit_mA) << c.volts;
    }
    // The S1 rows sit on both sides of a step: 20 mA still allows 32 V, 21 mA only 15 V. The 0.1 A
    // row shows that the unit is converted, since it must be treated as 100 mA.
    const struct {
        ChannelUpdateAI_7402_MULTI_common* variant;
        Scalar current;
        float volts;
    } compliance[] = {
        {&standard, {4.0f, kMilliAmpere}, 24.0f}, {&standard, {20.0f, kMilliAmpere}, 24.0f},
        {&standard, {60.0f, kMilliAmpere}, 10.0f}, {&standard, {0.1f, UNIT_AMPERE}, 5.0f},
        {&s1, {20.0f, kMilliAmpere}, 32.0f},       {&s1, {21.0f, kMilliAmpere}, 15.0f},
        {&s1, {61.0f, kMilliAmpere}, 10.0f},
    };
    for (const auto& c : compliance) {
        Scalar voltage;
        ASSERT_EQ(c.variant->GetExcitationVoltageForCurrent(c.current, &voltage), ERR_NONE);
        EXPECT_EQ(voltage.Unit, UNIT_VOLT);
        EXPECT_FLOAT_EQ(voltage.Val, c.volts) << c.current.Val;
    }
    // An input of the other quantity is refused and gives no output.
    for (ChannelUpdateAI_7402_MULTI_common* variant : {static_cast<ChannelUpdateAI_7402_MULTI_common*>(&standard),
                                                        static_cast<ChannelUpdateAI_7402_MULTI_common*>(&s1)}) {
        // Filled with an unrelated unit, so the check at the end proves that a refused call left
        // the output alone.
        Scalar out(7.0f, UNIT_OHM);
        EXPECT_EQ(variant->GetExcitationCurrentLimitForVoltage(Scalar(4.0f, kMilliAmpere), &out), ERR_INTERNAL_ERROR);
        EXPECT_EQ(variant->GetExcitationVoltageForCurrent(Scalar(4.0f, UNIT_VOLT), &out), ERR_INTERNAL_ERROR);
        EXPECT_EQ(out.Unit, UNIT_OHM);
    }
}

// A case gives the word passed in, the word handed back and the traffic expected. The two words
// may differ: for STD 10 V bit 12 of the start word is still in the written 0x701000 but gone from
// the returned 0x700000.
TEST_F(Multi7402UpdateTest, ExcitationStepSetsBitsAndCodes)
{
    ChannelUpdateAI_7402_MULTI_STD standard;
    ChannelUpdateAI_7402_MULTI_S1 s1;
    const struct {
        const char* name;
        bool isS1;
        uint32_t mode;
        Scalar excitation;
        uint32_t start;
        int32_t result;
        uint32_t word;   // handed back
        Lines hardware;
    } cases[] = {
        // 10 V: 50 mA limit from the Tag-0 table (22500); bits 21 and 22.
        {"STD 10 V", false, 2, {10.0f, UNIT_VOLT}, 0x101000, ERR_NONE, 0x700000, {"E 701000", "A 20000", "B 22500"}},
        // 4 mA: 24 V compliance (48000), current table Tag 1 (8000, bit 12).
        {"STD 4 mA", false, 2, {4.0f, kMilliAmpere}, 0x100000, ERR_NONE, 0x701000, {"E 700000", "A 48000", "B 8000"}},
        // 24 V: 30 mA limit (19500), bit 1; the word written carries bit 12.
        {"S1 24 V", true, 2, {24.0f, UNIT_VOLT}, 0x100000, ERR_NONE, 0x300002, {"E 301002", "A 48000", "B 19500"}},
        // 10 mA: 32 V compliance, extrapolated from 24 V and 0 V (64000).
        {"S1 10 mA", true, 2, {10.0f, kMilliAmpere}, 0x100002, ERR_NONE, 0x301000, {"E 301000", "A 64000", "B 20000"}},
        // 0 V: the 0 V code and the 100 mA limit (30000); excitation off.
        {"STD 0 V", false, 2, {0.0f, UNIT_VOLT}, 0x300000, ERR_NONE, 0x500000, {"E 500000", "A 0", "B 30000"}},
        {"STD 0 mA", false, 2, {0.0f, kMilliAmpere}, 0x301000, ERR_NONE, 0x101000, {}},
        {"S1 0 mA", true, 2, {0.0f, kMilliAmpere}, 0x301002, ERR_NONE, 0x100000, {}},
        {"S1 0 mA voltage mode", true, 1, {0.0f, kMilliAmpere}, 0x100000, ERR_NONE, 0x300000, {}},
        {"STD not used", false, 2, {kNotUsed, UNIT_KEYWORD}, 0x100000, ERR_NONE, 0x100000, {}},
        // Another quantity: an error, the expander with bit 21, no DAC.
        {"STD 5 Ohm", false, 2, {5.0f, UNIT_OHM}, 0x100000, ERR_INTERNAL_ERROR, 0x300000, {"E 300000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ai(0).Mode = c.mode;
        Ai(0).Excitation = c.excitation;
        // A value no case would produce, so an untouched shadow can be told from a stored word.
        Shadow(0) = 0x77;
        int word = static_cast<int>(c.start);
        // The classes are called directly, without the factory, so one board description serves
        // both variants.
        EXPECT_EQ(c.isS1 ? s1.GetDACPortExpanderVal_SetDAC(0, 0, &word) : standard.GetDACPortExpanderVal_SetDAC(0, 0, &word),
                  c.result);
        EXPECT_EQ(static_cast<uint32_t>(word), c.word);
        EXPECT_EQ(Hardware(Events(0)), c.hardware);
        // STD keeps the word it wrote, S1 never changes the shadow.
        const uint32_t kept = !c.isS1 && !c.hardware.empty() ? std::stoul(c.hardware[0].substr(2), nullptr, 16) : 0x77;
        EXPECT_EQ(Shadow(0), kept);
    }
}

// The excitation bits come first, then DAC A, then DAC B, with a wait after each of the first two.
// STD waits 20 and 2 ms, S1 10 and 1 ms.
TEST_F(Multi7402UpdateTest, WriteOrderAndSettleTimes)
{
    ChannelUpdateAI_7402_MULTI_STD standard;
    ChannelUpdateAI_7402_MULTI_S1 s1;
    Ai(1).Excitation = {10.0f, UNIT_VOLT};
    int word = 0x100000;
    EXPECT_EQ(standard.GetDACPortExpanderVal_SetDAC(0, 1, &word), ERR_NONE);
    EXPECT_THAT(Events(1), ElementsAre("E 700000", "wait 20", "A 20000", "wait 2", "B 22500"));
    EXPECT_EQ(Shadow(1), 0x700000u);

    // Set again because the call before changed the word in place.
    word = 0x100000;
    EXPECT_EQ(s1.GetDACPortExpanderVal_SetDAC(0, 1, &word), ERR_NONE);
    // The S1 limit of 10 V is 120 mA (33000).
    EXPECT_THAT(Events(1), ElementsAre("E 301002", "wait 10", "A 20000", "wait 1", "B 33000"));
    // Still the word of the STD call, since S1 wrote 0x301002 without storing it.
    EXPECT_EQ(Shadow(1), 0x700000u);
}

// Covers the choice between current ranges, the code below the lowest point and calibration data
// that must be refused.
TEST_F(Multi7402UpdateTest, TableDescriptionsWindowsAndRefusedCodes)
{
    ChannelUpdateAI_7402_MULTI_STD standard;
    // Ranges 0..10 (Tag 1) and 10..60 (Tag 0): the upper end belongs to a range.
    SetBase(Calibration(R"(<AI_ExcCur Unit="mA" Min="0" Max="10" Tag="1"><ID0>10</ID0><ID1>1</ID1></AI_ExcCur>
        <AI_ExcCur Unit="mA" Min="10" Max="60" Tag="0"><ID0>60</ID0><ID1>10</ID1></AI_ExcCur>)",
                        R"(<ExcCur Tag="1"><ID0>20000</ID0><ID1>2000</ID1></ExcCur>
        <ExcCur Tag="0"><ID0>60000</ID0><ID1>20000</ID1></ExcCur>)"));
    // 10 mA is the end of one range and the start of the other and must take Tag 1; 10.5 mA is in
    // Tag 0 alone; 70 mA is in neither and leaves the tag unset.
    const struct {
        float mA;
        int32_t result;
        int tag;
    } ranges[] = {{10.0f, ERR_NONE, 1}, {10.5f, ERR_NONE, 0}, {70.0f, ERR_INTERNAL_ERROR, kExcTableTagUnset}};
    for (const auto& c : ranges) {
        tagExcVals upper, lower;
        // Reset for each value, so a tag found in the round before cannot satisfy the check.
        int tagA = kExcTableTagUnset, tagB = kExcTableTagUnset;
        EXPECT_EQ(standard.GetExcitationTablePoints(0, 0, Scalar(c.mA, kMilliAmpere), &upper, &lower, &tagA, &tagB),
                  c.result)
            << c.mA;
        EXPECT_EQ(tagB, c.tag) << c.mA;
        // A current lookup reports its tag through the second output and must not touch the first,
        // which belongs to the voltage.
        EXPECT_EQ(tagA, kExcTableTagUnset);
    }

    // Below the lowest point: the line of the two lowest points (1 and 10 mA).
    SetBase(Calibration());
    tagExcVals a, b;
    int tagA = kExcTableTagUnset, tagB = kExcTableTagUnset;
    EXPECT_EQ(standard.GetExcitationDACValues_Current(0, 0, Scalar(0.5f, kMilliAmpere), true, &a, &b, &tagA, &tagB),
              ERR_NONE);
    // The line through (1 mA, 2000) and (10 mA, 20000) has 2000 codes per mA, so 0.5 mA gives
    // 1000.
    EXPECT_EQ(b.DacCode, 1000u);
    // 40 V lies beyond the 16-bit codes (80000): refused, nothing stored.
    a = tagExcVals{};
    EXPECT_EQ(standard.GetExcitationDACValues_Volt(0, 0, Scalar(40.0f, UNIT_VOLT), true, &a, &b, &tagA, &tagB),
              ERR_INTERNAL_ERROR);
    EXPECT_EQ(a.DacCode, 0u);

    // Each row breaks one thing in otherwise usable data. The call must answer an error and leave
    // the code at 0, not fall back to a guess.
    const struct {
        const char* name;
        std::string tables, codes;
    } refused[] = {
        // One point and a value above it: a window of two equal values.
        {"single point", R"(<AI_ExcCur Unit="mA" Tag="1"><ID0>1</ID0></AI_ExcCur>)",
         R"(<ExcCur Tag="1"><ID0>2000</ID0></ExcCur>)"},
        {"Min no number", R"(<AI_ExcCur Unit="mA" Min="low" Max="20" Tag="1"><ID0>20</ID0><ID1>1</ID1></AI_ExcCur>)",
         R"(<ExcCur Tag="1"><ID0>40000</ID0><ID1>2000</ID1></ExcCur>)"},
        {"Tag no number", R"(<AI_ExcCur Unit="mA" Tag="1' or '1'='1"><ID0>20</ID0><ID1>1</ID1></AI_ExcCur>)",
         R"(<ExcCur Tag="1"><ID0>40000</ID0><ID1>2000</ID1></ExcCur>)"},
        {"code no number", R"(<AI_ExcCur Unit="mA" Tag="1"><ID0>20</ID0><ID1>1</ID1></AI_ExcCur>)",
         R"(<ExcCur Tag="1"><ID0>40000</ID0><ID1>2k</ID1></ExcCur>)"},
        {"code beyond 16 bits", R"(<AI_ExcCur Unit="mA" Tag="1"><ID0>20</ID0><ID1>1</ID1></AI_ExcCur>)",
         R"(<ExcCur Tag="1"><ID0>70000</ID0><ID1>2000</ID1></ExcCur>)"},
        {"no DAC table of the tag", R"(<AI_ExcCur Unit="mA" Tag="2"><ID0>20</ID0><ID1>1</ID1></AI_ExcCur>)",
         R"(<ExcCur Tag="1"><ID0>40000</ID0><ID1>2000</ID1></ExcCur>)"},
        {"unit of another scale", R"(<AI_ExcCur Unit="A" Tag="1"><ID0>20</ID0><ID1>1</ID1></AI_ExcCur>)",
         R"(<ExcCur Tag="1"><ID0>40000</ID0><ID1>2000</ID1></ExcCur>)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        SetBase(Calibration(c.tables, c.codes));
        // Cleared for each row, because b still holds the code 1000 from the check above.
        b = tagExcVals{};
        EXPECT_EQ(standard.GetExcitationDACValues_Current(0, 0, Scalar(5.0f, kMilliAmpere), true, &a, &b, &tagA, &tagB),
                  ERR_INTERNAL_ERROR);
        EXPECT_EQ(b.DacCode, 0u);
    }
}

// A window is the pair of table points between which a value is interpolated, given as ID and
// value.
TEST_F(Multi7402UpdateTest, CalValWindowTakesTheOutermostSegmentAtTheEnds)
{
    pugi::xml_document document;
    // The element x and the non-numeric ID2 must be skipped, so the points are 30, 20 and 10 with
    // IDs 0, 1 and 3.
    ASSERT_TRUE(document.load_string("<T><ID0>30</ID0><ID1>20</ID1><x>5</x><ID2>bad</ID2><ID3>10</ID3></T>"));
    const pugi::xml_node table = document.first_child();
    // 20 lies on an inner point and takes the segment below it. 2 lies under the table and takes
    // the lowest segment, while 40 lies above it and takes the last and the first point.
    const struct {
        float value;
        CalWindow window;
    } cases[] = {
        {25.0f, {{0, 30.0f}, {1, 20.0f}}}, {20.0f, {{1, 20.0f}, {3, 10.0f}}}, {15.0f, {{1, 20.0f}, {3, 10.0f}}},
        {40.0f, {{3, 10.0f}, {0, 30.0f}}}, {10.0f, {{1, 20.0f}, {3, 10.0f}}}, {2.0f, {{1, 20.0f}, {3, 10.0f}}},
    };
    for (const auto& c : cases) {
        CalWindow window;
        EXPECT_EQ(ChannelUpdateAI_7402_MULTI_common::GetCalValWindow(window, table, c.value), ERR_NONE);
        EXPECT_EQ(window, c.window) << c.value;
    }
    CalWindow window;
    // A missing table is an error and leaves the window empty, so a caller cannot interpolate with
    // old points.
    EXPECT_EQ(ChannelUpdateAI_7402_MULTI_common::GetCalValWindow(window, pugi::xml_node(), 1.0f), ERR_INTERNAL_ERROR);
    EXPECT_TRUE(window.empty());
}

// The table gives 15000 for 50 mA, which is expected to be raised to 18724 with a warning. DAC A
// stays at 20000, the code of the 10 V that belongs to this current.
TEST_F(Multi7402UpdateTest, TagZeroRaisesTheCurrentCodeOnlyOnSuccess)
{
    ChannelUpdateAI_7402_MULTI_STD standard;
    // Tag 0, 0..100 mA at 300 codes per mA: 50 mA gives 15000.
    SetBase(Calibration(R"(<AI_ExcCur Unit="mA" Tag="0"><ID0>100</ID0><ID1>0</ID1></AI_ExcCur>)",
                        R"(<ExcCur Tag="0"><ID0>30000</ID0><ID1>0</ID1></ExcCur>)"));
    Ai(0).Excitation = {50.0f, kMilliAmpere};
    int word = 0x100000;
    EXPECT_EQ(standard.GetDACPortExpanderVal_SetDAC(0, 0, &word), WARNING_AI_EXCITATION_ADJUSTED);
    EXPECT_EQ(Hardware(Events(0)), (Lines{"E 700000", "A 20000", "B 18724"}));

    // The same table without the code of its lower point: the error stays,
    // the expander is written, the DACs keep their codes.
    SetBase(Calibration(R"(<AI_ExcCur Unit="mA" Tag="0"><ID0>100</ID0><ID1>0</ID1></AI_ExcCur>)",
                        R"(<ExcCur Tag="0"><ID0>30000</ID0></ExcCur>)"));
    // The word starts afresh; compared with the first half, bit 22 is now missing from the written
    // word and both DAC lines are gone.
    word = 0x100000;
    EXPECT_EQ(standard.GetDACPortExpanderVal_SetDAC(0, 0, &word), ERR_INTERNAL_ERROR);
    EXPECT_EQ(Hardware(Events(0)), (Lines{"E 300000"}));
}

// One channel asks for "Short" and another for "CalSource", which a board cannot serve together.
// Updating channel 1, which uses neither, reports the conflict too but must still write its own
// words.
TEST_F(Multi7402UpdateTest, MixedSourcesAreReportedAndTheHardwareStillWritten)
{
    Ai(0).InputType = kInputShort;
    Ai(3).InputType = kInputCalSource;
    ChannelUpdateAI_7402_MULTI_STD standard;
    EXPECT_EQ(standard.UpdateChannel(0, 1), ERR_INTERNAL_ERROR);
    // After a reset bit 12 is written alone before the full word; on STD it also stays set in the
    // full word.
    EXPECT_THAT(Hardware(Events(1)), ElementsAre("E 1000", "E " + Hex(kStdPlain | 0x1000)));
    EXPECT_EQ(standard.finalizeUpdate(0), ERR_INTERNAL_ERROR);
    // "Short" in use: neither source bit.
    EXPECT_THAT(Events(0), ElementsAre("SRC 00"));

    // Describes the board as S1 and resets the channels, so the inputs have to be set again and
    // the first word has bit 12 alone once more.
    Describe("ORVAN-7402-MULTI", 0x2105202, 0x04010001);
    Ai(0).InputType = kInputShort;
    Ai(3).InputType = kInputCalSource;
    ChannelUpdateAI_7402_MULTI_S1 s1;
    EXPECT_EQ(s1.UpdateChannel(0, 1), ERR_INTERNAL_ERROR);
    // Mode "Voltage" turns the excitation bit on.
    EXPECT_THAT(Hardware(Events(1)), ElementsAre("E 1000", "E " + Hex(kS1Plain | 0x200000)));
}

// The read byte 0xFF lets each kept bit be seen. Bit 3 must survive and the upper four bits must
// go; bit 0 stands for "CalSource", bit 1 for "ExtRef" and bit 2 for a channel in mode "CAN", so
// 0x0D is 8 + 4 + 1.
TEST_F(Multi7402UpdateTest, SourceExpanderBitsKeepBitThreeAsRead)
{
    ChannelUpdateAI_7402_MULTI_STD standard;
    // The source expander reads 0xFF.
    board_traffic::table.i2cReadByteNoStartStop = [](uint32_t h, uint8_t* byte) {
        // The recorder still sees the read; just the byte handed back is replaced.
        board_traffic::ReadByte(h, true);
        *byte = 0xFF;
        return static_cast<int32_t>(ApiSuccess);
    };
    DevInstallSimulationBackend(&board_traffic::table);
    const struct {
        uint32_t input3, mode0;
        const char* byte;
    } cases[] = {
        {kInputCalSource, 1, "09"}, {kAiInputExtRef, 1, "0A"}, {kAiInputDIFF, 1, "08"}, {kInputCalSource, kAiModeCAN, "0D"},
    };
    for (const auto& c : cases) {
        Ai(3).InputType = c.input3;
        Ai(0).Mode = c.mode0;
        EXPECT_EQ(standard.finalizeUpdate(0), ERR_NONE);
        EXPECT_THAT(Events(0), ElementsAre(std::string("SRC ") + c.byte));
    }
    // A failed read writes nothing back: bit 3 drives the CAN termination.
    board_traffic::traffic.failAddressByte = 0x71;
    // 0x71 is address byte 0x70 with the read bit set, so the read fails while a write could still
    // go through and would show up below.
    EXPECT_GT(standard.finalizeUpdate(0), 0);
    for (const std::string& e : Events(0))
        EXPECT_NE(e.rfind("SRC", 0), 0u) << e;
}

// In mode "CAN" the STD updater ignores the channel's other settings and writes one fixed word.
TEST_F(Multi7402UpdateTest, StdCanModeWritesTheFixedWordAndExcitation)
{
    Ai(2).Mode = kAiModeCAN;
    // If it were used, DAC B would get 8000; the expected 45000 is 200 mA from the Tag 0 table,
    // 18000 + 180 x 150.
    Ai(2).Excitation = {4.0f, kMilliAmpere};   // ignored in mode "CAN"
    ChannelUpdateAI_7402_MULTI_STD standard;
    EXPECT_EQ(standard.UpdateChannel(0, 2), ERR_NONE);
    // 24 V from the voltage table, 200 mA from the Tag-0 table; the indicator
    // is switched on and stays on.
    EXPECT_THAT(Events(2), ElementsAre("IND 00", "IND 00", "E 60880F", "A 48000", "wait 2", "B 45000"));
    EXPECT_EQ(Shadow(2), 0x60880Fu);

    // On S1 the mode is updated like any other channel.
    Describe("ORVAN-7402-MULTI", 0x2105202, 0x04010001);
    Ai(2).Mode = kAiModeCAN;
    ChannelUpdateAI_7402_MULTI_S1 s1;
    EXPECT_EQ(s1.UpdateChannel(0, 2), ERR_NONE);
    // Not the fixed word but the plain one, and without bit 21, which S1 sets in mode "Voltage".
    EXPECT_THAT(Hardware(Events(2)), ElementsAre("E 1000", "E " + Hex(kS1Plain)));
}

// Follows one channel through repeated updates, since the traffic depends on the shadow word left
// by the update before.
TEST_F(Multi7402UpdateTest, PreStepsAndUnchangedWords)
{
    ChannelUpdateAI_7402_MULTI_STD standard;
    // A current excitation after reset: bit 12 alone first, then 20 ms.
    Ai(0).Excitation = {4.0f, kMilliAmpere};
    EXPECT_EQ(standard.UpdateChannel(0, 0), ERR_NONE);
    // Bits 21 and 22 for the excitation and bit 12 for the Tag 1 current table; together with the
    // plain word this is 0x72BC1F.
    const uint32_t full = kStdPlain | 0x601000;
    // (The IIR step's two settle times come first.)
    EXPECT_THAT(Events(0), ElementsAre("IND 00", "wait 2", "wait 2", "E 1000", "wait 20", "E " + Hex(full), "wait 20",
                                       "A 48000", "wait 2", "B 8000", "IND 01"));
    EXPECT_EQ(Shadow(0), full);
    // Unchanged: the DACs again, no final expander word, no pre-step.
    EXPECT_EQ(standard.UpdateChannel(0, 0), ERR_NONE);
    // The word written before the DACs equals the final one, so it appears once.
    EXPECT_THAT(Hardware(Events(0)), ElementsAre("E " + Hex(full), "A 48000", "B 8000"));

    // A voltage excitation never pre-writes; bit 12 of the old word is kept.
    Ai(1).Excitation = {10.0f, UNIT_VOLT};
    EXPECT_EQ(standard.UpdateChannel(0, 1), ERR_NONE);
    EXPECT_THAT(Hardware(Events(1)), ElementsAre("E " + Hex(kStdPlain | 0x600000), "A 20000", "B 22500"));
    // Imitates a word with bit 12 left from a current excitation. The first write keeps that bit
    // while the DACs change, and a final word clears it.
    Shadow(1) = 0x1000;
    EXPECT_EQ(standard.UpdateChannel(0, 1), ERR_NONE);
    EXPECT_THAT(Hardware(Events(1)), ElementsAre("E " + Hex(kStdPlain | 0x601000), "A 20000", "B 22500", "E " + Hex(kStdPlain | 0x600000)));

    // S1 after reset: 0x1000 alone, then the word (mode "Voltage" turns the
    // excitation bit on); bit 12 is left clear, so the next update sets it
    // on its own again.
    Describe("ORVAN-7402-MULTI", 0x2105202, 0x04010001);
    ChannelUpdateAI_7402_MULTI_S1 s1;
    const uint32_t word = kS1Plain | 0x200000;
    EXPECT_EQ(s1.UpdateChannel(0, 0), ERR_NONE);
    EXPECT_THAT(Events(0), ElementsAre("wait 2", "wait 2", "E 1000", "E " + Hex(word)));
    EXPECT_EQ(s1.UpdateChannel(0, 0), ERR_NONE);
    // The word before had bit 12 clear, so this update writes the full word with the bit added and
    // then without it, instead of starting from 0x1000.
    EXPECT_THAT(Events(0), ElementsAre("wait 2", "wait 2", "E " + Hex(word | 0x1000), "E " + Hex(word)));
}

// Buses exist for channels 0 to 7. Channels 8 and 31 are valid indices of the record but have no
// bus, so they get another error than an index outside the record.
TEST_F(Multi7402UpdateTest, ChannelsWithoutABusAnswer769AndWriteNothing)
{
    // The count covers all channels of the record, so the refusal does not come from a channel the
    // board lacks.
    BoardProps[0].propChannelCount[KIND_AI] = BoardProps[0].hwChannelCount[KIND_AI] = 32;
    ChannelUpdateAI_7402_MULTI_STD standard;
    ChannelUpdateAI_7402_MULTI_S1 s1;
    for (const int channel : {8, 31}) {
        for (const float volts : {10.0f, kNotUsed}) {
            // With and without an excitation, and in both modes, so the refusal is checked on the
            // different paths to the expander and the DACs.
            Ai(channel).Excitation = {volts, volts == kNotUsed ? UNIT_KEYWORD : UNIT_VOLT};
            for (const uint32_t mode : {1u, kAiModeCAN}) {
                Ai(channel).Mode = mode;
                EXPECT_EQ(standard.UpdateChannel(0, channel), ERR_INVALID_CHANNEL_NO) << channel;
                EXPECT_EQ(s1.UpdateChannel(0, channel), ERR_INVALID_CHANNEL_NO) << channel;
                // Other traffic is allowed; writes to the channel expander (44) and the DACs (1E)
                // are not. Taking the lines here also empties the recording for the check at the
                // end.
                for (const std::string& l : BoardTraffic::Take())
                    EXPECT_TRUE(l.rfind("W 44", 0) != 0 && l.rfind("W 1E", 0) != 0) << l;
            }
        }
    }
    // Indices outside the records touch nothing.
    for (ChannelUpdateAI_7402_MULTI_common* variant : {static_cast<ChannelUpdateAI_7402_MULTI_common*>(&standard),
                                                        static_cast<ChannelUpdateAI_7402_MULTI_common*>(&s1)}) {
        // Bad boards and bad channels, on both sides of the range, must be turned away before any
        // bus access.
        EXPECT_EQ(variant->UpdateChannel(129, 0), ERR_BOARD_NOT_FOUND);
        EXPECT_EQ(variant->UpdateChannel(0, 32), ERR_AI_CHANNEL_NOT_VALID);
        EXPECT_EQ(variant->UpdateChannel(0, -1), ERR_AI_CHANNEL_NOT_VALID);
        EXPECT_EQ(variant->UpdateChannelFactor(-1, 0), ERR_BOARD_NOT_FOUND);
        EXPECT_EQ(variant->UpdateChannelOffset(0, 32), ERR_AI_CHANNEL_NOT_VALID);
    }
    EXPECT_THAT(BoardTraffic::Take(), IsEmpty());
}

// The expected numbers come from the calibration document: 50 is the monitor gain and 1.002 the
// correction of the 50 ohm shunt. The variants differ: for 3WireType2 the factor is 1 on STD and 2
// on S1.
TEST_F(Multi7402UpdateTest, FactorAndOffsetPerVariant)
{
    ChannelUpdateAI_7402_MULTI_STD standard;
    ChannelUpdateAI_7402_MULTI_S1 s1;
    // Given by its bits, so the expected factor is one exact float; the last line of the test ties
    // it to 1.0013.
    const float highPass = std::bit_cast<float>(0x3F802A99u);
    const struct {
        const char* name;
        ChannelUpdateAI_7402_MULTI_common* variant;
        uint32_t mode, input;
        float hp;
        float factor, offset;
    } cases[] = {
        {"STD plain", &standard, 1, kAiInputDIFF, kNotUsed, 1.0f, 0.0f},
        {"STD 3Wire", &standard, 1, kInput3Wire, kNotUsed, 2.0f, 0.0f},
        {"STD high-pass", &standard, 1, kAiInputDIFF, 1.0f, highPass, 0.0f},
        {"STD high-pass 0", &standard, 1, kAiInputDIFF, 0.0f, 1.0f, 0.0f},
        {"STD monitor", &standard, kModeExcCurMonitor, kAiInputDIFF, kNotUsed, 50.0f, 0.0f},
        {"STD 3WireType2", &standard, 1, kInput3WireType2, kNotUsed, 1.0f, 35.0f},
        {"S1 current", &s1, kModeCurrent, kAiInputDIFF, 1.0f, 1.002f, 0.0f},
        {"S1 3WireType2", &s1, 1, kInput3WireType2, 1.0f, 2.0f, 35.0f},
        {"S1 3Wire", &s1, 1, kInput3Wire, kNotUsed, 2.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BOARD_AI_CHANNEL_PROP& ai = Ai(4);
        ai.Mode = c.mode;
        ai.InputType = c.input;
        ai.HPFilterVal = c.hp;
        ai.Excitation = {3.0f, kMilliAmpere};   // 10 + 2 x 12.5 mV on the lines
        ai.ShuntType = kShuntInternal;
        // Equals nominal shunt ID1, whose correction factor the S1 current case expects.
        ai.ShuntResistance = {50.0f, UNIT_OHM};
        // No case expects -7, so a field that is not written fails the comparison.
        ai.ChannelFactor = ai.ChannelOffset = -7.0f;
        EXPECT_EQ(c.variant->UpdateChannelFactor(0, 4), ERR_NONE);
        EXPECT_EQ(c.variant->UpdateChannelOffset(0, 4), ERR_NONE);
        EXPECT_FLOAT_EQ(ai.ChannelFactor, c.factor);
        EXPECT_NEAR(ai.ChannelOffset, c.offset, 1e-4);
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(highPass), std::bit_cast<uint32_t>(1.0013f));
}

// 100000 addresses all channels in one call. The board-wide source step has to come last, after
// the channel's own writes.
TEST_F(Multi7402UpdateTest, LoopRunsTheStdBoardAndItsSourceStep)
{
    Ai(0).Used = 1;
    Ai(0).InputType = kInputCalSource;
    BoardProps[0].channelStates.ai[0].Changed = 1;
    EXPECT_EQ(paramupdateai::ParamUpdateChannelAI(0, 100000), ERR_NONE);
    const Lines events = Events(0);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "SRC 01");
    // The loop clears the mark after a successful update, so the next call would leave the channel
    // alone.
    EXPECT_EQ(BoardProps[0].channelStates.ai[0].Changed, 0);
}

// On S1 the calibration source is switched through the word of channel 6, even when another
// channel asks for it.
TEST_F(Multi7402UpdateTest, S1FinalStepRewritesChannelSixAfterEightMs)
{
    Describe("ORVAN-7402-MULTI", 0x2105202, 0x04010001);
    Ai(2).InputType = kInputCalSource;
    // An earlier word with bit 12 set; the rewrite is expected to drop that bit and add bits 21
    // and 22.
    Shadow(6) = kS1Plain | 0x1000;
    ChannelUpdateAI_7402_MULTI_S1 s1;
    EXPECT_EQ(s1.finalizeUpdate(0), ERR_NONE);
    // Channel 6 carries the board-wide "CalSource" bit 22.
    EXPECT_THAT(Events(6), ElementsAre("wait 2", "wait 2", "E " + Hex(kS1Plain | 0x200000 | 0x400000), "wait 8"));
}

// The final step rewrites channel 6 only on a board whose features declare
// it (the catalogue's S1 board declares eight). A board without channel 6
// answers 0 with no bus traffic and no wait, and its record of channel 6
// stays as it was.
TEST_F(Multi7402UpdateTest, S1FinalStepRewritesChannelSixOnlyWhereTheBoardHasIt)
{
    // Six and seven channels mark the border: channel 6 is the seventh, so it exists only from a
    // count of seven.
    const struct {
        uint32_t channels;
        bool rewrites;
    } cases[] = {{4, false}, {6, false}, {7, true}, {8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        Describe("ORVAN-7402-MULTI", 0x2105202, 0x04010001);
        BoardProps[0].propChannelCount[KIND_AI] = BoardProps[0].hwChannelCount[KIND_AI] = c.channels;
        Ai(2).InputType = kInputCalSource;
        Shadow(6) = kS1Plain | 0x1000;
        // Empties the recording, so the check for no traffic covers finalizeUpdate alone.
        BoardTraffic::Take();
        ChannelUpdateAI_7402_MULTI_S1 s1;
        EXPECT_EQ(s1.finalizeUpdate(0), ERR_NONE);
        if (c.rewrites) {
            EXPECT_THAT(Events(6),
                        ElementsAre("wait 2", "wait 2", "E " + Hex(kS1Plain | 0x200000 | 0x400000), "wait 8"));
        } else {
            EXPECT_THAT(BoardTraffic::Take(), IsEmpty());
            // The stored word must still have bit 12, which shows that the record was not prepared
            // for a write that never came.
            EXPECT_EQ(Shadow(6), kS1Plain | 0x1000);
        }
    }
}

// The whole update of an S1 board answers 0 and writes the bus of every
// channel it updates, and no other (the final step used to add the errors of
// a missing channel 6). With "CalSource" on channel 2 the eight-channel
// board's channel 6 is written again at the end, its word carrying bit 22,
// also when only channel 2 changed; a four-channel board has no channel to
// carry the bit.
TEST_F(Multi7402UpdateTest, LoopOfAnS1BoardWritesItsChannelsAndTheSourceChannelAndAnswersZero)
{
    // The last case has all eight channels in use but one changed: only bus 2 and, for the source
    // bit, bus 6 may be selected.
    const struct {
        int channels;
        bool onlyChannelTwoChanged;
        std::vector<int> buses;  // the channels whose bus the update selects
    } cases[] = {{4, false, {0, 1, 2, 3}}, {8, false, {0, 1, 2, 3, 4, 5, 6, 7}}, {8, true, {2, 6}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + (c.onlyChannelTwoChanged ? " channels, channel 2 changed" : " channels"));
        Describe("ORVAN-7402-MULTI", 0x2105202, 0x04010001);
        BoardProps[0].propChannelCount[KIND_AI] = BoardProps[0].hwChannelCount[KIND_AI] = c.channels;
        for (int n = 0; n < c.channels; ++n) {
            Ai(n).Used = 1;
            BoardProps[0].channelStates.ai[n].Changed = c.onlyChannelTwoChanged ? n == 2 : 1;
        }
        Ai(2).InputType = kInputCalSource;
        BoardTraffic::Take();
        EXPECT_EQ(paramupdateai::ParamUpdateChannelAI(0, 100000), ERR_NONE);
        const Lines traffic = BoardTraffic::Take();
        // Goes over all eight buses, including those the board does not have, so an unwanted
        // access is found as well as a missing one.
        for (int n = 0; n < 8; ++n) {
            char bus[24];
            std::snprintf(bus, sizeof bus, "bus %08X", 0x10000u << n);
            const bool expected = std::find(c.buses.begin(), c.buses.end(), n) != c.buses.end();
            EXPECT_EQ(std::find(traffic.begin(), traffic.end(), bus) != traffic.end(), expected) << bus;
        }
        // Seven channels are needed to have a channel 6.
        const bool sourceChannel = c.channels > 6;
        // Looks at bits 22 and 23 alone: bit 22 must be set in channel 6 and both must be clear in
        // the others, also in channel 2, which asked for the source.
        for (int n = 0; n < 8; ++n)
            EXPECT_EQ(Shadow(n) & 0xC00000u, n == 6 && sourceChannel ? 0x400000u : 0u) << n;
        if (sourceChannel) {
            // The final rewrite selects channel 6's bus after every other
            // channel's update.
            const auto last = std::find_if(traffic.rbegin(), traffic.rend(),
                                           [](const std::string& l) { return l.rfind("bus ", 0) == 0; });
            ASSERT_NE(last, traffic.rend());
            // Bus 00400000 is 0x10000 shifted by 6, so the last bus selected is that of channel 6.
            EXPECT_EQ(*last, "bus 00400000");
        }
    }
}

} // namespace
