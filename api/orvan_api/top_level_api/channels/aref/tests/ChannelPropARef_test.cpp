// The analog reference channels against a property model and a base-EEPROM
// document: the mode and its default value, the value with its unit checked
// against the mode's "Value" property and the calibrated internal
// references, the getter, and reference channel 0 set by step and mode.

#include "../../../tests/channel_model_fixture.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "CMDCalibration.h"
#include "ChannelPropARef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr float kNotUsed = MarkerFloat(KEYWORD_PARAM_NOT_USED);

// "RefPosOutDis": one value; "RefPosOutEn": three allowed values, the
// second the default; "RefExtSE": a programmable range in mV.
constexpr char kModel[] = R"(<Board><ChannelProperties>
  <ARef0 Default="RefPosOutDis">
    <Mode Mode="RefPosOutDis"><Value Unit="V" Default="0"><ID0>0</ID0></Value></Mode>
    <Mode Mode="RefPosOutEn"><Value Unit="V" Default="1"><ID0>0</ID0><ID1>2.5</ID1><ID2>5</ID2></Value></Mode>
    <Mode Mode="RefExtSE"><Value Unit="mV" Default="0" ProgMin="-100" ProgMax="4000"><ID0>1000</ID0></Value></Mode>
  </ARef0>
  <ARef1 Default="RefPosOutEn">
    <Mode Mode="RefPosOutEn"><Value Unit="V" Default="7"><ID0>0</ID0></Value></Mode>
  </ARef1>
</ChannelProperties></Board>)";

// Calibrated references 1.0, 2.5 and 5.0 V, and a text that is no number.
constexpr char kBaseEEProm[] = R"(<BaseEEPROM><BaseCal>
  <IntRef><ID0>1.0</ID0><ID1>2.5</ID1><ID2>none</ID2><ID3>5.0</ID3><ID4>2.5</ID4></IntRef>
</BaseCal></BaseEEPROM>)";

class ReferenceChannelTest : public ModelBoardTest {
protected:
    void SetUp() override
    {
        ModelBoardTest::SetUp();
        GiveModel({{KIND_AREF, 2}}, kModel);
        GiveBaseEEProm(kBaseEEProm);
        ASSERT_EQ(Set("BoardId0/ARef0", "mode", "RefPosOutEn"), ERR_NONE);
        Changed() = 0;
    }

    static BOARD_AREF_CHANNEL_PROP& ARef(int channel = 0) { return BoardProps[0].channels.aref[channel]; }
    static uint8_t& Changed(int channel = 0) { return BoardProps[0].channelStates.aref[channel].Changed; }
};

} // namespace

TEST_F(ReferenceChannelTest, ModeLoadsTheDefaultValueOnlyWhenItChanges)
{
    EXPECT_EQ(ARef().ARefMode, 4u);
    EXPECT_EQ(ARef().ARefValue, 2.5f);
    EXPECT_EQ(ARef().ARefUnit, UNIT_VOLT);

    ARef().ARefValue = 5.0f;
    EXPECT_EQ(Set("BoardId0/ARef0", "mode", "RefPosOutEn"), ERR_NONE);
    EXPECT_EQ(ARef().ARefValue, 5.0f);
    EXPECT_EQ(Changed(), 0);

    EXPECT_EQ(Set("BoardId0/ARef0", "mode", "RefExtSE"), ERR_NONE);
    EXPECT_EQ(ARef().ARefValue, 1000.0f);
    EXPECT_EQ(ARef().ARefUnit, UnitCodeFromCStr("mV"));
    EXPECT_EQ(Changed(), 1);

    for (const char* mode : {"RefNeg", "nothing"}) {
        EXPECT_EQ(Set("BoardId0/ARef0", "mode", mode), ERROR_AREF_MODE_NOT_VALID) << mode;
        EXPECT_EQ(ARef().ARefMode, 7u);
    }
    int32_t rc = -1;
    EXPECT_EQ(Get("BoardId0/ARef0", "mode", rc), "RefExtSE");
    EXPECT_EQ(rc, ERR_NONE);
    // A default index beyond the elements keeps the value; the unit is unset.
    ARef(1).ARefValue = 1.5f;
    EXPECT_EQ(Set("BoardId0/ARef1", "mode", "RefPosOutEn"), ERR_NONE);
    EXPECT_EQ(ARef(1).ARefValue, 1.5f);
    EXPECT_EQ(ARef(1).ARefUnit, UNIT_KEYWORD);
    EXPECT_EQ(SetChannelPropARefDefault(0, 0, 0x0C), -1);
}

TEST_F(ReferenceChannelTest, ValuesAreCheckedAgainstTheModeAndTheCalibration)
{
    const struct {
        const char* mode;
        const char* value;
        int32_t rc;
        float stored;        // ARefValue afterwards
        const char* unit;    // the unit afterwards
    } cases[] = {
        // Allowed values, reached from a calibrated reference at or below.
        {"RefPosOutEn", "5 V", ERR_NONE, 5.0f, "V"},
        {"RefPosOutEn", "2500 mV", ERR_NONE, 2500.0f, "mV"},
        {"RefPosOutEn", "3 V", WARNING_AREF_VALUE_ADJUSTED, 5.0f, "V"},
        {"RefPosOutEn", "7 V", ERROR_AREF_VALUE_TO_HIGH, 5.0f, "V"},
        // Below every calibrated reference: refused, nothing stored.
        {"RefPosOutEn", "0.5 V", ERROR_AREF_VALUE_NOT_VALID, 2.5f, "V"},
        {"RefPosOutEn", "500 mV", ERROR_AREF_VALUE_NOT_VALID, 2.5f, "V"},
        // A unit the property cannot take, or none.
        {"RefPosOutEn", "2.5 A", ERROR_AREF_VALUE_NOT_VALID, 2.5f, "V"},
        {"RefPosOutEn", "2.5", ERROR_AREF_VALUE_NOT_VALID, 2.5f, "V"},
        {"RefPosOutEn", "abc", ERROR_AREF_VALUE_NOT_VALID, 2.5f, "V"},
        // A programmable range clamps, without the calibration.
        {"RefExtSE", "0.5 V", ERR_NONE, 0.5f, "V"},
        {"RefExtSE", "5000 mV", ERROR_AREF_VALUE_TO_HIGH, 4000.0f, "mV"},
        {"RefExtSE", "-1 V", ERROR_AREF_VALUE_TO_LOW, -0.1f, "V"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.value);
        ASSERT_EQ(Set("BoardId0/ARef0", "mode", "RefPosOutDis"), ERR_NONE);
        ASSERT_EQ(Set("BoardId0/ARef0", "mode", c.mode), ERR_NONE);
        if (std::strcmp(c.mode, "RefPosOutEn") == 0) {
            ASSERT_EQ(ARef().ARefValue, 2.5f);
        }
        EXPECT_EQ(Set("BoardId0/ARef0", "value", c.value), c.rc);
        EXPECT_FLOAT_EQ(ARef().ARefValue, c.stored);
        EXPECT_STREQ(UnitCodeToName(ARef().ARefUnit), c.unit);
    }
    ARef().ARefValue = kNotUsed;
    EXPECT_EQ(Set("BoardId0/ARef0", "value", "1 V"), WARNING_AREF_VALUE_NOT_USED);
    EXPECT_TRUE(IsParamNotUsed(ARef().ARefValue));
    EXPECT_EQ(Set("BoardId0/ARef2", "value", "1 V"), ERR_AREF_CHANNEL_NOT_VALID);
}

TEST_F(ReferenceChannelTest, TheValueShowsTheCalibratedReferenceItSelects)
{
    const struct {
        float value;
        UnitCode unit;
        int32_t rc;
        const char* text;
    } cases[] = {
        {3.0f, UNIT_VOLT, ERR_NONE, "2.5 V"},
        {5.0f, UNIT_VOLT, ERR_NONE, "5 V"},
        {1200.0f, UnitCodeFromCStr("mV"), ERR_NONE, "1000 mV"},
        {0.5f, UNIT_VOLT, ERR_INTERNAL_ERROR, ""},
        // Without a unit, the number alone.
        {1.5f, UNIT_KEYWORD, ERR_NONE, "1.5 "},
        {kNotUsed, UNIT_KEYWORD, ERR_NONE, "PARAM_NOT_USED "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ARef() = {4, c.value, c.unit};
        int32_t rc = -1;
        const std::string text = Get("BoardId0/ARef0", "value", rc);
        EXPECT_EQ(rc, c.rc);
        if (c.rc == ERR_NONE) {
            EXPECT_EQ(text, c.text);
        }
    }
    // With a programmable range the stored value itself.
    ARef() = {7, 0.3f, UNIT_VOLT};
    int32_t rc = -1;
    EXPECT_EQ(Get("BoardId0/ARef0", "value", rc), "0.3 V");

    ARefCalValue found;
    ARef() = {4, 1.0f, UNIT_VOLT};
    EXPECT_EQ(FindARefCalValue(0, 0, Scalar(2.5f, UNIT_VOLT), &found), ERR_NONE);
    // The first of equal values wins; the index counts every child.
    EXPECT_EQ(found.ID, 1);
    EXPECT_EQ(found.value, 2.5f);
    EXPECT_EQ(FindARefCalValue(0, 0, Scalar(0.9f, UNIT_VOLT), &found), ERR_INTERNAL_ERROR);
    EXPECT_EQ(found.ID, -1);
    EXPECT_EQ(FindARefCalValue(0, 0, Scalar(1.0f, UNIT_VOLT), nullptr), ERR_PARAM_INVALID);
    EXPECT_EQ(FindARefCalValue(0, 16, Scalar(1.0f, UNIT_VOLT), &found), ERR_AREF_CHANNEL_NOT_VALID);
    GiveBaseEEProm("<BaseEEPROM><BaseCal/></BaseEEPROM>");
    EXPECT_EQ(FindARefCalValue(0, 0, Scalar(2.5f, UNIT_VOLT), &found), ERR_INTERNAL_ERROR);
}

TEST_F(ReferenceChannelTest, ChannelZeroBySelectedStepAndMode)
{
    for (const int step : {0, 9, -1})
        EXPECT_EQ(SetARef0Val(0, step), ERROR_INTCAL_REF_VAL_NOT_VALID) << step;
    // Step 4 is node ID3, 5.0 V.
    EXPECT_EQ(SetARef0Val(0, 4), ERR_NONE);
    EXPECT_EQ(ARef().ARefValue, 5.0f);
    // Node ID2 holds no number.
    EXPECT_EQ(SetARef0Val(0, 3), ERROR_AREF_VALUE_NOT_VALID);
    EXPECT_EQ(SetARef0Val(0, 8), ERR_INTERNAL_ERROR);
    EXPECT_EQ(SetARef0Val(129, 1), ERR_INTERNAL_ERROR);

    EXPECT_EQ(SetARef0Mode(0, 7), ERR_NONE);
    EXPECT_EQ(ARef().ARefMode, 7u);
    EXPECT_EQ(SetARef0Mode(0, 9), ERR_INTERNAL_ERROR);
    EXPECT_EQ(SetARef0Mode(0, 0x0C), ERROR_AREF_MODE_NOT_VALID);
    EXPECT_EQ(SetARef0Mode(129, 4), ERR_BOARD_NOT_FOUND);

    // The numeric commands keep the step and the mode and answer that they
    // are deprecated.
    EXPECT_EQ(CmdSetRefMode(0, 4), WARNING_FUNCTION_DEPRECATED);
    EXPECT_EQ(BoardProps[0].refMode, 4);
    EXPECT_EQ(CmdSetIntRefValue(0, 1), WARNING_FUNCTION_DEPRECATED);
    EXPECT_EQ(BoardProps[0].refValue, 1);
    EXPECT_EQ(ARef().ARefMode, 4u);
    // Step 1 is 1.0 V, snapped up to the allowed 2.5 V.
    EXPECT_EQ(ARef().ARefValue, 2.5f);
}

TEST_F(ReferenceChannelTest, ChannelsOfTheBoard)
{
    std::vector<int> list;
    EXPECT_EQ(ExpandChannelListARef(&list, 0, INDEX_ALL_CHANNELS), ERR_NONE);
    EXPECT_EQ(list, (std::vector<int>{0, 1}));
    EXPECT_EQ(ExpandChannelListARef(&list, 0, 2), ERR_AREF_CHANNEL_NOT_VALID);
    EXPECT_EQ(ExpandChannelListARef(&list, 129, 0), ERR_BOARD_NOT_FOUND);
    // Every reference channel of the board at once.
    EXPECT_EQ(Set("BoardId0/ARefAll", "mode", "RefPosOutEn"), ERR_NONE);
    EXPECT_EQ(ARef(1).ARefMode, 4u);
    int32_t rc = -1;
    Get("BoardId0/ARef16", "value", rc);
    EXPECT_EQ(rc, ERR_AREF_CHANNEL_NOT_VALID);
    EXPECT_EQ(SetARefMode(0, 16, 4), ERR_AREF_CHANNEL_NOT_VALID);
    EXPECT_EQ(SetARefUnitByName(0, 0, nullptr), ERROR_AREF_UNIT_NOT_VALID);
    EXPECT_EQ(SetARefUnitByName(0, 0, "furlong"), ERROR_AREF_UNIT_NOT_VALID);
}

// On a PWM board the calibration node holds PWM codes; the calibrated
// voltages are those of the method node's pairs.
TEST_F(ReferenceChannelTest, PwmBoardsTakeTheVoltagesOfTheirTable)
{
    std::strncpy(BoardProps[0].identity.boardName, "ORVAN-3120-LV-6-BNC", sizeof BoardProps[0].identity.boardName - 1);
    GiveBaseEEProm(R"(<BaseEEPROM>
      <CalMethod><IntRef><ID0>1.0</ID0><ID1>2.5</ID1><ID2>5.0</ID2><ID3>4.0</ID3></IntRef></CalMethod>
      <BaseCal><IntRef><ID0>100000</ID0><ID1>250000</ID1><ID2>500000</ID2></IntRef></BaseCal>
    </BaseEEPROM>)");
    ARefCalValue found;
    ARef() = {4, 1.0f, UNIT_VOLT};
    EXPECT_EQ(FindARefCalValue(0, 0, Scalar(4.5f, UNIT_VOLT), &found), ERR_NONE);
    // ID3 has no code: it is no calibrated reference.
    EXPECT_EQ(found.value, 2.5f);
    EXPECT_EQ(found.ID, 1);
    EXPECT_EQ(Set("BoardId0/ARef0", "value", "5 V"), ERR_NONE);
    int32_t rc = -1;
    EXPECT_EQ(Get("BoardId0/ARef0", "value", rc), "5 V");
    EXPECT_EQ(Set("BoardId0/ARef0", "value", "0.5 V"), ERROR_AREF_VALUE_NOT_VALID);
    // Step 2 is the method's ID1, 2.5 V; step 4 has no pair.
    EXPECT_EQ(SetARef0Val(0, 2), ERR_NONE);
    EXPECT_EQ(ARef().ARefValue, 2.5f);
    EXPECT_EQ(SetARef0Val(0, 4), ERR_INTERNAL_ERROR);
}
