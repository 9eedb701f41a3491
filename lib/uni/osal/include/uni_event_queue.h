#pragma once
#include "uni_byte_queue.h"
#include "uni_semaphore.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace uni {

// Thread-safe queue of events, each an id and an opaque payload copied in
// by post/send and out by read. Posters take the queue lock only for the
// append. The consumer holds the lock from a successful wait until done, so
// posters block while an event is being processed; it must call done after
// every successful wait and must not send to its own queue.
namespace detail {

// The queue lock: a mutex that its holder may take again, and that spins a
// little before it sleeps, because the consumer holds it only for the time
// it takes to read one event and posters would otherwise fall asleep on
// nearly every post.
class QueueLock {
public:
    void lock();
    void unlock();

private:
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    uint32_t m_depth = 0;
};

} // namespace detail

class EventQueue {
public:
    static constexpr uint32_t INFINITE = 0xFFFFFFFF;

    EventQueue();
    // Clears the queue and closes both semaphores: a blocked send and a
    // waiting consumer wake with -9. Returns once no caller is inside.
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Queues an asynchronous event; returns at once.
    void post(uint32_t id, const void* payload, uint32_t length);
    // Queues a synchronous event and blocks until the consumer's done for
    // it: 0, or -9 when the queue was destroyed first.
    int send(uint32_t id, const void* payload, uint32_t length);
    // Takes the oldest event: 0 asynchronous, 1 synchronous (the caller
    // then holds the queue until done), -8 when the time ran out, -9 when a
    // poll (timeout 0) found nothing or the queue is closed. INFINITE waits
    // without limit.
    int wait(uint32_t& id, uint32_t& length, uint32_t timeoutMs);
    // Copies up to capacity unread payload bytes of the current event:
    // the count, or -14 when none is left.
    int read(void* buffer, uint32_t capacity);
    // Finishes the current event: its unread bytes are dropped, a
    // synchronous sender is released, the queue lock is given back. Does
    // nothing on a thread that holds no event.
    void done();
    // Drops every queued event.
    void clear();

    // Events queued and not yet done.
    size_t pendingCount() const;

    // The payload store, for looking at its chunks.
    const ByteQueue& payloadStore() const { return m_payloads; }

private:
    struct Entry {
        uint32_t id;
        bool synchronous;
        uint32_t length;
    };
    void append(uint32_t id, bool synchronous, const void* payload, uint32_t length);
    void enter();
    void leave();

    osal::Semaphore m_count;
    mutable detail::QueueLock m_lock;
    std::deque<Entry> m_entries;
    ByteQueue m_payloads;
    osal::Semaphore m_acknowledge;
    Entry m_current{0, false, 0};
    std::atomic<std::thread::id> m_holder{};
    std::atomic<uint32_t> m_postersWaiting{0};

    // Callers inside wait/send, so that destruction waits for them.
    std::mutex m_callersMutex;
    std::condition_variable m_callersLeft;
    uint32_t m_callers = 0;
};

} // namespace uni
