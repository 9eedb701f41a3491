#include "orvan_dev_transport.h"
#include "orvan_pci_ioctl.h"

#include "../../tests/unit_support/recording_transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::array<uint8_t, ORVAN_IOCTL_PACKET_SIZE>;

Bytes Image(const orvan_ioctl_packet& packet)
{
    Bytes bytes;
    std::memcpy(bytes.data(), &packet, bytes.size());
    return bytes;
}

// One field the sender must set: offset from the packet start, width in bytes, value.
struct Field {
    size_t offset;
    size_t width;
    uint64_t value;
};

Bytes Expected(uint32_t kind, std::initializer_list<Field> fields)
{
    Bytes bytes{};
    std::memcpy(bytes.data() + 4, &kind, 4);
    for (const Field& f : fields)
        std::memcpy(bytes.data() + f.offset, &f.value, f.width);  // little-endian machine
    return bytes;
}

const uint8_t kFlashBuffer[16] = {};
const BOARD_CAN_FRAME kStandardFrame = {2, {}, 0x7FF, 3, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, 0, 0, 0, 0};

struct RequestCase {
    const char* name;
    uint32_t code;
    std::function<int32_t(uint32_t)> send;
    Bytes expected;
};

std::vector<RequestCase> AllRequests()
{
    constexpr uint32_t h = 100;
    (void)h;
    const uint64_t flash = reinterpret_cast<uintptr_t>(kFlashBuffer);
    static uint8_t byte;
    static uint32_t u32a, u32b, u32c;
    static uint64_t u64;
    static uintptr_t ptr;
    static char text[24];
    static uint32_t location[4];
    return {
        {"i2c start write", 0x22200C, [](uint32_t d) { return PciIoctl_I2CWriteByteStartNoStop(d, 0xA7, &u32a); },
         Expected(5, {{8, 4, 0xA7}})},
        {"i2c plain write", 0x222010, [](uint32_t d) { return PciIoctl_I2CWriteByteNoStartNoStop(d, 0x11); },
         Expected(5, {{8, 4, 0x11}})},
        {"i2c stop write", 0x222014, [](uint32_t d) { return PciIoctl_I2CWriteByteNoStartStop(d, 0xFF); },
         Expected(5, {{8, 4, 0xFF}})},
        {"i2c read", 0x222018, [](uint32_t d) { return PciIoctl_I2CReadByteNoStartNoStop(d, &byte); }, Expected(5, {})},
        {"i2c read stop", 0x22201C, [](uint32_t d) { return PciIoctl_I2CReadByteNoStartStop(d, &byte); },
         Expected(5, {})},
        {"bar set", 0x222028, [](uint32_t d) { return PciIoctl_BarSet(d, 1, 0x50, 0xDEADBEEF); },
         Expected(2, {{8, 4, 1}, {12, 4, 0x50}, {16, 4, 0xDEADBEEF}})},
        {"bar get", 0x22202C, [](uint32_t d) { return PciIoctl_BarGet(d, 2, 0x40, &u32a); },
         Expected(2, {{8, 4, 2}, {12, 4, 0x40}})},
        {"board reset", 0x222030, PciIoctl_PciBoardReset, Expected(1, {})},
        {"dma buffer init", 0x222034,
         [](uint32_t d) { return PciIoctl_SyncDmaBufferInit(d, 0x1234'5678'9ABC'0000ull, 64, 1000, 8); },
         Expected(3, {{8, 8, 0x1234'5678'9ABC'0000ull}, {16, 4, 64}, {20, 4, 1000}, {24, 4, 8}})},
        {"dma alloc", 0x222038, PciIoctl_SyncDmaAlloc, Expected(1, {})},
        {"dma partial close", 0x22203C, PciIoctl_SyncDmaPartialClose, Expected(1, {})},
        {"dma start", 0x222040, PciIoctl_SyncDmaStart, Expected(1, {})},
        {"param get", 0x222044, [](uint32_t d) { return PciIoctl_ParamGet(d, 258, &u32a); }, Expected(4, {{8, 4, 258}})},
        {"param set", 0x222048, [](uint32_t d) { return PciIoctl_ParamSet(d, 2308, 77); },
         Expected(4, {{8, 4, 2308}, {12, 4, 77}})},
        {"param get ptr", 0x22204C, [](uint32_t d) { return PciIoctl_ParamGetPtr(d, 1296, &ptr); },
         Expected(4, {{8, 4, 1296}})},
        {"avail samples", 0x222058, [](uint32_t d) { return PciIoctl_SyncBufferGetAvailSamples(d, &u32a); },
         Expected(4, {})},
        {"free samples at +12", 0x22205C, [](uint32_t d) { return PciIoctl_SyncBufferSetFreeSamples(d, 640); },
         Expected(4, {{12, 4, 640}})},
        {"init acq start", 0x222060, PciIoctl_SyncInitAcqStart, Expected(1, {})},
        {"acq start", 0x222064, PciIoctl_SyncAcqStart, Expected(1, {})},
        {"finish acq stop", 0x22206C, PciIoctl_SyncFinishAcqStop, Expected(1, {})},
        {"start signal", 0x222070, PciIoctl_SyncGenerateAcqStartSig, Expected(1, {})},
        {"stop signal", 0x222074, PciIoctl_SyncGenerateAcqStopSig, Expected(1, {})},
        {"current start position", 0x222078, [](uint32_t d) { return PciIoctl_SyncBufferGetCurStartPos(d, &u64); },
         Expected(4, {})},
        {"wait avail samples", 0x222090, [](uint32_t d) { return PciIoctl_SyncBufferWaitAvailSamples(d, &u32a); },
         Expected(4, {})},
        {"clear overflow", 0x22211C, PciIoctl_SyncDmaClearOverflow, Expected(1, {})},
        {"driver api version", 0x222120, [](uint32_t d) { return PciGetDriverApiVersion(d, text, sizeof text); },
         Expected(10, {})},
        {"pci location", 0x222144, [](uint32_t d) { return PciIoctl_GetPciLocation(d, location); }, Expected(5, {})},
        {"flash write", 0x222168, [](uint32_t d) { return PciIoctl_AvalonWriteFirmwareFlash(d, 0x8000, kFlashBuffer, 16); },
         Expected(12, {{8, 8, flash}, {16, 4, 0x8000}, {20, 4, 16}})},
        {"flash read", 0x22216C,
         [](uint32_t d) { return PciIoctl_AvalonReadFirmwareFlash(d, 0x10, const_cast<uint8_t*>(kFlashBuffer), 8); },
         Expected(12, {{8, 8, flash}, {16, 4, 0x10}, {20, 4, 8}})},
        {"async configure memory", 0x222170,
         [](uint32_t d) { return PciIoctl_AsyncConfigureMemory(d, 3, 0x7F00'0000'1000ull, 32, 256); },
         Expected(5, {{8, 8, 0x7F00'0000'1000ull}, {16, 4, 32}, {20, 4, 256}, {24, 4, 3}})},
        {"async dma start", 0x222178, [](uint32_t d) { return PciIoctl_AsyncDmaStart(d, 4); }, Expected(5, {{8, 4, 4}})},
        {"async dma stop", 0x22217C, [](uint32_t d) { return PciIoctl_AsyncDmaStop(d, 5); }, Expected(5, {{8, 4, 5}})},
        {"poll frames", 0x22218C,
         [](uint32_t d) { return PciIoctl_AsyncPollFramesNoWrapRingbuf(d, 255, &ptr, &u32a, &u32b); },
         Expected(14, {{8, 4, 255}})},
        {"consume frames", 0x222190, [](uint32_t d) { return PciIoctl_AsyncConsumeFrames(d, 1, 9); },
         Expected(5, {{8, 4, 9}, {12, 4, 1}})},
        {"backend can", 0x222194, [](uint32_t d) { return PciIoctl_AsyncSetBackendCan(d, 2, 6); },
         Expected(5, {{8, 4, 6}, {12, 4, 2}})},
        {"backend uart", 0x222198, [](uint32_t d) { return PciIoctl_AsyncSetBackendUart(d, 7); },
         Expected(5, {{8, 4, 7}})},
        {"can configure", 0x2221A4,
         [](uint32_t d) { return PciIoctl_AsyncCanConfigureChannel(d, 2, 3, 0x01, 0xB5, 0x01, true, 2); },
         Expected(13, {{8, 4, 2}, {12, 1, 3}, {13, 1, 0x01}, {14, 1, 0xB5}, {15, 1, 0x01}, {16, 1, 1}, {17, 1, 2}})},
        {"can send", 0x2221AC, [](uint32_t d) { return PciIoctl_AsyncCanSendFrame(d, 6, kStandardFrame); },
         Expected(15, {{8, 4, 6}, {12, 4, 0x7FF}, {16, 1, 0}, {17, 1, 2}, {18, 1, 3}, {19, 1, 1}, {20, 1, 2}, {21, 1, 3}})},
        {"can start", 0x2221B0, [](uint32_t d) { return PciIoctl_AsyncCanStartChannel(d, 8, 1); },
         Expected(5, {{8, 4, 1}, {12, 4, 8}})},
        {"can stop", 0x2221B4, [](uint32_t d) { return PciIoctl_AsyncCanStopChannel(d, 8, 3); },
         Expected(5, {{8, 4, 3}, {12, 4, 8}})},
        {"uart configuration at +16", 0x2221BC,
         [](uint32_t d) { return PciIoctl_AsyncUartGetConfiguration(d, 9, &u32b, &u32c); }, Expected(5, {{16, 4, 9}})},
        {"uart write byte", 0x2221C0, [](uint32_t d) { return PciIoctl_AsyncUartWriteByte(d, 10, 0x55); },
         Expected(5, {{8, 4, 0x55}, {12, 4, 10}})},
        {"uart start", 0x2221C4, [](uint32_t d) { return PciIoctl_AsyncUartStart(d, 11); }, Expected(5, {{8, 4, 11}})},
        {"uart baud", 0x2221C8, [](uint32_t d) { return PciIoctl_AsyncUartConfigureBaud(d, 12, 6); },
         Expected(5, {{8, 4, 6}, {12, 4, 12}})},
        {"uart counter", 0x2221CC, [](uint32_t d) { return PciIoctl_AsyncUartConfigureCounter(d, 13, 1); },
         Expected(5, {{8, 4, 1}, {12, 4, 13}})},
    };
}

TEST(PciIoctlTest, EveryRequestBuildsExactlyItsPacket)
{
    RecordingTransport transport;
    const std::vector<RequestCase> cases = AllRequests();
    EXPECT_EQ(cases.size(), 45u);
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTransport::Clear();
        EXPECT_EQ(c.send(100), ApiSuccess);
        EXPECT_EQ(c.send(100), ApiSuccess);
        ASSERT_EQ(RecordingTransport::Requests().size(), 2u);
        const auto& first = RecordingTransport::Requests()[0];
        EXPECT_EQ(first.handle, 100u);
        EXPECT_EQ(first.code, c.code);
        EXPECT_EQ(Image(first.sent), c.expected);
        EXPECT_EQ(Image(RecordingTransport::Requests()[1].sent), Image(first.sent)) << "sent twice, byte-identical";
        EXPECT_STRNE(IoctlName(c.code), "humbug");
    }
}

TEST(PciIoctlTest, RequestCodesAndTheLinuxRequestNumber)
{
    EXPECT_EQ(ORVAN_CTL_CODE(0x801), 0x222004u);
    EXPECT_EQ(ORVAN_OS_TEST_CRASH, 0x2221D0u);
    EXPECT_EQ(ORVAN_IOCTL_FUNCTION(ORVAN_BAR_GET), 0x80Bu);
    const unsigned long request = ORVAN_IOCTL_REQUEST(ORVAN_BAR_GET);
    EXPECT_EQ(_IOC_NR(request), 0x0Bu);
    EXPECT_EQ(_IOC_TYPE(request), static_cast<unsigned>(ORVAN_IOCTL_TYPE));
    EXPECT_EQ(_IOC_SIZE(request), 32u);
    EXPECT_EQ(_IOC_DIR(request), static_cast<unsigned>(_IOC_READ | _IOC_WRITE));
    EXPECT_NE(ORVAN_IOCTL_REQUEST(ORVAN_BAR_SET), request);
}

TEST(PciIoctlTest, RequestNames)
{
    int named = 0;
    for (uint32_t function = 0x801; function <= 0x874; ++function)
        if (std::string(IoctlName(ORVAN_CTL_CODE(function))) != "humbug")
            ++named;
    EXPECT_EQ(named, 112);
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
        return true;
    });
    for (uint32_t answer : {uint32_t{ApiSuccess}, uint32_t{ApiInvalidParamId}}) {
        SCOPED_TRACE(answer);
        status = answer;
        const bool copied = answer == ApiSuccess;
        uint32_t value = 1, baud = 1, counter = 1, first = 1, count = 1;
        uint64_t position = 1;
        uintptr_t pointer = 1, window = 1;
        uint8_t byte = 1;
        char text[30] = "x";
        EXPECT_EQ(PciIoctl_BarGet(100, 1, 0, &value), static_cast<int32_t>(answer));
        EXPECT_EQ(value, copied ? 0xCAFEu : 1u);
        EXPECT_EQ(PciIoctl_ParamGetPtr(100, 1296, &pointer), static_cast<int32_t>(answer));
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
        EXPECT_EQ(PciGetDriverApiVersion(100, text, sizeof text), static_cast<int32_t>(answer));
        EXPECT_STREQ(text, copied ? "orvan 3.1.4 abcdefghijk" : "x") << "at most 23 characters and the NUL";
    }
}

TEST(PciIoctlTest, RefusalsBeforeAnyRequest)
{
    RecordingTransport transport;
    char small[23];
    EXPECT_EQ(PciGetDriverApiVersion(100, small, sizeof small), ApiFixmeError);
    EXPECT_EQ(PciIoctl_AsyncCanConfigureChannel(100, 0, 0, 1, 2, 3, false, 3), ApiCANBadCounter);
    EXPECT_TRUE(RecordingTransport::Requests().empty());
}

TEST(PciIoctlTest, AFailedRequestAnswers770AndWritesItsLine)
{
    RecordingTransport transport;
    RecordingTransport::Reply([](uint32_t, orvan_ioctl_packet&) { return false; });
    uint32_t value = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(PciIoctl_BarGet(100, 1, 4, &value), ApiIoctlError);
    EXPECT_EQ(PciIoctl_SyncAcqStart(100), ApiIoctlError);
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines, "ioctl ORVAN_BAR_GET (2236460): ok: 0, bytes_returned: 0, errorcode 5\n"
                     "ioctl ORVAN_SYNC_ACQ_START (2236516): ok: 0, bytes_returned: 0, errorcode 5\n");
    EXPECT_EQ(value, 1u);
}

TEST(PciIoctlTest, AnInterruptedWaitPrintsTheSystemText)
{
    RecordingTransport transport;
    RecordingTransport::Reply([](uint32_t, orvan_ioctl_packet& p) {
        p.status = ApiInterruptedSystemCall;
        return true;
    });
    uint32_t count = 7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(PciIoctl_SyncBufferWaitAvailSamples(100, &count), ApiInterruptedSystemCall);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::StartsWith("ioctl(ORVAN_BUFFER_WAIT_AVAIL_SAMPLES): "));
    EXPECT_EQ(count, 7u);
}

TEST(PciIoctlTest, CanFramesThroughTheDriverWordPair)
{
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
        std::memset(&out, 0xEE, sizeof out);
        PackCanFrame(c.frame, out);
        EXPECT_EQ(out.identifier, c.identifier);
        EXPECT_EQ(out.flags, c.flags);
        EXPECT_EQ(out.canChannel, c.channel);
        EXPECT_EQ(out.length, c.length);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out.data[i], i < c.dataBytes ? c.frame.Data[i] : 0) << i;
    }
}

TEST(DeviceFileTransportTest, RefusesHandlesItDidNotOpenWithoutASystemCall)
{
    // Descriptor 1 is open (standard output); an ioctl on it would answer
    // ENOTTY, the transport's own refusal answers EBADF.
    orvan_ioctl_packet packet{};
    uint32_t returned = 7;
    int error = 0;
    EXPECT_FALSE(DeviceFileTransport().send(1, ORVAN_BAR_GET, &packet, &returned, &error));
    EXPECT_EQ(error, EBADF);
    EXPECT_EQ(returned, 0u);
    EXPECT_FALSE(DeviceFileTransport().close(1));
}

} // namespace
