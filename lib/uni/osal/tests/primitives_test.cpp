/*
 * Checks the OS-layer primitives through their public calls: semaphore, byte queue, ring buffer,
 * id pool, critical section and the names of the result codes. The single-threaded tests drive an
 * object through a fixed sequence whose counts and positions can be worked out by hand. Two tests
 * start a second thread with std::async and are written so that the outcome is the same whichever
 * thread runs first. The ring tests share a fixture that gives each of them a fresh ring of 100
 * bytes.
 */
#include "uni_byte_queue.h"
#include "uni_critical_section.h"
#include "uni_id_pool.h"
#include "uni_osal_result.h"
#include "uni_ring_buffer.h"
#include "uni_semaphore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>
#include <vector>

// A failed allocation is part of what the ring's tests check: under the
// sanitizers, too large a request then answers null instead of ending the
// program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using namespace uni::osal;

TEST(Semaphore, CountIsNotCapped) {
    Semaphore s;
    ASSERT_EQ(s.create(0), 0);
    // More than 65535, so a count held in 16 bits could not pass.
    constexpr int kPosts = 70000;
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(s.post(), 0);
    int taken = 0;
    while (s.tryWait() == 0) ++taken;
    EXPECT_EQ(taken, kPosts);
    // With the count back at 0, an open semaphore answers a timed wait with the time-out code; a
    // closed one would give OSAL_ERROR.
    EXPECT_EQ(s.waitFor(1), OSAL_ETIMEOUT);
}

TEST(Semaphore, CloseWakesAWaiterAndStaysClosed) {
    Semaphore s;
    ASSERT_EQ(s.create(0), 0);
    std::promise<void> started;
    auto waiter = std::async(std::launch::async, [&] {
        started.set_value();
        return s.wait();
    });
    // The promise shows only that the thread runs, not that it already blocks in wait(). Either
    // order passes, because a wait() that begins after close() gives OSAL_ERROR too.
    started.get_future().wait();
    s.close(); // returns once the waiter has left
    EXPECT_EQ(waiter.get(), OSAL_ERROR);
    EXPECT_EQ(s.post(), OSAL_ERROR);
    EXPECT_EQ(s.tryWait(), OSAL_ERROR);
    EXPECT_EQ(s.waitFor(10), OSAL_ERROR);
    EXPECT_EQ(s.wait(), OSAL_ERROR);
    // Closing is final: create() does not bring the semaphore back.
    EXPECT_EQ(s.create(1), OSAL_ERROR);
}

TEST(Semaphore, UncreatedAndDrained) {
    Semaphore never;
    EXPECT_EQ(never.post(), OSAL_ERROR);
    EXPECT_EQ(never.wait(), OSAL_ERROR);
    Semaphore s;
    ASSERT_EQ(s.create(3), 0);
    // The three counts are gone afterwards, and tryWait() reports an error, not a time-out.
    s.drain();
    EXPECT_EQ(s.tryWait(), OSAL_ERROR);
}

TEST(ByteQueue, TakesAcrossChunksInOrder) {
    uni::ByteQueue q;
    std::vector<uint8_t> in(1000);
    // The pattern repeats only after 256 bytes, as 7 is odd, so bytes shifted by a smaller
    // distance would show up in the comparison.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7);
    q.append(100, in.data());      // one chunk of 128
    q.append(900, in.data() + 100); // fills it, then one of 1024 for the 872 left
    EXPECT_EQ(q.chunkLimits(), (std::vector<uint32_t>{128, 1024}));
    std::vector<uint8_t> out(1000);
    // Spans both chunks: 128 bytes from the first and 172 from the second.
    EXPECT_EQ(q.take(300, out.data()), 300u);
    EXPECT_EQ(q.chunkLimits(), (std::vector<uint32_t>{1024})); // the first was used up
    // A null destination skips bytes: 300 to 349 leave the queue without being copied, which is
    // why the next take writes at offset 350 and the comparisons leave this gap out.
    EXPECT_EQ(q.take(50, nullptr), 50u);
    // Asks for more than is left and gets the rest: 1000 - 300 - 50 = 650.
    EXPECT_EQ(q.take(1000, out.data() + 350), 650u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 300, in.begin()));
    EXPECT_TRUE(std::equal(out.begin() + 350, out.end(), in.begin() + 350));
    EXPECT_EQ(q.size(), 0u);
    EXPECT_EQ(q.take(10, out.data()), 0u);
}

class RingBufferTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ring.resize(100)); }
    uni::RingBuffer ring;
};

TEST_F(RingBufferTest, ProduceUpToAndBeyondTheFreeCount) {
    ring.produce(30);
    ring.consume(10);
    // 20 bytes are in use, so this produces 80 and fills the ring exactly, which does not count as
    // overflow.
    ring.produce(ring.freeCount());
    EXPECT_EQ(ring.freeCount(), 0u);
    EXPECT_EQ(ring.usedCount(), 100u);
    EXPECT_FALSE(ring.overflow());

    ASSERT_TRUE(ring.resize(50));
    ring.produce(20);
    ring.produce(ring.freeCount() + 1);
    EXPECT_TRUE(ring.overflow());
    EXPECT_EQ(ring.freeCount(), 0u);
    // The two pointers meet in a full ring just as in an empty one, so only the counts tell the
    // two states apart.
    EXPECT_EQ(ring.writePointer(), ring.readPointer());
}

TEST_F(RingBufferTest, ConsumeOfTheUsedCountOrMoreEmpties) {
    for (uint64_t extra : {0u, 1u, 500u}) {
        SCOPED_TRACE(extra);
        // Puts both positions back to the start; without it the offset of 70 checked below would
        // hold only in the first round.
        ring.reset();
        ring.produce(70);
        ring.consume(20);
        ring.consume(ring.usedCount() + extra);
        EXPECT_EQ(ring.usedCount(), 0u);
        EXPECT_EQ(ring.freeCount(), 100u);
        EXPECT_EQ(ring.readPointer(), ring.writePointer());
        // The read position stops at the write position, 70, however large the excess, and does
        // not return to the start.
        EXPECT_EQ(ring.readPointer(), ring.storageBegin() + 70);
    }
}

TEST_F(RingBufferTest, ProduceThatWrapsContinuesFromTheStart) {
    ring.produce(90);
    ring.consume(80);
    // 30 bytes: 10 up to the end, 20 from the start.
    std::memset(ring.writePointer(), 'a', 10);
    std::memset(ring.storageBegin(), 'b', 20);
    ring.produce(30);
    // 90 + 30 = 120, which is 20 past the end of the 100 bytes.
    EXPECT_EQ(ring.writePointer(), ring.storageBegin() + 20);
    EXPECT_EQ(ring.usedCount(), 40u);
    ring.consume(25); // 10 old bytes, 10 up to the end, 5 from the start
    EXPECT_EQ(ring.readPointer(), ring.storageBegin() + 5);
    EXPECT_EQ(*ring.readPointer(), 'b');
    EXPECT_EQ(ring.storageEnd() - ring.storageBegin(), 100);
}

TEST_F(RingBufferTest, ResizeToTheSameSizeChangesNothing) {
    ring.produce(40);
    ring.setFlags(0x5);
    // Kept to show that an equal size does not even reallocate: pointers taken earlier stay valid,
    // and content and flags survive.
    uint8_t* storage = ring.storageBegin();
    ASSERT_TRUE(ring.resize(100));
    EXPECT_EQ(ring.storageBegin(), storage);
    EXPECT_EQ(ring.usedCount(), 40u);
    EXPECT_EQ(ring.flags(), 0x5u);
    ring.reset();
    EXPECT_EQ(ring.flags(), 0u);
    ASSERT_TRUE(ring.resize(0));
    EXPECT_EQ(ring.storageBegin(), nullptr);
    EXPECT_EQ(ring.size(), 0u);
}

TEST_F(RingBufferTest, FailedResizeKeepsTheOldStorage) {
    ring.produce(40);
    uint8_t* storage = ring.storageBegin();
    // 2^62 bytes cannot be had, so the allocation fails and the ring must still be usable as it
    // was.
    EXPECT_FALSE(ring.resize(uint64_t{1} << 62));
    EXPECT_EQ(ring.storageBegin(), storage);
    EXPECT_EQ(ring.size(), 100u);
    EXPECT_EQ(ring.usedCount(), 40u);
}

TEST(RingBuffer, StorageLiesBelowFourGiB) {
    uni::RingBuffer ring;
    ASSERT_TRUE(ring.resize(1 << 20));
    // Tests the end, not the start, so that the whole block is known to have addresses that fit in
    // 32 bits.
    EXPECT_LT(reinterpret_cast<uintptr_t>(ring.storageEnd()), uintptr_t{1} << 32);
}

TEST(IdPool, ReleasedIdsComeAfterTheFreeOnes) {
    uni::IdPool pool;
    for (uint32_t i = 1; i <= 65; ++i) ASSERT_EQ(pool.acquire(), i);
    pool.release(3);
    pool.release(1000); // unknown: ignored
    // Id 3 is free again by now, yet 66 to 128 are handed out first. It returns before 129, and
    // 1000 never turns up because its release had no effect.
    for (uint32_t i = 66; i <= 128; ++i) ASSERT_EQ(pool.acquire(), i);
    EXPECT_EQ(pool.acquire(), 3u);
    EXPECT_EQ(pool.acquire(), 129u);
}

TEST(CriticalSection, TheHolderMayEnterAgain) {
    CriticalSection cs;
    cs.initialise();
    int shared = 0;
    cs.enter();
    // Must not block, as this thread already holds the section; each enter() needs a leave() of
    // its own.
    cs.enter();
    auto other = std::async(std::launch::async, [&] {
        cs.enter();
        const int seen = shared;
        cs.leave();
        return seen;
    });
    // Written while the section is held, so the other thread, which can enter only after both
    // leave() calls, reads 1 even if it started early.
    shared = 1;
    cs.leave();
    cs.leave();
    EXPECT_EQ(other.get(), 1);
    // Comes after get(), when the other thread is done with the section.
    cs.remove();
}

} // namespace

TEST(OsalResultNames, NamesOfTheLibraryCodes) {
    const struct {
        int code;
        const char* name;
    } cases[] = {
        {0, "ERR_UNI_OSAL_OK"},
        {700000, "ERR_UNI_OSAL_BASE"},
        {700002, "ERR_UNI_OSAL_ECONNECTION"},
        {700009, "ERR_UNI_OSAL_ERROR"},
        {700012, "ERR_UNI_OSAL_ENOT_IMPL"},
        {700016, "ERR_UNI_OSAL_ESOCKET"},
        {700018, "ERR_UNI_OSAL_EINTERUPTED"},
        {700020, "ERR_UNI_OSAL_ECOMMAND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_NE(uni::osalResultName(c.code), nullptr);
        EXPECT_STREQ(uni::osalResultName(c.code), c.name);
    }
    // 700021 (a removed node) and codes outside the family have no name.
    for (int code : {700021, 699999, -1, 1, 256})
        EXPECT_EQ(uni::osalResultName(code), nullptr) << code;
    // Every code of the family has a name of its own.
    for (int code = 700000; code <= 700020; ++code)
        for (int other = code + 1; other <= 700020; ++other)
            EXPECT_STRNE(uni::osalResultName(code), uni::osalResultName(other));
}
