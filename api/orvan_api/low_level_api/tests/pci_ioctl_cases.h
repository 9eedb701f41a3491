/*
 * Pairs each sender with the packet it must produce, as data that more than one program can run
 * through. A row of AllRequests holds a callable that takes the device handle, and an image that
 * Expected makes from a list of fields. The caller runs send, captures the packet in its own
 * transport, turns it into bytes with Image and compares the two. Codes and offsets on the
 * expected side are plain numbers, not taken from the packet structs, so a moved field or a
 * changed code makes a row fail.
 */
#pragma once
// Every control request the senders of orvan_pci_ioctl.cpp build, with the
// exact 32 bytes each must send: the unit test checks them through the
// recording transport, pci_packets_unoptimised.cpp checks them once more in
// a build without optimisation over a stack filled with garbage.

#include "orvan_pci_ioctl.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

namespace pci_cases {

using Bytes = std::array<uint8_t, ORVAN_IOCTL_PACKET_SIZE>;

// Gives the packet as raw bytes, so that a comparison also sees padding and other bytes that the
// request's own fields do not cover. Comparing member by member would miss those.
inline Bytes Image(const orvan_ioctl_packet& packet)
{
    // Left uninitialised because the copy below fills it completely.
    Bytes bytes;
    std::memcpy(bytes.data(), &packet, bytes.size());
    return bytes;
}

// One field the sender must set: offset from the packet start, width in bytes, value.
struct Field {
    // Counted from the start of the packet, not of its data: the kind is at 4 and the data begins
    // at 8.
    size_t offset;
    // At most 8, the size of value; offset plus width must not pass 32, the end of the packet.
    size_t width;
    uint64_t value;
};

// Starts from an all-zero packet and writes the kind and then the listed fields, so a byte that no
// field names is required to be zero. Kind 5 with {8, 4, 0xA7} gives 05 at byte 4, A7 at byte 8
// and zero everywhere else.
inline Bytes Expected(uint32_t kind, std::initializer_list<Field> fields)
{
    Bytes bytes{};
    std::memcpy(bytes.data() + 4, &kind, 4);
    // Copying the first width bytes of the 64-bit value takes its low part only because the low
    // byte comes first in memory. A value wider than its field would be cut without notice.
    for (const Field& f : fields)
        std::memcpy(bytes.data() + f.offset, &f.value, f.width);  // little-endian machine
    return bytes;
}

// Its address, not its contents, goes into the flash packets. Being inline, it is one object for
// the whole program, with the same address in each source file. It is const, so a transport that
// runs the flash read row must not write through the pointer it receives.
inline const uint8_t kFlashBuffer[16] = {};
// Length 3 with all eight data bytes filled: the packet must carry 1, 2, 3 and then zeros, so
// copying too much shows.
inline const BOARD_CAN_FRAME kStandardFrame = {2, {}, 0x7FF, 3, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, 0, 0, 0, 0};

struct RequestCase {
    const char* name;
    // Written as a number and not through its macro, so that a change to the macro's value is
    // caught.
    uint32_t code;
    // The arguments are fixed inside the callable, so it can be run repeatedly and must build the
    // same packet each time. The handle goes to the transport and does not appear in the packet.
    std::function<int32_t(uint32_t)> send;
    // The request as it leaves the sender. A transport that answers in the same packet must copy
    // it before writing status or data, or the comparison sees the reply.
    Bytes expected;
};

inline std::vector<RequestCase> AllRequests()
{
    constexpr uint32_t h = 100;
    (void)h;
    // The address is known only at run time, so the image is computed here; the flash rows store
    // it as 8 bytes at offset 8.
    const uint64_t flash = reinterpret_cast<uintptr_t>(kFlashBuffer);
    // Rows are run after AllRequests has returned and still need somewhere to store replies.
    // Static variables outlive the call and can be used by a lambda without a capture; a captured
    // reference to an ordinary local would dangle by then. The rows share these variables, so a
    // value left in one says nothing about a particular row.
    static uint8_t byte;
    static uint32_t u32a, u32b, u32c;
    static uint64_t u64;
    static uintptr_t ptr;
    static char text[24];
    static uint32_t location[4];
    // Rows run in ascending order of code. Where argument order and packet order differ, the row
    // fixes the packet order: consume frames is called with 1 and 9 but puts 9 at 8 and 1 at 12,
    // async configure memory moves its first argument, 3, to 24, and free samples leaves 8 zero
    // and uses 12. A request that asks for a value lists only its inputs: bar get requires zeros
    // at 16, where bar set carries its value.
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

} // namespace pci_cases
