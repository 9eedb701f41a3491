/*
 * Exercises the CAN bit timing calculation and the CAN and UART back ends of a board. The timing
 * tests pass bit rates to CalcCAN_MCP2515 and recompute the rate from the three register bytes it
 * fills. The back-end tests share a fixture with two board records, where board 1 is attached to a
 * record with handle 7 that no device answers, so refusals and argument checks can be observed.
 */
#include "RTcan.h"
#include "RTuart.h"

#include "../../tests/unit_support/board_records.h"
#include "../../tests/unit_support/recording_backend.h"
#include "ApiErrorCodes.h"
#include "orvan_board_mgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

struct Cnf {
    uint8_t cnf1 = 0xEE, cnf2 = 0xEE, cnf3 = 0xEE;
};

TEST(CanBitTimingTest, RatesOfTheTableAndTheSearch)
{
    // The result is the rate really configured, which may differ from the one asked for: 300000
    // gives 0x02, 0x91, 0x02, a divider of 2 * 3 and 9 quanta, and 16 MHz / 54 is 296296.
    const struct {
        uint32_t rate;
        uint8_t cnf1, cnf2, cnf3;
        uint32_t configured;
    } cases[] = {
        {1000000, 0x00, 0x8A, 0x01, 1000000}, {500000, 0x00, 0xA5, 0x03, 500000}, {83333, 0x07, 0x94, 0x02, 83333},
        {6400, 0x31, 0xBF, 0x07, 6400},       {7813, 0x3F, 0xA5, 0x03, 7813},     {5000, 0x3F, 0xBF, 0x07, 5000},
        {300000, 0x02, 0x91, 0x02, 296296},
    };
    for (const auto& c : cases) {
        Cnf r;
        EXPECT_EQ(CalcCAN_MCP2515(c.rate, &r.cnf1, &r.cnf2, &r.cnf3), c.configured) << c.rate;
        EXPECT_EQ(r.cnf1, c.cnf1) << c.rate;
        EXPECT_EQ(r.cnf2, c.cnf2) << c.rate;
        EXPECT_EQ(r.cnf3, c.cnf3) << c.rate;
    }
}

TEST(CanBitTimingTest, SearchedSettingsGiveWholeBitsOfTheirQuanta)
{
    std::set<int> quanta;
    for (uint32_t rate = 5001; rate < 1000000; rate += rate / 97 + 1) {
        Cnf r;
        const uint32_t configured = CalcCAN_MCP2515(rate, &r.cnf1, &r.cnf2, &r.cnf3);
        ASSERT_NE(configured, 0u) << rate;
        // Each field holds its length less one, and the leading 1 of the sum is the
        // synchronisation quantum. For cnf2 0x94 and cnf3 0x02 the bit has 1 + 5 + 3 + 3 = 12
        // quanta.
        const int propSeg = (r.cnf2 & 7) + 1;
        const int phase1 = ((r.cnf2 >> 3) & 7) + 1;
        const int phase2 = r.cnf3 + 1;
        const int bit = 1 + propSeg + phase1 + phase2;
        ASSERT_GE(bit, 8) << rate;
        ASSERT_LE(bit, 25) << rate;
        EXPECT_EQ(r.cnf2 & 0x80, 0x80);
        EXPECT_EQ(r.cnf1 & 0xC0, 0) << "synchronisation jump width 1";
        const double actual = 16e6 / (2.0 * ((r.cnf1 & 0x3F) + 1) * bit);
        EXPECT_EQ(configured, static_cast<uint32_t>(actual)) << rate;
        EXPECT_LT(std::fabs(actual - rate) / rate, 0.07) << rate;
        quanta.insert(bit);
    }
    // Each bit length from 8 to 25 quanta must have been chosen for some rate of the sweep.
    for (int tq = 8; tq <= 25; ++tq)
        EXPECT_EQ(quanta.count(tq), 1u) << tq;
}

TEST(CanBitTimingTest, RatesWithoutSettingAreRefused)
{
    // 4999 and 1000001 lie just outside the limits. The largest divider with the longest bit gives
    // 16 MHz / (2 * 64 * 25) = 5000.
    for (uint32_t rate : {0u, 1u, 4999u, 1000001u, 2000000u, 0xFFFFFFFFu}) {
        Cnf r;
        EXPECT_EQ(CalcCAN_MCP2515(rate, &r.cnf1, &r.cnf2, &r.cnf3), 0u) << rate;
        EXPECT_EQ(r.cnf1, 0xEE) << "registers left as they were";
        EXPECT_EQ(r.cnf2, 0xEE);
    }
}

class DataBackendsTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        OrvanBoardMgr::CreateInstance();
        SetBoards(2, {});
        BoardProps[1].handle = 7;
        OrvanBoardMgr::Instance().getBoardAt(1)->attach(1, &BoardProps[1]);
    }
    void TearDown() override
    {
        OrvanBoardMgr::ReleaseInstance();
        BoardRecordsTest::TearDown();
        // The last error is global and would otherwise carry over into the next test.
        LastDeviceError = 0;
    }
    static OrvanBoard* Board() { return OrvanBoardMgr::Instance().getBoardAt(1); }
};

TEST_F(DataBackendsTest, BackEndsSendWithTheBoardsHandleAndTheirChannel)
{
    RecordingBackend recording;
    orvan::CanBackend& can = Board()->getCanBackend();
    orvan::UartBackend& uart = Board()->getUartBackend();
    can.setAsyncChannel(0);
    uart.setAsyncChannel(1);
    EXPECT_EQ(uart.open, 0);
    EXPECT_EQ(uart.running, 0);
    EXPECT_EQ(uart.stopped, 1);
    // Operations the recording table leaves out reach the driver, which has
    // no device for these handles: each answers its refusal, not success.
    EXPECT_NE(can.dmaStart(), ApiSuccess);
    EXPECT_NE(uart.start(), ApiSuccess);

    orvan::CanBackend detached;
    // A back end that belongs to no board has no function to call. The inner handler checks the
    // text and rethrows, because EXPECT_THROW needs the exception to leave the block.
    EXPECT_THROW(
        {
            try {
                detached.dmaStart();
            } catch (const std::bad_function_call& e) {
                EXPECT_STREQ(e.what(), "call to empty boost::function");
                throw;
            }
        },
        std::bad_function_call);
    EXPECT_EQ(Board()->getDeviceHandle(), 7u);
    OrvanBoard loose;
    EXPECT_EQ(loose.getDeviceHandle(), 0u);
}

TEST_F(DataBackendsTest, UartChecksAndTextsThroughTheUart)
{
    int32_t value = 5;
    EXPECT_EQ(CheckUartAvailable(1, &value), ERR_UART_NOT_STARTED);
    EXPECT_EQ(VantWriteUart(1, 0, "x"), ERR_UART_NOT_STARTED);
    EXPECT_EQ(LastDeviceError, ERR_UART_NOT_STARTED);
    EXPECT_EQ(VantWriteUart(2, 0, "x"), ERR_INVALID_BOARD_NO);
    // Board 0 exists but is closed, so it gets a different error from board 2, which lies past the
    // two records.
    BoardProps[0].open = 0;
    EXPECT_EQ(VantWriteUart(0, 0, "x"), ERR_BOARD_NOT_OPEN);

    // Setting the flag directly gets past the started check, so the channel and text checks behind
    // it can be reached.
    Board()->getUartBackend().running = 1;
    EXPECT_EQ(CheckUartAvailable(1, &value), WARNING_FUNCTION_DEPRECATED);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(VantWriteUart(1, 1, "x"), ERR_INVALID_CHANNEL_NO);
    EXPECT_EQ(VantWriteUart(1, -1, "x"), ERR_INVALID_CHANNEL_NO);
    EXPECT_EQ(VantWriteUart(1, 0, nullptr), ERR_PARAM_INVALID);
    EXPECT_EQ(VantWriteUart(1, 0, ""), ERR_NONE) << "nothing to send";
    // The byte write has no device behind this handle: the first byte fails.
    RecordingBackend recording;
    EXPECT_EQ(VantWriteUart(1, 0, "AB"), ERROR_REGISTER_WRITE_FAILED);
    EXPECT_EQ(LastDeviceError, ERROR_REGISTER_WRITE_FAILED);
}

} // namespace
