// The scaled items of the AI limit monitor: the monitor's codes through the
// board's monitor table and the channel's monitor calibration.

#include "ChannelPropAi.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"

#include "../../../tests/channel_model_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The table runs from 10 to -10. For AI0 the positive pair gives (3500 - 500) / 20 = 150 codes per
// unit and a zero at 3500 - 10 * 150 = 2000. Its negative pair would give 445, so a mix-up of the
// pairs shows in the results. AI1 has two equal positive codes, and AI2 has no entry.
constexpr char kBaseEEProm[] = R"(<BaseEEPROM>
  <CalMethod><AI_Monitor><Table><ID0>10</ID0><ID1>-10</ID1></Table></AI_Monitor></CalMethod>
  <BaseCal>
    <AI0><MonitorInPos><ID0>3500</ID0><ID1>500</ID1></MonitorInPos>
         <MonitorInNeg><ID0>9000</ID0><ID1>100</ID1></MonitorInNeg></AI0>
    <AI1><MonitorInPos><ID0>500</ID0><ID1>500</ID1></MonitorInPos>
         <MonitorInNeg><ID0>9000</ID0><ID1>100</ID1></MonitorInNeg></AI1>
  </BaseCal>
</BaseEEPROM>)";

struct Fake {
    // 0xBCD is 3021, which scales to (3021 - 2000) / 150 = 6.8.
    int raw = 0xBCD;
    // With the scale of AI0 these codes become 0 and 10, the "0..10" of the limit items.
    int low = 2000, high = 3500;
    std::vector<int> polarities;
    std::vector<uint32_t> waits;
} g_fake;

// Answers the same code for every channel and polarity; the noted polarity is what tells a test
// which input was asked for.
int32_t FakeAdc(int, int, int polarity, int* raw)
{
    g_fake.polarities.push_back(polarity);
    *raw = g_fake.raw;
    return ERR_NONE;
}

int32_t FakeLimit(int, int, int polarity, int* low, int* high)
{
    g_fake.polarities.push_back(polarity);
    *low = g_fake.low;
    *high = g_fake.high;
    return ERR_NONE;
}

class AiLimitMonitorTest : public ModelBoardTest {
protected:
    void SetUp() override
    {
        ModelBoardTest::SetUp();
        SetBoards(1, {{KIND_AI, 16}});
        GiveBaseEEProm(kBaseEEProm);
        // Reading a channel whose Used is marked as not used gives a warning without any access,
        // so both calibrated channels are set to used.
        BoardProps[0].channels.ai[0].Used = 1;
        BoardProps[0].channels.ai[1].Used = 1;
        // Drops the polarities and waits an earlier test has left in the shared record.
        g_fake = Fake{};
        LimitMonitorHooks().readAdc = FakeAdc;
        LimitMonitorHooks().readLimit = FakeLimit;
    }
    void TearDown() override
    {
        // Takes the fakes out of the hooks again so that they do not outlast the test.
        LimitMonitorAccessDefaults();
        ModelBoardTest::TearDown();
    }
};

} // namespace

TEST_F(AiLimitMonitorTest, TheScaleFollowsTheTableAndThePositivePair)
{
    LimitMonitorScale scale;
    EXPECT_EQ(ReadLimitMonitorScale(0, 0, &scale), 0);
    EXPECT_DOUBLE_EQ(scale.g, 150.0);
    EXPECT_DOUBLE_EQ(scale.o, 2000.0);
    int32_t value = 0;
    EXPECT_EQ(ScaleLimitMonitorCode(scale, 3021, &value), 0);
    EXPECT_EQ(value, 6);  // 6.8 truncated
    // (1000 - 2000) / 150 is -6.67; rounding down would give -7.
    EXPECT_EQ(ScaleLimitMonitorCode(scale, 1000, &value), 0);
    EXPECT_EQ(value, -6);  // towards zero
    // A quotient beyond int32 is refused.
    EXPECT_EQ(ScaleLimitMonitorCode(LimitMonitorScale{1e-9, 0.0}, 4095, &value), ERR_INVALID_VALUE);
    // 4095 / 1e-9 is about 4.1e12, far above the int32 limit of about 2.1e9, and the refused call
    // leaves the earlier result in place.
    EXPECT_EQ(value, -6);
}

TEST_F(AiLimitMonitorTest, ScaledItems)
{
    struct Case {
        const char* target;
        const char* item;
        int32_t rc;
        const char* text;
        int polarity;
    };
    const Case cases[] = {
        {"BoardId0/AI0", "InputPosScaled", 0, "6", 1},
        // The negative input is scaled with the positive pair as well.
        {"BoardId0/AI0", "InputNegScaled", 0, "6", 2},
        {"BoardId0/AI0", "LimitsPosScaled", 0, "0..10", 1},
        {"BoardId0/AI0", "LimitsNegScaled", 0, "0..10", 2},
        // Equal codes of the pair: no line to divide by (a failed read
        // answers an empty text).
        {"BoardId0/AI1", "InputPosScaled", ERR_INVALID_VALUE, "", 1},
        {"BoardId0/AI1", "LimitsPosScaled", ERR_INVALID_VALUE, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.item);
        // Each case must see only its own access.
        g_fake.polarities.clear();
        int32_t rc = -1;
        EXPECT_EQ(Get(c.target, c.item, rc, "before"), c.text);
        EXPECT_EQ(rc, c.rc);
        // Exactly one read with the expected polarity is required, also in the AI1 cases where the
        // scaling fails afterwards.
        EXPECT_EQ(g_fake.polarities, std::vector<int>{c.polarity});
    }
}

TEST_F(AiLimitMonitorTest, AnUnusedChannelIsNotRead)
{
    BoardProps[0].channels.ai[0].Used = kParamNotUsed;
    for (const char* item : {"InputPosScaled", "InputNegScaled"}) {
        int32_t rc = 0;
        // The text handed in comes back unchanged, unlike a failed scaling, which empties it.
        EXPECT_EQ(Get("BoardId0/AI0", item, rc, "untouched"), "untouched") << item;
        EXPECT_EQ(rc, WARNING_AI_USED_NOT_USED) << item;
    }
    EXPECT_TRUE(g_fake.polarities.empty());
}

TEST_F(AiLimitMonitorTest, AMissingCalibrationIsTheAnswer)
{
    int32_t rc = 0;
    EXPECT_EQ(Get("BoardId0/AI2", "InputPosScaled", rc), "");
    EXPECT_EQ(rc, ERR_TARGET_UNKNOWN);
    // Now channel 0 has lost its calibration too, and the monitor table is gone as well.
    GiveBaseEEProm("<BaseEEPROM><BaseCal/></BaseEEPROM>");
    LimitMonitorScale scale;
    EXPECT_GT(ReadLimitMonitorScale(0, 0, &scale), 0);
}

TEST_F(AiLimitMonitorTest, TheAdcWaitsComeFromTheHook)
{
    // Replaces the fakes from SetUp, so that the default ADC access runs and only the sleep is
    // observed.
    LimitMonitorAccessDefaults();
    LimitMonitorHooks().sleepMs = [](uint32_t ms) { g_fake.waits.push_back(ms); };
    int raw = 0;
    // Without an I2C controller the bus cannot be selected: no wait either.
    EXPECT_EQ(ReadLimitMonitorADC(0, 0, 1, &raw), 12121212);
    EXPECT_TRUE(g_fake.waits.empty());
    // Limits of a channel beyond the monitors.
    int low = 0, high = 0;
    EXPECT_NE(ReadLimitMonitorLimit(0, 8, 1, &low, &high), ERR_NONE);
}
