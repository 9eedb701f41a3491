#include "OrvanJobs.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <cstdio>
#include <functional>
#include <optional>
#include <type_traits>

#include "platform/clipboard.h"

namespace orvan {

using com::Check;

uintptr_t RingWrap(const TBoardRing& ring, uintptr_t address)
{
    if (address >= ring.End)
        address -= static_cast<uintptr_t>(ring.TotalSize);
    if (address < ring.Start || address >= ring.End) [[unlikely]] {
        // One wrap is all a call may need: the data loop never hands a job
        // a window longer than the ring. Should it, the address is still
        // kept inside the ring rather than read from outside it.
        assert(!"a board ring address needs more than one wrap");
        if (ring.End <= ring.Start)
            throw com::EComError(com::E_FAIL, "the board ring is empty");
        address = ring.Start + (address - ring.Start) % (ring.End - ring.Start);
    }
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
    // raw / 32767 x 8388607 truncated toward zero, in integers: the two
    // numbers have no common factor, so the exact quotient is a whole
    // number only at 0 and +-32767 and otherwise at least 1/32767 away from
    // one, far beyond the rounding of the same sum in doubles; both
    // truncate to the same value for every raw sample, and this one needs
    // no division at run time.
    return static_cast<int32_t>(int64_t{raw} * 8388607 / 32767);
}

namespace {

// raw shifted right by `shift` bits toward zero (the magnitude shifted, the
// sign kept): a truncating division by 2^shift. A negative value is first
// raised by 2^shift - 1, so the arithmetic shift rounds it up instead of
// down; no branch, so the copy loops stay straight.
inline int32_t ShiftTowardZero(int32_t raw, int shift)
{
    const int32_t bias = (raw >> 31) & static_cast<int32_t>((uint32_t{1} << shift) - 1);
    return (raw + bias) >> shift;
}

template <class T>
inline T Load(const uint8_t* from)
{
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

template <class T>
inline void Store(uint8_t* to, T value)
{
    std::memcpy(to, &value, sizeof value);
}

// Converts n raw samples `stride` bytes apart into n host samples side by
// side, four a round: the four are read at fixed offsets from one address
// that advances once a round, so no load waits on another's address.
template <class Raw, class Value, class Convert>
[[gnu::always_inline]] inline void Rounds(const uint8_t* from, size_t stride, uint8_t* to, size_t n, Convert convert)
{
    const size_t stride2 = 2 * stride, stride3 = 3 * stride, stride4 = 4 * stride;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Value a = static_cast<Value>(convert(Load<Raw>(from)));
        const Value b = static_cast<Value>(convert(Load<Raw>(from + stride)));
        const Value c = static_cast<Value>(convert(Load<Raw>(from + stride2)));
        const Value d = static_cast<Value>(convert(Load<Raw>(from + stride3)));
        Store<Value>(to + i * sizeof(Value), a);
        Store<Value>(to + (i + 1) * sizeof(Value), b);
        Store<Value>(to + (i + 2) * sizeof(Value), c);
        Store<Value>(to + (i + 3) * sizeof(Value), d);
        from += stride4;
    }
    for (; i < n; ++i) {
        Store<Value>(to + i * sizeof(Value), static_cast<Value>(convert(Load<Raw>(from))));
        from += stride;
    }
}

// One piece of a walk: neither range crosses a ring end here, so the loop
// has nothing but the load, the conversion and the store. Samples that lie
// side by side in the board ring (one channel per scan) are read at
// offsets known when compiling, which lets the compiler convert a round in
// one vector; an unchanged value of the same size is one memcpy.
template <class Raw, class Value, class Convert>
void Gather(const uint8_t* from, size_t stride, uint8_t* to, size_t n, Convert convert)
{
    if (stride != sizeof(Raw))
        Rounds<Raw, Value>(from, stride, to, n, convert);
    else if constexpr (std::is_same_v<Convert, std::identity> && sizeof(Raw) == sizeof(Value))
        std::memcpy(to, from, n * sizeof(Value));
    else
        Rounds<Raw, Value>(from, sizeof(Raw), to, n, convert);
}

// Hands the next `count` samples from `address` on, `advance` bytes apart,
// to run(from, to, n) in pieces that cross neither the board ring's end nor
// the host ring's end, and answers the address after the last one. Each
// piece ends where the next address would wrap, and that address is
// wrapped as RingScanAddress does, so a piece reads exactly the samples a
// sample-by-sample walk would.
template <class Run>
uintptr_t Walk(const TBoardRing& ring, uintptr_t address, uintptr_t advance, int64_t count, THostRingWriter& writer,
               Run&& run)
{
    while (count > 0) {
        int64_t n = std::min<int64_t>(count, static_cast<int64_t>(writer.Room()));
        if (advance != 0)  // address lies in [Start, End), so at least one
            n = std::min<int64_t>(n, static_cast<int64_t>((ring.End - address + advance - 1) / advance));
        run(reinterpret_cast<const uint8_t*>(address), writer.Position(), static_cast<size_t>(n));
        writer.Advance(static_cast<size_t>(n));
        address = RingWrap(ring, address + static_cast<uintptr_t>(n) * advance);
        count -= n;
    }
    return address;
}

}  // namespace

int16_t ShiftToward16(int16_t raw, int resolution)
{
    return static_cast<int16_t>(ShiftTowardZero(raw, std::clamp(16 - resolution, 0, 15)));
}

int32_t ShiftToward32(int32_t raw, int resolution)
{
    return ShiftTowardZero(raw, std::clamp(32 - resolution, 0, 31));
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
        Copy<int16_t, int32_t, double>([](int16_t raw) { return Convert16To24(raw); }, perSample, statistics, step);
    else if (Resolution <= 16)
        CopyShifted<int16_t, int16_t, float>(std::clamp(16 - Resolution, 0, 15), perSample, statistics, step);
    else
        CopyShifted<int32_t, int32_t, double>(std::clamp(32 - Resolution, 0, 31), perSample, statistics, step);
}

// A full-resolution path copies its samples unchanged.
template <class Raw, class Value, class Sum>
void TOrvanAIJob::CopyShifted(int shift, bool perSample, bool statistics, int32_t step)
{
    if (shift == 0)
        Copy<Raw, Value, Sum>(std::identity{}, perSample, statistics, step);
    else
        Copy<Raw, Value, Sum>([shift](Raw raw) { return static_cast<Value>(ShiftTowardZero(raw, shift)); },
                              perSample, statistics, step);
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
    const TBoardRing ring = Ring;
    const int32_t blocks = Blocks;
    // Samples per block: the block's count runs from 0 by step while below
    // the block length.
    const int64_t perBlock = BlockLength > 0 ? (int64_t{BlockLength} + step - 1) / step : 0;
    // The address of the next scan taken, advanced by step scans and
    // wrapped as RingScanAddress does.
    uintptr_t address = RingWrap(ring, StartAddress);
    const uintptr_t advance = static_cast<uintptr_t>(step) * static_cast<uintptr_t>(ring.ScanSize);

    if (perSample) {
        // Every sample is a host call here, which costs far more than the
        // walk, so the walk stays sample by sample.
        for (int32_t block = 0; block < blocks; ++block) {
            if constexpr (wide)
                Check(channel.ResetReductionFilter(), "IChannel.ResetReductionFilter");
            for (int64_t k = 0; k < perBlock; ++k) {
                const Value value = static_cast<Value>(convert(Load<Raw>(reinterpret_cast<const uint8_t*>(address))));
                address = RingWrap(ring, address + advance);
                for (int32_t r = 0; r < repeat; ++r) {
                    if constexpr (wide)
                        Check(channel.AddFilteredSample32(value), "IChannel.AddFilteredSample32");
                    else
                        Check(channel.AddFilteredSample16(value), "IChannel.AddFilteredSample16");
                }
            }
            if (Reduced)
                Check(channel.AddBlockNoStatistics(), "IChannel.AddBlockNoStatistics");
        }
        return;
    }

    if (!statistics) {
        // Without statistics the blocks follow each other with nothing
        // between them: one walk over all their samples.
        Walk(ring, address, advance, blocks > 0 ? blocks * perBlock : 0, *writer,
             [&](const uint8_t* from, uint8_t* to, size_t n) { Gather<Raw, Value>(from, advance, to, n, convert); });
    } else {
        for (int32_t block = 0; block < blocks; ++block) {
            Value minimum = wide ? Value(2147483647) : Value(32767);
            Value maximum = wide ? Value(-2147483647) : Value(-32767);
            Sum sum = 0;
            Sum squares = 0;
            address = Walk(ring, address, advance, perBlock, *writer, [&](const uint8_t* from, uint8_t* to, size_t n) {
                for (size_t i = 0; i < n; ++i) {
                    const Value value = static_cast<Value>(convert(Load<Raw>(from)));
                    from += advance;
                    minimum = std::min(minimum, value);
                    maximum = std::max(maximum, value);
                    const Sum v = static_cast<Sum>(value);
                    for (int32_t r = 0; r < repeat; ++r) {
                        sum += v;
                        squares += v * v;
                    }
                    Store<Value>(to + i * sizeof(Value), value);
                }
            });
            if constexpr (wide)
                Check(channel.AddBlockStatistics32(minimum, maximum, sum, squares), "IChannel.AddBlockStatistics32");
            else
                Check(channel.AddBlockStatistics16(minimum, maximum, sum, squares), "IChannel.AddBlockStatistics16");
        }
    }
    const int32_t samples = std::clamp(ScanCount / step, 0, writer->BufferSize());
    Check(channel.AddSamples(samples), "IChannel.AddSamples");
}

}  // namespace orvan

namespace orvan {

namespace {

template <class T>
T ReadRing(uintptr_t address)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
    return value;
}

int32_t Committed(int64_t written, int32_t bufferSize)
{
    return static_cast<int32_t>(std::clamp<int64_t>(written, 0, bufferSize));
}

}  // namespace

TOrvanCNTJob::TOrvanCNTJob(com::ComPtr<host::ICNTChannel> counter, com::ComPtr<host::IApp> app, bool holdLast)
    : Counter(std::move(counter)), App(std::move(app)), HoldLast(holdLast)
{
}

void TOrvanCNTJob::Execute()
{
    com::ComPtr<host::IChannel> main;
    Check(Counter->Get_MainChannel(main.Put()), "ICNTChannel.MainChannel");
    com::ComPtr<host::IChannel> second;
    if (SecondWord)
        Check(Counter->Get_SecondChannel(second.Put()), "ICNTChannel.SecondChannel");
    std::array<com::ComPtr<host::IChannel>, 3> levels;
    for (int k = 0; k < std::min(InputCount, 3); ++k) {
        if (!SecondWord || !LevelOn[static_cast<size_t>(k)])
            continue;
        Check(Counter->Get_SubChannel(k, levels[static_cast<size_t>(k)].Put()), "ICNTChannel.SubChannel");
    }
    if (!App)
        throw com::EComError(com::E_POINTER, "no host application");
    com::WordBool fullRate = 0;
    Check(App->Get_CounterFullRate(&fullRate), "IApp.CounterFullRate");
    const int32_t repeat = fullRate ? 1 : std::max(1, RateDivisor);

    int32_t countingMode = 0, baseMode = 0;
    Check(Counter->Get_CountingMode(&countingMode), "ICNTChannel.CountingMode");
    Check(Counter->Get_BaseMode(&baseMode), "ICNTChannel.BaseMode");
    // Duty cycle: the second word is the measurement the main channel shows.
    if (baseMode == 2 && countingMode == 6 && second)
        std::swap(main, second);
    if (!main)
        throw com::EComError(com::E_POINTER, "the counter has no main value channel");

    THostRingWriter mainRing(*main, sizeof(uint32_t));
    std::optional<THostRingWriter> secondRing;
    if (second)
        secondRing.emplace(*second, sizeof(uint32_t));
    std::array<std::optional<THostRingWriter>, 3> levelRings;
    for (size_t k = 0; k < 3; ++k)
        if (levels[k])
            levelRings[k].emplace(*levels[k], 1);

    for (int32_t scan = 0; scan < ScanCount; ++scan) {
        const uintptr_t address = RingScanAddress(Ring, StartAddress, scan);
        const uint32_t word = ReadRing<uint32_t>(address);
        for (int32_t r = 0; r < repeat; ++r)
            mainRing.Put(word);
        if (!SecondWord)
            continue;
        const uint32_t value = ReadRing<uint32_t>(RingWrap(Ring, address + sizeof(uint32_t)));
        if (secondRing) {
            for (int32_t r = 0; r < repeat; ++r) {
                uint32_t out = 0;
                if (r == 0 || HoldLast) {
                    out = value & 0x0FFFFFFFu;
                    if (HoldLast) {
                        if (out == 0)
                            out = *LastSecond;
                        else
                            *LastSecond = out;
                    }
                }
                secondRing->Put(out);
            }
        }
        for (size_t k = 0; k < 3; ++k) {
            if (!levelRings[k])
                continue;
            const uint8_t level = (value >> (28 + k)) & 1u;
            for (int32_t r = 0; r < repeat; ++r)
                levelRings[k]->Put(level);
        }
    }

    const int64_t written = int64_t(ScanCount) * repeat;
    Check(main->AddSamples(Committed(written, mainRing.BufferSize())), "IChannel.AddSamples");
    if (secondRing)
        Check(second->AddSamples(Committed(written, secondRing->BufferSize())), "IChannel.AddSamples");
    for (size_t k = 0; k < 3; ++k)
        if (levelRings[k])
            Check(levels[k]->AddSamples(Committed(written, levelRings[k]->BufferSize())), "IChannel.AddSamples");
}

TOrvanDIJob::TOrvanDIJob(com::ComPtr<host::IChannel> channel, com::ComPtr<host::IDIChannel> item)
    : Channel(std::move(channel)), Item(std::move(item))
{
}

void TOrvanDIJob::Execute()
{
    THostRingWriter ring(*Channel, 1);
    const int32_t repeat = std::max(1, RepeatCount);
    const int shift = std::clamp(BitOffset, 0, 7);
    for (int32_t scan = 0; scan < ScanCount; ++scan) {
        // Not masked: at offset 0 the next group's inputs stay in bits 4-7.
        const uint8_t value = static_cast<uint8_t>(ReadRing<uint8_t>(RingScanAddress(Ring, StartAddress, scan)) >> shift);
        for (int32_t r = 0; r < repeat; ++r)
            ring.Put(value);
    }
    Check(Channel->AddSamples(Committed(int64_t(ScanCount) * repeat, ring.BufferSize())), "IChannel.AddSamples");
    Check(Item->Commit(), "IDIChannel.Commit");
}

TOrvanUartJob::TOrvanUartJob(int board, com::ComPtr<host::IChannel> channel, com::ComPtr<host::IApp> app,
                             int32_t sentenceRate, TUartDevice device)
    : Board(board), Channel(std::move(channel)), App(std::move(app)), SentenceRate(sentenceRate), Device(device),
      frames_(kFramesPerRead)
{
}

bool TOrvanUartJob::Synchronise()
{
    if (!Device.ReadDmaUartRawFrame || !Device.FreeDmaUartRawFrame)
        throw com::EComError(com::E_FAIL, "the UART calls are not bound");
    UartRawFrame* raw = nullptr;
    int count = 0;
    if (Device.ReadDmaUartRawFrame(Board, &raw, &count) != 0)
        return false;
    if (!raw || count < 0)
        count = 0;
    auto character = [&](int i) {
        uint8_t c;
        std::memcpy(&c, reinterpret_cast<const uint8_t*>(raw + i), 1);
        return c;
    };
    for (int i = 0; i + 1 < count; ++i) {
        if (character(i) == '\n' && character(i + 1) == '$') {
            Synchronised = true;
            Device.FreeDmaUartRawFrame(Board, i + 1);  // the frames before the "$"
            return true;
        }
    }
    if (count > 0)
        Device.FreeDmaUartRawFrame(Board, count);
    return false;
}

void TOrvanUartJob::HostClockStep()
{
    if (!App)
        throw com::EComError(com::E_POINTER, "no host application");
    com::ComPtr<host::IMasterClock> clock;
    Check(App->Get_MasterClock(clock.Put()), "IApp.MasterClock");
    if (!clock)
        throw com::EComError(com::E_POINTER, "no master clock");
    double now = 0;
    if (PreviousHostTime == 0)
        Check(clock->Now(&PreviousHostTime), "IMasterClock.Now");
    Check(clock->Now(&now), "IMasterClock.Now");
    if (now < PreviousHostTime)
        ClockCorrection = now - PreviousHostTime;
    PreviousHostTime = now;
}

void TOrvanUartJob::CompleteLine()
{
    Check(Channel->Set_Async(com::WordTrue), "IChannel.Async");
    HostClockStep();
    const std::string first = Line.substr(0, Line.find(','));
    const double offset = TimeOffset + ClockCorrection;
    if (first == "$GPRMC" || first == "$GPGGA" || first == "$GPVTG") {
        // The sentence's slot in the receiver's output period.
        const int64_t period = 1000000 / std::max<int32_t>(SentenceRate, 1);
        const int64_t delay = static_cast<int64_t>(ArrivalTime - ReferenceTime);
        LineTime = (double((delay / period) * period) + ReferenceTime) / 1000000.0 + offset;
    } else {
        LineTime = ReferenceTime / 1000000.0 + offset;
    }
    Check(Channel->AddAsyncText(Line, LineTime), "IChannel.AddAsyncText");
    Line.clear();
}

void TOrvanUartJob::Take(const UartFrame& frame)
{
    const char c = static_cast<char>(frame.Data);
    if (c == 0)
        return;
    uint64_t reference = 0, arrival = 0;
    std::memcpy(&reference, reinterpret_cast<const uint8_t*>(&frame) + 8, sizeof reference);
    std::memcpy(&arrival, reinterpret_cast<const uint8_t*>(&frame) + 16, sizeof arrival);
    if (Line.empty()) {
        if (c != '$')
            return;
        ReferenceTime = double(reference);
        ArrivalTime = double(arrival);
    }
    LastArrival = double(arrival);
    Line += c;
    if (c == '\n') {
        CompleteLine();
    } else if (Line.size() > kMaxLine) {
        platform::debugOutput("UART line of more than " + std::to_string(kMaxLine) +
                              " characters without a newline dropped");
        Line.clear();  // passes everything over up to the next "$"
    }
}

void TOrvanUartJob::Execute()
{
    if (!Synchronised && !Synchronise())
        return;
    if (!Device.ReadDmaUart)
        throw com::EComError(com::E_FAIL, "the UART calls are not bound");
    HostClockStep();
    for (int read = 0; read < 3; ++read) {
        int count = 0;
        if (Device.ReadDmaUart(Board, frames_.data(), kFramesPerRead, &count) != 0) {
            char text[64];
            std::snprintf(text, sizeof text, "ERROR UART Frames: %d (%d)", count, kFramesPerRead);
            platform::debugOutput(text);
            continue;
        }
        count = std::clamp(count, 0, kFramesPerRead);
        for (int i = 0; i < count; ++i)
            Take(frames_[static_cast<size_t>(i)]);
        if (count < kMinFramesForNextRead)
            break;
    }
}

}  // namespace orvan
