#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace uni::osal {

// Counting semaphore with integer results. The count has no upper limit, so
// it always equals the number of posts not yet taken. Once closed it stays
// closed: every waiter wakes with -9 and every later wait fails with -9.
class Semaphore {
public:
    Semaphore() = default;
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Makes the semaphore usable with the given count: 0, or -9 when it was
    // closed before.
    int create(uint64_t initialCount);
    // Wakes every waiter with -9 and returns once none of them is inside
    // the semaphore any more, so the object may be destroyed right after.
    void close();
    // Releases one count: 0, or -9 when not created or closed.
    int post();
    // Takes a count without waiting: 0, or -9 when none was there or closed.
    int tryWait();
    // Waits at most ms milliseconds (monotonic clock): 0, -8 when the time
    // ran out, -9 when closed or never created.
    int waitFor(uint32_t ms);
    // Waits without limit: 0, or -9 when closed or never created.
    int wait();
    // Takes every count there is without waiting.
    void drain();

    bool isValid() const;
    bool isClosed() const;
    uint64_t count() const;

private:
    bool usable() const { return m_valid.load() && !m_closed.load(); }
    // Takes one count when there is one, without the mutex.
    bool takeOne();
    // The slow path of wait and waitFor: sleeps on the condition variable.
    template <typename Sleep>
    int waitSlow(Sleep sleep);

    // A count is taken and given with atomic operations; only a thread that
    // has to sleep takes the mutex, and a post takes it only when some
    // thread sleeps.
    std::atomic<uint64_t> m_count{0};
    std::atomic<uint32_t> m_sleepers{0};
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_valid{false};
    std::mutex m_mutex;
    std::condition_variable m_available;
    std::condition_variable m_left;
};

} // namespace uni::osal
