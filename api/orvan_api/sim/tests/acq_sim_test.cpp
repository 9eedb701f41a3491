/*
 * Tests the simulated acquisition system, its ring buffer, its sample generators and the board's
 * DMA calls against host memory that the tests own. Time comes from a fake clock, so a test sets
 * it forward, polls with update() and can state exactly which scans must then be in the ring. The
 * engine fixtures set up clock, policies, layout, buffer, rate and generators first, then arm and
 * start. Generator tests skip the engine: they create a generator over a small fixed time base and
 * write straight into a buffer. The last tests compare two ways of producing the same bytes, with
 * a reference writer or with generation ahead switched on and off.
 */
#include "acq_sim.h"
#include "orvan_dev.h"
#include "orvan_system_sim.h"
#include "sample_generators_sim.h"
#include "sample_generators_reference.h"

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Counts in microseconds; tests move it forward.
class FakeClock : public orvan_api_sim::IfMonotonicClock {
public:
    uint64_t counts() const override { return now; }
    uint64_t frequency() const override { return 1000000; }
    // Starts at five seconds rather than zero, so code that took the raw count for elapsed time
    // would compute far too many due scans.
    uint64_t now = 5000000;
};

// Reports a chosen rate and a generated count that stays 0, so generate() on such a base begins at
// sample 0 however often it is called.
class FixedTimeBase : public orvan_api_sim::IfDataGeneratorTimeBase {
public:
    explicit FixedTimeBase(uint32_t rate) : m_rate(rate) {}
    uint32_t sampleRate() const override { return m_rate; }
    uint64_t startTimeUs() const override { return 0; }
    uint64_t currentTimeUs() const override { return 0; }
    uint32_t generatedCount() const override { return 0; }

private:
    uint32_t m_rate;
};

SampleField Field(uint32_t type, uint32_t channel, uint32_t bit, uint32_t width)
{
    // The mask has one bit for each bit of width, so width 16 gives 0xFFFF and width 24 gives
    // 0xFFFFFF. From 32 upwards it stays at 0xFFFFFFFF.
    return SampleField{type, channel, bit, width >= 32 ? 0xFFFFFFFFull : (1ull << width) - 1, width, -1};
}

// A ring of one 32-bit word per scan, with a generator writing the word.
struct Ring {
    // Allocates one word more than the ring needs and fills everything with the pattern. Ten scans
    // of 4 bytes give 11 words.
    Ring(uint32_t scans, uint32_t scanSize = 4) : memory(scans * scanSize / 4 + 1, 0xDEADBEEF)
    {
        buffer.configure(scanSize, scans, 1, reinterpret_cast<uint64_t>(memory.data()));
        // Clears the ring's words but leaves the extra last one, so a test can tell a scan that
        // was never written (0) from a write past the end (pattern gone).
        buffer.zeroFill();
    }
    std::vector<uint32_t> memory;
    orvan_api_sim::MeasurementBuffer buffer;
};

// One board with a single 32-bit counter per scan, so each word in the ring holds its own scan
// number. Blocks are 100 scans; at the default 1000 scans per second one block takes 100 ms.
struct Engine {
    // The ring is followed by one guard word that no write may reach.
    static constexpr uint32_t kGuard = 0xDEADBEEF;
    explicit Engine(uint32_t blockCount = 8, uint32_t rate = 1000)
        : memory(blockCount * 100 + 1, 0)
    {
        memory.back() = kGuard;
        // The clock is set before init so that the system runs on fake time from its first
        // reading. It is also declared before the system, so it is destroyed after it.
        system.setClock(&clock);
        system.init(1);
        // Manual freeing keeps written scans counted as unread until a test calls freeSamples();
        // the expected counts below depend on that.
        system.setPolicy("SET_SAMPLE_FREE_POLICY", "FREE_SAMPLES_MANUALLY");
        system.setPolicy("SET_SAMPLE_GENERATION_BUFFER_POLICY", "GENERATE_WITH_TURN_AROUND");
        layout.assign(4, {Field(SCAN_ENTRY_COUNTER, 0, 0, 32)});
        system.setScanLayout(0, &layout);
        buffer.configure(4, 100, blockCount, reinterpret_cast<uint64_t>(memory.data()));
        system.attachBuffer(0, false, &buffer);
        system.setSampleRate(0, rate);
        // The call passes just type and index, no bit position; the position is in the layout
        // handed over above. A null pointer here means no generator was made, which the first test
        // checks.
        counter = system.createGenerator(0, SCAN_ENTRY_COUNTER, 0, "DefaultCounterSampleGenerator");
    }
    void advanceMs(uint64_t ms) { clock.now += ms * 1000; }
    FakeClock clock;
    orvan_api_sim::AcqSystemSim system;
    orvan_api_sim::ScanDescriptor layout;
    std::vector<uint32_t> memory;
    orvan_api_sim::MeasurementBuffer buffer;
    std::shared_ptr<orvan_api_sim::IfSampleDataGenerator> counter;
};

} // namespace

// At 1000 scans per second 250 ms make 250 scans due, but two whole blocks are written and 50
// scans wait. Another 50 ms completes the third block, so the count goes from 200 to 300 without
// losing a scan.
TEST(AcqEngineTest, WholeBlocksAreWrittenAsTimePassesAndTheRestCarriesOver)
{
    Engine e;
    ASSERT_TRUE(e.counter);
    int32_t count = -1;
    EXPECT_FALSE(e.system.update(0, count)) << "not running";
    e.system.arm(0);
    e.system.start(0);
    e.advanceMs(250);
    ASSERT_TRUE(e.system.update(0, count));
    EXPECT_EQ(count, 200);
    EXPECT_EQ(e.memory[199], 199u);
    EXPECT_EQ(e.memory[200], 0u) << "nothing past the written blocks";
    e.advanceMs(50);
    ASSERT_TRUE(e.system.update(0, count));
    EXPECT_EQ(count, 300);
    EXPECT_EQ(e.memory[299], 299u);

    // Freeing moves the read position by the freed scans.
    uint64_t position = 0;
    ASSERT_TRUE(e.system.currentStartPosition(0, position));
    EXPECT_EQ(position, reinterpret_cast<uint64_t>(e.memory.data()));
    // With 300 scans unread, freeing 301 is refused as a whole: the next call can still free 150
    // and leaves exactly 150 unread.
    EXPECT_FALSE(e.system.freeSamples(0, 301));
    ASSERT_TRUE(e.system.freeSamples(0, 150));
    ASSERT_TRUE(e.system.currentStartPosition(0, position));
    EXPECT_EQ(position, reinterpret_cast<uint64_t>(e.memory.data() + 150));
    ASSERT_TRUE(e.system.update(0, count));
    EXPECT_EQ(count, 150);
}

// The ring holds four blocks, 400 scans. Three unread blocks are accepted, but a fourth that would
// fill it completely already counts as an overflow, so the usable fill is below the ring's size.
TEST(AcqEngineTest, OverflowFollowsThePolicy)
{
    for (const char* policy : {"OVERFLOW_ERROR_CHECK", "OVERFLOW_ERROR_IGNORE"}) {
        // A new engine for each policy, so the error state left by the checking run can't reach
        // the ignoring run.
        Engine e(4);
        e.system.setPolicy("SET_OVERFLOW_ERROR_POLICY", policy);
        e.system.arm(0);
        e.system.start(0);
        int32_t count = 0;
        e.advanceMs(300);
        ASSERT_TRUE(e.system.update(0, count));
        EXPECT_EQ(count, 300);
        e.advanceMs(100);  // would bring the ring to 400 of 400
        const bool ok = e.system.update(0, count);
        if (std::string(policy) == "OVERFLOW_ERROR_CHECK") {
            EXPECT_FALSE(ok);
            EXPECT_EQ(e.system.errorState(0), 1);
            EXPECT_EQ(orvan_api_sim::statusFromErrorState(1), ApiOverwrite);
        } else {
            ASSERT_TRUE(ok);
            EXPECT_EQ(count, 200) << "unread scans dropped, two blocks written";
            EXPECT_EQ(e.system.errorState(0), 0);
        }
    }
}

TEST(AcqEngineTest, TheCursorsReturnToTheRingsBaseExactlyAtItsEnd)
{
    Ring ring(10);  // ten scans of 4 bytes, a guard word after them
    const uint64_t base = ring.buffer.base();
    ASSERT_EQ(ring.buffer.end(), base + 40);
    ring.buffer.advanceWrite(9);
    EXPECT_EQ(ring.buffer.writeCursor().position(), base + 36);
    ring.buffer.advanceWrite(1);
    EXPECT_EQ(ring.buffer.writeCursor().position(), base) << "the last scan ends the ring";
    // Advancing by more than a whole ring is allowed: 23 scans in a ring of 10 go round twice and
    // leave the cursor 3 scans, or 12 bytes, after the base.
    ring.buffer.advanceWrite(23);
    EXPECT_EQ(ring.buffer.writeCursor().position(), base + 12);
    // Read and write cursors move independently; reading a full ring's length returns to the base,
    // not to end().
    ring.buffer.advanceRead(10);
    EXPECT_EQ(ring.buffer.readCursor().position(), base);

    // Blocks written round the ring twice and a half, freed as they come:
    // the scans after the turn start at the base, nothing lands behind it.
    Engine e(4);
    e.system.arm(0);
    e.system.start(0);
    int32_t count = 0;
    for (int step = 0; step < 10; ++step) {
        e.advanceMs(100);
        ASSERT_TRUE(e.system.update(0, count)) << step;
        ASSERT_TRUE(e.system.freeSamples(0, 100)) << step;
        // The guard is checked after every block, so a failure names the block that ran over the
        // end.
        EXPECT_EQ(e.memory.back(), Engine::kGuard) << "after block " << step;
    }
    // Ten blocks are 1000 scans in a ring of 400. The third turn has overwritten words 0 to 199
    // with scans 800 to 999, while words 200 to 399 still hold 600 to 799.
    EXPECT_EQ(e.memory[0], 800u) << "the ninth block begins at the base";
    EXPECT_EQ(e.memory[399], 799u) << "the last scan of the ring, from its second turn";
}

TEST(AcqEngineTest, PreGenerationStartsAtHalfAMillionScansPerSecond)
{
    // 499999 and 500000 pin the limit from both sides: the limit itself already pre-generates.
    for (const auto& [rate, expected] : {std::pair{400000u, false}, {499999u, false}, {500000u, true}}) {
        Engine e(8, rate);
        ASSERT_TRUE(e.system.arm(0));
        EXPECT_EQ(e.system.board(0)->isPreGenerated(), expected) << rate;
        // start() has not been called and the clock has not moved, so arm() alone must have filled
        // all 800 scans.
        if (expected) {
            EXPECT_EQ(e.memory[799], 799u) << "the whole ring is written before the start";
        }
    }
    // A system that was never initialised has no board 0, and asking for its error state yields 2
    // instead of a board's 0 or 1.
    EXPECT_EQ(orvan_api_sim::AcqSystemSim().errorState(0), 2);
}

TEST(AcqEngineTest, LongRunsDoNotOverflowTheDueArithmetic)
{
    Engine e(8, 100000);
    e.system.arm(0);
    e.system.start(0);
    // Forty days at 100 kS/s: the product of ticks and rate exceeds 64 bits.
    e.clock.now += 40ull * 86400 * 1000000;
    // Forty days are 3,456,000 seconds, which at 100,000 scans per second makes 345.6 billion
    // scans due. A signed 32-bit count ends at 2,147,483,647, so the result must stay at that
    // maximum.
    int32_t due = 0;
    ASSERT_TRUE(e.system.samplesDue(0, due));
    EXPECT_EQ(due, 0x7FFFFFFF) << "clamped, not wrapped";
}

TEST(SampleGeneratorTest, WorkedValues)
{
    struct Case {
        const char* name;
        uint32_t channel, width, rate;
        std::vector<std::pair<uint64_t, int32_t>> samples;
    };
    // The first row fits a sine of 100 samples per period: sample 25 is its peak, 0.8 of
    // 2147483647. At 50 scans per second the same waveform must give 0, even at sample 1. The
    // impulse returns after 5000 samples. The sawtooth climbs about 524 per sample and drops from
    // 25689 to -26214 at sample 50, so its period is 100 samples.
    const Case cases[] = {
        {"DefaultAnalogSampleGenerator", 0, 32, 1000, {{0, 0}, {1, 107873291}, {25, 1717986917}}},
        {"DefaultAnalogSampleGenerator", 0, 32, 50, {{1, 0}, {25, 0}}},
        {"ImpulseTrainAnalogSampleGenerator", 4, 16, 1000, {{0, 13106}, {1, 0}, {4999, 0}, {5000, 13106}}},
        {"SawtoothAnalogSampleGenerator", 3, 16, 10, {{0, 0}, {25, 13107}, {49, 25689}, {50, -26214}, {75, -13107}}},
    };
    orvan_api_sim::AcqSystemSim system;
    for (const Case& c : cases) {
        FixedTimeBase base(c.rate);
        // sampleAt() is reached through the analog base class. The cast gives null both for an
        // unknown name and for a generator of another kind, so the assertion covers both.
        auto generator = std::dynamic_pointer_cast<orvan_api_sim::AnalogGeneratorBase>(
            system.create(c.name, Field(SCAN_ENTRY_ANALOG, c.channel, 0, c.width), &base));
        ASSERT_TRUE(generator) << c.name;
        for (const auto& [i, value] : c.samples)
            EXPECT_EQ(generator->sampleAt(i), value) << c.name << " sample " << i;
    }
    FixedTimeBase base(1000);
    auto channel1 = system.create("DefaultAnalogSampleGenerator", Field(0, 1, 0, 32), &base);
    EXPECT_EQ(channel1->getParameter("SIGNAL_FREQUENCY"), "25");
    // Keys match without regard to case. For this waveform a negative frequency returns false and
    // is stored all the same, so false does not mean unchanged; the sawtooth throws instead.
    EXPECT_FALSE(channel1->setParameter("signal_frequency", "-1"));
    EXPECT_EQ(channel1->getParameter("SIGNAL_FREQUENCY"), "-1");
    auto saw = system.create("SawtoothAnalogSampleGenerator", Field(0, 3, 0, 16), &base);
    EXPECT_THROW(saw->setParameter("signal_frequency", "-1"), std::runtime_error);
}

TEST(SampleGeneratorTest, CountersSubCountersMarkersAndDigitalPatterns)
{
    orvan_api_sim::AcqSystemSim system;
    FixedTimeBase base(1000);
    // Makes a new ring and generator for each call, applies the parameters in the given order and
    // returns the scans without the guard word. The order matters for ADD_VALUE, which appends to
    // a list each time.
    const auto run = [&](const char* name, uint32_t type, uint32_t width,
                         const std::vector<std::pair<const char*, const char*>>& parameters, uint32_t scans) {
        Ring ring(scans);
        auto generator = system.create(name, Field(type, 0, 0, width), &base);
        for (const auto& [key, value] : parameters)
            generator->setParameter(key, value);
        generator->generate(ring.buffer, scans);
        return std::vector<uint32_t>(ring.memory.begin(), ring.memory.begin() + scans);
    };
    // Scan i holds i * 2 / 3 in whole numbers: scan 1 gives 2 / 3 = 0, scan 2 gives 4 / 3 = 1,
    // scan 4 gives 8 / 3 = 2.
    EXPECT_EQ(run("DefaultCounterSampleGenerator", 1, 32, {{"SET_INCREMENT", "2"}, {"SET_DIVIDER", "3"}}, 6),
              (std::vector<uint32_t>{0, 0, 1, 2, 2, 3}));
    // Scan 3 repeats the value of scan 2, and from there on the counter runs one behind the scan
    // number.
    EXPECT_EQ(run("DefaultCounterSampleGenerator", 1, 32, {{"SET_REPEAT_AT", "3"}}, 6),
              (std::vector<uint32_t>{0, 1, 2, 2, 3, 4}));
    EXPECT_EQ(run("DefaultSubCounterSampleGenerator", 2, 32, {}, 3),
              (std::vector<uint32_t>{0x50000050, 0x20000050, 0x50000050}));
    // These marks fit a top byte of i % 16 + 1: scan 1 gives 2, scan 15 gives 16 (0x10), and scan
    // 16 starts again at 1. Scan 0 is the exception and stays 0, so the first scan differs from
    // later cycle starts.
    const std::vector<uint32_t> marks = run("BufferPosSampleGenerator", 0, 32, {}, 20);
    EXPECT_EQ(marks[0], 0u);
    EXPECT_EQ(marks[1], 0x02000000u);
    EXPECT_EQ(marks[15], 0x10000000u);
    EXPECT_EQ(marks[16], 0x01000000u);
    // The decimal values are 0xAAAAAAAA and 0x55555555. Scan 0 is 0, then each value lasts three
    // scans, and after the last value the list begins again at scan 7.
    EXPECT_EQ(run("DefaultDigitalSampleGenerator", 3, 32,
                  {{"SET_TOGGLE_INTERVAL", "3"}, {"ADD_VALUE", "2863311530"}, {"ADD_VALUE", "1431655765"}}, 8),
              (std::vector<uint32_t>{0, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0x55555555, 0x55555555, 0x55555555,
                                     0xAAAAAAAA}));
    auto divider = system.create("DefaultCounterSampleGenerator", Field(1, 0, 0, 32), &base);
    // Zero is refused with false and the divider reads 1 afterwards, so it can't divide by zero.
    // Text that isn't a number is reported by an exception instead.
    EXPECT_FALSE(divider->setParameter("SET_DIVIDER", "0"));
    EXPECT_EQ(divider->getParameter("SET_DIVIDER"), "1");
    EXPECT_THROW(divider->setParameter("SET_DIVIDER", "abc"), boost::bad_lexical_cast);
}

TEST(SampleGeneratorTest, ValuesThatWouldLeaveTheScanAreNotWritten)
{
    orvan_api_sim::AcqSystemSim system;
    FixedTimeBase base(1000);
    Ring ring(4, 4);
    // A 32-bit counter at byte 2 of a 4-byte scan would spill into the next scan.
    auto generator = system.create("DefaultCounterSampleGenerator", Field(1, 0, 16, 32), &base);
    // With a step of 7 the later scans have nonzero values, so even a partly written counter would
    // show up; the default fill of the ring is 0.
    generator->setParameter("SET_INCREMENT", "7");
    generator->generate(ring.buffer, 4);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(ring.memory[k], 0u);
    EXPECT_EQ(ring.memory[4], 0xDEADBEEFu) << "past the ring";
}

TEST(SampleGeneratorTest, DigitalInOutFollowsTheOutputRegister)
{
    orvan_api_sim::OrvanBoardSim board;
    ASSERT_TRUE(board.init(0));
    FixedTimeBase base(1000);
    Ring ring(2);
    {
        orvan_api_sim::DigitalInOutSampleGenerator generator(Field(3, 5, 0, 8), &base);
        generator.attachRegisters(&board.getBarSim());
        // The write comes after attachRegisters(), so the generator is already connected when the
        // register changes. Bits 8 to 15 hold 0xAB, and that is the byte which the 8-bit field of
        // channel 5 must carry in both scans.
        board.regWrite(1, orvan_api_sim::DigitalInOutSampleGenerator::kOutputHigh, 0x0000AB00);
        generator.generate(ring.buffer, 2);
        EXPECT_EQ(ring.memory[0] & 0xFF, 0xABu);
        EXPECT_EQ(ring.memory[1] & 0xFF, 0xABu);
    }
    // The inner block has destroyed the generator while the board still exists, so this asks the
    // registers for a callback with no generator left.
    EXPECT_FALSE(
        board.getBarSim().removeWriteCallbacks(1, orvan_api_sim::DigitalInOutSampleGenerator::kOutputHigh, nullptr));
}

TEST(BoardSimTest, DmaStateMachineAndRingParameters)
{
    orvan_api_sim::OrvanSystemSim system;
    ASSERT_TRUE(system.init(1));
    orvan_api_sim::OrvanBoardSim& board = *system.getBoard(0);
    // Opening needs a block size first. Until a successful open, start and close are both refused.
    EXPECT_EQ(board.dmaOpen(), ApiMemoryError);
    EXPECT_EQ(board.dmaStart(), ApiFixmeError);
    EXPECT_EQ(board.dmaClose(), ApiFixmeError);
    EXPECT_EQ(board.setParam(PARAM_BUFFER_BLOCK_SIZE, 1000), ApiSuccess);
    EXPECT_EQ(board.dmaOpen(), ApiSuccess);
    EXPECT_EQ(board.dmaOpen(), ApiMemoryError);
    EXPECT_EQ(board.dmaStart(), ApiSuccess);
    EXPECT_EQ(board.dmaStart(), ApiFixmeError);
    // Closing ends the run but not the open state: the next start succeeds without another
    // dmaOpen().
    EXPECT_EQ(board.dmaClose(), ApiSuccess);
    EXPECT_EQ(board.dmaStart(), ApiSuccess);

    std::vector<uint8_t> ring(512000, 0xFF);
    // The total is the product of the three sizes, 64 * 1000 * 8 = 512000 bytes, which matches the
    // vector. It can be read as a parameter but not set.
    ASSERT_EQ(board.dmaBufferInit(reinterpret_cast<uint64_t>(ring.data()), 64, 1000, 8), ApiSuccess);
    uint64_t value = 0;
    EXPECT_EQ(board.getParam(PARAM_BUFFER_TOTAL_MEM_SIZE, value), ApiSuccess);
    EXPECT_EQ(value, 512000u);
    EXPECT_EQ(board.setParam(PARAM_BUFFER_TOTAL_MEM_SIZE, 5), ApiFixmeError);
    EXPECT_EQ(ring[511999], 0xFF) << "the ring is zeroed by the start signal, not before";
    // The call fails and still fills in the ring's base address, so a caller has to look at the
    // status and not at the value.
    EXPECT_EQ(board.bufferGetCurStartPos(value), ApiFailed) << "no read position before the start";
    EXPECT_EQ(value, reinterpret_cast<uint64_t>(ring.data()));
    EXPECT_EQ(board.dmaBufferInit(0, 64, 1000, 8), ApiFailed);
    EXPECT_EQ(board.canConfigureChannel(4, {}), ApiFailed);
    EXPECT_EQ(board.canStartChannel(4), ApiFailed);
}

namespace {

// A time base with a chosen sample count, for generators tried on their own.
class CountingTimeBase : public orvan_api_sim::IfDataGeneratorTimeBase {
public:
    // The count is the number of samples already generated, which lets a test begin a waveform
    // anywhere in its 32-bit range without producing the samples before it.
    CountingTimeBase(uint32_t rate, uint32_t count) : m_rate(rate), m_count(count) {}
    uint32_t sampleRate() const override { return m_rate; }
    uint64_t startTimeUs() const override { return 0; }
    uint64_t currentTimeUs() const override { return 0; }
    uint32_t generatedCount() const override { return m_count; }

private:
    uint32_t m_rate, m_count;
};

} // namespace

// The waveforms written in runs, each waveform's own samples compiled into
// its loop, against the scan-by-scan writing they replaced: every built-in
// waveform at each width, at fields that share their scan with other bytes,
// across the ring's end, from sample counts up to the wrap of the count.
TEST(SampleGeneratorTest, RunsWriteWhatTheScanByScanWritingWrote)
{
    // The layout cases work on scans of 12 bytes. Bit 40 starts a field at byte 5, off any 4-byte
    // boundary; at bit 72 a 24-bit field ends exactly at bit 96, while a 32-bit one would reach
    // 104. A count of 0xFFFFFFF0 wraps to 0 after 16 of the 50 scans.
    orvan_api_sim::AcqSystemSim system;
    const char* const kinds[] = {"DefaultAnalogSampleGenerator", "ModulatedAnalogSampleGenerator",
                                 "ImpulseTrainAnalogSampleGenerator", "SawtoothAnalogSampleGenerator",
                                 "TriangularAnalogSampleGenerator"};
    const struct {
        const char* key;
        const char* value;
    } parameters[] = {{nullptr, nullptr}, {"SIGNAL_FREQUENCY", "0"}, {"SIGNAL_FREQUENCY", "123.4"},
                      {"SIGNAL_FREQUENCY", "100000"}, {"SIGNAL_AMPLITUDE", "-5000"}, {"SCALING_FACTOR", "1.5"}};
    constexpr uint32_t kScan = 12, kScans = 40;
    int compared = 0;
    for (const char* kind : kinds)
        for (const uint32_t width : {16u, 24u, 32u})
            for (const uint32_t bit : {0u, 40u, 72u})  // the last leaves the scan at 32 bits
                for (const uint32_t count : {0u, 777u, 0xFFFFFFF0u})
                    for (const auto& parameter : parameters) {
                        CountingTimeBase timeBase(200000, count);
                        const SampleField field = Field(SCAN_ENTRY_ANALOG, 3, bit, width);
                        auto generator = std::dynamic_pointer_cast<orvan_api_sim::AnalogGeneratorBase>(
                            system.create(kind, field, &timeBase));
                        ASSERT_TRUE(generator) << kind;
                        if (parameter.key)
                            try {
                                // The return value is ignored on purpose of the comparison: a
                                // value refused with false is still compared, since both writers
                                // use this same generator. An exception alone skips the
                                // combination.
                                generator->setParameter(parameter.key, parameter.value);
                            } catch (const std::exception&) {
                                continue;  // a key the waveform refuses
                            }
                        std::vector<uint8_t> faster(kScan * kScans), before(kScan * kScans);
                        // Both buffers get the same pattern, which differs from byte to byte, so a
                        // write outside the field shows up as a difference.
                        for (size_t i = 0; i < faster.size(); ++i)
                            faster[i] = before[i] = static_cast<uint8_t>(0xA5 ^ i);
                        orvan_api_sim::MeasurementBuffer a, b;
                        a.configure(kScan, 10, 4, reinterpret_cast<uint64_t>(faster.data()));
                        b.configure(kScan, 10, 4, reinterpret_cast<uint64_t>(before.data()));
                        // From near the ring's end, around it and on.
                        a.advanceWrite(33);
                        b.advanceWrite(33);
                        // From scan 33 of 40, fifty scans write 7 up to the end, a whole turn of
                        // 40 and 3 more, so the end is crossed twice. The generator takes its
                        // first sample number from the time base; the reference writer gets it as
                        // an argument.
                        generator->generate(a, 50);
                        reference::Generate(*generator, b, count, 50);
                        ASSERT_EQ(faster, before) << kind << " width " << width << " bit " << bit << " count " << count
                                                  << " " << (parameter.key ? parameter.key : "") << " "
                                                  << (parameter.value ? parameter.value : "");
                        ++compared;
                    }
    // There are 5 * 3 * 3 * 3 * 6 = 810 combinations, and each key a waveform refuses by exception
    // removes 27. The limit keeps the test from passing after skipping most of them.
    EXPECT_GT(compared, 600);
}

namespace {

// One board's acquisition on a fake clock with the given layout and
// generators, generating ahead or not.
struct Acquisition {
    Acquisition(bool ahead, const std::vector<std::pair<SampleField, const char*>>& generators, uint32_t scanSize,
                uint32_t rate)
        : memory(uint64_t{scanSize} * 50 * 6, 0x5A)
    {
        system.setClock(&clock);
        // Set before init and arm, and the one setting in which the two compared acquisitions
        // differ.
        system.setGenerationAhead(ahead);
        system.init(1);
        system.setPolicy("SET_SAMPLE_FREE_POLICY", "FREE_SAMPLES_MANUALLY");
        system.setPolicy("SET_SAMPLE_GENERATION_BUFFER_POLICY", "GENERATE_WITH_TURN_AROUND");
        std::vector<SampleField> fields;
        for (const auto& g : generators)
            fields.push_back(g.first);
        layout.assign(scanSize, fields);
        system.setScanLayout(0, &layout);
        buffer.configure(scanSize, 50, 6, reinterpret_cast<uint64_t>(memory.data()));
        system.attachBuffer(0, false, &buffer);
        system.setSampleRate(0, rate);
        for (const auto& g : generators)
            made.push_back(system.createGenerator(0, g.first.type, g.first.index, g.second));
        system.arm(0);
        system.start(0);
    }
    // Time for `scans` scans passes; the poll writes them and frees all.
    void step(uint64_t us)
    {
        // Each acquisition has its own clock, so two of them stay in step only if both get the
        // same sequence of calls.
        clock.now += us;
        int32_t count = 0;
        ASSERT_TRUE(system.update(0, count));
        // Freeing everything leaves the ring empty for the next step. A poll in which no time
        // passed returns 0 scans, and freeing 0 has to succeed too.
        ASSERT_TRUE(system.freeSamples(0, count));
    }
    FakeClock clock;
    orvan_api_sim::AcqSystemSim system;
    orvan_api_sim::ScanDescriptor layout;
    std::vector<uint8_t> memory;
    orvan_api_sim::MeasurementBuffer buffer;
    std::vector<std::shared_ptr<orvan_api_sim::IfSampleDataGenerator>> made;
};

} // namespace

// With the waveforms generated ahead on the workers, the ring holds after
// every poll exactly what the poll alone writes: for layouts of waveforms
// only, waveforms beside counters and digital groups, and a counter on a
// waveform's bytes and a rate too low to be worth it (then nothing is
// generated ahead); polls that wrap the ring, polls the workers had time for
// and polls they had not, a changed waveform in between.
TEST(AcqEngineTest, GenerationAheadWritesTheSameRingAsThePoll)
{
    using G = std::vector<std::pair<SampleField, const char*>>;
    // In the third case the counter covers bits 16 to 47 and the waveform bits 0 to 31. They share
    // bytes 2 and 3, so the result there depends on which one writes last.
    const struct {
        const char* name;
        G generators;
        uint32_t scanSize;
        uint32_t rate;
        bool ahead;
    } cases[] = {
        {"waveforms",
         {{Field(SCAN_ENTRY_ANALOG, 0, 0, 32), "ModulatedAnalogSampleGenerator"},
          {Field(SCAN_ENTRY_ANALOG, 1, 32, 32), "TriangularAnalogSampleGenerator"},
          {Field(SCAN_ENTRY_ANALOG, 2, 64, 24), "SawtoothAnalogSampleGenerator"},
          {Field(SCAN_ENTRY_ANALOG, 3, 96, 16), "ImpulseTrainAnalogSampleGenerator"}},
         14, 40000, true},
        {"waveforms, counters and digital",
         {{Field(SCAN_ENTRY_ANALOG, 0, 0, 32), "DefaultAnalogSampleGenerator"},
          {Field(SCAN_ENTRY_COUNTER, 0, 32, 32), "DefaultCounterSampleGenerator"},
          {Field(SCAN_ENTRY_ANALOG, 1, 64, 16), "TriangularAnalogSampleGenerator"},
          {Field(SCAN_ENTRY_DISCRET, 0, 80, 16), "DefaultDigitalSampleGenerator"},
          {Field(SCAN_ENTRY_ANALOG, 2, 96, 32), "Dual16bAnalogSampleGenerator"}},
         16, 40000, true},
        {"a counter over a waveform",
         {{Field(SCAN_ENTRY_ANALOG, 0, 0, 32), "SawtoothAnalogSampleGenerator"},
          {Field(SCAN_ENTRY_COUNTER, 0, 16, 32), "DefaultCounterSampleGenerator"}},
         8, 40000, false},
        {"a low rate",
         {{Field(SCAN_ENTRY_ANALOG, 0, 0, 32), "ModulatedAnalogSampleGenerator"}},
         4, 10000, false},
    };
    for (const auto& c : cases) {
        Acquisition ahead(true, c.generators, c.scanSize, c.rate);
        Acquisition poll(false, c.generators, c.scanSize, c.rate);
        // Checked right after the constructor has armed and started, so a comparison of two plain
        // polls can't pass for a test of generation ahead.
        EXPECT_EQ(ahead.system.board(0)->generatesAhead(), c.ahead) << c.name;
        EXPECT_FALSE(poll.system.board(0)->generatesAhead()) << c.name;
        // Blocks of 50 scans, the ring six of them; steps in blocks.
        const uint64_t steps[] = {1, 1, 4, 1, 0, 5, 2, 1, 3, 1, 5, 1};
        // Divides exactly for both rates, 1250 us at 40000 and 5000 us at 10000, so each step
        // makes whole blocks due and no remainder builds up.
        const uint64_t blockUs = 50ull * 1000000 / c.rate;
        for (size_t s = 0; s < std::size(steps); ++s) {
            // Scans may already have been generated ahead with the old factor; they must not reach
            // the ring after this point. made[0] is a waveform in every case.
            if (s == 6) {
                // A waveform changed while running: both polls follow it.
                for (Acquisition* a : {&ahead, &poll})
                    a->made[0]->setParameter("SCALING_FACTOR", "0.25");
            }
            // Sleeping before every second poll gives the workers real time, which the fake clock
            // does not; the other polls follow at once. The bytes must match either way.
            if (s % 2 == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the workers may get ahead
            ahead.step(steps[s] * blockUs);
            poll.step(steps[s] * blockUs);
            ASSERT_EQ(ahead.memory, poll.memory) << c.name << " after poll " << s;
        }
        EXPECT_EQ(ahead.system.board(0)->generatesAhead(), c.ahead) << c.name << ": a stage of the changed waveform";
    }
}
