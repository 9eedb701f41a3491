#include "E2PromAccess.h"

#include "e2prom_test_support.h"
#include "../../../tests/unit_support/memory_log.h"

#include "orvan_dev.h"
#include "orvan_system_sim.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace e2prom_test;

namespace {

class E2PromAccessTest : public TappedBoardsTest {
protected:
    void SetUp() override
    {
        TappedBoardsTest::SetUp();
        access.SetClock(clock);
        ASSERT_TRUE(access.Init(0, 0x50, 0x2000000, 16384));
    }

    static E2PromBuffer Pattern(uint32_t size, uint8_t first)
    {
        E2PromBuffer buffer = MakeE2PromBuffer(size);
        std::iota(buffer->Data(), buffer->Data() + size, first);
        return buffer;
    }

    E2PromAccess_24LCXX access;
};

TEST_F(E2PromAccessTest, PageWritesAddressEachPageAndStopAtItsEnd)
{
    uint32_t written = 0;
    ASSERT_TRUE(access.Write(Pattern(40, 0), 30, 40, &written));
    EXPECT_EQ(written, 40u);

    // Address phases: device byte with start, then the two address bytes.
    std::vector<uint32_t> addresses;
    std::vector<uint32_t> stops;
    uint32_t dataIndex = 0;
    const auto& t = tap.transfers;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind == "WS") {
            ASSERT_EQ(t[i].byte, 0xA0);
            ASSERT_LT(i + 2, t.size());
            addresses.push_back(uint32_t{t[i + 1].byte} << 8 | t[i + 2].byte);
            i += 2;
        } else {
            if (t[i].kind == "WP")
                stops.push_back(30 + dataIndex);
            ++dataIndex;
        }
    }
    EXPECT_EQ(addresses, (std::vector<uint32_t>{30, 32, 64}));
    EXPECT_EQ(stops, (std::vector<uint32_t>{31, 63, 69}));
    EXPECT_EQ(clock->sleeps, 3);

    E2PromBuffer back = MakeE2PromBuffer(40);
    uint32_t read = 0;
    ASSERT_TRUE(access.Read(back, 30, 40, &read));
    EXPECT_EQ(read, 40u);
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(back->Data()[i], i) << i;
    EXPECT_EQ(access.GetRetryCount(), 0u);
}

TEST_F(E2PromAccessTest, RangeEndsAtTheEEPromSize)
{
    DevLogCapture log(LOG_LEVEL_DEBUG);
    uint32_t count = 0;
    E2PromBuffer buffer = Pattern(16, 1);
    EXPECT_TRUE(access.Write(buffer, 16384 - 16, 16, &count));
    EXPECT_TRUE(access.Read(buffer, 16384 - 16, 16, &count));
    EXPECT_EQ(log.text().find("ERR_INTERNAL_ERROR (100010)"), std::string::npos);
    EXPECT_FALSE(access.Read(buffer, 16384 - 15, 16, &count));
    EXPECT_FALSE(access.Write(buffer, 16384 - 15, 16, &count));
    EXPECT_NE(log.text().find("ERR_INTERNAL_ERROR (100010)"), std::string::npos);
    // An offset near the top of 32 bits does not wrap past the check.
    EXPECT_FALSE(access.Read(buffer, 0xFFFFFFF8u, 16, &count));
}

TEST_F(E2PromAccessTest, UnknownSizeAllowsTheSixteenBitRange)
{
    ASSERT_TRUE(access.Init(0, 0x50, 0x2000000, 0));
    E2PromBuffer buffer = MakeE2PromBuffer(8);
    uint32_t count = 0;
    EXPECT_TRUE(access.Read(buffer, 65535 - 8, 8, &count));
    DevLogCapture log(LOG_LEVEL_DEBUG);
    EXPECT_FALSE(access.Read(buffer, 65536 - 8, 8, &count));
    EXPECT_EQ(log.text(), "");
}

TEST_F(E2PromAccessTest, BufferShorterThanTheTransferIsRefused)
{
    uint32_t count = 7;
    EXPECT_FALSE(access.Read(MakeE2PromBuffer(8), 0, 9, &count));
    EXPECT_FALSE(access.Write(MakeE2PromBuffer(8), 0, 9, &count));
    EXPECT_TRUE(tap.transfers.empty());
}

TEST_F(E2PromAccessTest, InitChecksBoardAndAddress)
{
    E2PromAccess_24LCXX other;
    EXPECT_FALSE(other.Init(0, 0x59, 0x2000000, 16384));
    EXPECT_FALSE(other.Init(0, 0x4F, 0x2000000, 16384));
    EXPECT_FALSE(other.Init(kBoards, 0x50, 0x2000000, 16384));
    EXPECT_TRUE(other.Init(128, 0x58, 0x2000000, 16384));
    uint32_t count = 0;
    E2PromAccess_24LCXX uninitialised;
    EXPECT_FALSE(uninitialised.Read(MakeE2PromBuffer(4), 0, 4, &count));
}

TEST_F(E2PromAccessTest, BusyEEPromBeyondThePollingTimeFailsAfterSixAttempts)
{
    tap.busyAfterPage = true;
    DevLogCapture log(LOG_LEVEL_DEBUG);
    uint32_t written = 99;
    EXPECT_FALSE(access.Write(Pattern(40, 0), 30, 40, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(access.GetRetryCount(), 6u);
    size_t errors = 0;
    for (const auto& record : log.records())
        if (record.level == "*E*" && record.message == "ERROR_E2PROM_I2C_ERROR (240001)")
            ++errors;
    EXPECT_EQ(errors, 7u);  // each attempt, and the last again
}

TEST_F(E2PromAccessTest, BusyEEPromWithinThePollingTimeIsWaitedFor)
{
    // The chip answers busy until 5 ms after the page's stop.
    tap.busyAfterPage = true;
    struct Recovering : FakeClock {
        uint64_t SteadyNs() override
        {
            const uint64_t t = FakeClock::SteadyNs();
            if (tap.pageWritten && t - pageAt > 5'000'000)
                tap.pageWritten = false;
            return t;
        }
        void SleepMs(uint32_t ms) override
        {
            FakeClock::SleepMs(ms);
            pageAt = now;
        }
        uint64_t pageAt = 0;
    };
    access.SetClock(std::make_shared<Recovering>());
    uint32_t written = 0;
    EXPECT_TRUE(access.Write(Pattern(40, 0), 30, 40, &written));
    EXPECT_EQ(access.GetRetryCount(), 0u);
}

TEST_F(E2PromAccessTest, FailedReadZeroesTheBufferAndCountsSixRetries)
{
    static DevBackend failing;
    failing = TapTable();
    failing.i2cReadByteNoStartStop = [](uint32_t, uint8_t* b) {
        *b = 0x55;
        return static_cast<int32_t>(ApiFailed);
    };
    E2PromBuffer buffer = Pattern(8, 1);
    uint32_t read = 3;
    {
        SimulationBackendScope scope(&failing);
        EXPECT_FALSE(access.Read(buffer, 0, 8, &read));
    }
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(access.GetRetryCount(), 6u);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(buffer->Data()[i], 0) << i;
    SimulationActive = true;  // the scope switched it off; the fixture's tear-down expects it on
}

} // namespace
