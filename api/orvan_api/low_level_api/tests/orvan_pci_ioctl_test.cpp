/*
 * Checks the PCI request senders without a driver: a RecordingTransport stands in for the device,
 * keeps the packets sent and lets a Reply callback fill in the answer. The tests compare outgoing
 * bytes with the shared table, check request codes and names, and then look at what the callers'
 * output variables hold after a success, an error status and a failed send. CAN packing is called
 * directly. The last test uses the real device-file transport but hands it a descriptor it did not
 * open, so no driver is reached.
 */
#include "orvan_dev_transport.h"
#include "orvan_pci_ioctl.h"

#include "../../tests/unit_support/recording_transport.h"
#include "pci_ioctl_cases.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace pci_cases;

TEST(PciIoctlTest, EveryRequestBuildsExactlyItsPacket)
{
    RecordingTransport transport;
    const std::vector<RequestCase> cases = AllRequests();
    // The count is pinned so that a row lost from the table is noticed; the loop below would pass
    // just as well over a shorter table.
    EXPECT_EQ(cases.size(), 45u);
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests are kept in static state shared by the cases, so without this the size check of
        // 2 below would count earlier sends as well.
        RecordingTransport::Clear();
        EXPECT_EQ(c.send(100), ApiSuccess);
        EXPECT_EQ(c.send(100), ApiSuccess);
        ASSERT_EQ(RecordingTransport::Requests().size(), 2u);
        const auto& first = RecordingTransport::Requests()[0];
        EXPECT_EQ(first.handle, 100u);
        EXPECT_EQ(first.code, c.code);
        EXPECT_EQ(Image(first.sent), c.expected);
        // Image covers all 32 bytes, so a byte the sender left unset, which could change from one
        // call to the next, counts as a difference too.
        EXPECT_EQ(Image(RecordingTransport::Requests()[1].sent), Image(first.sent)) << "sent twice, byte-identical";
        // IoctlName answers "humbug" for a code it has no name for, so each code in the table must
        // have a name.
        EXPECT_STRNE(IoctlName(c.code), "humbug");
    }
}

TEST(PciIoctlTest, RequestCodesAndTheLinuxRequestNumber)
{
    // The function number sits two bits up, on top of 0x220000: 0x801 << 2 is 0x2004, which gives
    // 0x222004.
    EXPECT_EQ(ORVAN_CTL_CODE(0x801), 0x222004u);
    EXPECT_EQ(ORVAN_OS_TEST_CRASH, 0x2221D0u);
    EXPECT_EQ(ORVAN_IOCTL_FUNCTION(ORVAN_BAR_GET), 0x80Bu);
    const unsigned long request = ORVAN_IOCTL_REQUEST(ORVAN_BAR_GET);
    // The number field of a Linux request has 8 bits, so 0x80B keeps only its low byte 0x0B. The
    // size is that of the full packet and the direction is both ways, since one packet carries the
    // request out and the reply back.
    EXPECT_EQ(_IOC_NR(request), 0x0Bu);
    EXPECT_EQ(_IOC_TYPE(request), static_cast<unsigned>(ORVAN_IOCTL_TYPE));
    EXPECT_EQ(_IOC_SIZE(request), 32u);
    EXPECT_EQ(_IOC_DIR(request), static_cast<unsigned>(_IOC_READ | _IOC_WRITE));
    EXPECT_NE(ORVAN_IOCTL_REQUEST(ORVAN_BAR_SET), request);
}

TEST(PciIoctlTest, RequestNames)
{
    int named = 0;
    // The range holds 0x874 - 0x801 + 1 = 116 function numbers; 112 names leave four gaps, two of
    // which, 0x815 and 0x84D, are listed below.
    for (uint32_t function = 0x801; function <= 0x874; ++function)
        if (std::string(IoctlName(ORVAN_CTL_CODE(function))) != "humbug")
            ++named;
    EXPECT_EQ(named, 112);
    // The last rows are near misses. 0x222000 and 0x2221D4 are functions 0x800 and 0x875, just
    // outside the range; 0x222005 has a low bit set that a plain shift down to the function number
    // would drop; 0x332004 differs from a known code only in its upper half. The lookup must
    // therefore compare the whole code.
    const struct {
        uint32_t code;
        const char* name;
    } names[] = {
        {0x222004, "ORVAN_SAY_HELLO"},
        {0x222020, "__ORVAN_I2C_GET_BUS_OWNER__UNUSED"},
        {0x222050, "ORVAN_PARAM_SET_PTR"},
        {0x222054, "humbug"},  // 0x815
        {0x222068, "ORVAN_SYNC_ACQ_STOP"},
        {0x2220B8, "__ORVAN_ASYNC_CONFIGURE_MEMORY__UNUSED"},
        {0x2220F8, "__ORVAN_ASYNC_UART_START__UNUSED"},
        {0x222134, "humbug"},  // 0x84D
        {0x222164, "ORVAN_SYNC_INJECT_THRESHOLD_IRQ"},
        {0x2221A8, "ORVAN_ASYNC_CAN_GET_CHANNEL_CONFIGURATION"},
        {0x2221B8, "__ORVAN_ASYNC_V1_UART_CONFIGURE_UNUSED"},
        {0x2221D0, "ORVAN_OS_TEST_CRASH"},
        {0x222000, "humbug"},
        {0x2221D4, "humbug"},
        {0x222005, "humbug"},
        {0x00000000, "humbug"},
        {0x332004, "humbug"},
    };
    for (const auto& n : names)
        EXPECT_STREQ(IoctlName(n.code), n.name) << std::hex << n.code;
}

TEST(PciIoctlTest, RepliesAreCopiedOnlyOn512)
{
    RecordingTransport transport;
    uint32_t status = ApiSuccess;
    // status is captured by reference, so the loop below changes the answer without installing a
    // new callback. The data is filled in whatever the status is; only then does an unchanged
    // output variable prove that the sender looked at the status.
    RecordingTransport::Reply([&status](uint32_t code, orvan_ioctl_packet& p) {
        p.status = status;
        if (code == ORVAN_BAR_GET)
            p.data.bar.value = 0xCAFE;
        else if (code == ORVAN_PARAM_GET_PTR || code == ORVAN_SYNC_BUFFER_GET_CUR_START_POS)
            p.data.param.value = 0x9000, p.data.param.valueHigh = 0x7F;
        else if (code == ORVAN_ASYNC_POLL_FRAMES__NOWRAP_RINGBUF)
            p.data.frames = {p.data.frames.channel, 0x1000, 0x7F, 4, 9};
        else if (code == ORVAN_ASYNC_UART_GET_CONFIGURATION)
            p.data.values[0] = 5, p.data.values[1] = 2;
        else if (code == ORVAN_GET_VERSION_INFO_API_VERSION)
            std::memcpy(p.data.string.text, "orvan 3.1.4 abcdefghijklmnop", 24);
        else
            p.data.values[0] = p.data.values[1] = 0x33;  // +8 (bytes) and +12 (counts)
        // true says that the request itself went through; the driver's verdict travels separately
        // in p.status.
        return true;
    });
    for (uint32_t answer : {uint32_t{ApiSuccess}, uint32_t{ApiInvalidParamId}}) {
        SCOPED_TRACE(answer);
        status = answer;
        const bool copied = answer == ApiSuccess;
        // The outputs start at a value that none of the replies carries, so "written" and "left
        // alone" can be told apart.
        uint32_t value = 1, baud = 1, counter = 1, first = 1, count = 1;
        uint64_t position = 1;
        uintptr_t pointer = 1, window = 1;
        uint8_t byte = 1;
        char text[30] = "x";
        EXPECT_EQ(PciIoctl_BarGet(100, 1, 0, &value), static_cast<int32_t>(answer));
        EXPECT_EQ(value, copied ? 0xCAFEu : 1u);
        EXPECT_EQ(PciIoctl_ParamGetPtr(100, 1296, &pointer), static_cast<int32_t>(answer));
        // The pointer is joined from two 32-bit halves: 0x7F << 32 | 0x9000.
        EXPECT_EQ(pointer, copied ? 0x7F'0000'9000u : 1u);
        EXPECT_EQ(PciIoctl_SyncBufferGetCurStartPos(100, &position), static_cast<int32_t>(answer));
        EXPECT_EQ(position, copied ? 0x7F'0000'9000u : 1u) << "the whole 64-bit position";
        EXPECT_EQ(PciIoctl_SyncBufferGetAvailSamples(100, &value), static_cast<int32_t>(answer));
        EXPECT_EQ(value, copied ? 0x33u : 1u);
        EXPECT_EQ(PciIoctl_AsyncPollFramesNoWrapRingbuf(100, 0, &window, &first, &count), static_cast<int32_t>(answer));
        EXPECT_EQ(window, copied ? 0x7F'0000'1000u : 1u);
        EXPECT_EQ(first, copied ? 4u : 1u);
        EXPECT_EQ(count, copied ? 9u : 1u);
        EXPECT_EQ(PciIoctl_AsyncUartGetConfiguration(100, 0, &baud, &counter), static_cast<int32_t>(answer));
        EXPECT_EQ(baud, copied ? 5u : 1u);
        EXPECT_EQ(counter, copied ? 2u : 1u);
        EXPECT_EQ(PciIoctl_I2CReadByteNoStartStop(100, &byte), static_cast<int32_t>(answer));
        EXPECT_EQ(byte, copied ? 0x33 : 1);
        // The reply holds 24 bytes and no NUL: "orvan 3.1.4 " and the letters a to l. The sender
        // drops the l and ends the string itself; text has room for 30, so the cut does not come
        // from the buffer size.
        EXPECT_EQ(PciGetDriverApiVersion(100, text, sizeof text), static_cast<int32_t>(answer));
        EXPECT_STREQ(text, copied ? "orvan 3.1.4 abcdefghijk" : "x") << "at most 23 characters and the NUL";
    }
}

TEST(PciIoctlTest, RefusalsBeforeAnyRequest)
{
    RecordingTransport transport;
    // One byte short of the 24 that the version text takes; the request table passes exactly 24
    // and goes through.
    char small[23];
    EXPECT_EQ(PciGetDriverApiVersion(100, small, sizeof small), ApiFixmeError);
    // The refusal is about the last argument, the counter: 3 is turned down here, while the
    // table's row with 2 is sent.
    EXPECT_EQ(PciIoctl_AsyncCanConfigureChannel(100, 0, 0, 1, 2, 3, false, 3), ApiCANBadCounter);
    EXPECT_TRUE(RecordingTransport::Requests().empty());
}

TEST(PciIoctlTest, AFailedRequestAnswers770AndWritesItsLine)
{
    RecordingTransport transport;
    // false reports that the send itself failed, so the packet's status is not consulted and the
    // answer is ApiIoctlError.
    RecordingTransport::Reply([](uint32_t, orvan_ioctl_packet&) { return false; });
    uint32_t value = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(PciIoctl_BarGet(100, 1, 4, &value), ApiIoctlError);
    EXPECT_EQ(PciIoctl_SyncAcqStart(100), ApiIoctlError);
    const std::string lines = testing::internal::GetCapturedStderr();
    // The code is printed in decimal: 0x22202C is 2236460 and 0x222064 is 2236516.
    EXPECT_EQ(lines, "ioctl ORVAN_BAR_GET (2236460): ok: 0, bytes_returned: 0, errorcode 5\n"
                     "ioctl ORVAN_SYNC_ACQ_START (2236516): ok: 0, bytes_returned: 0, errorcode 5\n");
    EXPECT_EQ(value, 1u);
}

TEST(PciIoctlTest, AnInterruptedWaitPrintsTheSystemText)
{
    RecordingTransport transport;
    RecordingTransport::Reply([](uint32_t, orvan_ioctl_packet& p) {
        // The send succeeds here and the interruption arrives as the packet's status, so that
        // status is the answer and not ApiIoctlError.
        p.status = ApiInterruptedSystemCall;
        return true;
    });
    uint32_t count = 7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(PciIoctl_SyncBufferWaitAvailSamples(100, &count), ApiInterruptedSystemCall);
    // Only the prefix is compared, because the rest is the system's own error text and can differ
    // between machines.
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::StartsWith("ioctl(ORVAN_BUFFER_WAIT_AVAIL_SAMPLES): "));
    EXPECT_EQ(count, 7u);
}

TEST(PciIoctlTest, CanFramesThroughTheDriverWordPair)
{
    // A standard identifier is masked, 0xFFFF & 0x7FF = 0x7FF, while an extended one keeps 29
    // bits. Extended and remote are one flag bit each, so both together give 3.
    const struct {
        const char* name;
        BOARD_CAN_FRAME frame;
        uint32_t identifier;
        uint8_t flags;
        uint8_t channel;
        uint8_t length;
        int dataBytes;
    } cases[] = {
        {"standard 0x7FF", {0, {}, 0x7FF, 2, {9, 8}, 0, 0, 0, 0, 0, 0}, 0x7FF, 0, 0, 2, 2},
        {"standard identifier cut to 11 bits", {1, {}, 0xFFFF, 0, {}, 0, 0, 0, 0, 0, 0}, 0x7FF, 0, 1, 0, 0},
        {"extended remote", {3, {}, 0x1FFFFFFF, 8, {1, 2, 3, 4, 5, 6, 7, 8}, 1, 1, 0, 0, 0, 0}, 0x1FFFFFFF, 3, 3, 8, 8},
        {"channel 5 has no channel bit", {5, {}, 0x10, 1, {0xAA}, 0, 0, 0, 0, 0, 0}, 0x10, 0, 154, 1, 1},
        {"length 12 copies 8 bytes", {0, {}, 1, 12, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, 0, 0, 0, 0}, 1, 0, 0, 12, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orvan_ioctl_can_frame out{};
        // Filled with 0xEE first, so that a field the packing leaves alone shows up instead of
        // happening to be zero.
        std::memset(&out, 0xEE, sizeof out);
        PackCanFrame(c.frame, out);
        EXPECT_EQ(out.identifier, c.identifier);
        EXPECT_EQ(out.flags, c.flags);
        EXPECT_EQ(out.canChannel, c.channel);
        EXPECT_EQ(out.length, c.length);
        // Bytes past the copied data must be cleared: with length 2 those are bytes 2 to 7. Length
        // 12 is passed on unchanged, but the copy stops at 8 bytes.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out.data[i], i < c.dataBytes ? c.frame.Data[i] : 0) << i;
    }
}

TEST(DeviceFileTransportTest, RefusesHandlesItDidNotOpenWithoutASystemCall)
{
    // Descriptor 1 is open (standard output); an ioctl on it would answer
    // ENOTTY, the transport's own refusal answers EBADF.
    orvan_ioctl_packet packet{};
    // Starts at 7 so that the 0 expected below proves that the refusal sets the count.
    uint32_t returned = 7;
    int error = 0;
    EXPECT_FALSE(DeviceFileTransport().send(1, ORVAN_BAR_GET, &packet, &returned, &error));
    EXPECT_EQ(error, EBADF);
    EXPECT_EQ(returned, 0u);
    EXPECT_FALSE(DeviceFileTransport().close(1));
}

} // namespace
