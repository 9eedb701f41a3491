// The backup of an AI channel's settings and its restore through the
// setters, and the setters that apply the channel's range again.

#include "ChannelPropAiBackup.h"

#include "ApiErrorCodes.h"
#include "ChannelPropAi.h"
#include "ChannelPropAiRange.h"
#include "ChannelPropSupport.h"

#include "../../../tests/ai_board_model.h"
#include "../../../../tests/unit_support/memory_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The Voltage defaults are range -10..10 and adcmode 0, so the 1 V range and adcmode 1 that a test
// pushes can only come back from the backup. In Current the default shunt type is External, which
// lists no resistance; Internal brings 50 Ohm.
constexpr const char* kDocument = R"(<ChannelProperties><AI BlockCnt="2" BlockStart="0" Default="Voltage">
  <Mode Mode="Voltage">
    <range Unit="V" Default="0" MaxOutputOffset="100" MinTotalOffset="-150" MaxTotalOffset="150">
      <ID0>-10..10</ID0><ID1>-1..1</ID1>
    </range>
    <adcmode Default="0"><ID0>0</ID0><ID1>1</ID1></adcmode>
  </Mode>
  <Mode Mode="Current">
    <range Unit="mA" InputType="DIFF" Default="0" MaxOutputOffset="100" MinTotalOffset="-150" MaxTotalOffset="150">
      <ID0>-20..20</ID0>
    </range>
    <shunttype Default="1"><ID0 shuntresistance="50">Internal</ID0><ID1>External</ID1></shunttype>
    <shuntresistance Unit="Ohm"><ID0>50</ID0></shuntresistance>
  </Mode>
  <Mode Mode="RTD-Temperature">
    <range Unit="Ohm" Default="0" MaxOutputOffset="100" MinTotalOffset="-100" MaxTotalOffset="100"><ID0>0..400</ID0></range>
    <Excitation Unit="mA" Default="0"><ID0>1</ID0></Excitation>
    <SensorRes0 Unit="Ohm" Default="0"><ID0>100</ID0><ID1>1000</ID1></SensorRes0>
  </Mode>
  <Used><ID0>False</ID0><ID1>True</ID1></Used>
</AI></ChannelProperties>)";

class AiBackupTest : public AiBoardModelTest {
protected:
    void SetUp() override
    {
        AiBoardModelTest::SetUp();
        LoadBoard(kDocument, "ORVAN-3120-LV", 2);
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the message names
    // the mode.
    void UseMode(const char* mode) { ASSERT_EQ(Set(0, "Mode", mode), 0) << mode; }
    // Gives a reference into the board's own slot, so a test can alter what the next pop will
    // restore.
    static BOARD_AI_CHANNEL_PROP& Backup(int channel) { return BoardProps[0].backupChannels.ai[channel]; }
};

std::vector<std::string> g_calls;

// One function is made for each table position, because a setter receives nothing that tells which
// step it stands for. Position 2, the range step, answers an error so that the test can see how
// the pop goes on after a failure.
template <int Index>
int32_t RecordingSetter(int, int, BOARD_AI_CHANNEL_PROP)
{
    // The name is read from the live table; this works because PutRecorders replaces only the
    // setter of a step and leaves its function name alone.
    g_calls.push_back(AiRestoreSteps()[Index].function);
    return Index == 2 ? ERROR_AI_RANGE_NOT_VALID : ERR_NONE;
}

// Writes over the table that PopChannelPropAi runs through, so the caller has to save the steps
// first and put them back afterwards.
template <size_t... I>
void PutRecorders(std::index_sequence<I...>)
{
    ((AiRestoreSteps()[I].setter = RecordingSetter<I>), ...);
}

} // namespace

TEST_F(AiBackupTest, BoardAndChannelNumbersAreChecked)
{
    uint32_t token = 0;
    EXPECT_EQ(PushChannelPropAi(129, 0), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(PushChannelPropAi(0, 32), ERR_AI_CHANNEL_NOT_VALID);
    EXPECT_EQ(PopChannelPropAi(129, 0, &token), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(PopChannelPropAi(0, 32, &token), ERR_AI_CHANNEL_NOT_VALID);
    // The null token does not change the answer for a board number that is refused.
    EXPECT_EQ(PopChannelPropAi(-1, 0, nullptr), ERR_BOARD_NOT_FOUND);
}

TEST_F(AiBackupTest, PopGivesThePushedSettingsBack)
{
    UseMode("Voltage");
    // Neither this range nor the adcmode below is a default of the mode, so a pop that only set
    // the mode would be noticed.
    ASSERT_EQ(Set(0, "range", "1 V"), 0);
    ASSERT_EQ(Set(0, "adcmode", "1"), 0);
    ASSERT_EQ(Set(0, "Used", "True"), 0);
    ASSERT_EQ(PushChannelPropAi(0, 0), 0);

    // What the sensor identification does in between.
    ASSERT_EQ(Set(0, "Mode", "Current"), 0);
    // Used is changed by its own call because loading a mode leaves it as it is.
    ASSERT_EQ(Set(0, "Used", "False"), 0);

    uint32_t token = 7;
    EXPECT_EQ(PopChannelPropAi(0, 0, &token), 0);
    EXPECT_EQ(token, 7u);  // only logged
    const BOARD_AI_CHANNEL_PROP& p = Ai(0);
    EXPECT_EQ(p.Mode, 1u);
    EXPECT_EQ(p.RangeMax, 1.0f);
    EXPECT_EQ(p.RangeMin, -1.0f);
    EXPECT_EQ(p.RangeUnit, UNIT_VOLT);
    EXPECT_FLOAT_EQ(p.HWRangeMax, 1.0f);  // the amplifier follows the restored range
    EXPECT_EQ(p.AdcMode, 1u);  // not one of the mode's defaults
    EXPECT_EQ(p.Used, 1u);
    // The slot stays as pushed.
    EXPECT_EQ(Backup(0).RangeMax, 1.0f);
}

TEST_F(AiBackupTest, AFailingSetterIsReportedAndTheOthersStillRun)
{
    UseMode("Voltage");
    ASSERT_EQ(Set(0, "Used", "True"), 0);
    ASSERT_EQ(PushChannelPropAi(0, 0), 0);
    // The slot is edited directly, since the range setter would refuse 5 V: the model lists only
    // -10..10 and -1..1 for this mode.
    Backup(0).RangeMax = 5.0f;  // a range the model does not list
    Backup(0).RangeMin = -5.0f;
    ASSERT_EQ(Set(0, "Used", "False"), 0);

    // The last step succeeds, yet the error of the range step is what the pop returns.
    EXPECT_EQ(PopChannelPropAi(0, 0, nullptr), ERROR_AI_RANGE_NOT_VALID);
    const BOARD_AI_CHANNEL_PROP& p = Ai(0);
    EXPECT_EQ(p.RangeMax, 10.0f);  // the mode's default range, not the refused one
    EXPECT_EQ(p.Used, 1u);         // the last setter ran
}

TEST_F(AiBackupTest, TheSettersRunInTheirOrder)
{
    // The recorders would stay in the table for later tests, so the real steps are copied out
    // before anything is replaced.
    std::vector<AiRestoreStep> saved(AiRestoreSteps().begin(), AiRestoreSteps().end());
    // Stops the test before the table is touched if its size differs from the 27 positions that
    // PutRecorders writes.
    ASSERT_EQ(saved.size(), 27u);
    PutRecorders(std::make_index_sequence<27>());
    g_calls.clear();
    const int32_t rc = PopChannelPropAi(0, 0, nullptr);
    // The real setters go back before the first check, whatever the pop answered.
    std::copy(saved.begin(), saved.end(), AiRestoreSteps().begin());

    // Only position 2 fails; the 24 steps after it answer ERR_NONE and must not overwrite its
    // error.
    EXPECT_EQ(rc, ERROR_AI_RANGE_NOT_VALID);
    // Mode has to come first because it loads the defaults of the mode, which would wipe out
    // settings restored before it.
    const std::vector<std::string> expected = {
        "SetChannelPropAiMode", "SetChannelPropAiRangeUnit", "SetChannelPropAiRange",
        "SetChannelPropAiLPFilterVal", "SetChannelPropAiLPFilterType", "SetChannelPropAiLPFilterOrder",
        "SetChannelPropAiHPFilterVal", "SetChannelPropAiHPFilterType", "SetChannelPropAiHPFilterOrder",
        "SetChannelPropAiIIRFilterOrder", "SetChannelPropAiIIRFilterType", "SetChannelPropAiIIRFilterVal",
        "SetChannelPropAiInputType", "SetChannelPropAiExcitation", "SetChannelPropAiExcitationUnit",
        "SetChannelPropAiBridgeResistance", "SetChannelPropAiShuntType", "SetChannelPropAiShuntResistance",
        "SetChannelPropAiInputOffset", "SetChannelPropAiPowerPeak", "SetChannelPropAiPowerContinous",
        "SetChannelPropAiSensorType", "SetChannelPropAiLinearisationTable", "SetChannelPropAiSensorRes0",
        "SetChannelPropAiAdcMode", "SetChannelPropAiAdcMaxSampleRate", "SetChannelPropAiUsed",
    };
    EXPECT_EQ(g_calls, expected);
}

// ---------------------------------------------------------------------------
// Setters that apply the range again

TEST_F(AiBackupTest, TheShuntTypeAppliesTheRangeForItsResistance)
{
    UseMode("Current");
    // Without this check the 50 Ohm below could have been there before the shunt type was set.
    ASSERT_EQ(Ai(0).ShuntResistance.Val, MarkerFloat(KEYWORD_PARAM_NOT_USED));
    ASSERT_EQ(Set(0, "shunttype", "Internal"), 0);
    const BOARD_AI_CHANNEL_PROP& p = Ai(0);
    EXPECT_EQ(p.ShuntResistance.Val, 50.0f);
    EXPECT_EQ(p.ShuntResistance.Unit, UNIT_OHM);
    EXPECT_FLOAT_EQ(p.HWRangeMax, 1.0f);  // 20 mA through 50 Ohm
    EXPECT_FLOAT_EQ(p.HWRangeMin, -1.0f);
}

TEST_F(AiBackupTest, TheShuntResistanceMustMatchItsType)
{
    UseMode("Current");
    ASSERT_EQ(Set(0, "shunttype", "Internal"), 0);
    Ai(0).HWRangeMax = 0.0f;  // shows whether the range ran again
    // 50000 mOhm equals the listed 50 Ohm, so the comparison goes by value and not by the written
    // unit.
    EXPECT_EQ(Set(0, "shuntresistance", "50000 mOhm"), 0);
    EXPECT_FLOAT_EQ(Ai(0).HWRangeMax, 1.0f);
    // Taken after the accepted call, so the checks below show that the refused 60 Ohm changed
    // neither the resistance nor the amplifier range.
    const BOARD_AI_CHANNEL_PROP before = Ai(0);
    EXPECT_EQ(Set(0, "shuntresistance", "60 Ohm"), ERROR_AI_SHUNTRESISTANCE_NOT_VALID);
    EXPECT_EQ(Ai(0).ShuntResistance.Val, before.ShuntResistance.Val);
    EXPECT_EQ(Ai(0).HWRangeMax, before.HWRangeMax);
}

TEST_F(AiBackupTest, TheSensorResistanceAppliesTheRangeAndDropsItsAnswer)
{
    UseMode("RTD-Temperature");
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    // The range step of this model answers an error (no linearisation of
    // the sensor); the item answers for the resistance alone.
    EXPECT_EQ(Set(0, "SensorRes0", "1000 Ohm"), 0);
    EXPECT_EQ(Ai(0).SensorRes0.Val, 1000.0f);
    // The item answers 0, so the log is where the failed range step can still be seen.
    EXPECT_NE(log.text().find("SetChannelPropAiRange"), std::string::npos);
    // Calling the range step directly gives the error that the item kept to itself.
    EXPECT_EQ(ReapplyStoredAiRange(0, 0), ERR_TARGET_UNKNOWN);
}
