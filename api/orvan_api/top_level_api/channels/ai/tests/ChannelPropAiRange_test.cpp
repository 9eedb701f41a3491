// The range, input offset and excitation items of the AI channels and the
// read side of the AI items, on a board whose property model is read from a
// document.

#include "ChannelPropAiGet.h"
#include "ChannelPropAiRange.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"

#include "../../../../tests/unit_support/memory_log.h"
#include "../../../tests/ai_board_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kDocument = R"(<ChannelProperties><AI BlockCnt="2" BlockStart="0" Default="Voltage">
  <Mode Mode="Voltage">
    <range Unit="V" Default="0" MinInputOffset="-50" MaxInputOffset="50" MaxOutputOffset="100"
           MinTotalOffset="-150" MaxTotalOffset="150">
      <ID0>-10..10</ID0><ID1>-1..1</ID1><ID2>0..10</ID2>
    </range>
    <ChannelFeatures><ID0>TEDS</ID0></ChannelFeatures>
  </Mode>
  <Mode Mode="IEPE">
    <range Unit="V" Default="0" ProgMin="-10" ProgMax="10" AmplRangeMin="2" AmplRangeMinUnit="V"
           MaxOutputOffset="100" MinTotalOffset="-100" MaxTotalOffset="100">
      <ID0>-10..10</ID0><ID1>-1..1</ID1>
    </range>
    <Excitation Unit="mA" Default="0" ProgMin="2" ProgMax="10"><ID0>4</ID0><ID1>8</ID1></Excitation>
  </Mode>
  <Mode Mode="Bridge">
    <range Unit="mV/V" Default="0"><ID0>-2..2</ID0><ID1>-20..20</ID1></range>
    <range Unit="mV/mA"><ID0>-2..2</ID0></range>
    <Excitation Unit="V" Default="0"><ID0>2.5</ID0><ID1>5</ID1></Excitation>
    <Excitation Unit="mA" Default="1"><ID0>1</ID0><ID1>5</ID1></Excitation>
  </Mode>
  <Mode Mode="Resistance">
    <range Unit="Ohm" Default="0" MaxOutputOffset="100" MinTotalOffset="-100" MaxTotalOffset="100"><ID0>0..100</ID0><ID1>0..1000</ID1><ID2>0..10000</ID2></range>
    <Excitation Unit="mA" Default="0"><ID0>10</ID0><ID1>1</ID1></Excitation>
  </Mode>
  <Mode Mode="Current">
    <range Unit="A" InputType="DIFF" Default="0"><ID0>-20..20</ID0></range>
  </Mode>
  <Mode Mode="Potentiometer"><range Unit="%"><ID0>0..100</ID0></range></Mode>
  <Mode Mode="Calibration"/>
  <Used><ID0>False</ID0><ID1>True</ID1></Used>
</AI></ChannelProperties>)";

class AiRangeItemsTest : public AiBoardModelTest {
protected:
    void SetUp() override
    {
        AiBoardModelTest::SetUp();
        LoadBoard(kDocument, "ORVAN-3120-LV", 2);
    }

    // Sets the mode (which loads its defaults) and clears the change flag.
    void UseMode(const char* mode)
    {
        ASSERT_EQ(Set(0, "Mode", mode), 0) << mode;
        Changed(0) = 0;
    }

    std::string Read(const char* item)
    {
        int32_t rc = -1;
        const std::string text = Get(0, item, rc);
        EXPECT_EQ(rc, 0) << item;
        return text;
    }
};

// ---------------------------------------------------------------------------
// Range

TEST_F(AiRangeItemsTest, RangeTextsOfTheAllowedRanges)
{
    UseMode("Voltage");
    EXPECT_EQ(Read("range"), "10 V");
    struct Case {
        const char* text;
        int32_t rc;
        const char* reads;
    };
    const Case cases[] = {
        {"1 V", 0, "1 V"},
        {"0..10 V", 0, "0..10 V"},
        {"-1000 mV..1000 mV", 0, "1000 mV"},
        {"-1 V..1000 mV", 0, "1 V"},           // each end in its own unit, stored in the first's
        {"5 V", ERROR_AI_RANGE_NOT_VALID, "1 V"},  // not allowed: the record stays
        {"1 A", ERROR_AI_RANGE_NOT_VALID, "1 V"},  // no range property of that unit
        {"volts", ERROR_AI_RANGE_NOT_VALID, "1 V"},
    };
    for (const Case& c : cases) {
        if (c.rc == 0)
            Changed(0) = 0;
        EXPECT_EQ(Set(0, "range", c.text), c.rc) << c.text;
        EXPECT_EQ(Read("range"), c.reads) << c.text;
        EXPECT_EQ(Read("rangeunit"), std::string(c.reads).substr(std::string(c.reads).find(' ') + 1)) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(Changed(0), 1) << c.text;
        }
        // The amplifier follows the stored range.
        const BOARD_AI_CHANNEL_PROP& p = Ai(0);
        EXPECT_FLOAT_EQ(p.HWRangeMax, Scalar(p.RangeMax, p.RangeUnit).ConvertTo(UNIT_VOLT).Val) << c.text;
    }
}

TEST_F(AiRangeItemsTest, TheUnitStepOfARefusedRangeIsLogged)
{
    UseMode("Voltage");
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    EXPECT_EQ(Set(0, "range", "1 A"), ERROR_AI_RANGE_NOT_VALID);
    bool logged = false;
    for (const auto& r : log.records())
        logged = logged || r.message == "RangeUnit setting failed";
    EXPECT_TRUE(logged);
    EXPECT_EQ(Ai(0).RangeUnit, UNIT_VOLT);
}

TEST_F(AiRangeItemsTest, AmplifierLimitsMoveTheRangeInAFewPasses)
{
    // IEPE: the amplifier must span at least 2 V; a 1 V range becomes 2 V.
    UseMode("IEPE");
    EXPECT_EQ(Set(0, "range", "1 V"), WARNING_AI_RANGE_ADJUSTED);
    EXPECT_EQ(Read("range"), "2 V");
    EXPECT_FLOAT_EQ(Ai(0).HWRangeMin, -2.0f);
    EXPECT_FLOAT_EQ(Ai(0).HWRangeMax, 2.0f);
    EXPECT_EQ(Ai(0).AmplRange, 2.0f);
    // Inside the programmable range a range need not be listed.
    EXPECT_EQ(Set(0, "range", "3 V"), 0);
    EXPECT_EQ(Read("range"), "3 V");
    EXPECT_EQ(Set(0, "range", "-12..8 V"), WARNING_AI_RANGE_ADJUSTED);
    EXPECT_EQ(Read("range"), "-10..8 V");
}

TEST_F(AiRangeItemsTest, AnUnusedRangeAnswersItsWarning)
{
    UseMode("Calibration");
    EXPECT_EQ(Read("range"), "PARAM_NOT_USED");
    BOARD_AI_CHANNEL_PROP p{};
    p.RangeMax = 1.0f;
    EXPECT_EQ(SetChannelPropAiRange(0, 0, p), WARNING_AI_RANGE_NOT_USED);
    EXPECT_EQ(Changed(0), 0);
    // A mode whose range has no default leaves it unused; its text form
    // changes neither range nor unit.
    UseMode("Potentiometer");
    EXPECT_EQ(Set(0, "range", "0..50 %"), WARNING_AI_RANGE_NOT_USED);
    EXPECT_EQ(Read("range"), "PARAM_NOT_USED");
    EXPECT_EQ(Read("rangeunit"), "");
    EXPECT_EQ(SetChannelPropAiRange(129, 0, p), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(SetChannelPropAiRange(0, 32, p), ERR_AI_CHANNEL_NOT_VALID);
}

// ---------------------------------------------------------------------------
// Follow-ups of the range

TEST_F(AiRangeItemsTest, ResistanceTakesTheExcitationAtThePositionOfItsRange)
{
    UseMode("Resistance");
    EXPECT_EQ(Read("range"), "0..100 Ohm");
    EXPECT_EQ(Read("Excitation"), "10 mA");
    EXPECT_EQ(Set(0, "range", "0..500 Ohm"), ERROR_AI_RANGE_NOT_VALID);  // not listed
    EXPECT_EQ(Set(0, "range", "0..1000 Ohm"), 0);
    EXPECT_EQ(Read("Excitation"), "1 mA");
    EXPECT_FLOAT_EQ(Ai(0).HWRangeMax, 1.0f);
    // The third range has no excitation of its own: refused, record kept.
    EXPECT_EQ(Set(0, "range", "0..10000 Ohm"), ERROR_AI_RANGE_NOT_VALID);
    EXPECT_EQ(Read("range"), "0..1000 Ohm");
    EXPECT_EQ(Read("Excitation"), "1 mA");
}

TEST_F(AiRangeItemsTest, BridgeRangeUnitFollowsTheExcitation)
{
    UseMode("Bridge");
    EXPECT_EQ(Read("range"), "2 mV/V");
    EXPECT_EQ(Read("Excitation"), "2.5 V");
    // 5 mA on a mV/V range turns the range unit into mV/mA.
    EXPECT_EQ(Set(0, "Excitation", "5 mA"), 0);
    EXPECT_EQ(Read("Excitation"), "5 mA");
    EXPECT_EQ(Read("rangeunit"), "mV/mA");
    EXPECT_FLOAT_EQ(Ai(0).HWRangeMax, 0.01f);
    // A voltage turns it back.
    EXPECT_EQ(Set(0, "Excitation", "5000 mV"), 0);
    EXPECT_EQ(Read("Excitation"), "5000 mV");
    EXPECT_EQ(Read("rangeunit"), "mV/V");
    // A range in mV/mA while the excitation is a voltage: the excitation is
    // replaced by the default of the current excitation.
    EXPECT_EQ(Set(0, "range", "2 mV/mA"), 0);
    EXPECT_EQ(Read("Excitation"), "5 mA");
}

// ---------------------------------------------------------------------------
// Excitation

TEST_F(AiRangeItemsTest, ExcitationIsClampedOrSnapped)
{
    UseMode("IEPE");
    EXPECT_EQ(Read("Excitation"), "4 mA");
    struct Case {
        const char* text;
        int32_t rc;
        const char* reads;
    };
    const Case iepe[] = {
        {"8 mA", 0, "8 mA"},
        {"0.006 A", 0, "0.006 A"},                       // inside ProgMin .. ProgMax
        {"12 mA", WARNING_AI_EXCITATION_ADJUSTED, "10 mA"},
        {"1 mA", WARNING_AI_EXCITATION_ADJUSTED, "2 mA"},
        {"5 V", ERROR_AI_EXCITATION_NOT_VALID, "2 mA"},  // no excitation in volts
        {"5", ERROR_AI_EXCITATION_NOT_VALID, "2 mA"},    // no unit
    };
    for (const Case& c : iepe) {
        EXPECT_EQ(Set(0, "Excitation", c.text), c.rc) << c.text;
        EXPECT_EQ(Read("Excitation"), c.reads) << c.text;
    }
    UseMode("Bridge");
    const Case bridge[] = {
        {"3 V", WARNING_AI_EXCITATION_ADJUSTED, "2.5 V"},
        {"10 V", ERROR_AI_EXCITATION_TO_HIGH, "5 V"},
        {"1 V", ERROR_AI_EXCITATION_TO_LOW, "2.5 V"},
        {"5 V", 0, "5 V"},
    };
    for (const Case& c : bridge) {
        EXPECT_EQ(Set(0, "Excitation", c.text), c.rc) << c.text;
        EXPECT_EQ(Read("Excitation"), c.reads) << c.text;
    }
    UseMode("Voltage");
    EXPECT_EQ(Read("Excitation"), "PARAM_NOT_USED");
    EXPECT_EQ(Set(0, "Excitation", "4 mA"), WARNING_AI_EXCITATION_NOT_USED);
}

TEST_F(AiRangeItemsTest, ExcitationUnitNeedsAPropertyOfItsQuantity)
{
    UseMode("Bridge");
    BOARD_AI_CHANNEL_PROP p{};
    p.Excitation.Unit = 0x21003;
    EXPECT_EQ(SetChannelPropAiExcitationUnit(0, 0, p), 0);
    EXPECT_EQ(Ai(0).Excitation.Unit, 0x21003u);
    EXPECT_EQ(Changed(0), 1);
    p.Excitation.Unit = UNIT_OHM;
    EXPECT_EQ(SetChannelPropAiExcitationUnit(0, 0, p), ERROR_AI_EXCITATIONUNIT_NOT_VALID);
    EXPECT_EQ(Ai(0).Excitation.Unit, 0x21003u);
}

// ---------------------------------------------------------------------------
// Input offset

TEST_F(AiRangeItemsTest, InputOffsetWithinItsLimits)
{
    UseMode("Voltage");
    EXPECT_EQ(Read("inputoffset"), "0 V");
    struct Case {
        const char* text;
        int32_t rc;
        const char* reads;
    };
    const Case cases[] = {
        {"2 V", 0, "2 V"},
        {"-500 mV", 0, "-0.5 V"},
        {"8 V", WARNING_AI_RANGE_INPUT_OFFSET_ADJUSTED, "5 V"},   // 50 % of the half span
        {"-9 V", WARNING_AI_RANGE_INPUT_OFFSET_ADJUSTED, "-5 V"},
        {"Off", 0, "Off"},
        {"1 A", ERROR_AI_INPUTOFFSET_NOT_VALID, "Off"},
        {"1", ERROR_AI_INPUTOFFSET_NOT_VALID, "Off"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Set(0, "inputoffset", c.text), c.rc) << c.text;
        EXPECT_EQ(Read("inputoffset"), c.reads) << c.text;
    }
    // The offset reaches the amplifier.
    EXPECT_EQ(Set(0, "inputoffset", "1 V"), 0);
    EXPECT_FLOAT_EQ(Ai(0).HWInputOffset, 1.0f);
    EXPECT_FLOAT_EQ(Ai(0).AmplRange, 11.0f);
    // The range checks measure the stored offset against the new range.
    EXPECT_EQ(Set(0, "range", "1000 mV"), WARNING_AI_RANGE_INPUT_OFFSET_ADJUSTED);
    EXPECT_EQ(Read("range"), "1000 mV");
    // In mV the text shows the range unit; the record keeps volts.
    EXPECT_EQ(Set(0, "inputoffset", "0.2 V"), 0);
    EXPECT_EQ(Read("inputoffset"), "200 mV");
    EXPECT_FLOAT_EQ(Ai(0).InputOffset, 0.2f);
}

TEST_F(AiRangeItemsTest, InputOffsetNeedsARangeOfItsQuantity)
{
    // The range is found by the quantity of its unit, whatever else its key
    // names.
    UseMode("Current");
    EXPECT_EQ(Set(0, "inputoffset", "0 A"), 0);
    EXPECT_EQ(Read("inputoffset"), "0 A");
    // A mode without a range takes no offset and shows none.
    UseMode("Calibration");
    Ai(0).InputOffset = 0.25f;
    // Its text has no quantity to convert to; the setter finds no range.
    EXPECT_EQ(Set(0, "inputoffset", "0 V"), ERROR_AI_INPUTOFFSET_NOT_VALID);
    BOARD_AI_CHANNEL_PROP p{};
    EXPECT_EQ(SetChannelPropAiInputOffset(0, 0, p), ERR_INTERNAL_ERROR);
    EXPECT_EQ(Ai(0).InputOffset, 0.25f);
    EXPECT_EQ(Changed(0), 0);
    int32_t rc = 0;
    Get(0, "inputoffset", rc);
    EXPECT_EQ(rc, ERR_INTERNAL_ERROR);
}

// ---------------------------------------------------------------------------
// Getters and derived limits

TEST_F(AiRangeItemsTest, ScaleValueAndOffset)
{
    UseMode("Voltage");
    struct Case {
        uint32_t bits;
        int32_t rc;
        const char* text;
    };
    const Case cases[] = {{24, 0, "1.192093E-06"}, {16, 0, "0.0003051804"}, {32, 0, "4.656613E-09"},
                          {12, ERR_INVALID_VALUE, ""}};
    for (const Case& c : cases) {
        BoardProps[0].AcqProp.ResolutionAI = c.bits;
        int32_t rc = -1;
        EXPECT_EQ(Get(0, "scalevalue", rc), c.text) << c.bits;
        EXPECT_EQ(rc, c.rc) << c.bits;
    }
    ASSERT_EQ(Set(0, "range", "0..10 V"), 0);
    EXPECT_EQ(Read("scaleoffset"), "5");
}

TEST_F(AiRangeItemsTest, MaxRangeAndOffsetRange)
{
    UseMode("Voltage");
    BOARD_AI_CHANNEL_PROP p{};
    p.RangeUnit = 0x11003;  // asked in mV
    // The largest ranges are -10..10 and 0..10; the last of them counts.
    ASSERT_EQ(GetMaxRange(0, 0, &p), 0);
    EXPECT_FLOAT_EQ(p.RangeMax, 10000.0f);
    EXPECT_FLOAT_EQ(p.RangeMin, 0.0f);
    EXPECT_EQ(GetMaxRange(0, 0, nullptr), ERR_INVALID_VALUE);
    EXPECT_EQ(GetMaxRange(0, 40, &p), ERR_AI_CHANNEL_NOT_VALID);

    // Offset limits of +-50 %: a symmetric range shrinks to half.
    p = BOARD_AI_CHANNEL_PROP{};
    p.RangeUnit = UNIT_VOLT;
    p.RangeMax = 10.0f;
    p.RangeMin = -10.0f;
    ASSERT_EQ(GetMaxOffsetRange(0, 0, &p), 0);
    EXPECT_FLOAT_EQ(p.RangeMax, 5.0f);
    EXPECT_FLOAT_EQ(p.RangeMin, -5.0f);

    // Without a range of that unit nothing changes.
    p.RangeUnit = UNIT_AMPERE;
    ASSERT_EQ(GetMaxRange(0, 0, &p), 0);
    EXPECT_FLOAT_EQ(p.RangeMax, 5.0f);
}

TEST_F(AiRangeItemsTest, FeaturesAndExcitationUnits)
{
    UseMode("Voltage");
    EXPECT_TRUE(IsChannelAIFeatureSupported(0, 0, "TEDS"));
    EXPECT_FALSE(IsChannelAIFeatureSupported(0, 0, "teds"));
    EXPECT_FALSE(IsChannelAIFeatureSupported(0, 0, nullptr));
    EXPECT_FALSE(IsChannelAIFeatureSupported(129, 0, "TEDS"));
    UseMode("Bridge");
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    EXPECT_FALSE(IsChannelAIFeatureSupported(0, 0, "TEDS"));
    bool logged = false;
    for (const auto& r : log.records())
        logged = logged || (r.message == "Mode not found" && r.level == "*E*");
    EXPECT_TRUE(logged);

    const std::pair<UnitCode, UnitCode> units[] = {{UNIT_MV_PER_MA, 0x21003}, {UNIT_OHM, 0x21003},
                                                   {0x30003, 0x21003},        {UNIT_MV_PER_V, UNIT_VOLT},
                                                   {UNIT_VOLT, 0xFFFFFFFFu},  {UNIT_NONE, 0xFFFFFFFFu}};
    for (const auto& [range, excitation] : units)
        EXPECT_EQ(ExcitationUnitForRangeUnit(range), excitation) << std::hex << range;
}

TEST(AiRender, NumbersMarkersAndValuesWithUnit)
{
    BOARD_AI_CHANNEL_PROP p{};
    p.RangeUnit = UNIT_VOLT;
    const std::pair<std::pair<float, float>, const char*> ranges[] = {
        {{-10, 10}, "10 V"}, {{0, 10}, "0..10 V"}, {{-5, 10}, "-5..10 V"}};
    for (const auto& [range, text] : ranges) {
        p.RangeMin = range.first;
        p.RangeMax = range.second;
        EXPECT_EQ(ai_render::Range(p), text);
    }
    p.RangeUnit = UNIT_NONE;
    EXPECT_EQ(ai_render::Range(p), "10");
    p.LPFilterVal = MarkerFloat(KEYWORD_PARAM_NOT_USED);
    EXPECT_EQ(ai_render::LPFilterVal(p), "PARAM_NOT_USED");
    p.LPFilterVal = 1234.5678f;
    EXPECT_EQ(ai_render::LPFilterVal(p), "1234.568");
    p.LPFilterOrder = 4;
    EXPECT_EQ(ai_render::LPFilterOrder(p), "4");
    p.Excitation = {5.0f, UNIT_VOLT};
    EXPECT_EQ(ai_render::Excitation(p), "5 V");
    p.Excitation = {MarkerFloat(KEYWORD_PARAM_NOT_USED), UNIT_KEYWORD};
    EXPECT_EQ(ai_render::Excitation(p), "PARAM_NOT_USED");
    p.ShuntResistance = {50.0f, UNIT_OHM};
    EXPECT_EQ(ai_render::ShuntResistance(p), "50 Ohm");
    p.ShuntResistance = {50.0f, UNIT_NONE};
    EXPECT_EQ(ai_render::ShuntResistance(p), "50");
    p.AdcMode = 0x7FFFFC00u;
    EXPECT_EQ(ai_render::AdcMode(p), "PARAM_NOT_USED");
    p.AdcMaxSampleRate = 200000;
    EXPECT_EQ(ai_render::AdcMaxSampleRate(p), "200000");
}

} // namespace
