#pragma once
// The CAN back end of a board and the bit timing of its CAN controllers.

#include "orvan_dev.h"
#include "orvan_dma_buffer.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace orvan {

// How a back end reaches its board: a callable that answers the board's
// device handle.
using DeviceHandleProvider = std::function<uint32_t()>;

// Raised by a forwarding operation of a back end without provider.
class EmptyHandleProvider : public std::bad_function_call {
public:
    const char* what() const noexcept override { return "call to empty boost::function"; }
};

// The device handle and asynchronous channel every operation of a back end
// sends with.
class AsyncChannelBackend {
public:
    void setDeviceHandleProvider(DeviceHandleProvider provider) { m_deviceHandleProvider = std::move(provider); }
    void setAsyncChannel(uint32_t channel) { m_asyncChannel = channel; }
    uint32_t asyncChannel() const { return m_asyncChannel; }

    // The memory the board's frames are received into.
    AsyncFrameMemory& frameMemory() { return m_frameMemory; }

    int32_t dmaStart() { return DevAsyncDmaStart(handle(), m_asyncChannel); }
    int32_t dmaStop() { return DevAsyncDmaStop(handle(), m_asyncChannel); }
    int32_t configureMemory() { return DevAsyncConfigureMemory(handle(), m_asyncChannel, m_frameMemory); }
    int32_t pollFrames(uint32_t* first, uint32_t* count, uint32_t maximum)
    {
        return DevAsyncPollFrames(handle(), m_asyncChannel, first, count, maximum);
    }
    int32_t consumeFrames(uint32_t count) { return DevAsyncConsumeFrames(handle(), m_asyncChannel, count); }

protected:
    // The board's device handle; EmptyHandleProvider without provider.
    uint32_t handle() const
    {
        if (!m_deviceHandleProvider)
            throw EmptyHandleProvider();
        return m_deviceHandleProvider();
    }

private:
    AsyncFrameMemory m_frameMemory;
    DeviceHandleProvider m_deviceHandleProvider;
    uint32_t m_asyncChannel = 0;
};

// The CAN ports a board may have (0..3).
constexpr uint32_t kCanPortCount = 4;

// What the extended time stamp of a port's frames counts from: the last
// 32-bit stamp seen and how often the counter wrapped since the port started.
struct CanPortTimeBase {
    uint32_t lastStamp = 0;
    uint32_t wrapCount = 0;
};

// The port configuration handed to configureChannel.
using CAN_PORT_CONFIG = DevCanConfiguration;

class CanBackend : public AsyncChannelBackend {
public:
    // State kept by the CAN data functions: the receive ring is set up and
    // its DMA runs (open), at least one port runs (started), each port's
    // run flag and the time base of its frames.
    uint8_t open = 0;
    uint8_t started = 0;
    uint8_t portStarted[kCanPortCount] = {};
    CanPortTimeBase timeBase[kCanPortCount];
    // Ring entries the last raw read handed to the caller and not yet
    // handed back: a free may hand back no more than these.
    uint32_t handedOut = 0;
    // Held by each CAN data function while it uses the state and the ring:
    // the exports call them under their CAN mutex, the board close under the
    // API mutex, so a close must not free the ring under a running read.
    std::mutex stateMutex;

    int32_t setBackend(uint32_t argument) { return DevAsyncSetBackendCan(handle(), asyncChannel(), argument); }
    int32_t configureChannel(uint32_t canChannel, const DevCanConfiguration& configuration)
    {
        return DevCanConfigureChannel(handle(), asyncChannel(), canChannel, configuration);
    }
    int32_t startChannel(uint32_t canChannel) { return DevCanStartChannel(handle(), asyncChannel(), canChannel); }
    int32_t stopChannel(uint32_t canChannel) { return DevCanStopChannel(handle(), asyncChannel(), canChannel); }
    int32_t sendFrame(const BOARD_CAN_FRAME& frame) { return DevCanSendFrame(handle(), asyncChannel(), frame); }
};

} // namespace orvan

// The MCP2515 register values (CNF1..CNF3) of a CAN bit rate on the 16 MHz
// oscillator of the boards' controllers: a rate of the fixed table gives its
// row, another the closest setting the prescaler and 8 to 25 time quanta
// reach. Answers the rate configured (truncated to an integer), or 0 with
// the registers left unwritten for a rate no setting reaches (0, above
// 1 Mbit/s, below 5 kbit/s outside the table).
uint32_t CalcCAN_MCP2515(uint32_t baudRate, uint8_t* cnf1, uint8_t* cnf2, uint8_t* cnf3);
