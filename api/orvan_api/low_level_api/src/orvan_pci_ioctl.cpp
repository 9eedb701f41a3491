// Senders of the board driver's control requests and the request names.

#include "orvan_pci_ioctl.h"

#include "orvan_dev_transport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kFunctionCount = ORVAN_IOCTL_LAST_FUNCTION - ORVAN_IOCTL_FIRST_FUNCTION + 1;

// Names of the functions 0x801 .. 0x874 in order; null where a function has none.
constexpr const char* kNames[kFunctionCount] = {
    "ORVAN_SAY_HELLO",                                   // 0x801
    "ORVAN_I2C_SET_CLOCKSOURCE",
    "ORVAN_I2C_WRITEBYTE_STARTNOSTOP",
    "ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP",
    "ORVAN_I2C_WRITEBYTE_NOSTARTSTOP",
    "ORVAN_I2C_READBYTE_NOSTARTNOSTOP",
    "ORVAN_I2C_READBYTE_NOSTARTSTOP",
    "__ORVAN_I2C_GET_BUS_OWNER__UNUSED",
    "ORVAN_I2C_SET_HANGCHECK_TIMEOUT",
    "ORVAN_BAR_SET",                                     // 0x80A
    "ORVAN_BAR_GET",
    "ORVAN_PCI_BOARD_RESET",
    "ORVAN_SYNC_DMA_BUFFER_INIT",
    "ORVAN_SYNC_DMA_ALLOC",
    "ORVAN_SYNC_DMA_PARTIAL_CLOSE",
    "ORVAN_SYNC_DMA_START",                              // 0x810
    "ORVAN_PARAM_GET",
    "ORVAN_PARAM_SET",
    "ORVAN_PARAM_GET_PTR",
    "ORVAN_PARAM_SET_PTR",
    nullptr,                                             // 0x815
    "ORVAN_SYNC_BUFFER_GET_AVAIL_SAMPLES",
    "ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES",
    "ORVAN_SYNC_INIT_ACQ_START",
    "ORVAN_SYNC_ACQ_START",
    "ORVAN_SYNC_ACQ_STOP",                               // 0x81A
    "ORVAN_SYNC_FINISH_ACQ_STOP",
    "ORVAN_SYNC_GENERATE_ACQ_START_SIG",
    "ORVAN_SYNC_GENERATE_ACQ_STOP_SIG",
    "ORVAN_SYNC_BUFFER_GET_CUR_START_POS",
    "__ORVAN_I2C_GET_CLOCKSOURCE_OWNER__UNUSED",
    "__ORVAN_I2C_GET_SAVED_CLOCKSOURCE_OWNER__UNUSED",   // 0x820
    "__ORVAN_SYNC_ACQ_SET_SELF_START__UNUSED",
    "ORVAN_SYNC_DMA_BUFFER_GET_EDITABLE",
    "__ORVAN_SYNC_DMA_GET_OWNER__UNUSED",
    "ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES",
    "__ORVAN_SYNC_ACQ_GET_SELF_START__UNUSED",
    "ORVAN_SYNC_DMA_SET_SCAN_SIZE",
    "ORVAN_SYNC_DMA_SET_BLOCK_SIZE",
    "ORVAN_SYNC_DMA_SET_BLOCK_COUNT",
    "__ORVAN_SYNC_DMA_FORCE_CLOSE__UNUSED",
    "__ORVAN_SYNC_DMA_IS_CLEAN__UNUSED",                 // 0x82A
    "ORVAN_SYNC_DMA_INJECT_HW_OVERFLOW",
    nullptr,                                             // 0x82C
    nullptr,                                             // 0x82D
    "__ORVAN_ASYNC_CONFIGURE_MEMORY__UNUSED",
    "__ORVAN_ASYNC_GET_MEMORY_CONFIGURATION__UNUSED",
    "__ORVAN_ASYNC_DMA_START__UNUSED",                   // 0x830
    "__ORVAN_ASYNC_DMA_STOP__UNUSED",
    "__ORVAN_ASYNC_WAIT_FRAMES__UNUSED",
    "__ORVAN_ASYNC_POLL_FRAMES__UNUSED",
    "__ORVAN_ASYNC_CONSUME_FRAMES__UNUSED",
    "__ORVAN_ASYNC_CAN_CONFIGURE_CHANNEL__UNUSED",
    "__ORVAN_ASYNC_CAN_GET_CHANNEL_CONFIGURATION__UNUSED",
    "__ORVAN_ASYNC_CAN_START_CHANNEL__UNUSED",
    "__ORVAN_ASYNC_CAN_STOP_CHANNEL__UNUSED",
    "__ORVAN_ASYNC_CAN_MCP2515_READ_REGISTER__UNUSED",
    "__ORVAN_ASYNC_CAN_MCP2515_WRITE_REGISTER__UNUSED",  // 0x83A
    "__ORVAN_ASYNC_UART_CONFIGURE__UNUSED",
    "__ORVAN_ASYNC_UART_GET_CONFIGURATION__UNUSED",
    "__ORVAN_ASYNC_UART_WRITE_BYTE__UNUSED",
    "__ORVAN_ASYNC_UART_START__UNUSED",
    "ORVAN_OS_TEST_UDELAY",
    "ORVAN_OS_TEST_SPINLOCK_LOCK_UNLOCK",                // 0x840
    "ORVAN_OS_TEST_MUTEX_LOCK_UNLOCK",
    "ORVAN_OS_TEST_WAIT_FOR_TIMER",
    "__ORVAN_OS_TEST_REMEMBER_THREAD_CONTEXT__UNUSED",
    "__ORVAN_OS_TEST_GET_REMEMBERED_THREAD_CONTEXT__UNUSED",
    "ORVAN_OS_TEST_USER_MEMORY_ACCESS",
    "ORVAN_SYNC_DMA_BUFFER_GET_LIVE",
    "ORVAN_SYNC_DMA_CLEAR_OVERFLOW",
    "ORVAN_GET_VERSION_INFO_API_VERSION",
    "ORVAN_GET_VERSION_INFO_DESCRIPTION",
    "__ORVAN_ASYNC_WAIT_FRAMES__NOWRAP_RINGBUF__UNUSED", // 0x84A
    "__ORVAN_ASYNC_POLL_FRAMES__NOWRAP_RINGBUF__UNUSED",
    "ORVAN_GET_VERSION_INFO_HG_REV",
    nullptr,                                             // 0x84D
    "ORVAN_GET_VERSION_INFO_HG_HASH_SHORT",
    "ORVAN_GET_VERSION_INFO_DKMS_VERSION",
    "__ORVAN_ASYNC_CAN_SEND_FRAME__UNUSED",              // 0x850
    "ORVAN_GET_PCI_LOCATION",
    "__ORVAN_ASYNC_GET_OWNER__UNUSED",
    "ORVAN_INSERT_LOG_MARKER",
    "__ORVAN_ASYNC_SET_BACKEND_CAN__UNUSED",
    "__ORVAN_ASYNC_SET_BACKEND_UART__UNUSED",
    "__ORVAN_ASYNC_SET_BACKEND_FALSE__UNUSED",
    "__ORVAN_ASYNC_SET_BACKEND_TRUE__UNUSED",
    "__ORVAN_ASYNC_START_BACKEND_AVALON_TEST__UNUSED",
    "ORVAN_SYNC_INJECT_THRESHOLD_IRQ",
    "ORVAN_AVALON_WRITE_FIRMWARE_FLASH",                 // 0x85A
    "ORVAN_AVALON_READ_FIRMWARE_FLASH",
    "ORVAN_ASYNC_CONFIGURE_MEMORY",
    "ORVAN_ASYNC_GET_MEMORY_CONFIGURATION",
    "ORVAN_ASYNC_DMA_START",
    "ORVAN_ASYNC_DMA_STOP",
    "ORVAN_ASYNC_WAIT_FRAMES",                           // 0x860
    "ORVAN_ASYNC_WAIT_FRAMES__NOWRAP_RINGBUF",
    "ORVAN_ASYNC_POLL_FRAMES",
    "ORVAN_ASYNC_POLL_FRAMES__NOWRAP_RINGBUF",
    "ORVAN_ASYNC_CONSUME_FRAMES",
    "ORVAN_ASYNC_SET_BACKEND_CAN",
    "ORVAN_ASYNC_SET_BACKEND_UART",
    "ORVAN_ASYNC_CAN_MCP2515_READ_REGISTER",
    "ORVAN_ASYNC_CAN_MCP2515_WRITE_REGISTER",
    "ORVAN_ASYNC_CAN_CONFIGURE_CHANNEL",
    "ORVAN_ASYNC_CAN_GET_CHANNEL_CONFIGURATION",         // 0x86A
    "ORVAN_ASYNC_CAN_SEND_FRAME",
    "ORVAN_ASYNC_CAN_START_CHANNEL",
    "ORVAN_ASYNC_CAN_STOP_CHANNEL",
    "__ORVAN_ASYNC_V1_UART_CONFIGURE_UNUSED",
    "ORVAN_ASYNC_UART_GET_CONFIGURATION",
    "ORVAN_ASYNC_UART_WRITE_BYTE",                       // 0x870
    "ORVAN_ASYNC_UART_START",
    "ORVAN_ASYNC_UART_CONFIGURE_BAUD",
    "ORVAN_ASYNC_UART_CONFIGURE_COUNTER",
    "ORVAN_OS_TEST_CRASH",                               // 0x874
};

orvan_ioctl_packet Packet(orvan_ioctl_data_kind kind)
{
    orvan_ioctl_packet packet;
    std::memset(&packet, 0, sizeof packet);
    packet.kind = kind;
    return packet;
}

int32_t SendPlain(uint32_t handle, uint32_t code)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_NONE);
    return PciIoctlGeneric(handle, code, packet);
}

// A request of kind 5 with its first words set, in packet order from +8.
int32_t SendValues(uint32_t handle, uint32_t code, uint32_t first, uint32_t second = 0)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
    packet.data.values[0] = first;
    packet.data.values[1] = second;
    return PciIoctlGeneric(handle, code, packet);
}

uint64_t Join(uint32_t low, uint32_t high) { return (uint64_t{high} << 32) | low; }

bool FitsPointer(uint64_t value) { return value <= static_cast<uint64_t>(UINTPTR_MAX); }

int32_t SendParam(uint32_t handle, uint32_t code, uint32_t id, uint32_t value, orvan_ioctl_packet& packet)
{
    packet = Packet(IOCTL_DATA_PARAM);
    packet.data.param.id = id;
    packet.data.param.value = value;
    return PciIoctlGeneric(handle, code, packet);
}

int32_t SendByte(uint32_t handle, uint32_t code, uint8_t byte, orvan_ioctl_packet& packet)
{
    packet = Packet(IOCTL_DATA_VALUES);
    packet.data.values[0] = byte;
    return PciIoctlGeneric(handle, code, packet);
}

int32_t ReadByte(uint32_t handle, uint32_t code, uint8_t* byte)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
    const int32_t status = PciIoctlGeneric(handle, code, packet);
    if (status == ApiSuccess && byte)
        *byte = static_cast<uint8_t>(packet.data.values[0]);
    return status;
}

int32_t SendFlash(uint32_t handle, uint32_t code, uint32_t flashOffset, const void* buffer, uint32_t size)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_FLASH);
    packet.data.flash.address = reinterpret_cast<uintptr_t>(buffer);
    packet.data.flash.flashOffset = flashOffset;
    packet.data.flash.size = size;
    return PciIoctlGeneric(handle, code, packet);
}

int32_t ReadCount(uint32_t handle, uint32_t code, uint32_t* count, orvan_ioctl_packet& packet)
{
    packet = Packet(IOCTL_DATA_PARAM);
    const int32_t status = PciIoctlGeneric(handle, code, packet);
    if (status == ApiSuccess && count)
        *count = packet.data.param.value;
    return status;
}

} // namespace

const char* IoctlName(uint32_t code)
{
    const uint32_t function = ORVAN_IOCTL_FUNCTION(code);
    if (code != ORVAN_CTL_CODE(function) || function < ORVAN_IOCTL_FIRST_FUNCTION ||
        function > ORVAN_IOCTL_LAST_FUNCTION)
        return "humbug";
    const char* name = kNames[function - ORVAN_IOCTL_FIRST_FUNCTION];
    return name ? name : "humbug";
}

namespace {

// A request that could not be made, printed unless its board's driver host
// is gone (the transport said that once for the board).
int32_t RequestFailed(uint32_t code, uint32_t returned, int error)
{
    if (error == kDevHostGone)
        return ApiIoctlError;
    std::fprintf(stderr, "ioctl %s (%d): ok: %d, bytes_returned: %d, errorcode %d\n", IoctlName(code),
                 static_cast<int>(code), 0, static_cast<int>(returned), error);
    return ApiIoctlError;
}

} // namespace

int32_t PciIoctlGeneric(uint32_t handle, uint32_t code, orvan_ioctl_packet& packet)
{
    uint32_t returned = 0;
    int error = 0;
    if (!DevActiveTransport().send(handle, code, &packet, &returned, &error))
        return RequestFailed(code, returned, error);
    return static_cast<int32_t>(packet.status);
}

int32_t PciIoctl_I2CWriteByteStartNoStop(uint32_t handle, uint8_t byte, uint32_t* extra)
{
    orvan_ioctl_packet packet;
    const int32_t status = SendByte(handle, ORVAN_I2C_WRITEBYTE_STARTNOSTOP, byte, packet);
    if (status == ApiSuccess && extra)
        *extra = packet.data.values[1];
    return status;
}

int32_t PciIoctl_I2CWriteByteNoStartNoStop(uint32_t handle, uint8_t byte)
{
    orvan_ioctl_packet packet;
    return SendByte(handle, ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP, byte, packet);
}

int32_t PciIoctl_I2CWriteByteNoStartStop(uint32_t handle, uint8_t byte)
{
    orvan_ioctl_packet packet;
    return SendByte(handle, ORVAN_I2C_WRITEBYTE_NOSTARTSTOP, byte, packet);
}

int32_t PciIoctl_I2CReadByteNoStartNoStop(uint32_t handle, uint8_t* byte)
{
    return ReadByte(handle, ORVAN_I2C_READBYTE_NOSTARTNOSTOP, byte);
}

int32_t PciIoctl_I2CReadByteNoStartStop(uint32_t handle, uint8_t* byte)
{
    return ReadByte(handle, ORVAN_I2C_READBYTE_NOSTARTSTOP, byte);
}

int32_t PciIoctl_I2CReadBytes(uint32_t handle, uint8_t* data, uint32_t length, bool stop, uint32_t* done)
{
    *done = 0;
    if (length == 0)
        return ApiSuccess;
    const uint32_t lastCode = stop ? ORVAN_I2C_READBYTE_NOSTARTSTOP : ORVAN_I2C_READBYTE_NOSTARTNOSTOP;
    const DevTransport& transport = DevActiveTransport();
    if (!transport.sendReadRun)
        return RequestFailed(ORVAN_I2C_READBYTE_NOSTARTNOSTOP, 0, ENOTTY);
    const orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
    orvan_ioctl_packet last = packet;
    uint32_t made = 0;
    uint32_t returned = 0;
    int error = 0;
    const bool sent = transport.sendReadRun(handle, ORVAN_I2C_READBYTE_NOSTARTNOSTOP, lastCode, length, &packet, data,
                                            &made, &last, &returned, &error);
    // The last request made (the first, when none could be made) answers.
    *done = made ? made - 1 : 0;
    if (!sent || made == 0)
        return RequestFailed(*done + 1 == length ? lastCode : ORVAN_I2C_READBYTE_NOSTARTNOSTOP, returned, error);
    const auto status = static_cast<int32_t>(last.status);
    if (status == ApiSuccess) {
        data[made - 1] = static_cast<uint8_t>(last.data.values[0]);
        ++*done;
    }
    return status;
}

int32_t PciIoctl_I2CTransfer(uint32_t handle, I2CStep* steps, uint32_t count, uint32_t* done)
{
    *done = 0;
    if (count == 0)
        return ApiSuccess;
    static constexpr uint32_t kCodes[] = {ORVAN_I2C_WRITEBYTE_STARTNOSTOP, ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP,
                                          ORVAN_I2C_WRITEBYTE_NOSTARTSTOP, ORVAN_I2C_READBYTE_NOSTARTNOSTOP,
                                          ORVAN_I2C_READBYTE_NOSTARTSTOP};
    const DevTransport& transport = DevActiveTransport();
    if (!transport.sendRun)
        return RequestFailed(kCodes[static_cast<size_t>(steps[0].kind)], 0, ENOTTY);
    std::vector<uint32_t> codes(count);
    std::vector<orvan_ioctl_packet> packets(count, Packet(IOCTL_DATA_VALUES));
    for (uint32_t i = 0; i < count; ++i) {
        codes[i] = kCodes[static_cast<size_t>(steps[i].kind)];
        if (!I2CStepReads(steps[i].kind))
            packets[i].data.values[0] = steps[i].byte;
    }
    std::vector<uint8_t> bytes(count);
    orvan_ioctl_packet last = packets[0];
    uint32_t made = 0;
    uint32_t returned = 0;
    int error = 0;
    const bool sent = transport.sendRun(handle, count, codes.data(), packets.data(), bytes.data(), &made, &last,
                                        &returned, &error);
    // The last request made (the first, when none could be made) answers.
    *done = made ? made - 1 : 0;
    for (uint32_t i = 0; i < *done; ++i)
        if (I2CStepReads(steps[i].kind))
            steps[i].byte = bytes[i];
    if (!sent || made == 0)
        return RequestFailed(codes[*done], returned, error);
    const auto status = static_cast<int32_t>(last.status);
    if (status == ApiSuccess) {
        if (I2CStepReads(steps[made - 1].kind))
            steps[made - 1].byte = static_cast<uint8_t>(last.data.values[0]);
        ++*done;
    }
    return status;
}

int32_t PciIoctl_BarSet(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t value)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_BAR);
    packet.data.bar.bar = bar;
    packet.data.bar.offset = offset;
    packet.data.bar.value = value;
    return PciIoctlGeneric(handle, ORVAN_BAR_SET, packet);
}

int32_t PciIoctl_BarGet(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t* value)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_BAR);
    packet.data.bar.bar = bar;
    packet.data.bar.offset = offset;
    const int32_t status = PciIoctlGeneric(handle, ORVAN_BAR_GET, packet);
    if (status == ApiSuccess && value)
        *value = packet.data.bar.value;
    return status;
}

int32_t PciIoctl_PciBoardReset(uint32_t handle) { return SendPlain(handle, ORVAN_PCI_BOARD_RESET); }

int32_t PciIoctl_SyncDmaBufferInit(uint32_t handle, uint64_t address, uint32_t scanSize, uint32_t blockSize,
                                   uint32_t blockCount)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_USER_MEMORY);
    packet.data.memory.address = address;
    packet.data.memory.scanSize = scanSize;
    packet.data.memory.blockSize = blockSize;
    packet.data.memory.blockCount = blockCount;
    return PciIoctlGeneric(handle, ORVAN_SYNC_DMA_BUFFER_INIT, packet);
}

int32_t PciIoctl_SyncDmaAlloc(uint32_t handle) { return SendPlain(handle, ORVAN_SYNC_DMA_ALLOC); }
int32_t PciIoctl_SyncDmaPartialClose(uint32_t handle) { return SendPlain(handle, ORVAN_SYNC_DMA_PARTIAL_CLOSE); }
int32_t PciIoctl_SyncDmaStart(uint32_t handle) { return SendPlain(handle, ORVAN_SYNC_DMA_START); }
int32_t PciIoctl_SyncDmaClearOverflow(uint32_t handle) { return SendPlain(handle, ORVAN_SYNC_DMA_CLEAR_OVERFLOW); }
int32_t PciIoctl_SyncInitAcqStart(uint32_t handle) { return SendPlain(handle, ORVAN_SYNC_INIT_ACQ_START); }
int32_t PciIoctl_SyncAcqStart(uint32_t handle) { return SendPlain(handle, ORVAN_SYNC_ACQ_START); }
int32_t PciIoctl_SyncFinishAcqStop(uint32_t handle) { return SendPlain(handle, ORVAN_SYNC_FINISH_ACQ_STOP); }
int32_t PciIoctl_SyncGenerateAcqStartSig(uint32_t handle)
{
    return SendPlain(handle, ORVAN_SYNC_GENERATE_ACQ_START_SIG);
}
int32_t PciIoctl_SyncGenerateAcqStopSig(uint32_t handle) { return SendPlain(handle, ORVAN_SYNC_GENERATE_ACQ_STOP_SIG); }

int32_t PciIoctl_ParamGet(uint32_t handle, uint32_t id, uint32_t* value)
{
    orvan_ioctl_packet packet;
    const int32_t status = SendParam(handle, ORVAN_PARAM_GET, id, 0, packet);
    if (status == ApiSuccess && value)
        *value = packet.data.param.value;
    return status;
}

int32_t PciIoctl_ParamSet(uint32_t handle, uint32_t id, uint32_t value)
{
    orvan_ioctl_packet packet;
    return SendParam(handle, ORVAN_PARAM_SET, id, value, packet);
}

int32_t PciIoctl_ParamGetPtr(uint32_t handle, uint32_t id, uintptr_t* address)
{
    orvan_ioctl_packet packet;
    const int32_t status = SendParam(handle, ORVAN_PARAM_GET_PTR, id, 0, packet);
    if (status != ApiSuccess)
        return status;
    const uint64_t wide = Join(packet.data.param.value, packet.data.param.valueHigh);
    if (!FitsPointer(wide))
        return ApiFixmeError;
    if (address)
        *address = static_cast<uintptr_t>(wide);
    return ApiSuccess;
}

int32_t PciIoctl_SyncBufferGetAvailSamples(uint32_t handle, uint32_t* count)
{
    orvan_ioctl_packet packet;
    return ReadCount(handle, ORVAN_SYNC_BUFFER_GET_AVAIL_SAMPLES, count, packet);
}

int32_t PciIoctl_SyncBufferSetFreeSamples(uint32_t handle, uint32_t count)
{
    orvan_ioctl_packet packet;
    return SendParam(handle, ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES, 0, count, packet);
}

int32_t PciIoctl_SyncBufferWaitAvailSamples(uint32_t handle, uint32_t* count)
{
    orvan_ioctl_packet packet;
    const int32_t status = ReadCount(handle, ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, count, packet);
    if (packet.status == static_cast<uint32_t>(ApiInterruptedSystemCall))
        std::perror("ioctl(ORVAN_BUFFER_WAIT_AVAIL_SAMPLES)");
    return status;
}

int32_t PciIoctl_SyncBufferGetCurStartPos(uint32_t handle, uint64_t* address)
{
    orvan_ioctl_packet packet;
    const int32_t status = SendParam(handle, ORVAN_SYNC_BUFFER_GET_CUR_START_POS, 0, 0, packet);
    if (status == ApiSuccess && address)
        *address = Join(packet.data.param.value, packet.data.param.valueHigh);
    return status;
}

int32_t PciGetDriverApiVersion(uint32_t handle, char* buffer, size_t size)
{
    if (!buffer || size < ORVAN_IOCTL_TEXT_SIZE)
        return ApiFixmeError;
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_STRING);
    const int32_t status = PciIoctlGeneric(handle, ORVAN_GET_VERSION_INFO_API_VERSION, packet);
    if (status == ApiSuccess) {
        std::memcpy(buffer, packet.data.string.text, ORVAN_IOCTL_TEXT_SIZE);
        // The driver's text is at most 23 characters; the copy ends with its NUL whatever came back.
        buffer[ORVAN_IOCTL_TEXT_SIZE - 1] = '\0';
    }
    return status;
}

int32_t PciIoctl_GetPciLocation(uint32_t handle, uint32_t values[4])
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
    const int32_t status = PciIoctlGeneric(handle, ORVAN_GET_PCI_LOCATION, packet);
    if (status == ApiSuccess && values)
        std::copy(packet.data.values, packet.data.values + 4, values);
    return status;
}

int32_t PciIoctl_AvalonWriteFirmwareFlash(uint32_t handle, uint32_t flashOffset, const void* buffer, uint32_t size)
{
    return SendFlash(handle, ORVAN_AVALON_WRITE_FIRMWARE_FLASH, flashOffset, buffer, size);
}

int32_t PciIoctl_AvalonReadFirmwareFlash(uint32_t handle, uint32_t flashOffset, void* buffer, uint32_t size)
{
    return SendFlash(handle, ORVAN_AVALON_READ_FIRMWARE_FLASH, flashOffset, buffer, size);
}

int32_t PciIoctl_AsyncConfigureMemory(uint32_t handle, uint32_t channel, uint64_t address, uint32_t frameSize,
                                      uint32_t frameCount)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
    packet.data.asyncMemory.address = address;
    packet.data.asyncMemory.frameSize = frameSize;
    packet.data.asyncMemory.frameCount = frameCount;
    packet.data.asyncMemory.channel = channel;
    return PciIoctlGeneric(handle, ORVAN_ASYNC_CONFIGURE_MEMORY, packet);
}

int32_t PciIoctl_AsyncDmaStart(uint32_t handle, uint32_t channel)
{
    return SendValues(handle, ORVAN_ASYNC_DMA_START, channel);
}

int32_t PciIoctl_AsyncDmaStop(uint32_t handle, uint32_t channel) { return SendValues(handle, ORVAN_ASYNC_DMA_STOP, channel); }

int32_t PciIoctl_AsyncPollFramesNoWrapRingbuf(uint32_t handle, uint32_t channel, uintptr_t* address,
                                              uint32_t* first, uint32_t* count)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_FRAMES);
    packet.data.frames.channel = channel;
    const int32_t status = PciIoctlGeneric(handle, ORVAN_ASYNC_POLL_FRAMES__NOWRAP_RINGBUF, packet);
    if (status != ApiSuccess)
        return status;
    const uint64_t wide = Join(packet.data.frames.addressLow, packet.data.frames.addressHigh);
    if (!FitsPointer(wide))
        return ApiAddressConversionError;
    if (address)
        *address = static_cast<uintptr_t>(wide);
    if (first)
        *first = packet.data.frames.first;
    if (count)
        *count = packet.data.frames.count;
    return ApiSuccess;
}

int32_t PciIoctl_AsyncConsumeFrames(uint32_t handle, uint32_t channel, uint32_t count)
{
    return SendValues(handle, ORVAN_ASYNC_CONSUME_FRAMES, count, channel);
}

int32_t PciIoctl_AsyncSetBackendCan(uint32_t handle, uint32_t channel, uint32_t argument)
{
    return SendValues(handle, ORVAN_ASYNC_SET_BACKEND_CAN, argument, channel);
}

int32_t PciIoctl_AsyncSetBackendUart(uint32_t handle, uint32_t channel)
{
    return SendValues(handle, ORVAN_ASYNC_SET_BACKEND_UART, channel);
}

int32_t PciIoctl_AsyncCanConfigureChannel(uint32_t handle, uint32_t channel, uint8_t canChannel, uint8_t cnf1,
                                          uint8_t cnf2, uint8_t cnf3, bool listenOnly, uint32_t counter)
{
    if (counter > 2)
        return ApiCANBadCounter;
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_CAN_CONFIG);
    packet.data.canConfig.channel = channel;
    packet.data.canConfig.canChannel = canChannel;
    packet.data.canConfig.cnf1 = cnf1;
    packet.data.canConfig.cnf2 = cnf2;
    packet.data.canConfig.cnf3 = cnf3;
    packet.data.canConfig.listenOnly = listenOnly ? 1 : 0;
    packet.data.canConfig.counter = static_cast<uint8_t>(counter);
    return PciIoctlGeneric(handle, ORVAN_ASYNC_CAN_CONFIGURE_CHANNEL, packet);
}

void PackCanFrame(const BOARD_CAN_FRAME& frame, orvan_ioctl_can_frame& out)
{
    // The driver's frame word pair first.
    uint32_t word0 = frame.Extended ? ((frame.Identifier & 0x1FFFFFFFu) | (1u << 30)) : ((frame.Identifier & 0x7FFu) << 18);
    if (frame.Remote)
        word0 |= 1u << 29;
    uint32_t word1 = (frame.DataLength & 0xFu) << 24;
    if (frame.Port < 4)
        word1 |= 1u << (28 + frame.Port);
    const uint32_t dataBytes = std::min<uint32_t>(frame.DataLength, 8);

    // Then the packet fields read back from the pair.
    const bool extended = (word0 >> 30) & 1u;
    out.identifier = extended ? (word0 & 0x1FFFFFFFu) : ((word0 >> 18) & 0x7FFu);
    out.flags = static_cast<uint8_t>((extended ? ORVAN_CAN_FLAG_EXTENDED : 0u) |
                                     (((word0 >> 29) & 1u) ? ORVAN_CAN_FLAG_REMOTE : 0u));
    out.canChannel = 666 & 0xFF;  // no channel bit: the marker's low byte
    for (uint8_t c = 0; c < 4; ++c)
        if (word1 & (1u << (28 + c)))
            out.canChannel = c;
    out.length = static_cast<uint8_t>((word1 >> 24) & 0xFu);
    std::memset(out.data, 0, sizeof out.data);
    std::memcpy(out.data, frame.Data, dataBytes);
}

int32_t PciIoctl_AsyncCanSendFrame(uint32_t handle, uint32_t channel, const BOARD_CAN_FRAME& frame)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_CAN_FRAME);
    PackCanFrame(frame, packet.data.canFrame);
    packet.data.canFrame.channel = channel;
    return PciIoctlGeneric(handle, ORVAN_ASYNC_CAN_SEND_FRAME, packet);
}

int32_t PciIoctl_AsyncCanStartChannel(uint32_t handle, uint32_t channel, uint32_t canChannel)
{
    return SendValues(handle, ORVAN_ASYNC_CAN_START_CHANNEL, canChannel, channel);
}

int32_t PciIoctl_AsyncCanStopChannel(uint32_t handle, uint32_t channel, uint32_t canChannel)
{
    return SendValues(handle, ORVAN_ASYNC_CAN_STOP_CHANNEL, canChannel, channel);
}

int32_t PciIoctl_AsyncUartGetConfiguration(uint32_t handle, uint32_t channel, uint32_t* baud, uint32_t* counter)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
    packet.data.values[2] = channel;
    const int32_t status = PciIoctlGeneric(handle, ORVAN_ASYNC_UART_GET_CONFIGURATION, packet);
    if (status == ApiSuccess) {
        if (baud)
            *baud = packet.data.values[0];
        if (counter)
            *counter = packet.data.values[1];
    }
    return status;
}

int32_t PciIoctl_AsyncUartWriteByte(uint32_t handle, uint32_t channel, uint32_t byte)
{
    return SendValues(handle, ORVAN_ASYNC_UART_WRITE_BYTE, byte, channel);
}

int32_t PciIoctl_AsyncUartStart(uint32_t handle, uint32_t channel) { return SendValues(handle, ORVAN_ASYNC_UART_START, channel); }

int32_t PciIoctl_AsyncUartConfigureBaud(uint32_t handle, uint32_t channel, uint32_t baud)
{
    return SendValues(handle, ORVAN_ASYNC_UART_CONFIGURE_BAUD, baud, channel);
}

int32_t PciIoctl_AsyncUartConfigureCounter(uint32_t handle, uint32_t channel, uint32_t counter)
{
    return SendValues(handle, ORVAN_ASYNC_UART_CONFIGURE_COUNTER, counter, channel);
}
