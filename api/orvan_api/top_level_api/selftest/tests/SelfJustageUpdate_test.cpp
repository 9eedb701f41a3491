// The self-adjustment's update of a board's self-calibration document:
// factors per range from the gain errors, what a case that did not pass or
// was never measured writes, the administrative data and a second update.

#include "SelfTestAI.h"

#include "ApiErrorCodes.h"

#include "../../cal/tests/cal_board.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>

namespace {

// Both the base and the self-calibration document are set after the parent's SetUp, so each test
// begins with fresh nominal factors; the first test relies on this when it reads back a previous
// factor of 1.0.
class SelfJustageUpdateTest : public CalBoardTest {
protected:
    void SetUp() override
    {
        CalBoardTest::SetUp();
        SetBase(NominalBase());
        SetSelfCal(NominalSelfCal());
    }

    // Builds a gain case as it looks after its evaluation: measValue already holds the error in
    // percent, and the state is assigned directly, so no limit check runs here.
    static HWChecksAITestTest Gain(int channel, float volts, float errorPercent, int32_t state)
    {
        HWChecksAITestTest test(2, 0, channel);
        test.checkType = HWChecksAITestTest::Gain;
        test.operation = HWChecksAITestTest::OpMeas;
        test.range = Scalar(volts, UNIT_VOLT);
        test.measValue = Scalar(errorPercent, UNIT_PERCENT);
        test.state = state;
        return test;
    }
};

} // namespace

TEST_F(SelfJustageUpdateTest, FactorsOfTheMeasuredRanges)
{
    SelfJustageAI runner;
    // State 4 is a passed case and 10 one over its limit. An error of 0.5 % gives the factor 1 /
    // 1.005 = 0.995025.
    std::deque<HWChecksAITestTest> cases{Gain(0, 10, 0.5f, 4), Gain(0, 1, 2.0f, 10)};
    std::vector<HWChecksAITestTest*> pointers{&cases[0], &cases[1]};
    EXPECT_EQ(runner.updatee2prom_selfcal(0, 0, pointers), 0);
    EXPECT_EQ(SelfCalText("SelfCal/AI0/ADC/Range/ID0/Gain"), "0.995025");
    EXPECT_EQ(SelfCalText("SelfCal/AI0/ADC/Range/ID1/Gain"), "1.000000") << "over its limit: no correction";
    EXPECT_DOUBLE_EQ(cases[0].previousGain, 1.0);
    EXPECT_NEAR(cases[1].adjustedGain, 1.0 / 1.02, 1e-9) << "the factor the measurement asked for";
    EXPECT_FALSE(SelfCalText("BoardInfo/SelfCal/Date").empty());

    // A second update changes no factor, but stamps the document again.
    Put(Board()->getSelfCalE2PromXML().document, "BoardInfo/SelfCal/Date", "old");
    // An error of 5 % would give 1 / 1.05 = 0.952381, so the unchanged text below shows that cases
    // already applied are not applied again.
    cases[0].measValue = Scalar(5.0f, UNIT_PERCENT);
    EXPECT_EQ(runner.updatee2prom_selfcal(0, 0, pointers), 0);
    EXPECT_EQ(SelfCalText("SelfCal/AI0/ADC/Range/ID0/Gain"), "0.995025");
    EXPECT_NE(SelfCalText("BoardInfo/SelfCal/Date"), "old");
}

TEST_F(SelfJustageUpdateTest, UnmeasuredCasesKeepTheirFactorAndMissingDataIsReported)
{
    Put(Board()->getSelfCalE2PromXML().document, "SelfCal/AI1/ADC/Range/ID0/Gain", "1.002");
    Put(Board()->getSelfCalE2PromXML().document, "SelfCal/AI1/ADC/Range/ID1/Gain", "no number");
    SelfJustageAI runner;
    // Three outcomes in one call: a case still pending, which is closed as a setup error, a passed
    // 1 V case with 1 / 1.01 = 0.990099, and a 20 V case whose range the document does not hold.
    std::deque<HWChecksAITestTest> cases{Gain(1, 10, 0.0f, 1), Gain(1, 1, 1.0f, 4), Gain(1, 20, 1.0f, 4)};
    std::vector<HWChecksAITestTest*> pointers{&cases[0], &cases[1], &cases[2]};
    EXPECT_EQ(runner.updatee2prom_selfcal(0, 1, pointers), 0) << "a range without ID is only logged";
    EXPECT_EQ(cases[0].state, SelfMeasTestTest::StateSetupError);
    EXPECT_EQ(SelfCalText("SelfCal/AI1/ADC/Range/ID0/Gain"), "1.002");
    // A text that is no number counts as the factor 1.
    EXPECT_EQ(SelfCalText("SelfCal/AI1/ADC/Range/ID1/Gain"), "0.990099");
    EXPECT_TRUE(std::isnan(cases[2].previousGain));

    // Without its Time node the administrative data cannot be stamped, which is what makes the
    // next update return an error.
    const pugi::xml_node time = Board()->getSelfCalE2PromXML().document->document_element().first_element_by_path(
        "BoardInfo/SelfCal/Time");
    time.parent().remove_child(time);
    std::deque<HWChecksAITestTest> more{Gain(2, 10, 1.0f, 4)};
    std::vector<HWChecksAITestTest*> morePointers{&more[0]};
    EXPECT_EQ(runner.updatee2prom_selfcal(0, 2, morePointers), ERR_INTERNAL_ERROR);
    EXPECT_EQ(SelfCalText("SelfCal/AI2/ADC/Range/ID0/Gain"), "0.990099") << "the factor is changed all the same";
}
