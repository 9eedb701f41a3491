#include "orvan_iir.h"

#include "../../../tests/unit_support/simulated_boards.h"
#include "../../tests/board_traffic.h"
#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using orvan_iir::Triple;

// The z-plane pole of the first-order prototype -1 at a corner of a tenth
// of the sample rate: w = 2 tan(pi / 10), z = (2 - w) / (2 + w).
const double kBesselFirstOrderPole = (2 - 2 * std::tan(0.1 * 3.14159265358979324)) / (2 + 2 * std::tan(0.1 * 3.14159265358979324));

TEST(IIRDecimationTest, SmallestExponentThatBringsTheRatioToFiveHundred)
{
    const struct {
        double fs, f;
        int32_t result;
        uint32_t exponent;
        double decimated;
    } cases[] = {
        {100000.0, 1000.0, ERR_NONE, 0, 100000.0},
        {1000000.0, 100.0, ERR_NONE, 5, 31250.0},
        {50000.0, 100.0, ERR_NONE, 0, 50000.0},     // exactly 500
        {50001.0, 100.0, ERR_NONE, 1, 25000.5},
        {10000000.0, 0.5, ERR_INTERNAL_ERROR, 99, 0.0},
        {10000.0, 0.0, ERR_INTERNAL_ERROR, 99, 0.0},  // no corner: never reached, bounded
    };
    for (const auto& c : cases) {
        uint32_t exponent = 99;
        double decimated = 0.0;
        EXPECT_EQ(orvan_iir::CalculateDecimation(c.fs, c.f, &exponent, &decimated), c.result) << c.fs << "/" << c.f;
        EXPECT_EQ(exponent, c.exponent) << c.fs << "/" << c.f;
        EXPECT_DOUBLE_EQ(decimated, c.decimated) << c.fs << "/" << c.f;
    }
}

struct Design {
    std::vector<Triple> denominators;
    Triple numerator{};
    std::vector<double> gains;
    int32_t result = -1;
};

Design DesignOf(uint32_t type, uint32_t characteristic, int order, double f, double fs)
{
    Design d;
    d.result = orvan_iir::calculatefilterparams(type, characteristic, order, &f, fs, d.denominators, d.numerator, d.gains);
    return d;
}

// Classic bilinear low-pass designs at a corner of a tenth of the sample
// rate: second-order Butterworth a1 -1.14298, a2 0.41280, gain 0.06746.
TEST(IIRDesignTest, ButterworthAndBesselStagesMatchTheClassicCoefficients)
{
    const struct {
        uint32_t type;
        int order;
        std::vector<Triple> stages;
        std::vector<double> gains;
    } cases[] = {
        {1, 2, {{1, -1.142980503, 0.412801598}}, {0.067455274}},
        {1, 3, {{1, -0.509525449, 0}, {1, -1.250516431, 0.545723316}}, {0.245237275, 0.073801721}},
        {1, 4, {{1, -1.048599576, 0.296140358}, {1, -1.320913431, 0.632738793}}, {0.061885195, 0.077956341}},
        {0, 2, {{1, -0.878980752, 0.241140739}}, {(1 - 0.878980752 + 0.241140739) / 4}},
        {0, 1, {{1, -kBesselFirstOrderPole, 0}}, {(1 - kBesselFirstOrderPole) / 2}},
    };
    for (const auto& c : cases) {
        const Design d = DesignOf(c.type, 0, c.order, 100.0, 1000.0);
        SCOPED_TRACE("type " + std::to_string(c.type) + " order " + std::to_string(c.order));
        EXPECT_EQ(d.result, ERR_NONE);
        EXPECT_EQ(d.numerator, (Triple{1, 2, 1}));
        ASSERT_EQ(d.denominators.size(), c.stages.size());
        for (size_t k = 0; k < c.stages.size(); ++k) {
            EXPECT_NEAR(d.denominators[k][1], c.stages[k][1], 1e-8) << k;
            EXPECT_NEAR(d.denominators[k][2], c.stages[k][2], 1e-8) << k;
            EXPECT_NEAR(d.gains[k], c.gains[k], 1e-8) << k;
            // Every low-pass stage passes DC with gain 1.
            const double dc = d.gains[k] * (c.stages[k][2] != 0 ? 4.0 : 2.0) /
                              (1 + d.denominators[k][1] + d.denominators[k][2]);
            EXPECT_NEAR(dc, 1.0, 1e-9) << k;
        }
    }
}

TEST(IIRDesignTest, ChebyshevIsRefusedAndOtherTypesGiveNoStages)
{
    EXPECT_EQ(DesignOf(2, 0, 4, 100, 1000).result, 1);
    const Design unknown = DesignOf(7, 0, 4, 100, 1000);
    EXPECT_EQ(unknown.result, ERR_NONE);
    EXPECT_TRUE(unknown.denominators.empty());
    EXPECT_TRUE(DesignOf(1, 0, 0, 100, 1000).denominators.empty());
    const Design highPass = DesignOf(1, 1, 2, 100, 1000);
    EXPECT_EQ(highPass.numerator, (Triple{1, -2, 1}));
    ASSERT_EQ(highPass.denominators.size(), 1u);
    // A high-pass stage passes the Nyquist frequency with gain 1.
    const auto& s = highPass.denominators[0];
    EXPECT_NEAR(highPass.gains[0] * 4.0 / (1 - s[1] + s[2]), 1.0, 1e-9);
}

TEST(IIRDesignTest, StageTableFillsPassThroughStagesAndRefusesMoreThanFour)
{
    const Design d = DesignOf(1, 0, 4, 100.0, 1000.0);
    orvan_iir::IIRStageTable table{};
    ASSERT_EQ(orvan_iir::BuildStageTable(d.denominators, d.numerator, d.gains, &table), ERR_NONE);
    std::array<uint32_t, 17> words{};
    ASSERT_EQ(orvan_iir::EncodeIIRRegisters(table, 3, &words), ERR_NONE);
    const std::array<uint32_t, 17> expected = {0x12f3f6af, 0xbce3be9b, 0x00800000, 0x03f5ed52,
                                               0x287ecad9, 0xab762784, 0x00800000, 0x04fd3c97,
                                               0, 0, 0, 0x40000000, 0, 0, 0, 0x40000000, 3};
    EXPECT_EQ(words, expected);

    const Design nine = DesignOf(0, 0, 9, 100.0, 1000.0);
    EXPECT_EQ(nine.denominators.size(), 5u);
    EXPECT_EQ(orvan_iir::BuildStageTable(nine.denominators, nine.numerator, nine.gains, &table), ERR_INTERNAL_ERROR);
}

TEST(IIRDesignTest, FixedPointWordsTruncateAndRoundAsTheirFormatsSay)
{
    orvan_iir::IIRStageTable table;
    table.fill(orvan_iir::kPassThroughStage);
    table[0] = {-0.5, -1.0, 0.25, -2.0};
    table[1] = {0.0, 0.0, 0.0, 1.5 / 4194304.0};  // b1 half a step: rounds away from zero
    std::array<uint32_t, 17> words{};
    ASSERT_EQ(orvan_iir::EncodeIIRRegisters(table, 0, &words), ERR_NONE);
    EXPECT_EQ(words[0], 0x10000000u);   // a2 0.25
    EXPECT_EQ(words[1], 0xC0000000u);   // a1 -1
    EXPECT_EQ(words[2], 0xFF800000u);   // b1 -2
    EXPECT_EQ(words[3], 0xE0000000u);   // gain -0.5
    EXPECT_EQ(words[6], 2u);
    table[0].a1 = 2.0;                  // beyond the 30-bit format
    EXPECT_EQ(orvan_iir::EncodeIIRRegisters(table, 0, &words), ERR_INTERNAL_ERROR);
}

class IIRBoardTest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        SimulatedBoardsTest::SetUp();
        m_traffic = std::make_unique<BoardTraffic>();
        BoardProps[0].propChannelCount[KIND_AI] = BoardProps[0].hwChannelCount[KIND_AI] = 4;
    }
    void TearDown() override
    {
        m_traffic.reset();
        SimulatedBoardsTest::TearDown();
    }
    static BOARD_AI_CHANNEL_PROP& Ai(int c) { return BoardProps[0].channels.ai[c]; }
    std::unique_ptr<BoardTraffic> m_traffic;
};

TEST_F(IIRBoardTest, EffectiveFilterFollowsTheValueAndTheSampleRate)
{
    BoardProps[0].AcqProp.SampleRate = 10000.0f;
    Board(0)->setCurrentSampleRate(0.0);
    const struct {
        float value;
        uint8_t bypass;
        double corner;
    } cases[] = {
        {MarkerFloat(KEYWORD_AUTO), 0, static_cast<double>(0.3f) * 10000.0},
        {1000.0f, 0, 1000.0},
        {4000.0f, 1, 0.0},
        {3000.0f, 0, 3000.0},   // 0.3 x 10 kHz in single precision is just above 3000
        {MarkerFloat(KEYWORD_OFF), 1, 0.0},
        {MarkerFloat(KEYWORD_PARAM_NOT_USED), 1, 0.0},
        {0.0f, 1, 0.0},
    };
    for (const auto& c : cases) {
        Ai(1).IIRFilterVal = c.value;
        Ai(1).IIRFilterOrder = 4;
        Ai(1).IIRFilterType = 1;
        IIRFilterSettings s;
        ASSERT_EQ(orvan_iir::GetEffectiveIIRFilter(0, 1, &s), ERR_NONE);
        EXPECT_EQ(s.active, 1) << c.value;
        EXPECT_EQ(s.bypass, c.bypass) << c.value;
        EXPECT_EQ(s.freq.f_low, c.corner) << c.value;
        EXPECT_EQ(s.samplingrate, 10000.0);
        EXPECT_EQ(s.order, 4);
        EXPECT_EQ(s.type, 1u);
    }
    // The board's current rate wins over the record's.
    Board(0)->setCurrentSampleRate(1000.0);
    Ai(1).IIRFilterVal = 1000.0f;
    IIRFilterSettings s;
    orvan_iir::GetEffectiveIIRFilter(0, 1, &s);
    EXPECT_EQ(s.samplingrate, 1000.0);
    EXPECT_EQ(s.bypass, 1);
}

Lines BlockWrites(uint32_t base, const std::array<uint32_t, 17>& words, int channel)
{
    char text[40];
    Lines out;
    std::snprintf(text, sizeof text, "reg 2F0 %08X", 1u << channel);
    out.push_back(text);
    out.push_back("wait 2");
    for (size_t k = 0; k < 16; ++k) {
        std::snprintf(text, sizeof text, "reg %X %08X", base + 4 * static_cast<uint32_t>(k), words[k]);
        out.push_back(text);
    }
    std::snprintf(text, sizeof text, "reg %X %08X", base + 0x40, words[16]);
    out.push_back(text);
    out.push_back("wait 2");
    out.push_back("reg 2F0 00000000");
    return out;
}

constexpr std::array<uint32_t, 17> kBypass = {0, 0, 0, 0x40000000, 0, 0, 0, 0x40000000, 0, 0, 0,
                                              0x40000000, 0, 0, 0, 0x40000000, 0};

TEST_F(IIRBoardTest, BypassAndRefusedDesignsWriteThePassThroughBlock)
{
    const orvan_iir::IIRRegisterPair registers{0x2F0, 0x200};
    EXPECT_EQ(orvan_iir::UpdateIIRFilter_Bypass(0, 2, registers), ERR_NONE);
    EXPECT_EQ(BoardTraffic::Take(), BlockWrites(0x200, kBypass, 2));

    IIRFilterSettings chebyshev;
    chebyshev.active = 1;
    chebyshev.bypass = 0;
    chebyshev.samplingrate = 1000.0;
    chebyshev.freq.f_low = 100.0;
    chebyshev.type = 2;
    chebyshev.order = 4;
    EXPECT_EQ(orvan_iir::UpdateIIRFilter(0, 1, 0, &chebyshev, registers), 1);
    EXPECT_EQ(BoardTraffic::Take(), BlockWrites(0x200, kBypass, 1));

    IIRFilterSettings tooLow = chebyshev;
    tooLow.type = 1;
    tooLow.samplingrate = 10000000.0;
    tooLow.freq.f_low = 0.5;
    EXPECT_EQ(orvan_iir::UpdateIIRFilter(0, 1, 0, &tooLow, {0x2F0, 0x20C}), ERR_INTERNAL_ERROR);
    EXPECT_EQ(BoardTraffic::Take(), BlockWrites(0x20C, kBypass, 1));
}

// Without a clock of the test's own, the block's two settle times of a
// simulated board pass on the simulator's clock; the block is written all
// the same.
TEST_F(SimulatedBoardsTest, SettleTimesOfASimulatedBoardPassOnTheSimulatorsClock)
{
    orvan_api_sim::OrvanBoardSim* sim = orvan_api_sim::OrvanSystemSim::Instance().getBoard(0);
    ASSERT_NE(sim, nullptr);
    MarkOpen(0);
    const uint64_t before = sim->settledMs();
    EXPECT_EQ(orvan_iir::UpdateIIRFilter_Bypass(0, 2, {0x2F0, 0x200}), ERR_NONE);
    EXPECT_EQ(sim->settledMs() - before, 4u);
    EXPECT_EQ(orvan_api_sim::OrvanSystemSim::Instance().getBoard(1)->settledMs(), 0u);
    EXPECT_EQ(Register(0, 0x20C), 0x40000000u);
    EXPECT_EQ(Register(0, 0x2F0), 0u);
}

TEST_F(IIRBoardTest, DesignedFilterIsWrittenWithItsDecimation)
{
    IIRFilterSettings s;
    s.active = 1;
    s.bypass = 0;
    s.samplingrate = 8000.0 * 4;   // decimated twice to 8 kHz: 8000 / 16 = 500
    s.freq.f_low = 16.0;
    s.type = 1;
    s.order = 4;
    EXPECT_EQ(orvan_iir::UpdateIIRFilter(0, 3, 0, &s, {0x2F0, 0x200}), ERR_NONE);
    // The same design as the pure functions give at the decimated rate.
    std::vector<Triple> den;
    Triple num{};
    std::vector<double> gains;
    const double f = 16.0;
    ASSERT_EQ(orvan_iir::calculatefilterparams(1, 0, 4, &f, 8000.0, den, num, gains), ERR_NONE);
    orvan_iir::IIRStageTable table{};
    ASSERT_EQ(orvan_iir::BuildStageTable(den, num, gains, &table), ERR_NONE);
    std::array<uint32_t, 17> words{};
    ASSERT_EQ(orvan_iir::EncodeIIRRegisters(table, 2, &words), ERR_NONE);
    EXPECT_EQ(BoardTraffic::Take(), BlockWrites(0x200, words, 3));

    // A failed coefficient write is reported, and the block still ends by
    // deselecting the channel.
    BoardTraffic::State().failWriteAt = 0x208;
    EXPECT_EQ(orvan_iir::UpdateIIRFilter(0, 3, 0, &s, {0x2F0, 0x200}), ERR_INTERNAL_ERROR);
    const Lines written = BoardTraffic::Take();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), "reg 2F0 00000000");
}

} // namespace
