/*
 * Tests the averaging that runs in the background of an acquisition, from reading raw samples up
 * to the loop that pumps a board until it is done. The first tests call the sample reader and the
 * scaling directly; the next ones feed the acquisition callback from a small ring in memory, which
 * a replaced buffer reader hands out through a global pointer. The last group registers records on
 * simulated boards and checks how a run ends: by an error, at its time limit or on a requested
 * stop. There a fake clock moves forward only when the loop sleeps, so time limits pass without
 * waiting. Reader, hooks, stop request and board properties are global, so the tests have to put
 * them back.
 */
#include "../../../tests/unit_support/simulated_boards.h"

#include "ApiErrorCodes.h"
#include "BackGroundAvg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A ring of whole scans in the test's own memory, with the channel's
// sample at a byte offset inside each scan.
struct TestRing {
    std::vector<uint8_t> bytes;
    uint32_t scanSize;
    BufferInfo info;

    // The info holds plain addresses into bytes, so the vector must not be resized and the ring
    // must not be copied while a reader uses it. The end address is one past the last byte, and
    // reading starts at scan 0.
    TestRing(uint32_t scans, uint32_t scanBytes) : bytes(static_cast<size_t>(scans) * scanBytes), scanSize(scanBytes)
    {
        info.start = reinterpret_cast<uintptr_t>(bytes.data());
        info.end = info.start + bytes.size();
        info.totalSize = static_cast<uint32_t>(bytes.size());
        info.position = info.start;
    }
    // Writes the low width bits of raw, little-endian, into scan s.
    void put(uint32_t scan, uint32_t byteOffset, int64_t raw, uint32_t widthBits)
    {
        // The lowest byte goes first: 29491 is 0x7333 and is stored as 0x33, 0x73.
        for (uint32_t i = 0; i < widthBits / 8; ++i)
            bytes[static_cast<size_t>(scan) * scanSize + byteOffset + i] = static_cast<uint8_t>(raw >> (8 * i));
    }
    void startAt(uint32_t scan) { info.position = info.start + static_cast<uint64_t>(scan) * scanSize; }
};

// The offset and the width are in bits while the scan size is in bytes: an offset of 16 in a scan
// of 8 bytes means the sample starts at byte 2.
AvgAcqChannelEntry EntryOf(uint32_t bitOffset, uint32_t width, int32_t scanSize, int32_t channel = 0)
{
    AvgAcqChannelEntry entry;
    ScanDescriptorEntry descriptor;
    descriptor.name = "AI" + std::to_string(channel);
    descriptor.offset = bitOffset;
    descriptor.size = width;
    SetAvgAcqChannelEntry(entry, channel, scanSize, descriptor);
    return entry;
}

const ChannelScaling kRaw{1.0, 0.0, 0.0};  // values are the raw samples

struct SampleCase {
    const char* what;
    uint32_t width;
    std::vector<uint8_t> sample;  // little-endian bytes
    double value;
    bool flagBefore;
    bool flagAfter;
};

TEST(BackgroundSamplesTest, ConversionAndOverloadFlag)
{
    // The 16-bit rows enclose the overload threshold: 0.9 times 32767 is 29490.3, so 29490 passes
    // and 29491 sets the flag, and -29491 does so by its magnitude. The flag is only ever set by
    // the samples, never cleared.
    const SampleCase cases[] = {
        {"24-bit most negative", 24, {0x00, 0x00, 0x80}, -8388608.0, false, true},
        {"24-bit small positive", 24, {0x01, 0x00, 0x00}, 1.0, false, false},
        {"24-bit -1", 24, {0xFF, 0xFF, 0xFF}, -1.0, false, false},
        {"16-bit 29490", 16, {0x32, 0x73}, 29490.0, false, false},
        {"16-bit 29491", 16, {0x33, 0x73}, 29491.0, false, true},
        {"16-bit -29491", 16, {0xCD, 0x8C}, -29491.0, false, true},
        {"a set flag stays set", 16, {0x00, 0x00}, 0.0, true, true},
        {"32-bit beyond 0.9", 32, {0x00, 0x00, 0x00, 0x74}, 1946157056.0, false, true},
        {"32-bit -5", 32, {0xFB, 0xFF, 0xFF, 0xFF}, -5.0, false, false},
    };
    for (const auto& c : cases) {
        // A new ring for each row keeps the bytes of one sample width from leaking into the next
        // row.
        TestRing ring(4, 8);
        std::memcpy(&ring.bytes[8 + 2], c.sample.data(), c.sample.size());  // scan 1, byte 2
        ring.startAt(1);
        bool flag = c.flagBefore;
        const auto values = ExtractChannelSamples(1, 0, ring.info, EntryOf(16, c.width, 8), 8, kRaw, flag);
        ASSERT_EQ(values.size(), 1u) << c.what;
        EXPECT_EQ(values[0], c.value) << c.what;
        EXPECT_EQ(flag, c.flagAfter) << c.what;
    }
    TestRing ring(4, 8);
    bool flag = false;
    EXPECT_TRUE(ExtractChannelSamples(2, 0, ring.info, EntryOf(0, 12, 8), 8, kRaw, flag).empty())
        << "a width other than 16, 24 or 32 reads nothing";
}

// Each scan holds 100 plus its own number, so the values show which scans were read and in which
// order.
TEST(BackgroundSamplesTest, ARunAcrossTheRingsEndIsReadInTwoPartsInOrder)
{
    TestRing ring(8, 6);
    for (uint32_t s = 0; s < 8; ++s)
        ring.put(s, 4, 100 + s, 16);
    ring.startAt(6);
    bool flag = false;
    // Skip one scan (6), then 7, 0, 1, 2.
    const auto values = ExtractChannelSamples(4, 1, ring.info, EntryOf(32, 16, 6), 6, kRaw, flag);
    EXPECT_EQ(values, (std::vector<double>{107, 100, 101, 102}));
    // A skip that itself crosses the end.
    const auto after = ExtractChannelSamples(2, 3, ring.info, EntryOf(32, 16, 6), 6, kRaw, flag);
    EXPECT_EQ(after, (std::vector<double>{101, 102}));
}

TEST(BackgroundSamplesTest, ChannelScalingFollowsTheRange)
{
    BoardProps[0].channels.ai[3].RangeMax = 10.0f;
    BoardProps[0].channels.ai[3].RangeMin = -10.0f;
    const ChannelScaling symmetric = GetChannelScaling(0, 3, EntryOf(0, 24, 4, 3));
    // The scale is half the span divided by the largest positive count: a range of -10 to 10 has
    // span 20, hence 10 / 8388607 at 24 bits.
    EXPECT_DOUBLE_EQ(symmetric.scale, 10.0 / 8388607.0);
    EXPECT_DOUBLE_EQ(symmetric.offset, 0.0);
    EXPECT_DOUBLE_EQ(symmetric.span, 20.0);
    BoardProps[0].channels.ai[3].RangeMin = 0.0f;
    const ChannelScaling unipolar = GetChannelScaling(0, 3, EntryOf(0, 16, 4, 3));
    EXPECT_DOUBLE_EQ(unipolar.scale, 5.0 / 32767.0);
    // The offset is the middle of the range with its sign reversed: 0 to 10 has its middle at 5
    // and gives -5.
    EXPECT_DOUBLE_EQ(unipolar.offset, -5.0);
    // BoardProps is global and this test has no fixture to restore it, so the channel is emptied
    // by hand.
    BoardProps[0].channels.ai[3] = {};
}

// --- The acquisition callback over a ring of the test's own -------------------

TestRing* g_ring = nullptr;
int g_reads = 0;

// Stands in for the board's buffer query. It counts its calls, which lets a test prove that the
// callback returned without looking at the ring.
int32_t ReadTestRing(int, BufferInfo* info)
{
    ++g_reads;
    *info = g_ring->info;
    return ERR_NONE;
}

// Reports an overwritten buffer and leaves the info untouched. The call is counted so that a test
// can see whether processing went on after the error.
int32_t FailingRing(int, BufferInfo*)
{
    ++g_reads;
    return ERR_BUFFER_OVERWRITE;
}

// Provides one channel, AI0, in the first 16 bits of a 4-byte scan. With its range of plus and
// minus 32767 the scale is 1, so expected means can be written as raw counts.
class BackgroundAveragingTest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        SimulatedBoardsTest::SetUp();
        g_reads = 0;
        g_ring = &m_ring;
        SetBufferInfoReader(ReadTestRing);
        BoardProps[0].channels.ai[0].RangeMax = 32767.0f;  // scale 1, offset 0 at 16 bits
        BoardProps[0].channels.ai[0].RangeMin = -32767.0f;
        m_record.board = 0;
        m_record.acqEntries["AI0"] = EntryOf(0, 16, 4);
        m_record.avgEntries["AI0"] = AvgEntry{};
    }
    void TearDown() override
    {
        // The reader is replaced before the ring pointer is cleared, since ReadTestRing
        // dereferences that pointer.
        SetBufferInfoReader(nullptr);
        g_ring = nullptr;
        SimulatedBoardsTest::TearDown();
    }
    AvgAcqChannelEntry& acq() { return m_record.acqEntries["AI0"]; }
    AvgEntry& avg() { return m_record.avgEntries["AI0"]; }

    TestRing m_ring{64, 4};
    AVGDATAACQ m_record;
};

TEST_F(BackgroundAveragingTest, EdgesOfTheCallback)
{
    // A missing record is an error, whereas zero free samples in the next call are a normal case
    // that changes nothing.
    EXPECT_EQ(BackgroundAvgAcq_v2(5, nullptr), ERR_INTERNAL_ERROR);
    acq().samplesToAverage = 3;
    EXPECT_EQ(BackgroundAvgAcq_v2(0, &m_record), ERR_NONE);
    EXPECT_EQ(g_reads, 0);
    EXPECT_EQ(acq().samplesAveraged, 0u);

    acq().samplesToAverage = 0;
    EXPECT_TRUE(IsAvgDataAcqComplete(m_record)) << "nothing to average is done at once";
    EXPECT_EQ(BackgroundAvgAcq_v2(10, &m_record), ERR_NONE);
    EXPECT_EQ(g_reads, 0) << "and reads nothing";

    // A record without entries counts as complete, because there is nothing left to wait for.
    AVGDATAACQ none;
    EXPECT_TRUE(IsAvgDataAcqComplete(none));
    // An entry without its average entry is passed over.
    m_record.avgEntries.clear();
    acq().samplesToAverage = 2;
    EXPECT_EQ(BackgroundAvgAcq_v2(10, &m_record), ERR_NONE);
    EXPECT_EQ(g_reads, 0);
    // The passed-over entry still wants two samples, so the record is not complete even though the
    // callback reported no error.
    EXPECT_FALSE(IsAvgDataAcqComplete(m_record));
}

// The ring holds each scan's number, so a mean tells which scans were averaged. Of the ten samples
// to skip, two calls of four account for eight without touching the ring.
TEST_F(BackgroundAveragingTest, ASkipSpreadOverCallsOnlyCountsUntilComplete)
{
    for (uint32_t s = 0; s < 64; ++s)
        m_ring.put(s, 0, static_cast<int64_t>(s), 16);
    acq().samplesToSkip = 10;
    acq().samplesToAverage = 5;
    EXPECT_EQ(BackgroundAvgAcq_v2(4, &m_record), ERR_NONE);
    EXPECT_EQ(BackgroundAvgAcq_v2(4, &m_record), ERR_NONE);
    EXPECT_EQ(acq().samplesSkipped, 8u);
    EXPECT_EQ(g_reads, 0) << "nothing read while the skip is incomplete";
    // The freed samples always start at the ring's position: this call skips
    // two (scans 0 and 1) and averages 2, 3, 4 and 5.
    EXPECT_EQ(BackgroundAvgAcq_v2(6, &m_record), ERR_NONE);
    EXPECT_EQ(acq().samplesSkipped, 10u);
    EXPECT_EQ(acq().samplesAveraged, 4u);
    // The scans 2, 3, 4 and 5 have the mean 3.5.
    EXPECT_DOUBLE_EQ(avg().mean, 3.5);
    // Moves the ring to the first scan not yet used. Of the 20 samples offered just one is still
    // wanted, scan 6, and the mean of 2 to 6 is 4.
    m_ring.startAt(6);
    EXPECT_EQ(BackgroundAvgAcq_v2(20, &m_record), ERR_NONE);
    EXPECT_EQ(acq().samplesAveraged, 5u) << "only up to the number wanted";
    EXPECT_EQ(avg().count, 5u);
    EXPECT_DOUBLE_EQ(avg().mean, 4.0);
    EXPECT_TRUE(IsAvgDataAcqComplete(m_record));
    const int reads = g_reads;
    EXPECT_EQ(BackgroundAvgAcq_v2(20, &m_record), ERR_NONE);
    EXPECT_EQ(g_reads, reads) << "a done entry reads nothing";
}

// Compares the running mean and sum of squared deviations with values computed afterwards from the
// complete list of samples. The fixed seed makes a failure repeatable.
TEST_F(BackgroundAveragingTest, MeanAndSquaredDeviationsMatchATwoPassReference)
{
    std::mt19937 random(49);
    std::normal_distribution<double> noise(1200.0, 350.0);
    std::vector<double> raw;
    for (uint32_t s = 0; s < 64; ++s) {
        // Rounding to whole counts lets the sample pass through the 16-bit ring unchanged, so the
        // reference works on exactly the same numbers.
        const int64_t v = std::llround(noise(random));
        raw.push_back(static_cast<double>(v));
        m_ring.put(s, 0, v, 16);
    }
    acq().samplesToAverage = 200;  // more than one pass over the ring
    std::vector<double> taken;
    uint32_t scan = 0;
    for (int call = 0; call < 9; ++call) {
        // The calls grow from 7 to 31 samples, 171 in total. They start at changing places in the
        // ring of 64 scans, and some of them run across its end.
        const uint32_t n = 7 + call * 3;
        m_ring.startAt(scan);
        ASSERT_EQ(BackgroundAvgAcq_v2(n, &m_record), ERR_NONE);
        for (uint32_t i = 0; i < n && taken.size() < 200; ++i)
            taken.push_back(raw[(scan + i) % 64]);
        scan = (scan + n) % 64;
    }
    ASSERT_EQ(avg().count, taken.size());
    double mean = 0;
    for (double x : taken)
        mean += x;
    mean /= static_cast<double>(taken.size());
    double squares = 0;
    for (double x : taken)
        squares += (x - mean) * (x - mean);
    EXPECT_NEAR(avg().mean, mean, 1e-9);
    // The tolerance is relative because the sum of squares is large and grows with the number of
    // samples.
    EXPECT_NEAR(avg().sumSquaredDeviations, squares, 1e-6 * squares);
}

// Two channels want samples, yet a single read takes place: the first failure ends the call, tells
// the error callback once, removes the acquisition function from the board's record and leaves the
// error code in it.
TEST_F(BackgroundAveragingTest, ARingFaultEndsTheBackgroundAcquisitionWithItsCode)
{
    SetBufferInfoReader(FailingRing);
    int told = 0;
    BackgroundRecord registration;
    registration.fAcquisition = BackgroundAvgAcq_v2;
    registration.fError = [&told](int) { ++told; };
    registration.pDataAcq = &m_record;
    Board(0)->setBackgroundRecord(registration);
    m_record.acqEntries["AI1"] = EntryOf(16, 16, 4, 1);
    m_record.avgEntries["AI1"] = AvgEntry{};
    acq().samplesToAverage = 3;
    m_record.acqEntries["AI1"].samplesToAverage = 3;
    EXPECT_EQ(BackgroundAvgAcq_v2(5, &m_record), ERR_BUFFER_OVERWRITE);
    EXPECT_EQ(g_reads, 1) << "later entries are not processed";
    EXPECT_EQ(told, 1);
    const BackgroundRecord after = Board(0)->getBackgroundRecord();
    EXPECT_FALSE(after.fAcquisition);
    EXPECT_EQ(after.endCode, ERR_BUFFER_OVERWRITE);
}

// --- Ending, pumping -------------------------------------------------------------

class BackgroundEndTest : public SimulatedBoardsTest {};

// The first part registers no acquisition function, so the end code 17 survives both calls. The
// error callback is dropped when it is called, which is why the second call doesn't tell again.
TEST_F(BackgroundEndTest, EndingWithoutAcquisitionKeepsTheCodeAndStillTellsOnce)
{
    int told = 0;
    BackgroundRecord record;
    record.endCode = 17;
    // A call for another board adds 100, so a wrong board number can't pass as a correct count.
    record.fError = [&told](int board) { told += board == 1 ? 1 : 100; };
    Board(1)->setBackgroundRecord(record);
    EXPECT_EQ(EndBackgroundAcq(1, ERR_TIMEOUT), ERR_NONE);
    EXPECT_EQ(EndBackgroundAcq(1, ERR_TIMEOUT), ERR_NONE);
    EXPECT_EQ(told, 1);
    const BackgroundRecord after = Board(1)->getBackgroundRecord();
    EXPECT_EQ(after.endCode, 17);
    EXPECT_FALSE(after.fError);

    // With an acquisition registered, the same call does store its code and removes both
    // functions. The count goes from 1 to 2 because this copy of the record brings the error
    // callback back.
    AVGDATAACQ data;
    record.fAcquisition = BackgroundAvgAcq_v2;
    record.fProcessing = [](int32_t, AVGDATAACQ*, const BackgroundAcqFunc&, const BackgroundErrorFunc&) { return 0; };
    record.pDataAcq = &data;
    Board(1)->setBackgroundRecord(record);
    EXPECT_EQ(EndBackgroundAcq(1, ERR_TIMEOUT), ERR_NONE);
    const BackgroundRecord ended = Board(1)->getBackgroundRecord();
    EXPECT_EQ(ended.endCode, ERR_TIMEOUT);
    EXPECT_FALSE(ended.fAcquisition);
    EXPECT_FALSE(ended.fProcessing);
    EXPECT_EQ(told, 2);
}

uint64_t g_fakeNow = 0;
int g_sleeps = 0;
// Sleeping advances the fake clock by the requested time and nothing else does, so a loop that
// never sleeps would never reach its limit.
void FakeSleep(const std::vector<int>&, uint32_t ms)
{
    g_fakeNow += ms;
    ++g_sleeps;
}
uint64_t FakeNow() { return g_fakeNow; }

// Without a registered acquisition the loop neither sleeps nor calls the terminator. An empty
// board list is accepted and counts as finished.
TEST_F(BackgroundEndTest, PumpLoopReturnsAtOnceWithNothingRegisteredAndPumpsNoEmptyList)
{
    const PumpLoopHooks hooks{FakeSleep, FakeNow};
    SetPumpLoopHooks(&hooks);
    g_sleeps = 0;
    int terminated = 0;
    EXPECT_EQ(PerformDataAcq(0, PumpRunner{[&terminated](int) { ++terminated; }, 1000}), ERR_NONE);
    EXPECT_EQ(g_sleeps, 0);
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(pumpOtherBoards({}, true), ERR_NONE);
    EXPECT_TRUE(BackgroundAcqFinished({}));
    SetPumpLoopHooks(nullptr);
}

// Board 0 open with an averaging registered that the board, which delivers
// nothing, never completes; the error callback counts into told. The pump
// loop sleeps on the fake clock.
class StalledRunTest : public BackgroundEndTest {
protected:
    // The hooks and the data are members because the loop and the board's record get pointers to
    // them, which must stay valid until the test has ended.
    void RegisterStalledRun(void (*sleep)(const std::vector<int>&, uint32_t))
    {
        hooks = PumpLoopHooks{sleep, FakeNow};
        SetPumpLoopHooks(&hooks);
        g_fakeNow = 0;
        g_sleeps = 0;
        MarkOpen(0);
        data.acqEntries["AI0"].samplesToAverage = 10;
        BackgroundRecord record;
        record.fAcquisition = BackgroundAvgAcq_v2;
        record.fError = [this](int) { ++told; };
        record.pDataAcq = &data;
        Board(0)->setBackgroundRecord(record);
    }
    // The hooks and the stop request are global and would otherwise affect the next test, also
    // when an assertion ended this one early.
    void TearDown() override
    {
        SetPumpLoopHooks(nullptr);
        RequestBackgroundStop(false);
        BackgroundEndTest::TearDown();
    }
    PumpLoopHooks hooks;
    AVGDATAACQ data;
    int told = 0;
};

TEST_F(StalledRunTest, PumpLoopEndsAStalledRunAtItsLimitWithTheRegisteringTerminator)
{
    RegisterStalledRun(FakeSleep);
    std::vector<int> terminated;
    EXPECT_EQ(PerformDataAcq(0, PumpRunner{[&terminated](int board) { terminated.push_back(board); }, 2000}),
              ERR_NONE);
    EXPECT_EQ(terminated, std::vector<int>{0});
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Board(0)->getBackgroundRecord().endCode, ERR_TIMEOUT);
    EXPECT_GE(g_fakeNow, PumpTimeLimitMs(2000));
    // The clock moves in whole sleeps, so the run may pass its limit by part of one step; 33 ms is
    // the overshoot allowed here.
    EXPECT_LE(g_fakeNow, PumpTimeLimitMs(2000) + 33);
    // A run time of zero still gets the floor as its limit, while a long one is multiplied by the
    // factor.
    EXPECT_EQ(PumpTimeLimitMs(0), kPumpLimitFloorMs);
    EXPECT_EQ(PumpTimeLimitMs(10000), 10000 * kPumpLimitFactor);
    SetPumpLoopHooks(nullptr);
}

// A stop asked for while the loop pumps (the library's stop, from another
// thread) ends the run at the loop's next step, long before its limit.
int g_sleepsBeforeStop = 0;
void SleepThenStop(const std::vector<int>& boards, uint32_t ms)
{
    FakeSleep(boards, ms);
    // The comparison is for equality, so the stop is requested at one particular sleep and not
    // again at later ones.
    if (g_sleeps == g_sleepsBeforeStop)
        RequestBackgroundStop(true);
}

TEST_F(StalledRunTest, ARequestedStopEndsThePumpLoopAtItsNextStep)
{
    RegisterStalledRun(SleepThenStop);
    g_sleepsBeforeStop = 3;
    std::vector<int> terminated;
    // The long run time keeps the time limit far away, so the end can come from the stop request
    // alone.
    EXPECT_EQ(PerformDataAcq(0, PumpRunner{[&terminated](int board) { terminated.push_back(board); }, 600000}),
              ERR_NONE);
    EXPECT_TRUE(BackgroundStopRequested());
    // The request stays set after the loop has returned; the loop doesn't clear it. The check at
    // the end confirms that this call does.
    RequestBackgroundStop(false);
    SetPumpLoopHooks(nullptr);
    EXPECT_EQ(g_sleeps, 3) << "no step after the request";
    EXPECT_EQ(terminated, std::vector<int>{0});
    EXPECT_EQ(told, 1);
    const BackgroundRecord after = Board(0)->getBackgroundRecord();
    EXPECT_EQ(after.endCode, WARNING_BACKGROUNDACQ_DAQ_STOP);
    EXPECT_FALSE(after.fAcquisition);
    EXPECT_FALSE(BackgroundStopRequested());
}

// The second call for a board returns the same object, so a reference kept by a caller stays
// usable and sees later changes.
TEST_F(BackgroundEndTest, RecordsAreMadeOncePerBoard)
{
    AVGDATAACQ& first = GetAvgDataAcq(77);
    EXPECT_EQ(first.board, 77);
    EXPECT_EQ(first.bAPIBoard, 0);
    first.reserved = 5;
    EXPECT_EQ(&GetAvgDataAcq(77), &first);
    EXPECT_EQ(GetAvgDataAcq(77).reserved, 5);
    AvgEntry* entry = nullptr;
    AvgAcqChannelEntry* acq = nullptr;
    // A lookup for a missing name reports false; the entries have to exist before either function
    // finds them.
    EXPECT_FALSE(FindAvgEntry(first, "AI0", entry));
    EXPECT_FALSE(FindAvgAcqChannelEntry(first, "AI0", acq));
    first.avgEntries["AI0"].channel = 0;
    first.acqEntries["AI0"].channel = 0;
    EXPECT_TRUE(FindAvgEntry(first, "AI0", entry));
    EXPECT_TRUE(FindAvgAcqChannelEntry(first, "AI0", acq));
    EXPECT_EQ(entry, &first.avgEntries["AI0"]);
    // The record outlives the test, so it is emptied again. The assignment also resets the board
    // number, which is therefore restored.
    first = AVGDATAACQ{};
    first.board = 77;
}

} // namespace
