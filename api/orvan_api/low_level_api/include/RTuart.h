#pragma once
// The UART back end of a board, its bit-rate codes and the UART checks of
// the numeric commands.

#include "RTcan.h"

#include <cstdint>

namespace orvan {

// 9600 -> 0, 19200 -> 1, ... 460800 -> 6. Both directions throw
// std::out_of_range "bimap<>: invalid key" for a value that is not in the map.
uint32_t UartBaudRateToIndex(uint32_t baudRate);
uint32_t UartIndexToBaudRate(uint32_t code);

class UartBackend : public AsyncChannelBackend {
public:
    // State kept by the DMA-UART functions: the frame memory is configured
    // and the UART runs in the driver (open), reception is started
    // (running), no channel is started (stopped), the started flag of the
    // one UART channel, and the time-stamp extension of received frames
    // (last stamp seen, number of wraps), reset by every start.
    uint8_t open = 0;
    uint8_t running = 0;
    uint8_t stopped = 1;
    uint8_t started = 0;
    uint32_t lastTimestamp = 0;
    uint32_t wrapCount = 0;

    int32_t configureBaud(uint32_t code) { return DevUartConfigureBaud(handle(), asyncChannel(), code); }
    int32_t configureCounter(uint32_t counter) { return DevUartConfigureCounter(handle(), asyncChannel(), counter); }
    int32_t getConfiguration(uint32_t* code, uint32_t* counter)
    {
        return DevUartGetConfiguration(handle(), asyncChannel(), code, counter);
    }
    int32_t setBackend() { return DevAsyncSetBackendUart(handle(), asyncChannel()); }
    int32_t start() { return DevUartStart(handle(), asyncChannel()); }
    int32_t writeByte(uint32_t uartChannel, uint32_t byte)
    {
        return DevUartWriteByte(handle(), asyncChannel(), uartChannel, byte);
    }
};

} // namespace orvan
