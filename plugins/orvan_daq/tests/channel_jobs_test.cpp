// The analog channel job against a synthetic board ring and harness
// channels with real sample rings.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "JobUnit.h"
#include "OrvanJobs.h"
#include "locked_debug_sink.h"
#include "orvan_test_support.h"
#include "platform/host/harness.h"

using namespace orvan;
using host::harness::HostApp;
using host::harness::HostChannel;
using host::harness::HostCNTChannel;
using host::harness::HostDIChannel;
using host::harness::ReductionCall;
using host::harness::ReductionCallKind;
using orvan_test::LockedDebugSink;
using orvan_test::OrvanTest;

namespace {

// A board ring of whole scans, written scan by scan at a byte offset.
class BoardRing {
public:
    // The fill byte 0xEE makes a read from a place that no test has written stand out from an
    // expected value of 0.
    BoardRing(int scans, int scanSize) : bytes_(static_cast<size_t>(scans * scanSize), 0xEE), scanSize_(scanSize) {}
    template <class T>
    void Put(int scan, int offset, T value)
    {
        // Copied byte by byte, so a value can lie at any offset in the scan whatever its
        // alignment.
        std::memcpy(bytes_.data() + scan * scanSize_ + offset, &value, sizeof value);
    }
    // The window holds raw addresses into bytes_, so the BoardRing has to outlive each job that
    // uses it. End is the first address behind the ring.
    TBoardRing Window() const
    {
        TBoardRing ring;
        ring.Start = reinterpret_cast<uintptr_t>(bytes_.data());
        ring.End = ring.Start + bytes_.size();
        ring.TotalSize = bytes_.size();
        ring.ScanSize = static_cast<uint64_t>(scanSize_);
        return ring;
    }
    // Pure address arithmetic without wrapping; the scan given here has to lie inside the ring.
    uintptr_t Scan(int scan, int offset) const { return Window().Start + static_cast<uintptr_t>(scan * scanSize_ + offset); }

private:
    std::vector<uint8_t> bytes_;
    int scanSize_;
};

class AnalogJob : public OrvanTest {
protected:
    // A job over `scans` scans in one block, starting at scan `first`.
    std::unique_ptr<TOrvanAIJob> Job(const BoardRing& ring, int first, int offset, int scans, bool reduced = false)
    {
        // The job takes the channel when it is built, so a test that wants another channel_ has to
        // replace it before calling Job.
        auto job = std::make_unique<TOrvanAIJob>(channel_, reduced);
        job->Ring = ring.Window();
        // The start address includes the channel's byte offset inside the scan. From there the job
        // moves on by whole scans, so it keeps that offset.
        job->StartAddress = ring.Scan(first, offset);
        job->ScanCount = scans;
        job->Blocks = 1;
        job->BlockLength = scans;
        return job;
    }
    void Reduction(int32_t factor, bool filter)
    {
        // Changes two settings and keeps the others of the channel as they are. The tests call it
        // before the job runs.
        host::harness::ChannelProperties p = channel_->Properties();
        p.reductionFactor = factor;
        p.reductionFilter = filter;
        channel_->Configure(p);
    }
    com::ComPtr<HostChannel> channel_ = com::MakeObject<HostChannel>(256);
};

TEST_F(AnalogJob, ConversionPaths)
{
    struct Case {
        bool to24;
        int resolution;
        int32_t raw;  // 16-bit on the 16-bit and 16-to-24 paths
        int32_t expected;
    };
    // Shifts round toward zero: 24 bits drop the low 8, so -256 gives -1 but -255 gives 0, where a
    // plain arithmetic shift would give -1. Likewise -17 at 12 bits gives -1 and -3 at 14 bits
    // gives 0. From 16 to 24 bits the value is scaled by 8388607 / 32767, about 256.008, so 1
    // becomes 256 and the full scale values meet exactly.
    const Case cases[] = {
        {true, 24, -32767, -8388607}, {true, 24, 32767, 8388607}, {true, 24, 1, 256},
        {false, 24, -256, -1},        {false, 24, -255, 0},       {false, 24, 0x7FFFFF00, 0x7FFFFF},
        {false, 32, -5, -5},          {false, 12, -17, -1},       {false, 12, 17, 1},
        {false, 16, -32768, -32768},  {false, 14, -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "to24 " << c.to24 << " resolution " << c.resolution << " raw " << c.raw);
        channel_ = com::MakeObject<HostChannel>(8);
        // The width read from the board and the width written to the host differ on one path: with
        // To24 the job reads 16 bits but stores 32. That is why raw16 and host16 are worked out
        // separately.
        const bool raw16 = c.to24 || c.resolution <= 16;
        BoardRing ring(2, 8);
        // The sample lies at a nonzero offset with 0xEE bytes around it, so reading at the start
        // of the scan or with the wrong width gives another value.
        if (raw16)
            ring.Put<int16_t>(0, 2, static_cast<int16_t>(c.raw));
        else
            ring.Put<int32_t>(0, 4, c.raw);
        auto job = Job(ring, 0, raw16 ? 2 : 4, 1);
        job->To24 = c.to24;
        job->Resolution = c.resolution;
        job->Execute();
        const bool host16 = !c.to24 && c.resolution <= 16;
        EXPECT_EQ(host16 ? channel_->RingSample<int16_t>(0) : channel_->RingSample<int32_t>(0), c.expected);
        EXPECT_EQ(channel_->SamplesAdded(), 1);
    }
}

TEST_F(AnalogJob, ScansPastTheRingEndAreReadAtItsStartAndTheHostRingWraps)
{
    BoardRing ring(8, 4);
    for (int s = 0; s < 8; ++s)
        ring.Put<int16_t>(s, 0, static_cast<int16_t>(100 + s));
    channel_->SetBufferSize(5);
    ASSERT_EQ(channel_->AddSamples(4), com::S_OK);  // write index one below the size
    // Starting at scan 6 of 8, the job takes scans 6, 7, 0 and 1. The host ring of 5 is at index
    // 4, so they land at 4, 0, 1 and 2, and both rings wrap at different samples. Afterwards 4 + 4
    // = 8 samples have been added and the position is 8 % 5 = 3.
    auto job = Job(ring, 6, 0, 4);
    job->Execute();
    EXPECT_EQ(channel_->RingSample<int16_t>(4), 106);
    EXPECT_EQ(channel_->RingSample<int16_t>(0), 107);
    EXPECT_EQ(channel_->RingSample<int16_t>(1), 100);
    EXPECT_EQ(channel_->RingSample<int16_t>(2), 101);
    EXPECT_EQ(channel_->SamplesAdded(), 8);
    EXPECT_EQ(channel_->DataPosition(), 3);
}

#ifdef NDEBUG
// Debug builds stop at such a window; release builds keep every read
// inside the ring.
TEST_F(AnalogJob, AStartFarPastTheRingEndStillReadsInsideTheRing)
{
    BoardRing ring(4, 4);
    for (int s = 0; s < 4; ++s)
        ring.Put<int16_t>(s, 0, static_cast<int16_t>(10 + s));
    auto job = Job(ring, 0, 0, 2);
    // The ring is 16 bytes long and the start lies 36 bytes in. Taking off one ring length would
    // leave 20, still outside; only the remainder, 4, is scan 1.
    job->StartAddress = ring.Scan(0, 0) + 2 * 4 * 4 + 4;  // scan 1, two rings on
    job->Execute();
    EXPECT_EQ(channel_->RingSample<int16_t>(0), 11);
    EXPECT_EQ(channel_->RingSample<int16_t>(1), 12);
}
#endif

TEST_F(AnalogJob, CommitsNoMoreThanTheHostRingHolds)
{
    BoardRing ring(16, 4);
    for (int s = 0; s < 16; ++s)
        ring.Put<int16_t>(s, 0, static_cast<int16_t>(s));
    channel_->SetBufferSize(4);
    // Ten scans go into four places, scan k to index k % 4, so scans 8 and 9 overwrite indexes 0
    // and 1. The count reported to the host is capped at the ring size of 4, not at the 10 samples
    // written.
    auto job = Job(ring, 0, 0, 10);
    job->Execute();
    EXPECT_EQ(channel_->SamplesAdded(), 4);
    // The ring went round: its last writes are scans 8 and 9.
    EXPECT_EQ(channel_->RingSample<int16_t>(0), 8);
    EXPECT_EQ(channel_->RingSample<int16_t>(1), 9);
}

// The conversions against their definitions: every 16-bit raw value on
// the 16-to-24 and up-to-16-bit paths, and the edges of the 32-bit range.
TEST(AnalogConversion, EveryRawValueConvertsAsDefined)
{
    // Shifts the magnitude and puts the sign back, which rounds toward zero. The 64-bit type
    // matters for the lowest 32-bit value, whose magnitude 2147483648 does not fit into 32 bits.
    auto towardZero = [](int64_t raw, int shift) {
        const int64_t magnitude = (raw < 0 ? -raw : raw) >> shift;
        return raw < 0 ? -magnitude : magnitude;
    };
    // The counter is wider than the sample type, because a 16-bit counter could not pass 32767 to
    // end the loop.
    for (int32_t raw = -32768; raw <= 32767; ++raw) {
        const auto r = static_cast<int16_t>(raw);
        ASSERT_EQ(Convert16To24(r), static_cast<int32_t>(static_cast<double>(raw) / 32767.0 * 8388607.0)) << raw;
        for (int resolution = 1; resolution <= 16; ++resolution)
            ASSERT_EQ(ShiftToward16(r, resolution), static_cast<int16_t>(towardZero(raw, 16 - resolution)))
                << raw << " resolution " << resolution;
    }
    // Trying all 32-bit values would take too long, so the list holds the ends of the range and
    // both signs of each power of two with its neighbours, where a shift changes its result. The
    // powers stop at 2^30, as 2^31 is outside the range.
    std::vector<int64_t> raws = {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1, 0};
    for (int k = 0; k < 31; ++k)
        for (int64_t d : {-1, 0, 1})
            raws.insert(raws.end(), {(int64_t{1} << k) + d, -(int64_t{1} << k) + d});
    for (const int64_t raw : raws)
        for (int resolution = 1; resolution <= 32; ++resolution)
            ASSERT_EQ(ShiftToward32(static_cast<int32_t>(raw), resolution),
                      static_cast<int32_t>(towardZero(raw, 32 - resolution)))
                << raw << " resolution " << resolution;
}

// The analog job against a sample-by-sample model of its walk: every
// path, contiguous and strided scans, odd offsets and counts, steps that
// jump over the board ring's end, host rings that wrap one or more times,
// with and without block statistics.
TEST_F(AnalogJob, CopiesExactlyAsASampleBySampleWalk)
{
    enum Path { Bits16, To24, Bits32 };
    // One geometry of the walk. The step through the board ring is factor / divisor, but at least
    // 1. For the model further down, the last scan taken must lie less than two ring lengths from
    // the ring's start.
    struct Case {
        const char* name;
        Path path;
        int resolution;
        int scanSize, offset;    // bytes
        int ringScans, first;    // board ring size and the call's first scan
        int blocks, length;      // board samples
        int factor, divisor;     // reduction factor and the board's divider
        bool reduced;
        int repeat;
        int hostSize, hostPos;   // host ring
    };
    // The numbers are picked so that the rings end at awkward places. In "step 3 over the end" the
    // walk starts at scan 29 of 31 and goes on to 32, which is scan 1, so it never touches the
    // last scan. In "host wraps often" ten samples go into a host ring of three.
    const Case cases[] = {
        {"16 contiguous, both rings wrap", Bits16, 16, 2, 0, 40, 30, 1, 25, 1, 1, false, 1, 16, 9},
        {"16 strided, odd offset count", Bits16, 16, 16, 6, 50, 41, 1, 23, 1, 1, false, 1, 64, 60},
        {"16 shifted, 10-byte scans", Bits16, 12, 10, 4, 30, 3, 1, 27, 1, 1, false, 1, 100, 0},
        {"16 shifted contiguous", Bits16, 9, 2, 0, 33, 20, 1, 31, 1, 1, false, 1, 40, 39},
        {"16-to-24 contiguous", To24, 24, 2, 0, 20, 15, 1, 19, 1, 1, false, 1, 8, 5},
        {"16-to-24 strided", To24, 24, 6, 2, 64, 60, 1, 37, 1, 1, false, 1, 50, 49},
        {"32 contiguous", Bits32, 32, 4, 0, 25, 24, 1, 25, 1, 1, false, 1, 30, 10},
        {"32 wide scans, last word", Bits32, 32, 128, 124, 40, 35, 1, 38, 1, 1, false, 1, 45, 44},
        {"32 shifted", Bits32, 24, 12, 8, 21, 11, 1, 21, 1, 1, false, 1, 7, 3},
        {"step 3 over the end", Bits16, 16, 8, 2, 31, 29, 1, 30, 6, 2, false, 1, 9, 8},
        {"step 4, 32-bit, host wraps often", Bits32, 20, 8, 4, 41, 38, 1, 40, 4, 1, false, 1, 3, 1},
        {"single sample", Bits16, 16, 4, 2, 5, 4, 1, 1, 1, 1, false, 1, 1, 0},
        {"statistics 16", Bits16, 14, 6, 0, 60, 50, 4, 12, 1, 1, true, 2, 20, 17},
        {"statistics 16, step 5", Bits16, 16, 4, 2, 90, 70, 3, 25, 10, 2, true, 1, 11, 10},
        {"statistics 16-to-24", To24, 24, 8, 6, 45, 44, 5, 9, 1, 1, true, 3, 64, 0},
        {"statistics 32, step 2", Bits32, 28, 16, 12, 50, 20, 2, 21, 2, 1, true, 2, 13, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Board ring bytes: a fixed pseudo-random sequence (every sign and size).
        BoardRing ring(c.ringScans, c.scanSize);
        // The fixed seed makes a failing case repeatable. The top byte of the generator is used
        // because the low bits of such a sequence repeat after a short period.
        uint32_t seed = 12345;
        for (int scan = 0; scan < c.ringScans; ++scan)
            for (int b = 0; b < c.scanSize; ++b) {
                seed = seed * 1664525u + 1013904223u;
                ring.Put<uint8_t>(scan, b, static_cast<uint8_t>(seed >> 24));
            }
        channel_ = com::MakeObject<HostChannel>(c.hostSize);
        void* buffer = nullptr;
        ASSERT_EQ(channel_->Get_DataBuffer(&buffer), com::S_OK);
        // Marks the whole host buffer, 8 bytes for each sample, with the byte that the model's
        // buffer starts with. Samples the job must not touch then compare equal, and a stray write
        // shows.
        std::memset(buffer, 0xCD, static_cast<size_t>(c.hostSize) * sizeof(uint64_t));
        // Moves the write position to hostPos without writing any data. These samples count in
        // SamplesAdded, so the totals below include them.
        ASSERT_EQ(channel_->AddSamples(c.hostPos), com::S_OK);
        Reduction(c.factor, false);

        // The divider, the repeat count and the statistics flag come from the case, so one loop
        // covers the plain copy as well as the path that reports blocks.
        auto job = Job(ring, c.first, c.offset, c.blocks * c.length, c.reduced);
        job->Blocks = c.blocks;
        job->BlockLength = c.length;
        job->RateDivisor = c.divisor;
        job->RepeatCount = c.repeat;
        job->Resolution = c.resolution;
        job->To24 = c.path == To24;
        job->Execute();

        // The model: scan k of the call at start + k x scan size, wrapped once.
        const TBoardRing window = ring.Window();
        // The board may already have thinned out the data by its divider; only the remaining part
        // of the reduction is done by skipping scans. A factor of 6 with a divider of 2 leaves a
        // step of 3.
        const int step = std::max(1, c.factor / c.divisor);
        const int sampleBytes = c.path == Bits16 ? 2 : 4;
        std::vector<uint8_t> host(static_cast<size_t>(c.hostSize) * static_cast<size_t>(sampleBytes), 0xCD);
        std::vector<ReductionCall> statistics;
        int pos = c.hostPos;
        int64_t scan = 0;
        for (int b = 0; b < c.blocks; ++b) {
            int32_t lo = c.path == Bits16 ? 32767 : 2147483647, hi = c.path == Bits16 ? -32767 : -2147483647;
            // The 16-bit path sums in float and the 32-bit path in double. The sums are compared
            // for exact equality below, so the model has to add in the same type and order as the
            // job.
            float sum16 = 0, squares16 = 0;
            double sum = 0, squares = 0;
            // The scan number runs on across blocks and is not set back to a block's start. With a
            // length of 21 and a step of 2 a block takes 11 samples and moves 22 scans, so the
            // second block starts at scan 22, not 21.
            for (int count = 0; count < c.length; count += step, scan += step) {
                uintptr_t address = window.Start + static_cast<uintptr_t>(c.first * c.scanSize + c.offset) +
                                    static_cast<uintptr_t>(scan * c.scanSize);
                // One ring length is taken off at most once, which holds as long as a case does
                // not run past the ring's end a second time.
                if (address >= window.End)
                    address -= window.TotalSize;
                int32_t value = 0;
                if (c.path == Bits32) {
                    int32_t raw;
                    std::memcpy(&raw, reinterpret_cast<const void*>(address), 4);
                    // Widened before the negation, since the lowest 32-bit value has no positive
                    // counterpart of its own width.
                    const int64_t magnitude = (raw < 0 ? -int64_t{raw} : int64_t{raw}) >> (32 - c.resolution);
                    value = static_cast<int32_t>(raw < 0 ? -magnitude : magnitude);
                } else {
                    int16_t raw;
                    std::memcpy(&raw, reinterpret_cast<const void*>(address), 2);
                    if (c.path == To24) {
                        value = static_cast<int32_t>(static_cast<double>(raw) / 32767.0 * 8388607.0);
                    } else {
                        const int32_t magnitude = (raw < 0 ? -int32_t{raw} : int32_t{raw}) >> (16 - c.resolution);
                        value = raw < 0 ? -magnitude : magnitude;
                    }
                }
                if (c.path == Bits16) {
                    // Host samples are packed at the width of the path, 2 or 4 bytes each from the
                    // start of the buffer.
                    const auto v16 = static_cast<int16_t>(value);
                    std::memcpy(host.data() + pos * 2, &v16, 2);
                } else {
                    std::memcpy(host.data() + pos * 4, &value, 4);
                }
                pos = (pos + 1) % c.hostSize;
                lo = std::min(lo, value);
                hi = std::max(hi, value);
                // A repeated sample is added once for each repeat instead of being multiplied,
                // because float rounding can differ between the two. The minimum and maximum do
                // not depend on the repeats, and the host ring gets the sample only once.
                for (int r = 0; r < c.repeat; ++r) {
                    sum16 += static_cast<float>(value);
                    squares16 += static_cast<float>(value) * static_cast<float>(value);
                    sum += value;
                    squares += double(value) * value;
                }
            }
            // One entry for each block in block order, the form in which the channel records the
            // job's calls.
            if (c.path == Bits16)
                statistics.push_back({ReductionCallKind::Statistics16, double(lo), double(hi), sum16, squares16});
            else
                statistics.push_back({ReductionCallKind::Statistics32, double(lo), double(hi), sum, squares});
        }
        // Compares the whole host ring, including the places that no sample reached, which must
        // still hold the fill byte.
        for (int i = 0; i < c.hostSize; ++i) {
            if (c.path == Bits16) {
                int16_t want;
                std::memcpy(&want, host.data() + i * 2, 2);
                EXPECT_EQ(channel_->RingSample<int16_t>(i), want) << "host sample " << i;
            } else {
                int32_t want;
                std::memcpy(&want, host.data() + i * 4, 4);
                EXPECT_EQ(channel_->RingSample<int32_t>(i), want) << "host sample " << i;
            }
        }
        // After several trips round the host ring only its size may be reported. The position then
        // ends where it began, because a full ring length is added to it.
        const int committed = std::min(c.blocks * c.length / step, c.hostSize);
        EXPECT_EQ(channel_->SamplesAdded(), c.hostPos + committed);
        EXPECT_EQ(channel_->DataPosition(), (c.hostPos + committed) % c.hostSize);
        const auto calls = channel_->ReductionCalls();
        // Without the reduced flag the job must not call the statistics at all, even when a
        // reduction factor is set.
        if (!c.reduced) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), statistics.size());
        for (size_t b = 0; b < calls.size(); ++b) {
            EXPECT_EQ(calls[b].kind, statistics[b].kind) << "block " << b;
            EXPECT_EQ(calls[b].minimum, statistics[b].minimum) << "block " << b;
            EXPECT_EQ(calls[b].maximum, statistics[b].maximum) << "block " << b;
            EXPECT_EQ(calls[b].sum, statistics[b].sum) << "block " << b;
            EXPECT_EQ(calls[b].sumOfSquares, statistics[b].sumOfSquares) << "block " << b;
        }
    }
}

// The resolution picks the path and so the kind of statistics call. The divider sets how many
// scans of a block of ten are taken: 10 / 1 = 10 leaves one sample for each block, and 10 / 10 = 1
// takes them all.
struct StatisticsCase {
    int resolution;  // 16: the 16-bit path, 32: the 32-bit path
    int32_t rateDivisor;
    int32_t repeat;
};

class AnalogStatistics : public AnalogJob, public testing::WithParamInterface<StatisticsCase> {};

TEST_P(AnalogStatistics, ReducedFactorTenGivesOneStatisticPerBlock)
{
    const StatisticsCase c = GetParam();
    Reduction(10, false);
    BoardRing ring(128, 8);
    std::vector<int32_t> values(100);
    for (int s = 0; s < 100; ++s) {
        // Gives values from -11 to 11 in a scattered order, so the extremes are not simply the
        // ends of a block. Their sums stay small whole numbers, which float holds exactly, so both
        // paths can be compared for equality.
        values[static_cast<size_t>(s)] = (s * 37) % 23 - 11;
        if (c.resolution == 16)
            ring.Put<int16_t>(s, 0, static_cast<int16_t>(values[static_cast<size_t>(s)]));
        else
            ring.Put<int32_t>(s, 0, values[static_cast<size_t>(s)]);
    }
    // The same step applies to the statistics and to the copy into the host ring, so the last loop
    // finds sample k of the host ring at scan k * step.
    const int step = 10 / c.rateDivisor;
    auto job = Job(ring, 0, 0, 100, true);
    job->Resolution = c.resolution;
    job->RateDivisor = c.rateDivisor;
    job->RepeatCount = c.repeat;
    job->Blocks = 10;
    job->BlockLength = 10;
    job->Execute();

    const auto calls = channel_->ReductionCalls();
    ASSERT_EQ(calls.size(), 10u);
    for (int b = 0; b < 10; ++b) {
        int32_t lo = 1 << 30, hi = -(1 << 30);
        double sum = 0, squares = 0;
        for (int s = b * 10; s < b * 10 + 10; s += step) {
            const int32_t v = values[static_cast<size_t>(s)];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            // The repeat count weighs the sums but leaves the minimum and the maximum alone: a
            // sample repeated twice adds 2v and 2v * v.
            sum += c.repeat * v;
            squares += c.repeat * double(v) * v;
        }
        const ReductionCall& call = calls[static_cast<size_t>(b)];
        EXPECT_EQ(call.kind, c.resolution == 16 ? ReductionCallKind::Statistics16 : ReductionCallKind::Statistics32);
        EXPECT_EQ(call.minimum, lo) << b;
        EXPECT_EQ(call.maximum, hi) << b;
        EXPECT_EQ(call.sum, sum) << b;
        EXPECT_EQ(call.sumOfSquares, squares) << b;
    }
    EXPECT_EQ(channel_->SamplesAdded(), 100 / step);
    // Every step-th scan lands in the host ring.
    for (int k = 0; k < 100 / step; ++k) {
        const int32_t got =
            c.resolution == 16 ? channel_->RingSample<int16_t>(k) : channel_->RingSample<int32_t>(k);
        EXPECT_EQ(got, values[static_cast<size_t>(k * step)]) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, AnalogStatistics,
                         testing::Values(StatisticsCase{16, 1, 1}, StatisticsCase{16, 10, 2},
                                         StatisticsCase{32, 1, 2}, StatisticsCase{32, 10, 1}),
                         [](const auto& info) {
                             // Builds names such as Bits16Divider10Repeat2. They have to be unique
                             // and consist of letters, digits and underscores for GoogleTest to
                             // accept them.
                             return "Bits" + std::to_string(info.param.resolution) + "Divider" +
                                    std::to_string(info.param.rateDivisor) + "Repeat" +
                                    std::to_string(info.param.repeat);
                         });

TEST_F(AnalogJob, PerSampleModeHandsEverySampleToTheFilter)
{
    for (int resolution : {16, 24}) {
        SCOPED_TRACE(resolution);
        channel_ = com::MakeObject<HostChannel>(64);
        // With the filter on, the channel does the reduction itself. The job must hand over each
        // sample and may not skip scans by the factor of 4.
        Reduction(4, true);
        BoardRing ring(8, 4);
        for (int s = 0; s < 8; ++s)
            ring.Put<int32_t>(s, 0, (s + 1) << 16);  // the 16-bit path reads the low half: 0
        // Overwrites the low half for the 16-bit case, so each scan holds s + 1 there. A job on
        // the wrong path would hand over other values.
        if (resolution == 16)
            for (int s = 0; s < 8; ++s)
                ring.Put<int16_t>(s, 0, static_cast<int16_t>(s + 1));
        auto job = Job(ring, 0, 0, 6);
        job->Resolution = resolution;
        job->RepeatCount = 2;
        job->Blocks = 2;
        job->BlockLength = 3;
        job->Execute();

        std::vector<std::pair<ReductionCallKind, double>> got;
        // For a filter call the record holds the sample in its minimum field, so kind and value
        // together give the whole sequence of calls in order.
        for (const ReductionCall& call : channel_->ReductionCalls())
            got.emplace_back(call.kind, call.minimum);
        std::vector<std::pair<ReductionCallKind, double>> want;
        const auto filtered = resolution == 16 ? ReductionCallKind::FilteredSample16 : ReductionCallKind::FilteredSample32;
        for (int b = 0; b < 2; ++b) {
            // The 32-bit path resets the filter at the start of each block and the 16-bit path
            // does not. For 6 samples repeated twice this makes 14 calls against 12.
            if (resolution != 16)
                want.emplace_back(ReductionCallKind::ResetFilter, 0.0);
            for (int s = b * 3; s < b * 3 + 3; ++s) {
                // At 24 bits the low 8 bits are shifted out, so the first scan, 65536, reaches the
                // filter as 256.
                const double v = resolution == 16 ? s + 1 : double((s + 1) << 16) / 256;
                want.emplace_back(filtered, v);
                want.emplace_back(filtered, v);
            }
        }
        EXPECT_EQ(got, want);
        // The filter takes the samples in place of the host ring, so the job has nothing to
        // commit.
        EXPECT_EQ(channel_->SamplesAdded(), 0);
    }
}

TEST_F(AnalogJob, SetupModeTakesEveryScan)
{
    Reduction(10, false);
    BoardRing ring(20, 4);
    auto job = Job(ring, 0, 0, 20, true);
    // Switches off the skipping only. With the factor of 10 in effect 2 samples would be taken;
    // here all 20 are, and the statistics call is still made.
    job->UseReduction = false;
    job->Execute();
    EXPECT_EQ(channel_->SamplesAdded(), 20);
    ASSERT_EQ(channel_->ReductionCalls().size(), 1u);  // one block, statistics of all 20
}

TEST_F(AnalogJob, AFailingHostCallFailsTheJobInThePool)
{
    TJobManager pool(2);
    pool.StartThreads();
    // Keeps the jobs after the run; otherwise good would not be a usable pointer once the pool had
    // finished.
    pool.FreeJobs = false;
    BoardRing ring(4, 4);
    TJobQueue queue;
    queue.Add(Job(ring, 0, 0, 4));
    auto other = com::MakeObject<HostChannel>(16);
    auto* good = static_cast<TOrvanAIJob*>(queue.Add(Job(ring, 0, 0, 4)));
    // Job binds the fixture's channel, so the second job is moved to a channel of its own before
    // the pool starts. Only the first one meets the failing call.
    good->Channel = other;
    channel_->Calls().FailAlways(71);  // AddSamples
    // Run returns the number of failed jobs. One failure must not stop the other job, whose 4
    // samples arrive.
    EXPECT_EQ(pool.Run(queue, true, false), 1);
    EXPECT_EQ(other->SamplesAdded(), 4);
}

// A host that answers success without giving the value: a ring without a
// buffer, or a ring of no samples, whose position 0 lies outside it. The
// job fails in the pool and nothing is written or committed.
TEST_F(AnalogJob, AHostRingWithoutABufferOrWithoutRoomFailsTheJob)
{
    const struct {
        const char* what;
        int slot;
    } cases[] = {{"DataBuffer", 28}, {"BufferSize", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto channel = com::MakeObject<HostChannel>(16);
        // S_FALSE is a success code in COM, so a job that tests for failed results only would
        // carry on with a null buffer or a size of 0. It has to check the values it was given as
        // well.
        channel->Calls().FailAlways(c.slot, com::S_FALSE);
        TJobManager pool(1);
        pool.StartThreads();
        pool.FreeJobs = false;
        BoardRing ring(4, 4);
        TJobQueue queue;
        static_cast<TOrvanAIJob*>(queue.Add(Job(ring, 0, 0, 4)))->Channel = channel;
        EXPECT_EQ(pool.Run(queue, true, false), 1);
        EXPECT_EQ(channel->SamplesAdded(), 0);
        // The harness ring starts out as zeros, 8 bytes for each of the 16 samples, so a single
        // byte that is not zero means the job wrote something.
        EXPECT_EQ(std::count(channel->Ring(), channel->Ring() + 16 * 8, 0), 16 * 8) << "the ring was written";
    }
}

// ---- counters ---------------------------------------------------------------

class CounterJob : public OrvanTest {
protected:
    // Scans of two words (counter word W, second word V) from scan 0.
    std::unique_ptr<TOrvanCNTJob> Job(const BoardRing& ring, int scans, bool holdLast)
    {
        // Takes counter_ and app_ as they are at this moment, so tests replace or configure them
        // first.
        auto job = std::make_unique<TOrvanCNTJob>(counter_, app_, holdLast);
        job->Ring = ring.Window();
        job->StartAddress = ring.Scan(0, 0);
        job->ScanCount = scans;
        job->Blocks = 1;
        job->BlockLength = scans;
        job->SecondWord = true;
        return job;
    }
    // Reads from index 0 of the channel's ring, which is where a fresh channel is first written.
    static std::vector<uint32_t> Samples(const HostChannel& channel, int n)
    {
        std::vector<uint32_t> out;
        for (int i = 0; i < n; ++i)
            out.push_back(channel.RingSample<uint32_t>(i));
        return out;
    }
    com::ComPtr<HostApp> app_ = com::MakeObject<HostApp>();
    com::ComPtr<HostCNTChannel> counter_ = com::MakeObject<HostCNTChannel>();
};

TEST_F(CounterJob, SecondWordWithAndWithoutHoldLastAndRepeat)
{
    struct Case {
        bool holdLast;
        bool fullRate;
        std::vector<uint32_t> second;
    };
    // A second word of 0 means that there is no new value. Hold-last fills the gap with the
    // previous one, so 5, 0, 0, 7 becomes 5, 5, 5, 7. Below full rate each scan is written twice
    // for the divider of 2; without hold-last only the first copy carries the value and the second
    // is 0.
    const Case cases[] = {
        {true, true, {5, 5, 5, 7}},
        {false, true, {5, 0, 0, 7}},
        {true, false, {5, 5, 5, 5, 5, 5, 7, 7}},
        {false, false, {5, 0, 0, 0, 0, 0, 7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hold-last " << c.holdLast << " full rate " << c.fullRate);
        counter_ = com::MakeObject<HostCNTChannel>();
        counter_->MakeSecond();
        app_->counterFullRate = c.fullRate;
        BoardRing ring(8, 8);
        const uint32_t words[] = {5, 0, 0, 7};
        for (int s = 0; s < 4; ++s) {
            ring.Put<uint32_t>(s, 0, 1000u + s);
            // The top four bits are set even where the word is 0. They have to be masked off
            // before the test for 0, or hold-last would see a new value in each scan.
            ring.Put<uint32_t>(s, 4, words[s] | 0xF0000000u);  // level bits never reach the value
        }
        auto job = Job(ring, 4, c.holdLast);
        job->RateDivisor = 2;
        job->Execute();
        const int repeat = c.fullRate ? 1 : 2;
        EXPECT_EQ(Samples(*counter_->Second(), 4 * repeat), c.second);
        std::vector<uint32_t> main;
        for (int s = 0; s < 4; ++s)
            main.insert(main.end(), static_cast<size_t>(repeat), 1000u + s);
        EXPECT_EQ(Samples(counter_->Main(), 4 * repeat), main);
        EXPECT_EQ(counter_->Main().SamplesAdded(), 4 * repeat);
        EXPECT_EQ(counter_->Second()->SamplesAdded(), 4 * repeat);
        // The held value outlives the call, so the next job can go on with 7 if its first second
        // word is 0. Without hold-last it stays 0.
        EXPECT_EQ(*job->LastSecond, c.holdLast ? 7u : 0u);
    }
}

TEST_F(CounterJob, DutyCycleSwapsMainAndSecondChannels)
{
    counter_->MakeSecond();
    // This pair of settings makes the job exchange its targets: the counter word goes to the
    // second channel and the second word to the main one. It is in place before the job is built.
    counter_->settings.baseMode = 2;
    counter_->settings.countingMode = 6;
    app_->counterFullRate = true;
    BoardRing ring(4, 8);
    ring.Put<uint32_t>(0, 0, 111);
    ring.Put<uint32_t>(0, 4, 222);
    Job(ring, 1, false)->Execute();
    EXPECT_EQ(counter_->Second()->RingSample<uint32_t>(0), 111u);
    EXPECT_EQ(counter_->Main().RingSample<uint32_t>(0), 222u);
}

TEST_F(CounterJob, InputLevelBitsReachOnlySwitchedOnSubChannels)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        counter_ = com::MakeObject<HostCNTChannel>();
        app_->counterFullRate = true;
        BoardRing ring(4, 8);
        // The level of input B is bit 29 of the second word, above the counter value 3 in the low
        // bits. It becomes a byte of 0 or 1 in the second sub-channel.
        ring.Put<uint32_t>(0, 4, (1u << 29) | 3u);  // input B high
        ring.Put<uint32_t>(1, 4, 3u);
        auto job = Job(ring, 2, false);
        job->InputCount = 3;
        // The first sub-channel is on although its input is low, so it must receive zeros. One
        // that is switched off gets no samples at all, which the counts tell apart.
        job->LevelOn = {true, on, false};
        job->Execute();
        EXPECT_EQ(counter_->Sub(0).RingSample<uint8_t>(0), 0);
        EXPECT_EQ(counter_->Sub(0).SamplesAdded(), 2);
        EXPECT_EQ(counter_->Sub(1).SamplesAdded(), on ? 2 : 0);
        if (on) {
            EXPECT_EQ(counter_->Sub(1).RingSample<uint8_t>(0), 1);
            EXPECT_EQ(counter_->Sub(1).RingSample<uint8_t>(1), 0);
        }
        EXPECT_EQ(counter_->Sub(2).SamplesAdded(), 0);
    }
}

TEST_F(CounterJob, SecondWordPastTheRingEndIsReadAtItsStart)
{
    counter_->MakeSecond();
    app_->counterFullRate = true;
    BoardRing ring(4, 8);
    ring.Put<uint32_t>(3, 4, 77);   // the counter word in the ring's last four bytes
    ring.Put<uint32_t>(0, 0, 88);   // its second word, wrapped
    auto job = Job(ring, 1, false);
    // The counter word at byte 28 is the last one inside the 32-byte ring, so the address behind
    // it has to be wrapped separately, even though the scan itself starts inside the ring.
    job->StartAddress = ring.Scan(3, 4);
    job->Execute();
    EXPECT_EQ(counter_->Main().RingSample<uint32_t>(0), 77u);
    EXPECT_EQ(counter_->Second()->RingSample<uint32_t>(0), 88u);
}

// ---- digital inputs ------------------------------------------------------------

TEST_F(AnalogJob, DigitalGroupTakesItsNibbleRepeatsAndCommitsOnce)
{
    struct Case {
        int offset;
        uint8_t byte;
        uint8_t expected;
    };
    // Offset 0 keeps the whole byte: the next group's inputs stay in bits 4-7.
    const Case cases[] = {{0, 0xA5, 0xA5}, {4, 0xA5, 0x0A}, {4, 0x0F, 0x00}};
    // With offset 4 the byte is shifted down, so 0xA5 gives 0x0A and 0x0F gives 0: the low inputs
    // belong to the other group and must not show up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        auto channel = com::MakeObject<HostChannel>(5);
        auto item = com::MakeObject<HostDIChannel>();
        BoardRing ring(4, 4);
        for (int s = 0; s < 4; ++s)
            ring.Put<uint8_t>(s, 1, c.byte);
        TOrvanDIJob job(channel, item);
        job.Ring = ring.Window();
        job.StartAddress = ring.Scan(0, 1);
        job.BitOffset = c.offset;
        // Two scans repeated three times make 6 writes into a host ring of 5. The sample count is
        // capped at 5, and the item is committed once for the whole call, not for each scan or
        // repeat.
        job.ScanCount = 2;
        job.RepeatCount = 3;
        job.Execute();
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(channel->RingSample<uint8_t>(i), c.expected) << i;
        EXPECT_EQ(channel->SamplesAdded(), 5);  // 6 written, the ring holds 5
        EXPECT_EQ(item->Commits(), 1);
    }
}

// ---- GPS UART -------------------------------------------------------------------

// The UART calls of the device, answered from this test's script.
struct UartScript {
    // The frames offered by the raw call, which the job looks at until it is synchronised. The
    // read queue is used up one entry for each call.
    std::vector<UartRawFrame> raw;
    int rawResult = 0;
    std::vector<int> freed;
    std::deque<std::vector<UartFrame>> reads;  // an empty entry with readFails: a failing read
    std::deque<bool> readFails;
    int readCalls = 0;
};
// The device calls are plain function pointers without a context argument, so they find the
// running test's script through this pointer. The fixture sets it before a test and clears it
// afterwards.
UartScript* script = nullptr;

int ScriptRaw(int, UartRawFrame** frames, int* count)
{
    *frames = script->raw.data();
    *count = static_cast<int>(script->raw.size());
    return script->rawResult;
}
int ScriptFree(int, int count)
{
    // Only records the count. The frames stay in raw, so a test that wants other frames in the
    // next call has to replace them itself.
    script->freed.push_back(count);
    return 0;
}
int ScriptRead(int, UartFrame* frames, int max, int* count)
{
    ++script->readCalls;
    *count = 0;
    // A script that has run out answers success with no frames, as a quiet line would, so a test
    // can run the job more often than it has reads.
    if (script->reads.empty())
        return 0;
    // Copied before the entry is taken off the queue, because the frames are still needed for the
    // copy at the end.
    const std::vector<UartFrame> next = script->reads.front();
    // The failure flags run in step with the reads, one for each entry. A test that leaves them
    // empty gets successful reads throughout.
    const bool fails = !script->readFails.empty() && script->readFails.front();
    script->reads.pop_front();
    if (!script->readFails.empty())
        script->readFails.pop_front();
    if (fails)
        return 2305;
    *count = std::min<int>(max, static_cast<int>(next.size()));
    std::memcpy(frames, next.data(), sizeof(UartFrame) * static_cast<size_t>(*count));
    return 0;
}

UartRawFrame Raw(char c)
{
    // Only the first byte of a raw frame is set, the character; the rest stays zero.
    UartRawFrame f{};
    std::memcpy(&f, &c, 1);
    return f;
}
UartFrame Frame(char c, uint64_t reference = 0, uint64_t arrival = 0)
{
    // The two times are written by their byte offsets, the reference at 8 and the arrival at 16,
    // so this helper depends on the layout of UartFrame and has to follow if that changes.
    UartFrame f{};
    f.Data = static_cast<uint8_t>(c);
    std::memcpy(reinterpret_cast<uint8_t*>(&f) + 8, &reference, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&f) + 16, &arrival, 8);
    return f;
}
std::vector<UartFrame> Text(const std::string& text, uint64_t reference, uint64_t arrival)
{
    std::vector<UartFrame> frames;
    // The arrival time grows by 1 with each character, so only the first has exactly the time
    // given. A job that dated a line by a later character would be off.
    for (char c : text)
        frames.push_back(Frame(c, reference, arrival++));
    return frames;
}

class UartJob : public OrvanTest {
protected:
    void SetUp() override
    {
        OrvanTest::SetUp();
        // The script is a member of the fixture, so each test starts with an empty one. The clock
        // starts at a known 100 s, which the test of the clock correction relies on.
        script = &script_;
        app_->MasterClock().Set(100.0);
    }
    void TearDown() override
    {
        // Cleared so that the pointer does not outlive the script_ member it refers to.
        script = nullptr;
        OrvanTest::TearDown();
    }
    std::unique_ptr<TOrvanUartJob> Job(int rate = 4)
    {
        return std::make_unique<TOrvanUartJob>(2, channel_, app_, rate,
                                               TUartDevice{&ScriptRead, &ScriptRaw, &ScriptFree});
    }
    UartScript script_;
    com::ComPtr<HostApp> app_ = com::MakeObject<HostApp>();
    com::ComPtr<HostChannel> channel_ = com::MakeObject<HostChannel>(16);
};

TEST_F(UartJob, SynchronisesAtTheFirstDollarAfterANewline)
{
    // The newline followed by the dollar is the mark. The three frames before the dollar are
    // released, and the sentence itself stays in the device for the read that follows in the same
    // call.
    script_.raw = {Raw('x'), Raw('x'), Raw('\n'), Raw('$'), Raw('G')};
    auto job = Job();
    job->Execute();
    EXPECT_TRUE(job->Synchronised);
    EXPECT_EQ(script_.freed, (std::vector<int>{3}));
    EXPECT_EQ(script_.readCalls, 1);

    // Once synchronised, no raw frames are looked at again.
    script_.raw = {Raw('a')};
    job->Execute();
    EXPECT_EQ(script_.freed, (std::vector<int>{3}));
}

TEST_F(UartJob, UnsynchronisedCallReleasesEverythingAndReadsNothing)
{
    for (int result : {0, 2305}) {
        SCOPED_TRACE(result);
        script_ = {};
        // Holds a dollar and a newline, but in the wrong order: a dollar without a newline before
        // it may stand in the middle of a line. All four frames are released and the job tries
        // again at the next call. When the raw call fails there is nothing to release.
        script_.raw = {Raw('$'), Raw('x'), Raw('\n'), Raw('y')};
        script_.rawResult = result;
        auto job = Job();
        job->Execute();
        EXPECT_FALSE(job->Synchronised);
        EXPECT_EQ(script_.freed, result == 0 ? std::vector<int>{4} : std::vector<int>{});
        EXPECT_EQ(script_.readCalls, 0);
    }
}

TEST_F(UartJob, ReadsAgainOnlyAfterAFullRead)
{
    LockedDebugSink sink;
    struct Case {
        std::vector<int> counts;  // -1: a failing read
        int reads;
    };
    // A call makes three reads at most, even if more data waits. The fourth row marks the limit
    // for reading on: 8174 frames, half of the 16348 asked for, still lead to another read, and
    // 8173 do not. A failing read also leads to another one.
    const Case cases[] = {
        {{16348, 100, 16348}, 2},
        {{100, 16348}, 1},
        {{16348, 16348, 16348, 16348}, 3},
        {{8174, 8173, 16348}, 2},
        {{-1, 100, 16348}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.counts[0] << " then " << c.counts[1]);
        script_ = {};
        for (int n : c.counts) {
            // A failing read is scripted with no frames, since -1 cannot be a size. The others
            // hold zero characters, which form no line and so do not disturb the count of debug
            // lines.
            script_.reads.push_back(std::vector<UartFrame>(static_cast<size_t>(std::max(n, 0)), Frame(0)));
            script_.readFails.push_back(n < 0);
        }
        auto job = Job();
        job->Synchronised = true;
        // The sink collects over the whole loop, so only the lines added by this case are counted.
        const size_t before = sink.Lines().size();
        job->Execute();
        EXPECT_EQ(script_.readCalls, c.reads);
        EXPECT_EQ(sink.Lines().size() - before, c.counts[0] < 0 ? 1u : 0u);
        if (c.counts[0] < 0) {
            EXPECT_EQ(sink.Lines().back(), "ERROR UART Frames: 0 (16348)");
        }
    }
}

TEST_F(UartJob, CompletedLinesReachTheTextChannelWithTheirTimes)
{
    auto job = Job(4);  // a sentence every 250000 us
    job->Synchronised = true;
    job->TimeOffset = 2.0;
    std::vector<UartFrame> frames = Text("junk", 1, 1);
    // A position sentence whose first character arrived 1.3 periods after
    // its reference: its time is the start of that period.
    auto rmc = Text("$GPRMC,1,A\n", 5000000, 5325000);
    // Arrives 100000 us after its reference, less than one period, so its time is the reference
    // itself, 6.0 s, plus the offset.
    auto gsv = Text("$GPGSV,3\n", 6000000, 6100000);
    auto partial = Text("$GPGGA,", 7000000, 7000000);
    frames.insert(frames.end(), rmc.begin(), rmc.end());
    // A zero character between two sentences must neither end up in a text nor start a line.
    frames.push_back(Frame(0));
    frames.insert(frames.end(), gsv.begin(), gsv.end());
    frames.insert(frames.end(), partial.begin(), partial.end());
    script_.reads.push_back(frames);
    job->Execute();

    const auto texts = channel_->AsyncTexts();
    // The leading "junk" belongs to no sentence and is dropped, so the first text starts at its
    // dollar.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "$GPRMC,1,A\n");
    EXPECT_DOUBLE_EQ(texts[0].timestamp, 5.25 + 2.0);
    EXPECT_EQ(texts[1].text, "$GPGSV,3\n");
    EXPECT_DOUBLE_EQ(texts[1].timestamp, 6.0 + 2.0);
    EXPECT_TRUE(channel_->Properties().async);
    // The partial line waits for the next call.
    EXPECT_EQ(job->Line, "$GPGGA,");
    // The rest of the line arrives with another reference and a later time. The line keeps the
    // time of its dollar from the first call, so the result is 7.0 s plus the offset and is not
    // taken from the 7800000 here.
    script_.reads.push_back(Text("9\n", 0, 7800000));
    job->Execute();
    ASSERT_EQ(channel_->AsyncTexts().size(), 3u);
    EXPECT_EQ(channel_->AsyncTexts()[2].text, "$GPGGA,9\n");
    EXPECT_DOUBLE_EQ(channel_->AsyncTexts()[2].timestamp, 7.0 + 2.0);
}

TEST_F(UartJob, SentenceRateOfZeroCountsAsOne)
{
    // A rate of 0 would make the period a division by zero. Counted as 1 it gives a period of
    // 1000000 us: the 2.5 s between reference and arrival round down to 2, which makes 3.0 s.
    auto job = Job(0);
    job->Synchronised = true;
    script_.reads.push_back(Text("$GPVTG,x\n", 1000000, 3500000));
    job->Execute();
    ASSERT_EQ(channel_->AsyncTexts().size(), 1u);
    EXPECT_DOUBLE_EQ(channel_->AsyncTexts()[0].timestamp, 3.0);
}

TEST_F(UartJob, AHostClockThatStepsBackSetsTheCorrection)
{
    auto job = Job(1);
    job->Synchronised = true;
    // The first call has no earlier host time to compare with, so it only stores 100.0 and leaves
    // the correction at 0.
    job->Execute();
    EXPECT_EQ(job->PreviousHostTime, 100.0);
    EXPECT_EQ(job->ClockCorrection, 0.0);
    // The clock now reads 2.5 s less than at the call before, and that difference becomes the
    // correction. It is applied to lines finished in this same call, so 4.0 s becomes 1.5 s.
    app_->MasterClock().Set(97.5);
    script_.reads.push_back(Text("$GPXXX\n", 4000000, 4000000));
    job->Execute();
    EXPECT_EQ(job->ClockCorrection, -2.5);
    ASSERT_EQ(channel_->AsyncTexts().size(), 1u);
    EXPECT_DOUBLE_EQ(channel_->AsyncTexts()[0].timestamp, 4.0 - 2.5);
}

TEST_F(UartJob, AnOverlongLineIsDroppedAndTheNextSentenceStillArrives)
{
    LockedDebugSink sink;
    auto job = Job();
    job->Synchronised = true;
    // There is no newline in these 5001 characters, so only a limit on the length keeps the line
    // from growing on.
    auto frames = Text("$" + std::string(5000, 'A'), 0, 0);
    // The B still belongs to the dropped line. Collecting must start again at the next dollar and
    // not wait for a newline first, or this sentence would be lost too.
    auto next = Text("B$GPGGA,1\n", 1000000, 1000000);
    frames.insert(frames.end(), next.begin(), next.end());
    script_.reads.push_back(frames);
    job->Execute();
    // Dropping the line is reported once, not for each character that follows it.
    ASSERT_EQ(sink.Lines().size(), 1u);
    const auto texts = channel_->AsyncTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "$GPGGA,1\n");
}

}  // namespace
