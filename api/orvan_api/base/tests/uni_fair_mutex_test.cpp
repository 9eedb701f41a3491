#include "uni_fair_mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

void WaitUntilWaiting(const uni::FairMutex& mutex, uint64_t count)
{
    while (mutex.waiting() < count)
        std::this_thread::yield();
}

} // namespace

// Callers queued behind the holder get the lock in the order they came,
// also when the one that came first is slow to wake.
TEST(FairMutexTest, WaitingCallersTakeTheLockInArrivalOrder)
{
    uni::FairMutex mutex;
    std::vector<int> order;
    mutex.lock();
    std::vector<std::thread> callers;
    for (int c = 0; c < 6; ++c) {
        callers.emplace_back([&, c] {
            std::lock_guard<uni::FairMutex> lock(mutex);
            order.push_back(c);
        });
        WaitUntilWaiting(mutex, static_cast<uint64_t>(c) + 1);
    }
    EXPECT_FALSE(mutex.try_lock());
    mutex.unlock();
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(mutex.waiting(), 0u);
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

// A holder that releases and takes the lock again at once goes behind a
// caller that was already waiting: the waiter gets it next.
TEST(FairMutexTest, ARepeatingCallerCannotOvertakeAWaitingOne)
{
    uni::FairMutex mutex;
    std::vector<char> order;
    std::mutex orderMutex;
    auto note = [&](char who) {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(who);
    };
    mutex.lock();
    std::thread waiter([&] {
        std::lock_guard<uni::FairMutex> lock(mutex);
        note('w');
    });
    WaitUntilWaiting(mutex, 1);
    for (int i = 0; i < 3; ++i) {
        mutex.unlock();
        mutex.lock();
        note('r');
    }
    mutex.unlock();
    waiter.join();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], 'w');
}

// Many threads counting under the lock lose no increment.
TEST(FairMutexTest, ExcludesLikeAMutex)
{
    uni::FairMutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                std::lock_guard<uni::FairMutex> lock(mutex);
                ++counter;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 8 * 5000);
}
