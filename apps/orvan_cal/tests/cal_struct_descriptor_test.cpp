#include "ChannelResults.h"
#include "StructDescriptor.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using Descriptor = uni::StructDescriptor<ChannelResults, std::string>;
using NegativeOverflow = boost::numeric::negative_overflow;
using PositiveOverflow = boost::numeric::positive_overflow;

class DescriptorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(descriptor.addMember<double>("MIN", offsetof(ChannelResults, MIN)));
        ASSERT_TRUE(descriptor.addMember<double>("ACT", offsetof(ChannelResults, ACT)));
        ASSERT_TRUE(descriptor.addMember<uint32_t>("DIFF_length", offsetof(ChannelResults, DIFF_length)));
        descriptor.setCurrent(&record);
    }

    Descriptor descriptor;
    ChannelResults record;
};

TEST_F(DescriptorTest, NamesMatchInAnyCaseButOnlyWhole)
{
    const auto* act = descriptor.find("ACT");
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(descriptor.find("act"), act);
    EXPECT_EQ(descriptor.find("Act"), act);
    EXPECT_EQ(descriptor.find("AC"), nullptr);
    EXPECT_EQ(descriptor.find("ACTX"), nullptr);

    double out = 5;
    EXPECT_FALSE(descriptor.get("ACTX", out));
    EXPECT_EQ(out, 5);
    record.ACT = 0.75;
    EXPECT_TRUE(descriptor.get("aCt", out));
    EXPECT_EQ(out, 0.75);
}

TEST_F(DescriptorTest, DuplicateNameIsRefusedWithAMessage)
{
    testing::internal::CaptureStdout();
    EXPECT_FALSE(descriptor.addMember<double>("min", offsetof(ChannelResults, MAX)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Conversion error: Inserting min failed!\n");
    EXPECT_EQ(descriptor.names(), (std::vector<std::string>{"MIN", "ACT", "DIFF_length"}));
    // The first accessor stays in force.
    record.MIN = 1;
    record.MAX = 2;
    double out = 0;
    ASSERT_TRUE(descriptor.get("min", out));
    EXPECT_EQ(out, 1);
}

TEST_F(DescriptorTest, ConversionsFollowNumericCast)
{
    record.DIFF_length = 4294967295u;
    double length = 0;
    ASSERT_TRUE(descriptor.get("DIFF_length", length));
    EXPECT_EQ(length, 4294967295.0);
    EXPECT_EQ(descriptor.find("DIFF_length")->text(), "4294967295");

    auto* act = descriptor.find("ACT");
    record.ACT = -1.7;
    int asInt = 0;
    act->get(asInt);
    EXPECT_EQ(asInt, -1);
    bool asBool = false;
    act->get(asBool);
    EXPECT_TRUE(asBool);
    unsigned asUnsigned = 9;
    EXPECT_THROW(act->get(asUnsigned), NegativeOverflow);
    record.ACT = 300.0;
    unsigned char asByte = 0;
    EXPECT_THROW(act->get(asByte), PositiveOverflow);
    record.ACT = std::nan("");
    EXPECT_THROW(act->get(asInt), boost::numeric::bad_numeric_cast);

    // Through the descriptor a failure is printed and answered false.
    const std::vector<std::pair<double, std::string>> failures = {
        {-1.7, "Conversion error: bad numeric conversion: negative overflow\n"},
        {5e9, "Conversion error: bad numeric conversion: positive overflow\n"},
    };
    for (const auto& [value, message] : failures) {
        record.ACT = value;
        unsigned out = 7;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(descriptor.get("ACT", out));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), message);
        EXPECT_EQ(out, 7u);
    }
    record.ACT = 300.0;
    unsigned char byte = 0;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(descriptor.get("ACT", byte));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Conversion error: bad numeric conversion: positive overflow\n");
}

TEST_F(DescriptorTest, UnsignedMemberRefusesWhatDoesNotFit)
{
    auto* length = descriptor.find("DIFF_length");
    record.DIFF_length = 12;
    EXPECT_THROW(length->set(-1), NegativeOverflow);
    EXPECT_EQ(record.DIFF_length, 12u);
    EXPECT_THROW(length->set(4294967296.0), PositiveOverflow);
    EXPECT_THROW(length->set(-1.0), NegativeOverflow);
    EXPECT_EQ(record.DIFF_length, 12u);
    length->set(2.9);
    EXPECT_EQ(record.DIFF_length, 2u);
    length->set(-0.5);
    EXPECT_EQ(record.DIFF_length, 0u);
    length->set(true);
    EXPECT_EQ(record.DIFF_length, 1u);
    length->set(static_cast<unsigned long long>(4294967295u));
    EXPECT_EQ(record.DIFF_length, 4294967295u);

    auto* act = descriptor.find("ACT");
    act->set(-123456789LL);
    EXPECT_EQ(record.ACT, -123456789.0);
    act->set(false);
    EXPECT_EQ(record.ACT, 0.0);
}

} // namespace
