#include "uni_event_queue.h"
#include "uni_osal_result.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using uni::EventQueue;
using namespace uni::osal;

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), uint8_t{1});
    return bytes;
}

struct QueueCase {
    const char* name;
    std::function<void(EventQueue&)> run;
};

TEST(EventQueue, SingleThreadCases) {
    const std::vector<QueueCase> cases = {
        {"poll of an empty queue fails at once",
         [](EventQueue& q) {
             uint32_t id = 7, len = 7;
             EXPECT_EQ(q.wait(id, len, 0), OSAL_ERROR);
             EXPECT_EQ(id, 7u);
         }},
        {"timed wait on an empty queue runs out",
         [](EventQueue& q) {
             uint32_t id = 0, len = 0;
             EXPECT_EQ(q.wait(id, len, 10), OSAL_ETIMEOUT);
         }},
        {"reads of 10 over a 25-byte payload",
         [](EventQueue& q) {
             const auto bytes = Pattern(25);
             q.post(42, bytes.data(), 25);
             uint32_t id = 0, len = 0;
             ASSERT_EQ(q.wait(id, len, 0), 0);
             EXPECT_EQ(id, 42u);
             EXPECT_EQ(len, 25u);
             std::vector<uint8_t> got;
             std::array<uint8_t, 10> buffer{};
             std::vector<int> counts;
             for (int i = 0; i < 4; ++i) {
                 const int n = q.read(buffer.data(), 10);
                 counts.push_back(n);
                 if (n > 0) got.insert(got.end(), buffer.begin(), buffer.begin() + n);
             }
             q.done();
             EXPECT_EQ(counts, (std::vector<int>{10, 10, 5, OSAL_ENODATA}));
             EXPECT_EQ(got, bytes);
         }},
        {"done after one read drops the rest of the payload",
         [](EventQueue& q) {
             const auto first = Pattern(25);
             const std::vector<uint8_t> second = {0xAA, 0xBB, 0xCC};
             q.post(1, first.data(), 25);
             q.post(2, second.data(), 3);
             uint32_t id = 0, len = 0;
             std::array<uint8_t, 10> buffer{};
             ASSERT_EQ(q.wait(id, len, 0), 0);
             EXPECT_EQ(q.read(buffer.data(), 10), 10);
             q.done();
             ASSERT_EQ(q.wait(id, len, 0), 0);
             EXPECT_EQ(id, 2u);
             ASSERT_EQ(q.read(buffer.data(), 10), 3);
             EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 3), second);
             q.done();
             EXPECT_EQ(q.payloadStore().size(), 0u);
         }},
        {"a 300-byte payload takes one chunk of 512, later chunks are at least 512",
         [](EventQueue& q) {
             const auto bytes = Pattern(300);
             q.post(1, bytes.data(), 300);
             EXPECT_EQ(q.payloadStore().chunkLimits(), (std::vector<uint32_t>{512}));
             q.post(2, bytes.data(), 300);
             q.post(3, bytes.data(), 10);
             const auto limits = q.payloadStore().chunkLimits();
             ASSERT_EQ(limits.size(), 2u);
             EXPECT_GE(limits[1], 512u);
             EXPECT_EQ(q.payloadStore().size(), 610u);
         }},
        {"clear empties the queue and starts the chunks over",
         [](EventQueue& q) {
             const auto bytes = Pattern(300);
             q.post(1, bytes.data(), 300);
             q.clear();
             uint32_t id = 0, len = 0;
             EXPECT_EQ(q.wait(id, len, 0), OSAL_ERROR);
             EXPECT_EQ(q.payloadStore().chunkSize(), 128u);
         }},
        {"read and done without a current event",
         [](EventQueue& q) {
             std::array<uint8_t, 4> buffer{};
             EXPECT_EQ(q.read(buffer.data(), 4), OSAL_ENODATA);
             q.done(); // must not unlock what this thread does not hold
             q.post(5, nullptr, 0);
             uint32_t id = 0, len = 9;
             EXPECT_EQ(q.wait(id, len, 0), 0);
             EXPECT_EQ(len, 0u);
             EXPECT_EQ(q.read(buffer.data(), 4), OSAL_ENODATA);
             q.done();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventQueue q;
        c.run(q);
    }
}

TEST(EventQueue, SendBlocksUntilDone) {
    EventQueue q;
    std::atomic<bool> returned{false};
    const uint32_t value = 0x01020304;
    auto sender = std::async(std::launch::async, [&] {
        const int r = q.send(9, &value, sizeof value);
        returned = true;
        return r;
    });
    uint32_t id = 0, len = 0;
    ASSERT_EQ(q.wait(id, len, EventQueue::INFINITE), 1);
    uint32_t got = 0;
    EXPECT_EQ(q.read(&got, sizeof got), 4);
    EXPECT_EQ(got, value);
    // The sender cannot have returned: done has not been called yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load());
    q.done();
    EXPECT_EQ(sender.get(), 0);
}

TEST(EventQueue, SendFailsWhenTheQueueIsDestroyedFirst) {
    auto q = std::make_unique<EventQueue>();
    EventQueue* raw = q.get();
    auto sender = std::async(std::launch::async, [raw] { return raw->send(3, nullptr, 0); });
    // Once the event is queued the sender is inside send.
    while (q->pendingCount() == 0) std::this_thread::yield();
    q.reset();
    EXPECT_EQ(sender.get(), OSAL_ERROR);
}

TEST(EventQueue, ManyPostersKeepTheirOrderAndPayloads) {
    constexpr uint32_t kThreads = 4;
    constexpr uint32_t kPerThread = 25000; // 100,000 events in all
    EventQueue q;
    std::vector<std::thread> posters;
    for (uint32_t t = 0; t < kThreads; ++t) {
        posters.emplace_back([&q, t] {
            for (uint32_t i = 0; i < kPerThread; ++i) {
                // Payload: the sequence number, then (i % 50) copies of its low byte.
                std::vector<uint8_t> payload(4 + i % 50, static_cast<uint8_t>(i));
                std::memcpy(payload.data(), &i, 4);
                q.post(t, payload.data(), static_cast<uint32_t>(payload.size()));
            }
        });
    }
    std::array<uint32_t, kThreads> next{};
    uint32_t received = 0, bad = 0;
    std::vector<uint8_t> buffer(64);
    while (received < kThreads * kPerThread) {
        uint32_t id = 0, len = 0;
        const int r = q.wait(id, len, 5000);
        ASSERT_EQ(r, 0) << "after " << received << " events";
        const int n = q.read(buffer.data(), static_cast<uint32_t>(buffer.size()));
        q.done();
        ASSERT_LT(id, kThreads);
        uint32_t seq = 0;
        std::memcpy(&seq, buffer.data(), 4);
        bool ok = n == static_cast<int>(len) && len == 4 + seq % 50 && seq == next[id];
        for (int k = 4; ok && k < n; ++k) ok = buffer[k] == static_cast<uint8_t>(seq);
        if (!ok) ++bad;
        next[id] = seq + 1;
        ++received;
    }
    for (auto& p : posters) p.join();
    EXPECT_EQ(bad, 0u);
    for (uint32_t t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kPerThread);
}

} // namespace
