// The simulated boards' analog front end: the words and registers the
// device API writes decide what a channel reads, and its samples go into
// the scan where the device API's layout of the model expects them.
#include "sim_front_end.hpp"

#include "front_end_values_sim.h"
#include "sim_i2c_wb.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using simpci::FrontEnd;
namespace values = orvan_api_sim::front_end;

struct StillClock : simpci::Clock {
    uint64_t nowMicroseconds() const override { return 0; }
};

struct FrontEndTest : ::testing::Test {
    StillClock clock;
    simpci::I2cWishboneMaster i2c{clock};
    FrontEnd frontEnd;
};

// 3120-LV: the input relay latches on the pulse words, the range comes with
// the range relay's pulse, channel 0's bits 22-23 put the reference on the
// bus, whose level the PWM gives.
TEST_F(FrontEndTest, The3120LVReadsTheCalibrationBusItsWordsSelect)
{
    frontEnd.SetModel(FrontEnd::ModelOf(0x02000001), i2c);
    frontEnd.SetBoardNumber(3);
    EXPECT_FALSE(frontEnd.Level(1)) << "the signal input until switched";
    frontEnd.ExpanderWritten(1, 0x300000 | 0x84000 | 0x1); // 10 V, calibration bus
    frontEnd.ExpanderWritten(1, 0x300000 | 0x04000);       // the pulses released: kept
    ASSERT_TRUE(frontEnd.Level(1));
    EXPECT_DOUBLE_EQ(*frontEnd.Level(1), values::ShortOffsetFraction(3, 1, 0)) << "grounded";
    frontEnd.ExpanderWritten(1, 0x300000 | 0x82000 | 0x1); // 1 V
    EXPECT_DOUBLE_EQ(*frontEnd.Level(1), values::ShortOffsetFraction(3, 1, 1));

    ASSERT_TRUE(frontEnd.Write(FrontEnd::kPwmLv3120, 500000)); // 5 V
    uint32_t pwm = 0;
    EXPECT_TRUE(frontEnd.Read(FrontEnd::kPwmLv3120, pwm));
    EXPECT_EQ(pwm, 500000u);
    frontEnd.ExpanderWritten(1, 0x300000 | 0x84000 | 0x1);
    frontEnd.ExpanderWritten(0, 0x300000 | 0xC00000); // the reference on the bus
    EXPECT_NEAR(*frontEnd.Level(1), 0.5 * (1.0 + values::CalSourceGainError(0)) + values::ShortOffsetFraction(3, 1, 0),
                1e-12);
    frontEnd.ExpanderWritten(1, 0x300000 | 0x84000 | 0x2); // back to the signal input
    EXPECT_FALSE(frontEnd.Level(1));
    frontEnd.ExpanderWritten(2, 0x300000 | 0x40080 | 0x1); // a range the model does not have
    EXPECT_FALSE(frontEnd.Level(2));
}

// 5202-dLV: one expander routes the channels and says what the bus
// carries; register 0xF4 picks each channel's range.
TEST_F(FrontEndTest, The5202dLVRoutesChannelsThroughItsOneExpander)
{
    frontEnd.SetModel(FrontEnd::ModelOf(0x02205202), i2c);
    frontEnd.ExpanderWritten(0, 0x400000 | 0x80000 | (1u << 3)); // channel 3 grounded
    EXPECT_FALSE(frontEnd.Level(2));
    ASSERT_TRUE(frontEnd.Level(3));
    EXPECT_DOUBLE_EQ(*frontEnd.Level(3), values::ShortOffsetFraction(0, 3, 0));
    ASSERT_TRUE(frontEnd.Write(FrontEnd::kRange5202, 1u << 3));
    EXPECT_DOUBLE_EQ(*frontEnd.Level(3), values::ShortOffsetFraction(0, 3, 1)) << "1 V range";
    frontEnd.Write(FrontEnd::kRange5202, 0);
    frontEnd.Write(FrontEnd::kPwm5202, 250000);
    frontEnd.ExpanderWritten(0, 0x400000 | 0xA0000 | (1u << 3)); // the reference
    EXPECT_NEAR(*frontEnd.Level(3), 0.25 * (1.0 + values::CalSourceGainError(0)) + values::ShortOffsetFraction(0, 3, 0),
                1e-12);
    frontEnd.ExpanderWritten(0, 0x400000 | 0x20000 | (1u << 2) | (1u << 3)); // even grounded, odd referenced
    EXPECT_DOUBLE_EQ(*frontEnd.Level(2), values::ShortOffsetFraction(0, 2, 0));
    EXPECT_GT(*frontEnd.Level(3), 0.2);
    EXPECT_EQ(FrontEnd::ModelOf(0x02000009), FrontEnd::Model::None) << "the 5220-POWER has none";
}

// The samples land where the device API's scan layouts put them: a legacy
// board's 16-bit pairs in one word, an avalon board's packed samples; the
// other bytes keep the test pattern, also across packets and pieces.
TEST_F(FrontEndTest, SamplesGoWhereTheModelsLayoutPutsThem)
{
    const auto legacy = FrontEnd::LegacyLayout(0x5, true); // pairs (0, 1) and (4, 5)
    ASSERT_EQ(legacy.size(), 4u);
    EXPECT_EQ(legacy[3].channel, 5u);
    EXPECT_EQ(legacy[3].byte, 6u);
    const auto wide = FrontEnd::LegacyLayout(0x6, false);
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[1].channel, 2u);
    EXPECT_EQ(wide[1].byte, 5u) << "24 bits in the word's upper three bytes";
    const auto avalon = FrontEnd::AvalonLayout(0x1 | (0x1 << 4) | (0x2 << 6), 0);
    ASSERT_EQ(avalon.size(), 3u);
    EXPECT_EQ(avalon[1].channel, 2u);
    EXPECT_EQ(avalon[1].byte, 3u);
    EXPECT_EQ(avalon[2].width, 16u);
    EXPECT_EQ(avalon[2].byte, 6u);

    frontEnd.SetModel(FrontEnd::Model::Lv3120, i2c);
    frontEnd.ExpanderWritten(1, 0x300000 | 0x84000 | 0x1);
    frontEnd.SetLayout(FrontEnd::LegacyLayout(0x1, true));
    ASSERT_TRUE(frontEnd.Active());
    const int32_t code = values::RawCode(*frontEnd.Level(1), 16);
    // Two packets of 8 bytes, written in two pieces split inside the first.
    std::vector<uint8_t> bytes(16, 0xAA);
    frontEnd.Overlay(8, 0, bytes.data(), 3);
    frontEnd.Overlay(8, 3, bytes.data() + 3, 13);
    for (const size_t packet : {0u, 8u}) {
        int16_t sample = 0;
        std::memcpy(&sample, bytes.data() + packet + 2, 2);
        EXPECT_EQ(sample, code) << packet;
        EXPECT_EQ(bytes[packet + 0], 0xAA) << "channel 0 reads its signal input";
        EXPECT_EQ(bytes[packet + 4], 0xAA);
    }
}

} // namespace
