/*
 * Checks how the STD and S1 variants turn channel properties into port expander words, calibration
 * offsets and linearisation table writes. Inputs come from three places: the board property
 * structs, a fake calibration access that supplies the hardware range node, and EEPROM XML
 * documents set on the board. The block functions edit a word passed by pointer, so many tests
 * prefill it with stale bits and compare the whole word, foreign bits included. Order matters
 * between blocks, because the input block overrides bits that the range block wrote. The
 * linearisation tests record register writes in namespace-level state, which must be reset before
 * each of them.
 */
#include "ChannelUpdateAI_7402_MULTI.h"
#include "ChannelUpdateAIModels.h"

#include "../../../tests/unit_support/backend_scope.h"
#include "../../tests/ai_board_model.h"
#include "ApiErrorCodes.h"
#include "CalAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace paramupdateai;

// A float property holds either a number or a keyword encoded as a float. The tests compare such
// markers with plain equality.
constexpr float kNotUsed = MarkerFloat(KEYWORD_PARAM_NOT_USED);
// Line voltage tables keep their currents in this unit, so a point given as 0.003 A is stored
// under the key 3.0.
constexpr UnitCode kMilliAmpere = 0x21003;

// The hardware range node of each channel: {ID, value}; a channel without
// an entry has no node.
struct FakeCalAccess : cal::CalAccessBase {
    std::map<int, _sValNode> nodes;
    // The first and third arguments are ignored, only the channel selects the node. On failure the
    // output node stays unwritten, so a caller must go by the return code.
    int32_t getHWRangeNode(int, int channel, int32_t, _sValNode& node) override
    {
        const auto it = nodes.find(channel);
        if (it == nodes.end())
            return ERR_INTERNAL_ERROR;
        node = it->second;
        return ERR_NONE;
    }
};

using Std = ChannelUpdateAI_7402_MULTI_STD;
using S1 = ChannelUpdateAI_7402_MULTI_S1;

// A filter value is translated to bits by way of the ID of the node that lists it: 60000 sits in
// ID1 and gives 0x10000. The IDs are therefore part of the expected results, and reordering the
// entries changes the expected bits.
constexpr const char* kProperties = R"(<ChannelProperties><AI BlockCnt="4" BlockStart="0" Default="Voltage">
  <Mode Mode="Voltage">
    <range Unit="V" Default="0"><ID0>-10..10</ID0></range>
    <lpfilter_val Default="0"><ID0>1000</ID0><ID1>60000</ID1><ID2>100000</ID2></lpfilter_val>
  </Mode>
  <Used><ID0>False</ID0><ID1>True</ID1></Used>
</AI></ChannelProperties>
<Variable><LPFlt><ID0>1000</ID0><ID1>60000</ID1><ID2>100000</ID2><ID3>2000</ID3></LPFlt>
<HPFlt><ID0>0</ID0><ID1>1</ID1></HPFlt><BridgeRes><ID0>120</ID0><ID1>350</ID1></BridgeRes>
<ShuntRes><ID0>50</ID0><ID1>100</ID1></ShuntRes></Variable>)";

// Gives every test an eight-channel board whose optional settings are all marked unused, so bits
// that appear in a word come from what the test itself sets. Tests change channels through Ai()
// and range nodes through m_cal.
class Multi7402Test : public AiBoardModelTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the lines below write into the board properties that
        // it and LoadBoard prepare.
        AiBoardModelTest::SetUp();
        LoadBoard(kProperties, "ORVAN-3120-LV", 8);
        BoardProps[0].AcqProp.SampleRate = 10000.0f;
        BoardProps[0].hwChannelCount[KIND_AI] = 8;
        for (int c = 0; c < 8; ++c) {
            BOARD_AI_CHANNEL_PROP& ai = Ai(c);
            ai.Mode = 1;
            ai.InputType = kAiInputDIFF;
            ai.LPFilterVal = ai.HPFilterVal = ai.BridgeResistance = kNotUsed;
            ai.Excitation = {kNotUsed, UNIT_KEYWORD};
            ai.ShuntType = kParamNotUsed;
            ai.LPFilterType = 0;
        }
        m_cal = std::make_shared<FakeCalAccess>();
        // The lambda returns the same shared object for every argument, so a node that a test
        // edits later through m_cal is seen by the next lookup without installing the factory
        // again.
        cal::SetCalAccessFactory([cal = m_cal](int) { return cal; });
    }
    void TearDown() override
    {
        // The installed lambda owns a reference to the fake. Without this reset it would outlive
        // the test and hand stale range nodes to whatever runs next.
        cal::SetCalAccessFactory(nullptr);
        AiBoardModelTest::TearDown();
    }
    static OrvanBoard* Board() { return OrvanBoardMgr::Instance().getBoardAt(0); }
    static void SetBase(const std::string& text)
    {
        auto document = std::make_shared<pugi::xml_document>();
        // ASSERT_TRUE leaves only this helper when it fails, not the calling test. A malformed
        // document is reported, but the test body carries on with the document the board had
        // before.
        ASSERT_TRUE(document->load_string(text.c_str())) << text;
        Board()->setBaseE2PromXML(document, E2PROM_SOURCE_DEFAULT);
    }
    static void SetSelfCal(const std::string& text)
    {
        auto document = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(document->load_string(text.c_str())) << text;
        Board()->setSelfCalE2PromXML(document, E2PROM_SOURCE_DEFAULT);
    }

    // Created anew in SetUp with no nodes, so a channel has no hardware range until the test adds
    // one.
    std::shared_ptr<FakeCalAccess> m_cal;
};

TEST_F(Multi7402Test, RangeBlockMapsTheHardwareRangeAndKeepsOtherBits)
{
    const struct {
        int id;
        uint32_t bits;
        int32_t result;
    } cases[] = {{0, 0x2000, 0},      {1, 0x2000, 0},  {2, 0x4000, 0},  {3, 0x0410, 0},  {4, 0x0410, 0},
                 {5, 0x2410, 0},      {6, 0x2410, 0},  {7, 0x4410, 0},  {8, 0x4410, 0},  {9, 0x6410, 0},
                 {13, 0x6410, 0},     {14, 0x2000, ERROR_AI_RANGE_NOT_VALID},
                 {-1, 0x2000, ERROR_AI_RANGE_NOT_VALID}};
    Std standard;
    S1 s1;
    for (const auto& c : cases) {
        m_cal->nodes[2] = {c.id, 1.0f};
        // Both variants go through the common base pointer and must agree, as the range mapping
        // does not depend on the front end.
        for (ChannelUpdateAI_7402_MULTI_common* variant : {static_cast<ChannelUpdateAI_7402_MULTI_common*>(&standard),
                                                            static_cast<ChannelUpdateAI_7402_MULTI_common*>(&s1)}) {
            // Starting from all zeros shows which bits get set, starting from all ones shows which
            // get cleared. For ID 3 the start 0xFFFFFF loses the field 0x6410, leaving 0xFF9BEF,
            // and then gains 0x0410, which makes 0xFF9FFF.
            for (const uint32_t start : {0u, 0xFFFFFFu}) {
                int word = static_cast<int>(start);
                EXPECT_EQ(variant->GetRangePortExpanderVal(0, 2, &word), c.result) << c.id;
                EXPECT_EQ(static_cast<uint32_t>(word), (start & ~0x6410u) | c.bits) << c.id << " " << start;
            }
        }
    }
    // No node at all: the lookup's code is kept behind the range error.
    m_cal->nodes.clear();
    int word = 0;
    EXPECT_EQ(standard.GetRangePortExpanderVal(0, 2, &word), ERROR_AI_RANGE_NOT_VALID);
    // The word is changed even though the call fails: a missing node gives the same 0x2000 as an
    // unknown ID. Only the return code tells this apart from a valid ID 0 or 1.
    EXPECT_EQ(word, 0x2000);
}

TEST_F(Multi7402Test, LowPassBlockByNodeIdAndAutoTakesTheSettersCorner)
{
    const struct {
        float value;
        uint32_t bits;
        int32_t result;
    } cases[] = {
        {kNotUsed, 0x20000, 0},
        {1000.0f, 0x20000, 0},
        {60000.0f, 0x10000, 0},
        {100000.0f, 0, 0},
        {2000.0f, 0x20000, ERROR_AI_LPFILTER_VAL_NOT_VALID},   // ID3
        {5000.0f, 0x20000, ERROR_AI_LPFILTER_VAL_NOT_VALID},   // no node
    };
    Std standard;
    for (const auto& c : cases) {
        Ai(0).LPFilterVal = c.value;
        // Both filter bits start set, so the 100000 Hz row, which expects none, proves that the
        // field is cleared: 0x30001 becomes 0x1. A refused value falls back to 0x20000, the bits
        // of 1000 Hz, together with the error.
        int word = 0x30000 | 0x1;
        EXPECT_EQ(standard.GetLPFPortExpanderVal(0, 0, &word), c.result) << c.value;
        EXPECT_EQ(static_cast<uint32_t>(word), 0x1u | c.bits) << c.value;
    }
    // 10000 Hz x 29 / 5 = 58000 Hz, which the setter raises to the 60000 Hz corner.
    Ai(0).LPFilterVal = MarkerFloat(KEYWORD_AUTO);
    int word = 0;
    EXPECT_EQ(standard.GetLPFPortExpanderVal(0, 0, &word), ERR_NONE);
    EXPECT_EQ(word, 0x10000);
    // The property must still hold the marker after the corner was worked out. If 60000 were
    // stored in its place, the filter would no longer follow a later change of the sample rate.
    EXPECT_EQ(Ai(0).LPFilterVal, MarkerFloat(KEYWORD_AUTO));
    int32_t rc = 0;
    EXPECT_EQ(Get(0, "lpfilter_val", rc), "Auto");
    // A rate of 0 asks the setter for 0 Hz: it snaps or refuses, nothing divides.
    BoardProps[0].AcqProp.SampleRate = 0.0f;
    word = 0;
    standard.GetLPFPortExpanderVal(0, 0, &word);
    EXPECT_EQ(static_cast<uint32_t>(word) & ~0x30000u, 0u);
    EXPECT_EQ(Ai(0).LPFilterVal, MarkerFloat(KEYWORD_AUTO));
}

TEST_F(Multi7402Test, HighPassBlockSetsBitEightOnlyForAnActiveFilter)
{
    Std standard;
    const struct {
        uint32_t mode;
        float value;
        uint32_t bits;
        int32_t result;
    } cases[] = {
        {1, kNotUsed, 0, 0},   {20, 1.0f, 0, 0},   {1, 0.0f, 0, 0},
        {1, 1.0f, 0x100, 0},   {1, 5.0f, 0x100, ERROR_AI_HPFILTER_VAL_NOT_VALID},
    };
    for (const auto& c : cases) {
        Ai(0).Mode = c.mode;
        Ai(0).HPFilterVal = c.value;
        // Bit 12 belongs to another block and has to survive. A corner that no node lists still
        // counts as active: 5.0 yields 0x1100 along with the error, while mode 20 ignores the
        // filter even at the listed value 1.0.
        int word = 0x1000;
        EXPECT_EQ(standard.GetHPFPortExpanderVal(0, 0, &word), c.result) << c.value;
        EXPECT_EQ(static_cast<uint32_t>(word), 0x1000u | c.bits) << c.value;
    }
}

TEST_F(Multi7402Test, ModeAndInputBlockPerVariant)
{
    constexpr int32_t kNo = -1;   // not allowed: 100010 and no bits
    // The two bit columns differ where a variant lacks an input type or wires it differently. In
    // mode 20 the input type plays no part, which is why the meaningless 99 is accepted there.
    const struct {
        uint32_t mode, input;
        float excitation;
        float rangeValue;
        int32_t stdBits, s1Bits;
        int32_t result;
    } cases[] = {
        {20, 99, 0.0f, 10.0f, 0x8800, 0x8800, 0},            // sensor adapter
        {1, kAiInputShort, 0.0f, 10.0f, 0x8860, 0x8860, 0},
        {1, kAiInputShort, 0.0f, 20.0f, 0, 0, 0},
        {1, kAiInputCalSource, 0.0f, 10.0f, 0, 0, 0},
        {1, kAiInputSE, 0.0f, 10.0f, 0x8000, 0x8000, 0},
        {1, kAiInputSE, 5.0f, 10.0f, 0x8800, 0x8800, WARNING_AI_INPUTTYPE_NOT_VALID},
        {1, kAiInputDIFF, 0.0f, 10.0f, 0x8800, 0x8800, 0},
        {1, 4, 0.0f, 10.0f, 0x8810, 0x8800, 0},              // BRFULL
        {1, 5, 0.0f, 10.0f, 0x8850, 0x8840, 0},              // BRHALF
        {1, 6, 0.0f, 10.0f, 0x8850, kNo, 0},                 // BRQUARTER3W
        {1, 7, 0.0f, 10.0f, 0x8A50, kNo, 0},                 // BRQUARTER4W
        {1, 29, 0.0f, 10.0f, kNo, 0x8100, 0},                // CURRLOOP
        {1, 30, 0.0f, 10.0f, 0x8820, 0x8A20, 0},             // 3Wire
        {1, 31, 0.0f, 10.0f, kNo, 0x8A28, 0},                // 3WireType2
        {1, 32, 0.0f, 10.0f, kNo, 0x8900, 0},                // CURRLOOP2
        {1, 12, 0.0f, 10.0f, kNo, kNo, 0},
    };
    Std standard;
    S1 s1;
    for (const auto& c : cases) {
        Ai(3).Mode = c.mode;
        Ai(3).InputType = c.input;
        Ai(3).Excitation = {c.excitation, UNIT_VOLT};
        // The range ID stays at 2 and only the node's value varies. That value decides the short:
        // at 10 it gives 0x8860, at 20 it gives no bits, and both calls return ERR_NONE.
        m_cal->nodes[3] = {2, c.rangeValue};
        const std::pair<ChannelUpdateAI_7402_MULTI_common*, int32_t> variants[] = {{&standard, c.stdBits},
                                                                                   {&s1, c.s1Bits}};
        for (const auto& [variant, bits] : variants) {
            // Bits 5, 6, 7, 9, 11 and 15 start stale and bit 0 stands for a foreign bit. A refused
            // input type must clear the stale ones too, so the word ends as 0x1 and not as it was
            // passed in.
            int word = 0x8AE0 | 0x1;
            const int32_t result = variant->GetModeInputPortExpanderVal(0, 3, &word);
            // For a refused row the result column is not used; the expected code comes from kNo
            // alone.
            EXPECT_EQ(result, bits == kNo ? ERR_INTERNAL_ERROR : c.result) << c.input;
            EXPECT_EQ(word, 0x1 | (bits == kNo ? 0 : bits)) << c.input;
        }
    }
}

TEST_F(Multi7402Test, InputBlockOverridesTheRangeBitsItOwns)
{
    Std standard;
    const struct {
        uint32_t input;
        int rangeId;
        uint32_t rangeAndInput;
    } cases[] = {
        {4, 0, 0x2000 | 0x8810},           // BRFULL sets bit 4 at a low range
        {4, 2, 0x4000 | 0x8810},
        {27, 3, 0x0400 | 0x8860},          // EXCVOLT clears bit 4
        {26, 5, 0x2010 | 0x80B0},          // EXCCUR clears bit 10
    };
    for (const auto& c : cases) {
        Ai(4).InputType = c.input;
        m_cal->nodes[4] = {c.rangeId, 1.0f};
        int word = 0;
        // The range block has to run before the input block. With input 26 and ID 5 it writes
        // 0x2410, then the input block drops bit 10 and adds 0x80B0, giving 0xA0B0. In the reverse
        // order the range block would put bit 10 back.
        EXPECT_EQ(standard.GetRangePortExpanderVal(0, 4, &word), ERR_NONE);
        EXPECT_EQ(standard.GetModeInputPortExpanderVal(0, 4, &word), ERR_NONE);
        EXPECT_EQ(static_cast<uint32_t>(word), c.rangeAndInput) << c.input;
    }
}

TEST_F(Multi7402Test, StdWordOfAVoltageChannelInTheChannelUpdateOrder)
{
    Std standard;
    Ai(0).LPFilterVal = 60000.0f;   // ID1
    Ai(0).HPFilterVal = 0.0f;       // ID0
    m_cal->nodes[0] = {5, 1.0f};
    for (const uint32_t old : {0x0u, 0xFFFFFFu}) {
        // Of the old word only bits 12, 18 and 19 are carried over, and bit 20 is set in any case.
        // An old word of 0 ends as 0x11AC1F and one of 0xFFFFFF as 0x1DBC1F, which differ by
        // exactly the carried 0xC1000.
        int v = static_cast<int>((old & 0xC1000u) | 0x100000u);
        int32_t result = standard.GetLPFPortExpanderVal(0, 0, &v);
        result = CombineResults(result, standard.GetHPFPortExpanderVal(0, 0, &v));
        result = CombineResults(result, standard.GetRangePortExpanderVal(0, 0, &v));
        result = CombineResults(result, standard.GetModeInputPortExpanderVal(0, 0, &v));
        // The low four bits are preset to 1 because the bridge and shunt blocks work by clearing
        // them. Presetting after those calls would wipe out their selection; here the channel is
        // no bridge, so all four stay set.
        v |= 0xF;
        result = CombineResults(result, standard.GetQBridgePortExpanderVal(0, 0, &v));
        result = CombineResults(result, standard.GetShuntPortExpanderVal(0, 0, &v));
        EXPECT_EQ(result, ERR_NONE);
        EXPECT_EQ(static_cast<uint32_t>(v),
                  0xFu | 0x2410u | 0x8800u | 0x10000u | 0x100000u | (old & 0x1000u) | (old & 0xC0000u));
    }
}

TEST_F(Multi7402Test, StdBridgeCompletionAndShuntBlocks)
{
    Std standard;
    const struct {
        uint32_t mode, input;
        float bridge;
        uint32_t shuntType;
        float shunt;
        // The expected low four bits. Completion clears bits 0 and 1 for 120 ohm and only bit 0
        // for 350 ohm. An internal shunt clears bit 2 for 50 ohm and bit 3 for 100 ohm. An
        // unlisted resistance clears both bits of its pair and returns an error, except that a
        // full bridge, input 4, ignores the bridge resistance.
        uint32_t low;
        int32_t result;
    } cases[] = {
        {1, kAiInputDIFF, 120.0f, kShuntInternal, 50.0f, 0xF, 0},   // not a bridge: presets stay
        {5, 6, kNotUsed, kParamNotUsed, 0.0f, 0xF, 0},
        {5, 6, 120.0f, kParamNotUsed, 0.0f, 0xC, 0},
        {5, 7, 350.0f, kParamNotUsed, 0.0f, 0xE, 0},
        {5, 7, 1000.0f, kParamNotUsed, 0.0f, 0xC, ERROR_AI_BRIDGERESISTANCE_NOT_VALID},
        {5, 4, 120.0f, static_cast<uint32_t>(KEYWORD_OFF), 0.0f, 0xF, 0},
        {5, 4, 120.0f, kShuntInternal, 50.0f, 0xB, 0},
        {5, 4, 120.0f, kShuntInternal, 100.0f, 0x7, 0},
        {5, 4, 120.0f, kShuntInternal, 70.0f, 0x3, ERROR_AI_SHUNTRESISTANCE_NOT_VALID},
        {5, 4, 120.0f, kShuntExternal, 50.0f, 0x3, 0},
        {5, 4, 120.0f, 7, 50.0f, 0x3, ERROR_AI_SHUNTTYPE_NOT_VALID},
    };
    for (const auto& c : cases) {
        Ai(1).Mode = c.mode;
        Ai(1).InputType = c.input;
        Ai(1).BridgeResistance = c.bridge;
        Ai(1).ShuntType = c.shuntType;
        Ai(1).ShuntResistance = {c.shunt, UNIT_OHM};
        // Bit 20 is set to show that neither block touches anything above the low four bits.
        int v = 0x100000 | 0xF;
        int32_t result = standard.GetQBridgePortExpanderVal(0, 1, &v);
        result = CombineResults(result, standard.GetShuntPortExpanderVal(0, 1, &v));
        EXPECT_EQ(result, c.result) << c.input << " " << c.bridge << " " << c.shunt;
        EXPECT_EQ(static_cast<uint32_t>(v), 0x100000u | c.low) << c.input << " " << c.bridge << " " << c.shunt;
    }
}

TEST_F(Multi7402Test, S1SourceSelectRidesOnChannelSixOnly)
{
    S1 s1;
    Std standard;
    // The request is made on channel 2 but has to show up in the word of channel 6, so building
    // that one word depends on the input types of other channels. Changing channel 2 alone
    // therefore makes the word of channel 6 out of date.
    Ai(2).InputType = kAiInputCalSource;
    EXPECT_EQ(standard.GetSourceSelectChannel(), 0);
    EXPECT_EQ(s1.GetSourceSelectChannel(), 6);
    for (int c = 0; c < 8; ++c) {
        // Channel 6 clears a stale bit 23; the others neither set nor clear the pair.
        int word = c == 6 ? 0x800000 : 0;
        m_cal->nodes[c] = {0, 1.0f};
        s1.GetModeInputPortExpanderVal(0, c, &word);
        EXPECT_EQ(static_cast<uint32_t>(word) & 0xC00000u, c == 6 ? 0x400000u : 0u) << c;
    }
    // The STD front end carries no source bits: its source select changes nothing.
    int stdWord = 0xC00000;
    m_cal->nodes[0] = {0, 1.0f};
    EXPECT_EQ(standard.GetModeInputPortExpanderVal(0, 0, &stdWord), ERR_NONE);
    EXPECT_EQ(static_cast<uint32_t>(stdWord), 0xC00000u | 0x8800u);
    // An external reference alone: bit 23.
    Ai(2).InputType = kAiInputExtRef;
    int word = 0;
    s1.GetModeInputPortExpanderVal(0, 6, &word);
    EXPECT_EQ(static_cast<uint32_t>(word), 0x800000u | 0x8800u);
    // A shorted channel: neither bit.
    Ai(2).InputType = kAiInputCalSource;
    // Channel 2 still asks for the calibration source, yet a short on a different channel takes
    // precedence. The word starts with both source bits set, so they must be actively cleared.
    Ai(5).InputType = kAiInputShort;
    word = 0xC00000;
    s1.GetModeInputPortExpanderVal(0, 6, &word);
    EXPECT_EQ(static_cast<uint32_t>(word) & 0xC00000u, 0u);
    // The S1 current shunt: bit 2 for an internal shunt in mode "Current" only.
    Ai(6).Mode = kAiModeCurrent;
    Ai(6).ShuntType = kShuntInternal;
    word = 0;
    EXPECT_EQ(s1.GetShuntPortExpanderVal(0, 6, &word), ERR_NONE);
    EXPECT_EQ(word, 0x4);
    Ai(6).ShuntType = kShuntExternal;
    EXPECT_EQ(s1.GetShuntPortExpanderVal(0, 6, &word), ERR_NONE);
    EXPECT_EQ(word, 0);
}

TEST_F(Multi7402Test, MonitorValuesAndShuntFactorFallBackToTheirDefaults)
{
    using C = ChannelUpdateAI_7402_MULTI_common;
    // No base document at all.
    EXPECT_EQ(C::GetExcCurMonitorGain(0, 1), 1.0f);
    EXPECT_EQ(C::GetExcVoltMonitorOffset(0, 1), 0.0f);
    // Channel 1 mixes good and bad text. A gain of abc cannot be parsed and falls back to 1.0, and
    // 1e400 does not fit the number type and falls back to 0.0. The neighbouring valid values are
    // still used, so one bad entry does not spoil the rest.
    SetBase("<BaseEEPROM><CalMethod><ShuntRes><ID0>10</ID0><ID1>50</ID1></ShuntRes></CalMethod><BaseCal>"
            "<AI1><ExcCurMonitor><Gain>abc</Gain><Offset>0.25</Offset></ExcCurMonitor>"
            "<ExcVoltMonitor><Gain>1.5</Gain><Offset>1e400</Offset></ExcVoltMonitor>"
            "<ShuntRes><ID1><CorrFactor>1.002</CorrFactor></ID1></ShuntRes></AI1></BaseCal></BaseEEPROM>");
    EXPECT_EQ(C::GetExcCurMonitorGain(0, 1), 1.0f);
    EXPECT_FLOAT_EQ(C::GetExcVoltMonitorGain(0, 1), 1.5f);
    EXPECT_FLOAT_EQ(C::GetExcCurMonitorOffset(0, 1), 0.25f);
    EXPECT_EQ(C::GetExcVoltMonitorOffset(0, 1), 0.0f);   // out of range
    EXPECT_EQ(C::GetExcVoltMonitorGain(0, 2), 1.0f);     // missing node
    Ai(1).ShuntType = kShuntInternal;
    Ai(1).ShuntResistance = {50.0f, UNIT_OHM};
    // The shunt is matched by value and not by position: 50 ohm is found as ID1 in the CalMethod
    // list, and that ID then picks the factor 1.002 from the channel's own node. An external shunt
    // skips the lookup and gives 1.0.
    EXPECT_FLOAT_EQ(GetShuntCorrFactor(0, 1), 1.002f);
    Ai(1).ShuntType = kShuntExternal;
    EXPECT_EQ(GetShuntCorrFactor(0, 1), 1.0f);
}

TEST_F(Multi7402Test, LineVoltageTableInterpolatesAndExtrapolates)
{
    using C = ChannelUpdateAI_7402_MULTI_common;
    // Each CalMethod entry is a current in mA, and the channel's entry with the same ID is
    // multiplied by it to give mV: 1 x 10 = 10 and 5 x 12 = 60. ID2 repeats 5 mA and is dropped in
    // favour of the first, ID3 has no number, and Note is not an ID node.
    const std::string base = "<BaseEEPROM><CalMethod><ThreeWireLineRes><ID0>1</ID0><ID1>5</ID1><ID2>5</ID2>"
                             "<ID3>x</ID3><Note>9</Note></ThreeWireLineRes></CalMethod><BaseCal><AI0>"
                             "<ThreeWireLineRes><ID0>10</ID0><ID1>12</ID1><ID2>99</ID2><ID3>1</ID3><Note>1</Note>"
                             "</ThreeWireLineRes></AI0></BaseCal></BaseEEPROM>";
    SetBase(base);
    // The points (1, 10) and (5, 60) give a slope of 12.5 mV per mA. So 3 mA yields 10 + 2 x 12.5
    // = 35, and the same line continues outside the points: 6 mA yields 72.5 and 0 mA yields -2.5.
    const struct {
        float mA;
        float mV;
    } cases[] = {{3.0f, 35.0f}, {6.0f, 72.5f}, {1.0f, 10.0f}, {0.0f, -2.5f}};
    for (const auto& c : cases) {
        Ai(0).Excitation = {c.mA, kMilliAmpere};
        EXPECT_FLOAT_EQ(C::GetThreeWireLineResOffset(0, 0), c.mV) << c.mA;
    }
    // The same amount in another current unit.
    Ai(0).Excitation = {0.003f, UNIT_AMPERE};
    EXPECT_NEAR(C::GetThreeWireLineResOffset(0, 0), 35.0f, 1e-3);
    // A voltage excitation or none: no offset.
    Ai(0).Excitation = {3.0f, UNIT_VOLT};
    EXPECT_EQ(C::GetThreeWireLineResOffset(0, 0), 0.0f);
    Ai(0).Excitation = {kNotUsed, UNIT_KEYWORD};
    EXPECT_EQ(C::GetThreeWireLineResOffset(0, 0), 0.0f);

    // One point only: 0 even at its own current.
    LineVoltageTable single{{1.0, 10.0}};
    EXPECT_EQ(C::InterpolateLineResVoltage(single, {1.0f, kMilliAmpere}).Val, 0.0f);
}

TEST_F(Multi7402Test, SelfCalibrationAddsCurrentPointsOnlyAndAnEmptyBaseRootStopsIt)
{
    using C = ChannelUpdateAI_7402_MULTI_common;
    // The base document needs a root element but no line resistance data; with that, the self
    // calibration points alone can fill the table.
    SetBase("<BaseEEPROM><Other/></BaseEEPROM>");
    SetSelfCal("<BaseEEPROM><SelfCal><AI2><ThreeWireLineRes>"
               "<ID0 Excitation=\"1\" ExcitationUnit=\"mA\">2</ID0>"
               "<ID1 Excitation=\"1\" ExcitationUnit=\"mA\">7</ID1>"
               "<ID2 Excitation=\"3\" ExcitationUnit=\"V\">100</ID2>"
               "<ID3 Excitation=\"0.003\" ExcitationUnit=\"A\">4</ID3>"
               "<ID4 Excitation=\"5\">4</ID4>"
               "</ThreeWireLineRes></AI2></SelfCal></BaseEEPROM>");
    Ai(2).Excitation = {2.0f, kMilliAmpere};
    // Points (1 mA, 2 mV) and (3 mA, 12 mV): the duplicate and the volt point are skipped.
    EXPECT_FLOAT_EQ(C::GetThreeWireLineResOffset(0, 2), 7.0f);
    LineVoltageTable table;
    EXPECT_EQ(C::LoadLineResSelfCalTable(2, Board()->getSelfCalE2PromXML().document->document_element(), table),
              ERR_NONE);
    // ID4 names no unit and is left out as well. Read as 5 mA it would add a third point at 20 mV,
    // which would not alter the 7 mV interpolated at 2 mA, so only this comparison of the whole
    // table catches it.
    EXPECT_EQ(table, (LineVoltageTable{{1.0, 2.0}, {3.0, 12.0}}));
    // A base document without root: nothing, not even the self calibration.
    Board()->setBaseE2PromXML(std::make_shared<pugi::xml_document>(), E2PROM_SOURCE_DEFAULT);
    EXPECT_EQ(C::GetThreeWireLineResOffset(0, 2), 0.0f);
}

// ---------------------------------------------------------------------------
// The linearisation step, on recorded BAR 1 register traffic

namespace lin_regs {
// Each entry is bar, offset, value. The backend callbacks capture nothing, so the recording has to
// live in static storage, and it carries over from test to test unless SetUp clears it.
inline std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> writes;
// Backs register 0x250, so code that reads it, changes one bit and writes it back sees its own
// earlier writes. Every other register reads as 0.
inline uint32_t control = 0;

inline const DevBackend kRegisters = {
    .name = "7402-MULTI linearisation",
    .usesDeviceFiles = false,
    .regRead = [](uint32_t, uint32_t, uint32_t offset, uint32_t* value) {
        *value = offset == 0x250 ? control : 0;
        return static_cast<int32_t>(ApiSuccess);
    },
    .regWrite = [](uint32_t, uint32_t bar, uint32_t offset, uint32_t value) {
        writes.emplace_back(bar, offset, value);
        if (offset == 0x250)
            control = value;
        return static_cast<int32_t>(ApiSuccess);
    },
};
} // namespace lin_regs

// Adds the recording backend and prepares channel 2 with a -10..10 V range and a table that takes
// its points from the channel's list.
class Multi7402LinearisationTest : public Multi7402Test {
protected:
    void SetUp() override
    {
        Multi7402Test::SetUp();
        // Clearing comes after the base SetUp so that register writes made while the board is
        // loaded do not count. The control value 0xFF then starts with the enable bits of all
        // eight channels set.
        lin_regs::writes.clear();
        lin_regs::control = 0xFF;
        Ai(2).RangeMin = -10.0f;
        Ai(2).RangeMax = 10.0f;
        Ai(2).RangeUnit = UNIT_VOLT;
        Ai(2).LinearisationTable = 4;   // TypeK
    }
    // A list of n points, point i holding value(i) volts.
    template <class F>
    static void SetList(int channel, size_t n, F value)
    {
        ChannelPropEntry entry;
        for (size_t i = 0; i < n; ++i)
            entry.linPoints.push_back({VALUEUNIT{value(i), UNIT_VOLT}, VALUEUNIT{static_cast<float>(i), UNIT_DEGREE_CELSIUS}});
        Board()->setChannelPropEntry(channel, entry);
    }
    // The 128 table words of the recorded traffic, in write order.
    static std::vector<int32_t> TableWords()
    {
        // The 128 words pass through a window of only 32 bytes, so offsets repeat and cannot serve
        // as table positions. The position of a word is its place in the write order, which must
        // not be sorted.
        std::vector<int32_t> out;
        for (const auto& [bar, offset, value] : lin_regs::writes)
            if (bar == 1 && offset >= 0x254 && offset < 0x274)
                out.push_back(static_cast<int32_t>(value));
        return out;
    }
    // As a member it is built before SetUp runs and destroyed after TearDown, so it covers the
    // loading of the board too.
    SimulationBackendScope m_backend{&lin_regs::kRegisters};
    Std m_std;
};

TEST_F(Multi7402LinearisationTest, NoneClearsOnlyTheChannelsEnableBit)
{
    for (const uint32_t table : {1u, kParamNotUsed}) {
        lin_regs::writes.clear();
        lin_regs::control = 0xFF;
        Ai(3).LinearisationTable = table;
        EXPECT_EQ(m_std.UpdateLinearization(0, 3), ERR_NONE);
        // Exactly one write is expected: 0xFF without bit 3 is 0xF7, so the other seven channels
        // stay enabled and no table word is sent.
        EXPECT_EQ(lin_regs::writes, (std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{{1u, 0x250u, 0xF7u}}));
    }
    lin_regs::writes.clear();
    for (const uint32_t table : {0u, 15u}) {
        Ai(3).LinearisationTable = table;
        EXPECT_EQ(m_std.UpdateLinearization(0, 3), ERR_FUNCTION_NOT_IMPLEMENTED);
    }
    // An unsupported table number must be refused before the control register is touched,
    // otherwise the channel would lose its enable bit on a failed call.
    EXPECT_TRUE(lin_regs::writes.empty());
}

TEST_F(Multi7402LinearisationTest, PointListBecomesARotatedSaturatedTable)
{
    // Point i holds i volts except the ones a case looks at.
    SetList(2, 129, [](size_t i) {
        return i == 10 ? 5.0f : i == 20 ? -5.0f : i == 70 ? 10.0f : static_cast<float>(i) / 100.0f;
    });
    ASSERT_EQ(m_std.UpdateLinearization(0, 2), ERR_NONE);
    std::vector<int32_t> words = TableWords();
    ASSERT_EQ(words.size(), 128u);
    // A code is the distance from the middle of the range divided by half its span, times
    // 2147483392. On -10..10 V that is 5 / 10 of full scale, 1073741696. Point 10 lands in entry
    // 74, since (74 + 64) mod 128 = 10.
    EXPECT_EQ(words[(10 + 64) % 128], 1073741696);
    EXPECT_EQ(words[(20 + 64) % 128], -1073741696);
    EXPECT_EQ(words[70 - 64], 2147483392);
    // Entry k holds point (k + 64) mod 128; the 129th point is not used.
    EXPECT_EQ(words[64], 0);
    // Point 1 is 0.01 V, about 2147483.39 in code units. The fraction is cut off and not rounded.
    EXPECT_EQ(words[65], static_cast<int32_t>(std::trunc(0.01 / (10.0 / 2147483392.0))));
    EXPECT_EQ(lin_regs::control & 0xFFu, 0xFFu);

    // On 0..10 V: the upper end is full scale, beyond it the code saturates.
    Ai(2).RangeMin = 0.0f;
    SetList(2, 129, [](size_t i) { return i == 0 ? 10.0f : i == 1 ? 12.0f : i == 2 ? -12.0f : 5.0f; });
    lin_regs::writes.clear();
    ASSERT_EQ(m_std.UpdateLinearization(0, 2), ERR_NONE);
    words = TableWords();
    ASSERT_EQ(words.size(), 128u);
    EXPECT_EQ(words[64], 2147483392);
    EXPECT_EQ(words[65], 2147483647);
    EXPECT_EQ(words[66], INT32_MIN);
    EXPECT_EQ(words[0], 0);
    // A range in another unit of the quantity is taken in volts.
    Ai(2).RangeMin = 0.0f;
    Ai(2).RangeMax = 10000.0f;
    Ai(2).RangeUnit = 0x11003;   // mV
    lin_regs::writes.clear();
    ASSERT_EQ(m_std.UpdateLinearization(0, 2), ERR_NONE);
    EXPECT_EQ(TableWords()[64], 2147483392);
}

TEST_F(Multi7402LinearisationTest, WrongListsAndEmptyRangesWriteNothing)
{
    // The list must have exactly 129 points although only 128 reach the table, so 128 is refused
    // just like 130.
    for (const size_t n : {0u, 128u, 130u}) {
        SetList(2, n, [](size_t) { return 1.0f; });
        lin_regs::writes.clear();
        EXPECT_EQ(m_std.UpdateLinearization(0, 2), ERR_INTERNAL_ERROR) << n;
        EXPECT_TRUE(lin_regs::writes.empty()) << n;
    }
    SetList(2, 129, [](size_t) { return 1.0f; });
    // Equal limits make half the span 0, and that is the divisor of the scaling. The call has to
    // fail before the first write, leaving the previous table in place.
    Ai(2).RangeMin = Ai(2).RangeMax = 3.0f;
    EXPECT_EQ(m_std.UpdateLinearization(0, 2), ERR_INTERNAL_ERROR);
    EXPECT_TRUE(lin_regs::writes.empty());
}

TEST_F(Multi7402LinearisationTest, PtxTakesThePointListOutsideTheRtdMode)
{
    SetList(2, 129, [](size_t) { return 0.0f; });
    Ai(2).LinearisationTable = 2;   // ptx
    Ai(2).Mode = 1;                 // Voltage
    EXPECT_EQ(m_std.UpdateLinearization(0, 2), ERR_NONE);
    EXPECT_EQ(TableWords().size(), 128u);
    // In the RTD mode the RTD computation runs; this board has no RTD table.
    lin_regs::writes.clear();
    Ai(2).Mode = 3;
    // The positive code matters for the next line: the list path returns ERR_NONE here, so equal
    // results prove that the RTD path was taken only if its result is something else.
    EXPECT_GT(m_std.UpdateLinearizationRTD(0, 2), 0);
    EXPECT_EQ(m_std.UpdateLinearization(0, 2), m_std.UpdateLinearizationRTD(0, 2));
    EXPECT_TRUE(TableWords().empty());
}

TEST_F(Multi7402LinearisationTest, ChannelPropEntryIsACopy)
{
    SetList(4, 3, [](size_t i) { return static_cast<float>(i); });
    ChannelPropEntry copy = Board()->getChannelPropEntry(4);
    ASSERT_EQ(copy.linPoints.size(), 3u);
    // One element is changed and one removed, so a shared vector would show up in the value as
    // well as in the size.
    copy.linPoints[1].first.Val = 99.0f;
    copy.linPoints.pop_back();
    const ChannelPropEntry again = Board()->getChannelPropEntry(4);
    ASSERT_EQ(again.linPoints.size(), 3u);
    EXPECT_EQ(again.linPoints[1].first.Val, 1.0f);
    // A channel number beyond the eight on the board gives an empty entry, so callers can ask
    // without checking the number first.
    EXPECT_TRUE(Board()->getChannelPropEntry(40).linPoints.empty());
}

} // namespace
