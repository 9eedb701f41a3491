#pragma once
// The remote node's record of one board of a remote system: what the
// system announced about the board, the buffer information of its data
// configuration, and the state of the board's four CAN ports and four UART
// channels with the 64-bit extension of their 32-bit counters. Also the
// readers of the fields of a raw CAN frame record as it arrives in a
// board's CAN stream. No lock: the remote node guards the record.

#include "vtpxi_api.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvanet_api {

struct CanPortState {
    bool started = false;
    uint32_t counterLast = 0;
    uint32_t counterWraps = 0;
};

class ORVANetBoardInfo {
public:
    static constexpr int kPortCount = 4;
    // Ports and channels are numbered 0..3; this number means all of them.
    static constexpr int kAll = -1;

    explicit ORVANetBoardInfo(uint32_t boardIndex) : index(boardIndex) {}

    // Starts the port, or every port for kAll; a port that was not started
    // begins its counter at 0. Another number changes nothing.
    void startCanPort(int port);
    // Stops the port, or every port for kAll. Another number changes
    // nothing.
    void stopCanPort(int port);
    bool isCanAnyStarted() const { return m_canAnyStarted; }
    bool isCanPortStarted(int port) const { return validPort(port) && m_canPorts[port].started; }

    // Starts (stops) the channel, or every channel for kAll. Another number
    // changes nothing. When "some channel started" changes by a start, the
    // UART counter begins again at 0.
    void startUartChannel(int channel);
    void stopUartChannel(int channel);
    bool isUartAnyStarted() const { return m_uartAnyStarted; }

    // Takes the next 32-bit counter value: one below the last counts a
    // wrap-around. A port outside 0..3 is ignored.
    void updateCanCounter(int port, uint32_t value);
    void updateUartCounter(uint32_t value);
    // wraps * 2^32 + last value; 0 for a port outside 0..3.
    uint64_t canCounter(int port) const;
    uint64_t uartCounter() const;

    // What the system announced and the remote node fills in.
    uint32_t index;
    uint32_t slotIndex = 0;
    uint32_t enclosureIndex = 0;
    std::string boardSerial;
    std::string boardFirmware;
    std::string boardName;
    std::string propertiesXml;
    bool acquisitionRunning = false;
    // The buffer information of the board's data configuration.
    uint32_t bufferInfo = 0;
    int32_t scanSize = 0;
    int32_t blockSize = 0;
    int32_t memorySize = 0;
    uint32_t bufferExtra0 = 0;
    uint32_t bufferExtra1 = 0;

private:
    static bool validPort(int port) { return port >= 0 && port < kPortCount; }
    void updateUartAnyStarted();

    bool m_canAnyStarted = false;
    std::array<CanPortState, kPortCount> m_canPorts{};
    // Per UART channel: 1 stopped, 0 started.
    std::array<int32_t, kPortCount> m_uartChannelStopped{1, 1, 1, 1};
    uint32_t m_uartCounterLast = 0;
    uint32_t m_uartCounterWraps = 0;
    bool m_uartAnyStarted = false;
};

// Fields of a raw CAN frame record. Word 0 (Hdr): bit 31 and bit 29 flags,
// bit 30 set for a 29-bit identifier in bits 0..28, else an 11-bit one in
// bits 18..28. Word 1 (Ctrl): the port as one bit in bits 28..31, the data
// length code in bits 24..27, a 24-bit value below. Word 2: the counter.
// The data bytes follow, last byte first.
uint32_t rawCanFrameIdentifier(const BOARD_CAN_RAW_FRAME& record, bool& extended);
// 0..3, or 15 when the port bits are not exactly one of 0x1, 0x2, 0x4, 0x8.
uint32_t rawCanFramePort(const BOARD_CAN_RAW_FRAME& record);
uint32_t rawCanFrameHeaderValue(const BOARD_CAN_RAW_FRAME& record);
uint32_t rawCanFrameDataLength(const BOARD_CAN_RAW_FRAME& record);
bool rawCanFrameBit29(const BOARD_CAN_RAW_FRAME& record);
bool rawCanFrameBit31(const BOARD_CAN_RAW_FRAME& record);
uint32_t rawCanFrameCounter(const BOARD_CAN_RAW_FRAME& record);
// Copies n = the smaller of capacity, the data length code and 8 bytes in
// bus order: destination byte j is the record's data byte n - 1 - j, so a
// copy of the full length starts with the frame's first byte, and a
// shorter one takes the last stored bytes. Returns n.
size_t rawCanFrameData(uint8_t* destination, size_t capacity, const BOARD_CAN_RAW_FRAME& record);

} // namespace orvanet_api
