#include "orvanet_board_info.h"

#include <algorithm>

namespace orvanet_api {

void ORVANetBoardInfo::startCanPort(int port)
{
    if (port != kAll && !validPort(port))
        return;
    for (int p = 0; p < kPortCount; ++p) {
        if (port != kAll && p != port)
            continue;
        CanPortState& state = m_canPorts[p];
        if (!state.started)
            state = CanPortState{};
        state.started = true;
    }
    m_canAnyStarted = true;
}

void ORVANetBoardInfo::stopCanPort(int port)
{
    if (port == kAll) {
        for (CanPortState& state : m_canPorts)
            state.started = false;
        m_canAnyStarted = false;
        return;
    }
    if (!validPort(port))
        return;
    m_canPorts[port].started = false;
    m_canAnyStarted = std::any_of(m_canPorts.begin(), m_canPorts.end(), [](const CanPortState& s) { return s.started; });
}

void ORVANetBoardInfo::updateUartAnyStarted()
{
    m_uartAnyStarted = std::find(m_uartChannelStopped.begin(), m_uartChannelStopped.end(), 0) != m_uartChannelStopped.end();
}

void ORVANetBoardInfo::startUartChannel(int channel)
{
    if (channel != kAll && !validPort(channel))
        return;
    if (channel == kAll)
        m_uartChannelStopped.fill(0);
    else
        m_uartChannelStopped[channel] = 0;
    const bool before = m_uartAnyStarted;
    updateUartAnyStarted();
    if (m_uartAnyStarted != before) {
        m_uartCounterLast = 0;
        m_uartCounterWraps = 0;
    }
}

void ORVANetBoardInfo::stopUartChannel(int channel)
{
    if (channel != kAll && !validPort(channel))
        return;
    if (channel == kAll)
        m_uartChannelStopped.fill(1);
    else
        m_uartChannelStopped[channel] = 1;
    updateUartAnyStarted();
}

void ORVANetBoardInfo::updateCanCounter(int port, uint32_t value)
{
    if (!validPort(port))
        return;
    CanPortState& state = m_canPorts[port];
    if (value < state.counterLast)
        ++state.counterWraps;
    state.counterLast = value;
}

void ORVANetBoardInfo::updateUartCounter(uint32_t value)
{
    if (value < m_uartCounterLast)
        ++m_uartCounterWraps;
    m_uartCounterLast = value;
}

uint64_t ORVANetBoardInfo::canCounter(int port) const
{
    if (!validPort(port))
        return 0;
    return (static_cast<uint64_t>(m_canPorts[port].counterWraps) << 32) | m_canPorts[port].counterLast;
}

uint64_t ORVANetBoardInfo::uartCounter() const
{
    return (static_cast<uint64_t>(m_uartCounterWraps) << 32) | m_uartCounterLast;
}

uint32_t rawCanFrameIdentifier(const BOARD_CAN_RAW_FRAME& record, bool& extended)
{
    extended = (record.Hdr >> 30) & 1u;
    return extended ? record.Hdr & 0x1FFFFFFFu : (record.Hdr >> 18) & 0x7FFu;
}

uint32_t rawCanFramePort(const BOARD_CAN_RAW_FRAME& record)
{
    switch (record.Ctrl >> 28) {
    case 0x1:
        return 0;
    case 0x2:
        return 1;
    case 0x4:
        return 2;
    case 0x8:
        return 3;
    default:
        return 15;
    }
}

uint32_t rawCanFrameHeaderValue(const BOARD_CAN_RAW_FRAME& record)
{
    return record.Ctrl & 0xFFFFFFu;
}

uint32_t rawCanFrameDataLength(const BOARD_CAN_RAW_FRAME& record)
{
    return (record.Ctrl >> 24) & 0xFu;
}

bool rawCanFrameBit29(const BOARD_CAN_RAW_FRAME& record)
{
    return (record.Hdr >> 29) & 1u;
}

bool rawCanFrameBit31(const BOARD_CAN_RAW_FRAME& record)
{
    return (record.Hdr >> 31) & 1u;
}

uint32_t rawCanFrameCounter(const BOARD_CAN_RAW_FRAME& record)
{
    return record.TimeStamp;
}

size_t rawCanFrameData(uint8_t* destination, size_t capacity, const BOARD_CAN_RAW_FRAME& record)
{
    const size_t n = std::min({capacity, static_cast<size_t>(rawCanFrameDataLength(record)), sizeof(record.Data)});
    for (size_t j = 0; j < n; ++j)
        destination[j] = record.Data[n - 1 - j];
    return n;
}

} // namespace orvanet_api
