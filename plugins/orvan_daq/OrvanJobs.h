#pragma once
// The channel data jobs: each copies this call's samples of one host
// channel from its board's DMA ring straight into the host channel's
// sample ring (no buffer in between) and commits them. The data loop fills
// in the ring window, the start address and the counts before every call
// and runs the jobs on the job pool; jobs of one queue run at once, each
// touching only its own channel and its own fields.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "JobUnit.h"
#include "platform/com.h"
#include "platform/host/app.h"
#include "platform/host/daq_host.h"
#include "vtpxi_api.h"

namespace orvan {

// A board's DMA ring as the channel keeps it from the board: the first
// byte, one past the last byte, the total size, and the size of one scan.
// Addresses are 64-bit throughout.
struct TBoardRing {
    uintptr_t Start = 0;
    uintptr_t End = 0;
    uint64_t TotalSize = 0;
    uint64_t ScanSize = 0;
};

// The address of scan k of this call, from the call's start address: at
// or past the ring end it is reduced by the total size, once.
uintptr_t RingScanAddress(const TBoardRing& ring, uintptr_t start, int64_t scan);
// An address inside a scan, wrapped once the same way.
uintptr_t RingWrap(const TBoardRing& ring, uintptr_t address);

// The write side of a host channel's sample ring: starts at the channel's
// data position and returns to the ring's start when it reaches its end.
class THostRingWriter {
public:
    // Reads DataBuffer, DataPos and BufferSize; a host call that fails, no
    // buffer, or a position outside the ring raises.
    THostRingWriter(host::IChannel& channel, size_t sampleSize);

    template <class Sample>
    void Put(Sample value)
    {
        static_assert(sizeof(Sample) <= 8);
        __builtin_memcpy(write_, &value, sizeof(Sample));
        write_ += sampleSize_;
        if (write_ == end_)
            write_ = base_;
    }
    int32_t BufferSize() const { return bufferSize_; }

    // For writing runs of samples: the write position, the samples that fit
    // before the ring's end (at least 1), and the step past a run of them.
    uint8_t* Position() const { return write_; }
    size_t Room() const { return static_cast<size_t>(end_ - write_) / sampleSize_; }
    void Advance(size_t samples)
    {
        write_ += samples * sampleSize_;
        if (write_ == end_)
            write_ = base_;
    }

private:
    uint8_t* base_ = nullptr;
    uint8_t* end_ = nullptr;
    uint8_t* write_ = nullptr;
    size_t sampleSize_;
    int32_t bufferSize_ = 0;
};

// The conversions of the analog paths.
// 16-bit board samples widened to 24-bit host values.
int32_t Convert16To24(int16_t raw);
// A raw sample shifted right by (width - resolution) bits toward zero: the
// magnitude is shifted and the sign kept.
int16_t ShiftToward16(int16_t raw, int resolution);
int32_t ShiftToward32(int32_t raw, int resolution);

// One analog host channel.
class TOrvanAIJob final : public TJob {
public:
    TOrvanAIJob(com::ComPtr<host::IChannel> channel, bool reduced);
    void Execute() override;

    // Set when the job is built.
    com::ComPtr<host::IChannel> Channel;
    bool Reduced;  // the host keeps reduced data (block statistics)

    // Set by the data loop before every call.
    TBoardRing Ring;
    uintptr_t StartAddress = 0;
    int32_t ScanCount = 0;     // board samples of this call
    int32_t Blocks = 0;
    int32_t BlockLength = 0;
    int32_t RepeatCount = 1;
    int32_t RateDivisor = 1;   // the board's
    bool UseReduction = true;  // false in setup mode
    int32_t Resolution = 16;   // host resolution in bits
    bool To24 = false;         // 16-bit board samples for 24-bit host values

private:
    template <class Raw, class Value, class Sum, class Convert>
    void Copy(Convert convert, bool perSample, bool statistics, int32_t step);
    template <class Raw, class Value, class Sum>
    void CopyShifted(int shift, bool perSample, bool statistics, int32_t step);
};

// One counter host channel: the counter word of every scan to the main
// value channel, the second word (when the counter has one) to the second
// value channel and its input-level bits to the level sub-channels.
class TOrvanCNTJob final : public TJob {
public:
    TOrvanCNTJob(com::ComPtr<host::ICNTChannel> counter, com::ComPtr<host::IApp> app, bool holdLast);
    void Execute() override;

    com::ComPtr<host::ICNTChannel> Counter;
    com::ComPtr<host::IApp> App;  // for IApp.Get_CounterFullRate
    bool HoldLast;
    // The counter's settings for this run.
    bool SecondWord = false;                  // the scan holds a second value word
    int32_t InputCount = 0;                   // inputs A, B, Z the counter has
    std::array<bool, 3> LevelOn{};            // input-level sub-channel k switched on
    // The last non-zero second value written, kept with the counter; by
    // default the job's own.
    uint32_t* LastSecond = &OwnLastSecond;
    uint32_t OwnLastSecond = 0;

    // Set by the data loop before every call.
    TBoardRing Ring;
    uintptr_t StartAddress = 0;
    int32_t ScanCount = 0;
    int32_t Blocks = 0;
    int32_t BlockLength = 0;
    int32_t RateDivisor = 1;  // the board's; 1 in setup mode
};

// One digital host channel (inputs 4e..4e+3): the byte at the scan's
// address shifted right by the bit offset, one byte per sample. Channel is
// the group item's sample side, Item the item that commits.
class TOrvanDIJob final : public TJob {
public:
    TOrvanDIJob(com::ComPtr<host::IChannel> channel, com::ComPtr<host::IDIChannel> item);
    void Execute() override;

    com::ComPtr<host::IChannel> Channel;
    com::ComPtr<host::IDIChannel> Item;

    // Set by the data loop before every call.
    TBoardRing Ring;
    uintptr_t StartAddress = 0;
    int32_t BitOffset = 0;  // 0 or 4
    int32_t ScanCount = 0;
    int32_t Blocks = 0;
    int32_t BlockLength = 0;
    int32_t RepeatCount = 1;  // 1 in setup mode, else the board's divider
};

// The device calls a UART job makes; the caller fills them from the bound
// device API.
struct TUartDevice {
    decltype(&::VantReadDmaUart) ReadDmaUart = nullptr;
    decltype(&::VantReadDmaUartRawFrame) ReadDmaUartRawFrame = nullptr;
    decltype(&::VantFreeDmaUartRawFrame) FreeDmaUartRawFrame = nullptr;
};

// One GPS UART board: synchronises on the first sentence start, then turns
// the received characters into NMEA lines with their times on the NMEA
// text channel. Keeps its partial line and times across calls.
class TOrvanUartJob final : public TJob {
public:
    static constexpr int kFramesPerRead = 16348;
    static constexpr int kMinFramesForNextRead = 8174;
    static constexpr size_t kMaxLine = 4096;

    TOrvanUartJob(int board, com::ComPtr<host::IChannel> channel, com::ComPtr<host::IApp> app, int32_t sentenceRate,
                  TUartDevice device);
    void Execute() override;

    int Board;
    com::ComPtr<host::IChannel> Channel;  // the NMEA text channel
    com::ComPtr<host::IApp> App;          // for the master clock
    int32_t SentenceRate;                 // sentences per second
    TUartDevice Device;

    std::string Line;
    double LineTime = 0;         // seconds
    double ReferenceTime = 0;    // microseconds, of the line's first character
    double ArrivalTime = 0;      // microseconds, of the line's first character
    double LastArrival = 0;      // microseconds
    double TimeOffset = 0;       // seconds
    double PreviousHostTime = 0; // 0: none yet
    double ClockCorrection = 0;  // seconds
    bool Synchronised = false;

private:
    bool Synchronise();
    void HostClockStep();
    void Take(const UartFrame& frame);
    void CompleteLine();

    std::vector<UartFrame> frames_;  // one read, owned here rather than on the pool thread's stack
};

}  // namespace orvan
