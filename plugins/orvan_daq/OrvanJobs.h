#pragma once
// The channel data jobs: each copies this call's samples of one host
// channel from its board's DMA ring straight into the host channel's
// sample ring (no buffer in between) and commits them. The data loop fills
// in the ring window, the start address and the counts before every call
// and runs the jobs on the job pool; jobs of one queue run at once, each
// touching only its own channel and its own fields.

#include <cstddef>
#include <cstdint>

#include "JobUnit.h"
#include "platform/com.h"
#include "platform/host/app.h"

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
};

}  // namespace orvan
