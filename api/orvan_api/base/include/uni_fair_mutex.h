#pragma once
// A mutex that callers take in the order they asked for it: each caller
// draws a ticket and waits until the tickets before it have held and
// released the lock. A caller that keeps calling cannot take the lock again
// ahead of one already waiting, so no caller waits longer than the holds
// queued before it. Meets the standard Lockable requirements
// (std::lock_guard, std::unique_lock).

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace uni {

class FairMutex {
public:
    FairMutex() = default;
    FairMutex(const FairMutex&) = delete;
    FairMutex& operator=(const FairMutex&) = delete;

    void lock()
    {
        std::unique_lock<std::mutex> guard(m_state);
        const uint64_t ticket = m_next++;
        m_turn.wait(guard, [&] { return m_serving == ticket; });
    }

    // Takes the lock only when nobody holds it or waits for it.
    bool try_lock()
    {
        std::lock_guard<std::mutex> guard(m_state);
        if (m_serving != m_next)
            return false;
        ++m_next;
        return true;
    }

    void unlock()
    {
        {
            std::lock_guard<std::mutex> guard(m_state);
            ++m_serving;
        }
        m_turn.notify_all();
    }

    // Callers waiting for the lock now (not counting the holder).
    uint64_t waiting() const
    {
        std::lock_guard<std::mutex> guard(m_state);
        return m_next - m_serving - (m_next != m_serving ? 1 : 0);
    }

private:
    mutable std::mutex m_state;
    std::condition_variable m_turn;
    uint64_t m_next = 0;     // the ticket the next caller draws
    uint64_t m_serving = 0;  // the ticket that holds the lock (or may take it)
};

} // namespace uni
