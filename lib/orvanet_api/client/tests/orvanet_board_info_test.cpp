/*
 * Checks two things: how a board record keeps track of started UART channels, CAN ports and their
 * counters, and how the rawCanFrame functions take a raw CAN frame apart. The port, field and data
 * tests are tables whose row name goes into SCOPED_TRACE, so a failure names its row. Record rows
 * run their start and stop calls on a fresh record and then compare its state. Frame rows build
 * their input with Frame() and compare the decoded values. The counter test is instead one
 * sequence on a single record, where the order of the calls matters.
 */
#include "orvanet_board_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using orvanet_api::ORVANetBoardInfo;

struct PortCase {
    std::string name;
    // Takes the record by reference, so the calls act on the object that the loop checks
    // afterwards.
    std::function<void(ORVANetBoardInfo&)> steps;
    bool uartAny;
    bool canAny;
    // Needs four entries, since the loop indexes it with ports 0 to 3 without a bounds check.
    std::vector<bool> canStarted;
};

TEST(ORVANetBoardInfo, PortState)
{
    // -1 addresses all channels or ports, while 4 and -2 are out of range and must change nothing:
    // with UART 1 running, stopping UART 4 leaves isUartAnyStarted() true.
    const std::vector<PortCase> cases = {
        {"new record", [](ORVANetBoardInfo&) {}, false, false, {false, false, false, false}},
        {"stop UART 0 of a new record", [](ORVANetBoardInfo& r) { r.stopUartChannel(0); }, false, false,
         {false, false, false, false}},
        {"start UART 2", [](ORVANetBoardInfo& r) { r.startUartChannel(2); }, true, false,
         {false, false, false, false}},
        {"start UART 2, stop all", [](ORVANetBoardInfo& r) { r.startUartChannel(2); r.stopUartChannel(-1); }, false,
         false, {false, false, false, false}},
        {"start UART 4 or -2", [](ORVANetBoardInfo& r) { r.startUartChannel(4); r.startUartChannel(-2); }, false,
         false, {false, false, false, false}},
        {"stop UART 4 keeps channel 1", [](ORVANetBoardInfo& r) { r.startUartChannel(1); r.stopUartChannel(4); }, true,
         false, {false, false, false, false}},
        {"start all CAN, stop port 2", [](ORVANetBoardInfo& r) { r.startCanPort(-1); r.stopCanPort(2); }, false, true,
         {true, true, false, true}},
        {"start CAN 1, stop it", [](ORVANetBoardInfo& r) { r.startCanPort(1); r.stopCanPort(1); }, false, false,
         {false, false, false, false}},
        {"start CAN 4", [](ORVANetBoardInfo& r) { r.startCanPort(4); }, false, false, {false, false, false, false}},
        {"start CAN 3, stop CAN 4", [](ORVANetBoardInfo& r) { r.startCanPort(3); r.stopCanPort(4); }, false, true,
         {false, false, false, true}},
        {"start all CAN, stop all", [](ORVANetBoardInfo& r) { r.startCanPort(-1); r.stopCanPort(-1); }, false, false,
         {false, false, false, false}},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.name);
        ORVANetBoardInfo record(3);
        c.steps(record);
        EXPECT_EQ(record.index, 3u);
        EXPECT_EQ(record.isUartAnyStarted(), c.uartAny);
        EXPECT_EQ(record.isCanAnyStarted(), c.canAny);
        for (int port = 0; port < 4; ++port)
            EXPECT_EQ(record.isCanPortStarted(port), c.canStarted[port]) << "port " << port;
    }
}

TEST(ORVANetBoardInfo, CountersExtendTo64BitsAndRestartWithTheirChannel)
{
    ORVANetBoardInfo record(0);
    // A reading below the previous one counts as a wrap of the 32-bit counter: 0xFFFFFFF0 and then
    // 16 give 2^32 + 16.
    record.updateUartCounter(0xFFFFFFF0u);
    record.updateUartCounter(16);
    EXPECT_EQ(record.uartCounter(), (uint64_t{1} << 32) + 16);
    // The first start of a channel begins the UART counter again.
    record.startUartChannel(2);
    EXPECT_EQ(record.uartCounter(), 0u);
    // 5 is below the last reading of 16. If the restart kept that reading, this would pass for a
    // wrap and not give 5.
    record.updateUartCounter(5);
    record.startUartChannel(1); // some channel already ran: the count stays
    EXPECT_EQ(record.uartCounter(), 5u);

    record.startCanPort(1);
    record.updateCanCounter(1, 0xFFFFFFF0u);
    record.updateCanCounter(1, 16);
    EXPECT_EQ(record.canCounter(1), (uint64_t{1} << 32) + 16);
    EXPECT_EQ(record.canCounter(0), 0u);
    record.startCanPort(1); // already started: kept
    EXPECT_EQ(record.canCounter(1), (uint64_t{1} << 32) + 16);
    record.stopCanPort(1);
    record.startCanPort(-1); // started again: from 0
    EXPECT_EQ(record.canCounter(1), 0u);
    // Port 7 does not exist: the update is dropped and the read below gives 0.
    record.updateCanCounter(7, 1);
    EXPECT_EQ(record.canCounter(7), 0u);
}

// The data must fit frame.Data, as it is copied without a check. Shorter data leaves the remaining
// bytes zero.
BOARD_CAN_RAW_FRAME Frame(uint32_t hdr, uint32_t ctrl, uint32_t stamp = 0, std::vector<uint8_t> data = {})
{
    BOARD_CAN_RAW_FRAME frame{};
    frame.Hdr = hdr;
    frame.Ctrl = ctrl;
    frame.TimeStamp = stamp;
    if (!data.empty())
        std::memcpy(frame.Data, data.data(), data.size());
    return frame;
}

struct FieldCase {
    std::string name;
    BOARD_CAN_RAW_FRAME frame;
    uint32_t identifier;
    bool extended;
    uint32_t port;
    uint32_t headerValue;
    bool bit29;
    bool bit31;
};

TEST(RawCanFrame, Fields)
{
    // Bit 30 of Hdr marks an extended identifier; without it the identifier starts at bit 18. The
    // top nibble of Ctrl has one bit per port, so 1, 2, 4 and 8 give ports 0 to 3, and 3 or 0 give
    // 15. The header value is the low 24 bits of Ctrl: the 3 at bit 24 must not show up in
    // 0xABCDEF.
    const std::vector<FieldCase> cases = {
        {"standard identifier", Frame(0x7FFu << 18, 0x1u << 28), 2047, false, 0, 0, false, false},
        {"extended identifier", Frame((1u << 30) | 291, 0x2u << 28), 291, true, 1, 0, false, false},
        {"port nibble 0x4 gives 2, flags, header value", Frame(0xA0000000u, (0x4u << 28) | (3u << 24) | 0xABCDEF), 0,
         false, 2, 0xABCDEF, true, true},
        {"port nibble 0x8 gives 3", Frame(0, 0x8u << 28), 0, false, 3, 0, false, false},
        {"port nibble 0x3 gives 15", Frame(0, 0x3u << 28), 0, false, 15, 0, false, false},
        {"port nibble 0 gives 15", Frame(0, 0x00123456u), 0, false, 15, 0x123456, false, false},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected value, so a call that leaves the output unset
        // fails.
        bool extended = !c.extended;
        EXPECT_EQ(orvanet_api::rawCanFrameIdentifier(c.frame, extended), c.identifier);
        EXPECT_EQ(extended, c.extended);
        EXPECT_EQ(orvanet_api::rawCanFramePort(c.frame), c.port);
        EXPECT_EQ(orvanet_api::rawCanFrameHeaderValue(c.frame), c.headerValue);
        EXPECT_EQ(orvanet_api::rawCanFrameBit29(c.frame), c.bit29);
        EXPECT_EQ(orvanet_api::rawCanFrameBit31(c.frame), c.bit31);
    }
    EXPECT_EQ(orvanet_api::rawCanFrameCounter(Frame(0, 0, 0xDEADBEEF)), 0xDEADBEEFu);
}

struct DataCase {
    std::string name;
    uint32_t dlc;
    std::vector<uint8_t> stored;
    size_t capacity;
    std::vector<uint8_t> expected;
};

TEST(RawCanFrame, DataInBusOrder)
{
    // Bytes are stored in reverse: BB AA is read out as AA BB. With capacity 1 the result is
    // Data[0], 0xBB, which is the end of the bus order and not its start.
    const std::vector<DataCase> cases = {
        {"DLC 2", 2, {0xBB, 0xAA}, 8, {0xAA, 0xBB}},
        {"DLC 2, capacity 1: the last stored byte", 2, {0xBB, 0xAA}, 1, {0xBB}},
        {"DLC 8", 8, {8, 7, 6, 5, 4, 3, 2, 1}, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"DLC 0", 0, {1, 2}, 8, {}},
        {"DLC 15 copies at most the 8 data bytes", 15, {8, 7, 6, 5, 4, 3, 2, 1}, 16, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BOARD_CAN_RAW_FRAME frame = Frame(0, (0x1u << 28) | (c.dlc << 24), 0, c.stored);
        // One byte more than the capacity, so that out[n] exists even when the output is full and
        // shows a write past the end.
        std::vector<uint8_t> out(c.capacity + 1, 0xEE);
        const size_t n = orvanet_api::rawCanFrameData(out.data(), c.capacity, frame);
        ASSERT_EQ(n, c.expected.size());
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(n)), c.expected);
        EXPECT_EQ(out[n], 0xEE); // nothing beyond
    }
}

} // namespace
