#include "OrvanJobs.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>

namespace orvan {

using com::Check;

uintptr_t RingWrap(const TBoardRing& ring, uintptr_t address)
{
    if (address >= ring.End)
        address -= static_cast<uintptr_t>(ring.TotalSize);
    // One wrap is all a call may need: the data loop never hands a job a
    // window longer than the ring.
    assert(address >= ring.Start && address < ring.End);
    return address;
}

uintptr_t RingScanAddress(const TBoardRing& ring, uintptr_t start, int64_t scan)
{
    return RingWrap(ring, start + static_cast<uintptr_t>(scan) * static_cast<uintptr_t>(ring.ScanSize));
}

THostRingWriter::THostRingWriter(host::IChannel& channel, size_t sampleSize) : sampleSize_(sampleSize)
{
    void* buffer = nullptr;
    int32_t position = 0;
    Check(channel.Get_DataBuffer(&buffer), "IChannel.DataBuffer");
    Check(channel.Get_DataPos(&position), "IChannel.DataPos");
    Check(channel.Get_BufferSize(&bufferSize_), "IChannel.BufferSize");
    if (!buffer || bufferSize_ <= 0 || position < 0 || position >= bufferSize_)
        throw com::EComError(com::E_FAIL, "the host channel's ring is not usable");
    base_ = static_cast<uint8_t*>(buffer);
    end_ = base_ + static_cast<size_t>(bufferSize_) * sampleSize_;
    write_ = base_ + static_cast<size_t>(position) * sampleSize_;
}

int32_t Convert16To24(int16_t raw)
{
    return static_cast<int32_t>(static_cast<double>(raw) / 32767.0 * 8388607.0);
}

int16_t ShiftToward16(int16_t raw, int resolution)
{
    const int shift = std::clamp(16 - resolution, 0, 15);
    const int32_t magnitude = raw < 0 ? -int32_t(raw) : int32_t(raw);
    const int32_t shifted = magnitude >> shift;
    return static_cast<int16_t>(raw < 0 ? -shifted : shifted);
}

int32_t ShiftToward32(int32_t raw, int resolution)
{
    const int shift = std::clamp(32 - resolution, 0, 31);
    const int64_t magnitude = raw < 0 ? -int64_t(raw) : int64_t(raw);
    const int64_t shifted = magnitude >> shift;
    return static_cast<int32_t>(raw < 0 ? -shifted : shifted);
}

TOrvanAIJob::TOrvanAIJob(com::ComPtr<host::IChannel> channel, bool reduced)
    : Channel(std::move(channel)), Reduced(reduced)
{
}

void TOrvanAIJob::Execute()
{
    int32_t factor = 1;
    bool filter = false;
    int32_t step = 1;
    if (UseReduction) {
        com::WordBool reductionFilter = 0;
        Check(Channel->Get_ReductionFactor(&factor), "IChannel.ReductionFactor");
        Check(Channel->Get_ReductionFilter(&reductionFilter), "IChannel.ReductionFilter");
        filter = reductionFilter != 0;
        step = std::max(1, factor / std::max(1, RateDivisor));
    }
    if (filter)
        step = 1;
    const bool perSample = factor != 1 && filter;
    const bool statistics = Reduced && !perSample;

    if (To24)
        Copy<int16_t, int32_t, double>(Convert16To24, perSample, statistics, step);
    else if (Resolution <= 16)
        Copy<int16_t, int16_t, float>([this](int16_t raw) { return ShiftToward16(raw, Resolution); }, perSample,
                                      statistics, step);
    else
        Copy<int32_t, int32_t, double>([this](int32_t raw) { return ShiftToward32(raw, Resolution); }, perSample,
                                       statistics, step);
}

template <class Raw, class Value, class Sum, class Convert>
void TOrvanAIJob::Copy(Convert convert, bool perSample, bool statistics, int32_t step)
{
    constexpr bool wide = sizeof(Value) == 4;
    host::IChannel& channel = *Channel;
    std::optional<THostRingWriter> writer;
    if (!perSample)
        writer.emplace(channel, sizeof(Value));
    const int32_t repeat = std::max(RepeatCount, 1);
    int64_t scan = 0;
    for (int32_t block = 0; block < Blocks; ++block) {
        Value minimum = wide ? Value(2147483647) : Value(32767);
        Value maximum = wide ? Value(-2147483647) : Value(-32767);
        Sum sum = 0;
        Sum squares = 0;
        if (perSample && wide)
            Check(channel.ResetReductionFilter(), "IChannel.ResetReductionFilter");
        for (int32_t count = 0; count < BlockLength; count += step, scan += step) {
            Raw raw;
            std::memcpy(&raw, reinterpret_cast<const void*>(RingScanAddress(Ring, StartAddress, scan)), sizeof raw);
            const Value value = convert(raw);
            if (statistics) {
                minimum = std::min(minimum, value);
                maximum = std::max(maximum, value);
                const Sum v = static_cast<Sum>(value);
                for (int32_t r = 0; r < repeat; ++r) {
                    sum += v;
                    squares += v * v;
                }
            }
            if (perSample) {
                for (int32_t r = 0; r < repeat; ++r) {
                    if constexpr (wide)
                        Check(channel.AddFilteredSample32(value), "IChannel.AddFilteredSample32");
                    else
                        Check(channel.AddFilteredSample16(value), "IChannel.AddFilteredSample16");
                }
            } else {
                writer->Put(value);
            }
        }
        if (statistics) {
            if constexpr (wide)
                Check(channel.AddBlockStatistics32(minimum, maximum, sum, squares), "IChannel.AddBlockStatistics32");
            else
                Check(channel.AddBlockStatistics16(minimum, maximum, sum, squares), "IChannel.AddBlockStatistics16");
        } else if (Reduced) {
            Check(channel.AddBlockNoStatistics(), "IChannel.AddBlockNoStatistics");
        }
    }
    if (!perSample) {
        const int32_t samples = std::clamp(ScanCount / step, 0, writer->BufferSize());
        Check(channel.AddSamples(samples), "IChannel.AddSamples");
    }
}

}  // namespace orvan
