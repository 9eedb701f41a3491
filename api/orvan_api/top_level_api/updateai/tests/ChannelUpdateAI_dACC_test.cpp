/*
 * Drives the analog input channel updaters against a simulated board and checks the register
 * words, DAC codes, relay waits and error results they produce. The fixture replaces the
 * calibration access with a fake and records the board traffic as text lines, which static helpers
 * decode back into words, codes and volts. A test has Describe fill board 0 and its calibration,
 * changes channel properties or calibration nodes, runs an updater directly or through
 * ParamUpdateChannelAI, then compares the traffic and the channel state. Taking the traffic
 * empties the record, so what a check sees depends on where the previous take was.
 */
#include "ChannelUpdateAI.h"
#include "ChannelUpdateAIModels.h"

#include "../../../tests/unit_support/simulated_boards.h"
#include "../../tests/board_traffic.h"
#include "ApiErrorCodes.h"
#include "CalAccess.h"
#include "ParamUpdateChannelAi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace paramupdateai;
using ::testing::Contains;
using Lines = std::vector<std::string>;

// Calibration lookup backed by a map that tests edit directly. Only the channel selects the node;
// the board and the third argument are ignored. Erasing a channel's entry is how a test makes the
// lookup fail.
struct FakeCalAccess : cal::CalAccessBase {
    std::map<int, _sValNode> nodes;
    int32_t failure = ERR_INTERNAL_ERROR;
    int32_t getHWRangeNode(int, int channel, int32_t, _sValNode& node) override
    {
        const auto it = nodes.find(channel);
        // On failure the caller's node is left untouched, so the updater goes on with whatever it
        // had put there itself.
        if (it == nodes.end())
            return failure;
        node = it->second;
        return ERR_NONE;
    }
};

// The calibration of the tests: excitation limits r0 = 10 mA and r1 = 5 mA,
// currents 10, 8, 6, 4, 2 mA with DAC codes 50000..12000 on channels 0 and
// 3, and limit monitors whose codes are 1000 + 10 x volts.
std::string Calibration(const std::string& currents = "<ID0>10</ID0><ID1>8</ID1><ID2>6</ID2><ID3>4</ID3><ID4>2</ID4>")
{
    // All eight channels get identical tables, so an expected code holds for whichever of them a
    // test picks. The codes fall by 5000 per mA from 10 down to 4 mA and by 4000 per mA from 4 to
    // 2 mA; that bend is what lets a test tell which pair of entries was used.
    std::string channels;
    for (int c = 0; c < 8; ++c) {
        const std::string n = std::to_string(c);
        channels += "<AI" + n +
                    "><ExcCur><Table><ID0>50000</ID0><ID1>40000</ID1><ID2>30000</ID2><ID3>20000</ID3><ID4>12000</ID4>"
                    "</Table></ExcCur><MonitorInPos><ID0>2000</ID0><ID1>0</ID1></MonitorInPos>"
                    "<MonitorInNeg><ID0>2000</ID0><ID1>0</ID1></MonitorInNeg></AI" +
                    n + ">";
    }
    // Only the current column can be replaced by the caller; the DAC codes stay five entries long.
    // The monitor table pairs +100 V with code 2000 and -100 V with code 0, which gives 10 codes
    // per volt and code 1000 at 0 V.
    return "<BaseEEPROM><CalMethod><AI_ExcCur><Range><ID0>10</ID0><ID1>5</ID1></Range><Table>" + currents +
           "</Table></AI_ExcCur><AI_Monitor><Table><ID0>100</ID0><ID1>-100</ID1></Table></AI_Monitor>"
           "<CNT_Threshold><Range><ID0>10</ID0></Range></CNT_Threshold>"
           "<CNT_ReTrigger><Range><ID0>10</ID0></Range></CNT_ReTrigger></CalMethod><BaseCal>" +
           channels +
           "<CNT0><Range><ID0><Threshold><ID0>4000</ID0><ID1>2000</ID1></Threshold>"
           "<ReTrigger><ID0>3000</ID0><ID1>1000</ID1></ReTrigger></ID0></Range></CNT0></BaseCal></BaseEEPROM>";
}

class DaccUpdateTest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        SimulatedBoardsTest::SetUp();
        m_traffic = std::make_unique<BoardTraffic>();
        m_cal = std::make_shared<FakeCalAccess>();
        // The lambda holds its own shared pointer to the same fake, so edits a test makes to
        // m_cal->nodes later are seen by accesses already handed out.
        cal::SetCalAccessFactory([cal = m_cal](int) { return cal; });
    }
    void TearDown() override
    {
        // The factory is global and would otherwise keep this test's fake alive and hand it to the
        // next test. It goes before the base class takes the simulated boards down.
        cal::SetCalAccessFactory(nullptr);
        m_traffic.reset();
        SimulatedBoardsTest::TearDown();
    }
    // Puts board 0 into a known state and can be called repeatedly within one test. The board name
    // decides which updater class the factory picks. The ASSERT inside returns from this helper
    // only, so a calibration that does not parse marks the test failed but does not stop the
    // caller.
    void Describe(const char* name, uint32_t channels, const std::string& calibration = Calibration())
    {
        BOARD_PROP& record = BoardProps[0];
        std::memset(record.identity.boardName, 0, sizeof record.identity.boardName);
        // The buffer was zeroed just before and one byte less than its size is copied, so the name
        // stays terminated even if it is cut.
        std::strncpy(record.identity.boardName, name, sizeof record.identity.boardName - 1);
        record.identity.baseModelId = 0;
        record.propChannelCount[KIND_AI] = record.hwChannelCount[KIND_AI] = channels;
        record.open = 1;
        // Every channel starts as a differential IEPE input with filters and excitation marked as
        // not used, so a test sets only the property it is about.
        for (BOARD_AI_CHANNEL_PROP& ai : record.channels.ai) {
            ai = BOARD_AI_CHANNEL_PROP{};
            ai.InputType = kAiInputDIFF;
            ai.Mode = kAiModeIEPE;
            ai.LPFilterVal = ai.HPFilterVal = MarkerFloat(KEYWORD_PARAM_NOT_USED);
            ai.Excitation = {MarkerFloat(KEYWORD_PARAM_NOT_USED), UNIT_KEYWORD};
        }
        // A cleared state makes the next update count as the first write after start, which
        // affects the relay sequence.
        for (ChannelUpdateState& state : record.channelStates.ai)
            state = ChannelUpdateState{};
        auto document = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(document->load_string(calibration.c_str()));
        Board(0)->setBaseE2PromXML(document, E2PROM_SOURCE_DEFAULT);
        // Sixteen nodes are filled, more than the eight channels described, so an update of
        // channel 9 gets past the calibration lookup and fails later, at the bus.
        for (int c = 0; c < 16; ++c)
            m_cal->nodes[c] = {0, 10.0f};
    }
    static BOARD_AI_CHANNEL_PROP& Ai(int c) { return BoardProps[0].channels.ai[c]; }
    static ChannelUpdateState& State(int c) { return BoardProps[0].channelStates.ai[c]; }
    // Returns what was recorded since the last call and clears it. Call it once per step and keep
    // the result if several checks need it.
    static Lines Traffic() { return BoardTraffic::Take(); }
    // The I2C writes at an address byte.
    static Lines WritesTo(const Lines& lines, const std::string& address)
    {
        Lines out;
        for (const std::string& l : lines)
            if (l.rfind("W " + address + " ", 0) == 0)
                out.push_back(l);
        return out;
    }
    // The expander words written to channel c (register 2, low byte first).
    static std::vector<uint32_t> Words(const Lines& lines, int c)
    {
        // Each channel's expander sits two addresses above the previous one: channel 3 gives 0x40
        // + 6 = 0x46.
        char address[4];
        std::snprintf(address, sizeof address, "%02X", 0x40 + 2 * c);
        std::vector<uint32_t> out;
        for (const std::string& l : WritesTo(lines, address))
            if (l.size() == 13 && l.substr(5, 2) == "02")
                out.push_back(std::stoul(l.substr(11, 2), nullptr, 16) << 8 | std::stoul(l.substr(8, 2), nullptr, 16));
        return out;
    }
    // The DAC8568 writes: "reg 90" words.
    static Lines DacWrites(const Lines& lines)
    {
        Lines out;
        for (const std::string& l : lines)
            if (l.rfind("reg 90 ", 0) == 0)
                out.push_back(l.substr(7));
        return out;
    }
    // The limit monitor's four thresholds of channel 0 in volts (positive
    // high and low, negative high and low), from the codes written.
    static std::vector<double> Monitor(const Lines& lines)
    {
        // Address 42 is also what Words computes for the expander of channel 1, so pass in only
        // the traffic of a monitor update. These registers are written high byte first, the
        // reverse of the expander.
        std::map<int, int> codes;
        for (const std::string& l : WritesTo(lines, "42"))
            codes[std::stoi(l.substr(5, 2), nullptr, 16)] =
                std::stoi(l.substr(8, 2), nullptr, 16) << 8 | std::stoi(l.substr(11, 2), nullptr, 16);
        // A register that was not written becomes NAN, which fails any EXPECT_NEAR instead of
        // passing as some voltage. Code 2300 reads as (2300 - 1000) / 10 = 130 V.
        auto volts = [&](int reg) { return codes.count(reg) ? (codes[reg] - 1000) / 10.0 : NAN; };
        return {volts(5), volts(4), volts(8), volts(7)};
    }

    std::unique_ptr<BoardTraffic> m_traffic;
    std::shared_ptr<FakeCalAccess> m_cal;
};

// The DAC8568 code of a "reg 90" word (channel in bits 20..23).
uint32_t DacCode(const std::string& word) { return (std::stoul(word, nullptr, 16) >> 4) & 0xFFFF; }

// The bits Describe's defaults add to every range word: 0xC for the differential input and 0x10
// for excitation switched off.
constexpr uint32_t kDiffNoExcitation = 0xC | 0x10;

TEST_F(DaccUpdateTest, FactoryGivesTheDaccClassesAndTheLoopRunsThem)
{
    const struct {
        const char* name;
        bool is5216;
    } cases[] = {{"ORVAN-7402-dACC-8-D", false}, {"ORVAN-5216-dACC-8-D", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Describe(c.name, 8);
        ChannelUpdatePtr updater;
        ASSERT_EQ(GetChannelUpdater(0, 0, updater), ERR_NONE);
        EXPECT_EQ(dynamic_cast<ChannelUpdateAI_5216_dACC*>(updater.get()) != nullptr, c.is5216);
        // Holds for both boards: the 5216 updater is also a 7402 updater, so only the cast before
        // this one tells them apart.
        EXPECT_NE(dynamic_cast<ChannelUpdateAI_7402_dACC*>(updater.get()), nullptr);
        Ai(0).Used = 1;
        State(0).Changed = 1;
        // Describe fills the nodes again on the next pass, so the erased entry affects this board
        // only.
        m_cal->nodes.erase(0);   // a failing calibration access is reported, not a missing updater
        const int32_t result = paramupdateai::ParamUpdateChannelAI(0, 0);
        EXPECT_NE(result, ERR_BOARD_TYPE_NOT_VALID);
        EXPECT_NE(result, ERR_NONE);
        EXPECT_FALSE(Words(Traffic(), 0).empty());
    }
}

TEST_F(DaccUpdateTest, RangeCodesOf7402)
{
    Describe("ORVAN-7402-dACC-8-D", 8);
    ChannelUpdateAI_7402_dACC updater;
    // HwShadow0 keeps bit 16 of the range code although the expander word has only 16 bits. ID 9
    // is outside the range list of this board: it is refused, yet the code of ID 0 is still
    // applied.
    const struct {
        int id;
        uint32_t word;
        int32_t result;
    } cases[] = {{0, 0x100C2, ERR_NONE},
                 {3, 0x82, ERR_NONE},
                 {4, 0x80, ERR_NONE},
                 {8, 0x280, ERR_NONE},
                 {9, 0x100C2, ERROR_AI_RANGE_NOT_VALID}};
    for (const auto& c : cases) {
        State(1) = ChannelUpdateState{};
        m_cal->nodes[1] = {c.id, 10.0f};
        EXPECT_EQ(updater.UpdateChannel(0, 1), c.result) << c.id;
        EXPECT_EQ(State(1).HwShadow0, c.word | kDiffNoExcitation) << c.id;
    }
    // A failed lookup still writes the first code and reports its error.
    m_cal->nodes.erase(1);
    State(1) = ChannelUpdateState{};
    EXPECT_NE(updater.UpdateChannel(0, 1), ERR_NONE);
    EXPECT_EQ(State(1).HwShadow0, 0x100C2 | kDiffNoExcitation);
    // One word for each of the five cases and one for the failed lookup; the traffic was not taken
    // in between.
    EXPECT_EQ(Words(Traffic(), 1).size(), 6u);
}

TEST_F(DaccUpdateTest, FilterAndInputTypeBits)
{
    Describe("ORVAN-7402-dACC-8-D", 8);
    auto document = std::make_shared<pugi::xml_document>();
    ASSERT_TRUE(document->load_string(
        "<Board><Variable><LPFlt><ID0>1000</ID0><ID1>2000</ID1><ID2>58000</ID2><ID3>4000</ID3><ID4>5000</ID4>"
        "<ID5>6000</ID5></LPFlt><HPFlt><ID0>0</ID0><ID1>0.5</ID1><ID2>1</ID2><ID3>2</ID3><ID4>3</ID4><ID5>4</ID5>"
        "</HPFlt></Variable></Board>"));
    Board(0)->setPropertiesXML(document);
    ChannelUpdateAI_7402_dACC updater;
    const float notUsed = MarkerFloat(KEYWORD_PARAM_NOT_USED);
    // Being listed in the board properties is not enough: 6000 and 4 are both listed at ID5 and
    // are still refused with their filter bits cleared. The input type overrides bits 6 and 7 of
    // the range code, as the short case clears both and the calibration source keeps only 0x40. An
    // unknown input type reports an error but leaves the differential bits.
    const struct {
        float lowPass, highPass;
        uint32_t inputType;
        uint32_t set, cleared;
        int32_t result;
    } cases[] = {
        {2000.0f, notUsed, kAiInputDIFF, 0x4000 | 0xC, 0x8000, ERR_NONE},
        {4000.0f, notUsed, kAiInputDIFF, 0xC000, 0, ERR_NONE},
        {6000.0f, notUsed, kAiInputDIFF, 0, 0xC000, ERROR_AI_LPFILTER_VAL_NOT_VALID},
        {notUsed, 1.0f, kAiInputDIFF, 0x401, 0xC000 | 0x800, ERR_NONE},
        {notUsed, 3.0f, kAiInputDIFF, 0xC01, 0, ERR_NONE},
        {notUsed, 4.0f, kAiInputDIFF, 0, 0xC01, ERROR_AI_HPFILTER_VAL_NOT_VALID},
        {notUsed, notUsed, kAiInputShort, 0, 0xC0 | 0xC01, ERR_NONE},
        {notUsed, notUsed, kAiInputCalSource, 0x40, 0x80, ERR_NONE},
        {notUsed, notUsed, kAiInputSE, 0x8, 0x4, ERR_NONE},
        {notUsed, notUsed, 7, 0xC, 0, ERROR_AI_INPUTTYPE_NOT_VALID},   // "BRFULL"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lowPass << " " << c.highPass << " " << c.inputType);
        Ai(2).LPFilterVal = c.lowPass;
        Ai(2).HPFilterVal = c.highPass;
        Ai(2).InputType = c.inputType;
        EXPECT_EQ(updater.UpdateChannel(0, 2), c.result);
        // All bits of set must be on and all bits of cleared off; bits named in neither are left
        // unchecked.
        EXPECT_EQ(State(2).HwShadow0 & c.set, c.set);
        EXPECT_EQ(State(2).HwShadow0 & c.cleared, 0u);
    }
    // "Auto": the corner goes through the item setter (refused here, the
    // board has no property model), and the channel keeps "Auto".
    BoardProps[0].AcqProp.SampleRate = 10000.0f;
    Ai(2).InputType = kAiInputDIFF;
    Ai(2).HPFilterVal = notUsed;
    Ai(2).LPFilterVal = MarkerFloat(KEYWORD_AUTO);
    updater.UpdateChannel(0, 2);
    EXPECT_EQ(Ai(2).LPFilterVal, MarkerFloat(KEYWORD_AUTO));
    Traffic();
}

TEST_F(DaccUpdateTest, RelaySequenceOfTheRangeGroups)
{
    Describe("ORVAN-7402-dACC-8-D", 8);
    ChannelUpdateAI_7402_dACC updater;
    // The first write after start: a word above 0xFFFF takes bit 13 first.
    EXPECT_EQ(updater.UpdateChannel(0, 3), ERR_NONE);
    const Lines first = Traffic();
    // Range ID 0 with the defaults gives 0x100DE. The low 16 bits go out with relay bit 13 alone,
    // and the second relay, bit 12, follows in the post update once WaitMs has passed.
    EXPECT_EQ(Words(first, 3), (std::vector<uint32_t>{0x20DE}));
    EXPECT_EQ(State(3).WaitMs, 5u);
    EXPECT_EQ(State(3).PostUpdateNeeded, 1);
    // Address byte 0x46, register 2, low byte first, after the bus selection.
    const auto at = std::find(first.begin(), first.end(), "W 46 02 DE 20");
    ASSERT_NE(at, first.end());
    EXPECT_EQ(*(at - 1), "bus 04000000");
    EXPECT_EQ(updater.PostUpdateChannel(0, 3), ERR_NONE);
    EXPECT_EQ(Words(Traffic(), 3), (std::vector<uint32_t>{0x30DE}));

    // Range ID 1 stays in the group: once, with both relays.
    State(3).PostUpdateNeeded = 0;
    m_cal->nodes[3] = {1, 10.0f};
    EXPECT_EQ(updater.UpdateChannel(0, 3), ERR_NONE);
    EXPECT_EQ(Words(Traffic(), 3), (std::vector<uint32_t>{0x30DC}));
    EXPECT_EQ(State(3).PostUpdateNeeded, 0);

    // Range ID 4 changes the group: bit 12, 5 ms through the loop, then both.
    m_cal->nodes[3] = {4, 10.0f};
    Ai(3).Used = 1;
    State(3).Changed = 1;
    // The loop runs both passes itself, so one call yields both words with the wait in between,
    // unlike the direct calls above.
    EXPECT_EQ(paramupdateai::ParamUpdateChannelAI(0, 3), ERR_NONE);
    const Lines loop = Traffic();
    EXPECT_EQ(Words(loop, 3), (std::vector<uint32_t>{0x109C, 0x309C}));
    const auto one = std::find(loop.begin(), loop.end(), "W 46 02 9C 10");
    const auto wait = std::find(loop.begin(), loop.end(), "wait 5");
    const auto both = std::find(loop.begin(), loop.end(), "W 46 02 9C 30");
    // If the first word or the wait were absent, find would return end() and the comparison would
    // fail. The last word is already assured by the check on Words.
    EXPECT_TRUE(one < wait && wait < both);
    // Calibration mode opens both relays in the settled word.
    Ai(3).Mode = kAiModeCalibration;
    EXPECT_EQ(updater.PostUpdateChannel(0, 3), ERR_NONE);
    EXPECT_EQ(Words(Traffic(), 3), (std::vector<uint32_t>{0x9C}));
}

TEST_F(DaccUpdateTest, ExcitationBitsAndDac)
{
    Describe("ORVAN-7402-dACC-8-D", 8);
    // The board also gets one counter channel, for the threshold DAC writes counted at the end of
    // each case.
    BoardProps[0].propChannelCount[KIND_CNT] = 1;
    BoardProps[0].channels.cnt[0] = BOARD_CNT_CHANNEL_PROP{};
    ChannelUpdateAI_7402_dACC updater;
    // Settings are in amperes, the calibration in mA. 3 mA is within the 5 mA limit, so it sets
    // 0x20 and takes 12000 + (3 - 2) x 4000 = 16000. 7 mA clears both bits and lies halfway
    // between 30000 and 40000. 0 mA switches excitation off and writes code 0 rather than the
    // table's 4000. 12 mA exceeds the 10 mA limit, so no DAC write follows.
    const struct {
        VALUEUNIT excitation;
        uint32_t bits;
        int32_t result;
        int dac;   // -1: no DAC write
    } cases[] = {
        {{MarkerFloat(KEYWORD_PARAM_NOT_USED), UNIT_AMPERE}, 0x10, ERR_NONE, -1},
        {{0.0f, UNIT_AMPERE}, 0x10, ERR_NONE, 0},
        {{0.003f, UNIT_AMPERE}, 0x20, ERR_NONE, 16000},
        {{0.007f, UNIT_AMPERE}, 0, ERR_NONE, 35000},
        {{0.012f, UNIT_AMPERE}, 0, ERROR_AI_EXCITATION_NOT_VALID, -1},
        {{5.0f, UNIT_VOLT}, 0x10, ERR_NONE, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.excitation.Val);
        Ai(0).Excitation = c.excitation;
        EXPECT_EQ(updater.UpdateChannel(0, 0), c.result);
        EXPECT_EQ(State(0).HwShadow0 & 0x30u, c.bits);
        const Lines lines = Traffic();
        const Lines dac = DacWrites(lines);
        if (c.dac < 0) {
            EXPECT_TRUE(dac.empty());
        } else {
            ASSERT_EQ(dac.size(), 1u);
            EXPECT_EQ(DacCode(dac[0]), static_cast<uint32_t>(c.dac));
        }
        EXPECT_EQ(Words(lines, 0).size(), 1u);
        // The counter threshold DAC of the input is written each time.
        EXPECT_EQ(WritesTo(lines, "18").size(), 2u);
    }
}

TEST_F(DaccUpdateTest, ExcitationTableLines)
{
    const std::string five = "<ID0>10</ID0><ID1>8</ID1><ID2>6</ID2><ID3>4</ID3><ID4>2</ID4>";
    // At 5 mA the line through 4 and 2 mA gives 12000 + 3 x 4000 = 24000, where the entries around
    // it, 6 and 4 mA, would give 25000. 30 mA extends the top line to 150000, which does not fit
    // 16 bits. With the unreadable entry read as 0 mA, the line runs from 10 mA at 50000 to 0 mA
    // at 40000, so 7 mA gives 47000.
    const struct {
        std::string currents;
        float I;
        int32_t result;
        int code;   // -1: no code
    } cases[] = {
        {five, 5.0f, ERR_NONE, 24000},                // entries 3 and 4, the low-range line
        {five, 10.0f, ERR_NONE, 50000},               // entries 0 and 1
        {five, 7.0f, ERR_NONE, 35000},                // entries 1 and 2
        {five, 0.0f, ERR_NONE, 4000},                 // below the last entry
        {five, 30.0f, ERR_INTERNAL_ERROR, -1},        // beyond 0xFFFF
        {"", 5.0f, ERR_INTERNAL_ERROR, -1},
        {"<ID0>10</ID0>", 5.0f, ERR_INTERNAL_ERROR, -1},
        {"<ID0>4</ID0><ID1>4</ID1>", 3.0f, ERR_INTERNAL_ERROR, -1},
        // An unreadable entry stops the search on the values held (it reads 0).
        {"<ID0>10</ID0><ID1>x</ID1><ID2>6</ID2>", 7.0f, ERR_INTERNAL_ERROR, 47000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.currents + " " + std::to_string(c.I));
        Describe("ORVAN-7402-dACC-8-D", 8, Calibration(c.currents));
        const ExcitationDac dac = ExcitationTableDacValue(0, 0, c.I, 5.0f);
        EXPECT_EQ(dac.result, c.result);
        // The result and the validity are separate: the unreadable entry reports an error and
        // still delivers a code.
        EXPECT_EQ(dac.valid, c.code >= 0);
        if (c.code >= 0) {
            EXPECT_EQ(dac.code, static_cast<uint32_t>(c.code));
        }
    }
    // Equal currents have no slope, so there is no code. The arguments are two currents, their two
    // codes, then the current wanted.
    EXPECT_EQ(LinearDacCode(1.0, 1.0, 5.0, 3.0, 2.0f), std::nullopt);
    EXPECT_EQ(LinearDacCode(2.0, 1.0, 0.0, 10.0, 3.0f), std::nullopt);   // negative
    // The same inputs as the line before: where LinearDacCode has no code to give, LinearDacValue
    // returns 0.
    EXPECT_EQ(LinearDacValue(2.0, 1.0, 0.0, 10.0, 3.0f), 0u);
    EXPECT_EQ(LinearDacCode(2.0, 1.0, 20.0, 10.0, 1.5f), 15u);
}

TEST_F(DaccUpdateTest, LimitMonitorPairs)
{
    Describe("ORVAN-7402-dACC-8-D", 8);
    ChannelUpdateAI_7402_dACC updater;
    const float notUsed = MarkerFloat(KEYWORD_PARAM_NOT_USED);
    // A node value of 10 gives limits of 1.25 times that, 12.5 V, while 12 takes the wide pair 130
    // and -40. Single-ended input narrows the negative side to 0.8 V, and a high-pass filter
    // widens the positive side alone. With IEPE, the negative high limit rises with the current,
    // from 1.0 V at 0 mA to 1.1 V at 4 mA.
    const struct {
        float node;
        uint32_t inputType, mode;
        float highPass;
        VALUEUNIT excitation;
        std::vector<double> volts;
    } cases[] = {
        {12.0f, kAiInputDIFF, 1, notUsed, {notUsed, UNIT_KEYWORD}, {130, -40, 130, -40}},
        {10.0f, kAiInputDIFF, 1, notUsed, {notUsed, UNIT_KEYWORD}, {12.5, -12.5, 12.5, -12.5}},
        {10.0f, kAiInputSE, 1, notUsed, {notUsed, UNIT_KEYWORD}, {12.5, -12.5, 0.8, -0.8}},
        {10.0f, kAiInputDIFF, 1, 1.0f, {notUsed, UNIT_KEYWORD}, {130, -40, 12.5, -12.5}},
        {10.0f, kAiInputDIFF, kAiModeIEPE, notUsed, {0.004f, UNIT_AMPERE}, {21, 2, 1.1, -12.5}},
        // The "not used" marker counts as 0 mA.
        {10.0f, kAiInputDIFF, kAiModeIEPE, notUsed, {notUsed, UNIT_AMPERE}, {21, 2, 1.0, -12.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.node << " " << c.inputType << " " << c.mode << " " << c.highPass);
        m_cal->nodes[0] = {0, c.node};
        Ai(0).InputType = c.inputType;
        Ai(0).Mode = c.mode;
        Ai(0).HPFilterVal = c.highPass;
        Ai(0).Excitation = c.excitation;
        EXPECT_EQ(updater.UpdateADCLimitMonitor(0, 0), ERR_NONE);
        const std::vector<double> volts = Monitor(Traffic());
        ASSERT_EQ(volts.size(), 4u);
        // One code is 0.1 V, so the tolerance of 0.05 V is half a code.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(volts[i], c.volts[i], 0.05) << i;
    }
    // A channel without a monitor group; indices checked before any access.
    EXPECT_NE(updater.UpdateADCLimitMonitor(0, 8), ERR_NONE);
    EXPECT_EQ(updater.UpdateChannel(0, 32), ERR_AI_CHANNEL_NOT_VALID);
    EXPECT_EQ(updater.PostUpdateChannel(129, 0), ERR_BOARD_NOT_FOUND);
    EXPECT_TRUE(Traffic().empty());
}

TEST_F(DaccUpdateTest, Board5216TwoPassesAndItsBuses)
{
    Describe("ORVAN-5216-dACC-8-D", 8);
    ChannelUpdateAI_5216_dACC updater;
    // Range ID 9, refused by the 7402 updater, is valid for this board.
    m_cal->nodes[5] = {9, 10.0f};
    EXPECT_EQ(updater.UpdateChannel(0, 5), ERR_NONE);
    const Lines first = Traffic();
    // The first pass sends relay bit 12 together with bit 8; the second adds bit 13 and drops bit
    // 8, turning 0xD19E into 0xF09E.
    EXPECT_EQ(Words(first, 5), (std::vector<uint32_t>{0xC182 | kDiffNoExcitation | 0x1000}));
    EXPECT_EQ(State(5).WaitMs, 1u);
    EXPECT_THAT(first, Contains("bus 00100000"));
    const auto write =
        std::find_if(first.begin(), first.end(), [](const std::string& l) { return l.rfind("W 4A 02", 0) == 0; });
    ASSERT_NE(write, first.end());
    // Another bus is selected during the same update, so the expander's own bus must be the
    // selection directly before its write.
    EXPECT_EQ(*(write - 1), "bus 04000000");
    EXPECT_EQ(updater.PostUpdateChannel(0, 5), ERR_NONE);
    const Lines second = Traffic();
    EXPECT_EQ(Words(second, 5), (std::vector<uint32_t>{0xF082 | kDiffNoExcitation}));
    EXPECT_EQ(second.front(), "bus 04000000");
    // The same range again: bit 8 with both relays, and a second pass again.
    State(5).PostUpdateNeeded = 0;
    EXPECT_EQ(updater.UpdateChannel(0, 5), ERR_NONE);
    EXPECT_EQ(Words(Traffic(), 5), (std::vector<uint32_t>{0xF182 | kDiffNoExcitation}));
    EXPECT_EQ(State(5).PostUpdateNeeded, 1);

    // Excitation: 0 mA takes the table's code at 0 mA; a voltage sets nothing.
    Ai(0).Excitation = {0.0f, UNIT_AMPERE};
    EXPECT_EQ(updater.UpdateChannel(0, 0), ERR_NONE);
    const Lines lines = Traffic();
    EXPECT_EQ(State(0).HwShadow0 & 0x30u, 0x10u);
    ASSERT_EQ(DacWrites(lines).size(), 1u);
    // The 7402 updater writes code 0 here; this one takes the low line of the table down to 0 mA:
    // 12000 - 2 x 4000 = 4000.
    EXPECT_EQ(DacCode(DacWrites(lines)[0]), 4000u);
    Ai(0).Excitation = {5.0f, UNIT_VOLT};
    EXPECT_EQ(updater.UpdateChannel(0, 0), ERR_NONE);
    // A voltage clears both excitation bits on this board, while the 7402 updater sets 0x10 for
    // it.
    EXPECT_EQ(State(0).HwShadow0 & 0x30u, 0u);
    EXPECT_TRUE(DacWrites(Traffic()).empty());

    // A channel beyond the board's eight and its bus groups: refused at
    // the bus, the rest merged.
    EXPECT_NE(updater.UpdateChannel(0, 9), ERR_NONE);
    // The update reports an error but still sends the expander word, at address 0x40 + 18 = 0x52.
    EXPECT_EQ(Words(Traffic(), 9).size(), 1u);
    EXPECT_EQ(updater.PostUpdateChannel(0, 40), ERR_AI_CHANNEL_NOT_VALID);
    EXPECT_EQ(updater.PostUpdateChannel(-1, 0), ERR_BOARD_NOT_FOUND);
}

} // namespace
