// The analog channel job against a synthetic board ring and harness
// channels with real sample rings.

#include <cstring>
#include <vector>

#include "JobUnit.h"
#include "OrvanJobs.h"
#include "orvan_test_support.h"
#include "platform/host/harness.h"

using namespace orvan;
using host::harness::HostChannel;
using host::harness::ReductionCall;
using host::harness::ReductionCallKind;
using orvan_test::OrvanTest;

namespace {

// A board ring of whole scans, written scan by scan at a byte offset.
class BoardRing {
public:
    BoardRing(int scans, int scanSize) : bytes_(static_cast<size_t>(scans * scanSize), 0xEE), scanSize_(scanSize) {}
    template <class T>
    void Put(int scan, int offset, T value)
    {
        std::memcpy(bytes_.data() + scan * scanSize_ + offset, &value, sizeof value);
    }
    TBoardRing Window() const
    {
        TBoardRing ring;
        ring.Start = reinterpret_cast<uintptr_t>(bytes_.data());
        ring.End = ring.Start + bytes_.size();
        ring.TotalSize = bytes_.size();
        ring.ScanSize = static_cast<uint64_t>(scanSize_);
        return ring;
    }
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
        auto job = std::make_unique<TOrvanAIJob>(channel_, reduced);
        job->Ring = ring.Window();
        job->StartAddress = ring.Scan(first, offset);
        job->ScanCount = scans;
        job->Blocks = 1;
        job->BlockLength = scans;
        return job;
    }
    void Reduction(int32_t factor, bool filter)
    {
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
    const Case cases[] = {
        {true, 24, -32767, -8388607}, {true, 24, 32767, 8388607}, {true, 24, 1, 256},
        {false, 24, -256, -1},        {false, 24, -255, 0},       {false, 24, 0x7FFFFF00, 0x7FFFFF},
        {false, 32, -5, -5},          {false, 12, -17, -1},       {false, 12, 17, 1},
        {false, 16, -32768, -32768},  {false, 14, -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "to24 " << c.to24 << " resolution " << c.resolution << " raw " << c.raw);
        channel_ = com::MakeObject<HostChannel>(8);
        const bool raw16 = c.to24 || c.resolution <= 16;
        BoardRing ring(2, 8);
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
    auto job = Job(ring, 6, 0, 4);
    job->Execute();
    EXPECT_EQ(channel_->RingSample<int16_t>(4), 106);
    EXPECT_EQ(channel_->RingSample<int16_t>(0), 107);
    EXPECT_EQ(channel_->RingSample<int16_t>(1), 100);
    EXPECT_EQ(channel_->RingSample<int16_t>(2), 101);
    EXPECT_EQ(channel_->SamplesAdded(), 8);
    EXPECT_EQ(channel_->DataPosition(), 3);
}

TEST_F(AnalogJob, CommitsNoMoreThanTheHostRingHolds)
{
    BoardRing ring(16, 4);
    for (int s = 0; s < 16; ++s)
        ring.Put<int16_t>(s, 0, static_cast<int16_t>(s));
    channel_->SetBufferSize(4);
    auto job = Job(ring, 0, 0, 10);
    job->Execute();
    EXPECT_EQ(channel_->SamplesAdded(), 4);
    // The ring went round: its last writes are scans 8 and 9.
    EXPECT_EQ(channel_->RingSample<int16_t>(0), 8);
    EXPECT_EQ(channel_->RingSample<int16_t>(1), 9);
}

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
        values[static_cast<size_t>(s)] = (s * 37) % 23 - 11;
        if (c.resolution == 16)
            ring.Put<int16_t>(s, 0, static_cast<int16_t>(values[static_cast<size_t>(s)]));
        else
            ring.Put<int32_t>(s, 0, values[static_cast<size_t>(s)]);
    }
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
                             return "Bits" + std::to_string(info.param.resolution) + "Divider" +
                                    std::to_string(info.param.rateDivisor) + "Repeat" +
                                    std::to_string(info.param.repeat);
                         });

TEST_F(AnalogJob, PerSampleModeHandsEverySampleToTheFilter)
{
    for (int resolution : {16, 24}) {
        SCOPED_TRACE(resolution);
        channel_ = com::MakeObject<HostChannel>(64);
        Reduction(4, true);
        BoardRing ring(8, 4);
        for (int s = 0; s < 8; ++s)
            ring.Put<int32_t>(s, 0, (s + 1) << 16);  // the 16-bit path reads the low half: 0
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
        for (const ReductionCall& call : channel_->ReductionCalls())
            got.emplace_back(call.kind, call.minimum);
        std::vector<std::pair<ReductionCallKind, double>> want;
        const auto filtered = resolution == 16 ? ReductionCallKind::FilteredSample16 : ReductionCallKind::FilteredSample32;
        for (int b = 0; b < 2; ++b) {
            if (resolution != 16)
                want.emplace_back(ReductionCallKind::ResetFilter, 0.0);
            for (int s = b * 3; s < b * 3 + 3; ++s) {
                const double v = resolution == 16 ? s + 1 : double((s + 1) << 16) / 256;
                want.emplace_back(filtered, v);
                want.emplace_back(filtered, v);
            }
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(channel_->SamplesAdded(), 0);
    }
}

TEST_F(AnalogJob, SetupModeTakesEveryScan)
{
    Reduction(10, false);
    BoardRing ring(20, 4);
    auto job = Job(ring, 0, 0, 20, true);
    job->UseReduction = false;
    job->Execute();
    EXPECT_EQ(channel_->SamplesAdded(), 20);
    ASSERT_EQ(channel_->ReductionCalls().size(), 1u);  // one block, statistics of all 20
}

TEST_F(AnalogJob, AFailingHostCallFailsTheJobInThePool)
{
    TJobManager pool(2);
    pool.StartThreads();
    pool.FreeJobs = false;
    BoardRing ring(4, 4);
    TJobQueue queue;
    queue.Add(Job(ring, 0, 0, 4));
    auto other = com::MakeObject<HostChannel>(16);
    auto* good = static_cast<TOrvanAIJob*>(queue.Add(Job(ring, 0, 0, 4)));
    good->Channel = other;
    channel_->Calls().FailAlways(71);  // AddSamples
    EXPECT_EQ(pool.Run(queue, true, false), 1);
    EXPECT_EQ(other->SamplesAdded(), 4);
}

}  // namespace
