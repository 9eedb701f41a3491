#pragma once
// The DMA-UART data path behind the exported DMA-UART functions: open and
// close a board's UART, start and stop its reception, read converted or raw
// frames of its receive ring, release raw frames, send bytes, and exchange
// the channel settings the DMA-UART calls carry. A board has one UART
// channel (0); -1 names all channels in start and stop. Every worker but the
// back-end set-up checks the board first (256, 768, 261).

#include "UartFrames.h"
#include "vtpxi_api.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvan {
class UartBackend;
}

// The time base of the line reads, the flush and the receiver searches of
// the UART update: a monotonic clock and the pause between polls that
// found nothing. The library uses the steady clock and real pauses; a test
// installs its own (null puts the library's back).
class IfUartClock {
public:
    virtual ~IfUartClock() = default;
    virtual uint64_t NowNs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};
std::shared_ptr<IfUartClock> UartClock();
void SetUartClock(std::shared_ptr<IfUartClock> clock);

// Sets up the board's UART back end: 0 when the device accepts it, else 773.
// No board checks (the bring-up runs it for every opened board).
int32_t InternalInitDmaUart(int nBoardNo);
// A ring of 262,144 raw frames, then the UART in the driver: 1792 when the
// ring cannot be had, 773 when the driver refuses; 0 when already open.
int32_t InternalOpenDmaUart(int nBoardNo);
// Stops a started channel; 773 when the device refuses the close.
int32_t InternalCloseDmaUart(int nBoardNo);
// 1031 when not open, 769 for a channel other than -1 and 0, 773 when the
// DMA does not start; starting a started channel changes nothing. A start
// restarts the time-stamp extension.
int32_t InternalStartDmaUart(int nBoardNo, int nChannelNo);
int32_t InternalStopDmaUart(int nBoardNo, int nChannelNo);
// Converts up to nMaxFrameCount received raw frames into pFrames (which
// holds that many) and releases them; 1034 when not running, 2305, 2307 and
// 2306 for a full, overwritten or failed ring. A count of 0 or less reads
// nothing.
int32_t InternalReadDmaUart(int nBoardNo, UartFrame* pFrames, int nMaxFrameCount, int* nRealFrameCount);
// Lends the unread raw frames in place; they stay in the ring until
// InternalFreeDmaUartRawFrame releases them.
int32_t InternalReadDmaUartRawFrame(int nBoardNo, UartRawFrame** pFrames, int* nRealFrameCount);
// 2306 when the driver refuses; 100007 for a negative count.
int32_t InternalFreeDmaUartRawFrame(int nBoardNo, int nFrameCount);
// Used, BaudRate, the reserved words and SyncCounter of channel 0.
int32_t InternalGetChannelPropDmaUart(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP* pProp);
// Stores those fields, then sets the bit rate (283012 when it is not one of
// the UART's rates or the device refuses it) and the sync counter (282312);
// 1033 while the channel is started.
int32_t InternalSetChannelPropDmaUart(int nBoardNo, int nChannelNo, const BOARD_UART_CHANNEL_PROP* pProp);
// Sends byte 0 of each frame; the first refused byte ends with 2560 and the
// number sent before it.
int32_t InternalWriteDmaUart(int nBoardNo, int nChannelNo, UartFrame* pFrames, int nFrameCount, int* nRealFrameCount);

// Writes the hardware counter code of a stored sync counter value; 100010
// when the layout has none for it or the device refuses it.
int32_t ConfigureUartSyncCounter(orvan::UartBackend& uart, UartFrameLayout layout, uint32_t syncCounter);

// Reads received bytes into sLine up to and including a carriage return:
// 0 with the line (also when it completed as the time ran out), 100010
// when to_ms milliseconds passed first, a read error as it is. A poll that
// finds nothing is followed by a pause of 1 ms.
int32_t readUARTLine(int nBoardNo, int chn_no, uint32_t to_ms, std::string& sLine);
// Discards every received byte, in batches of 4096, for at most about to_ms
// milliseconds: 0, or the read error.
int32_t swFlushUART(int boardno, int chn_no, uint32_t to_ms);
