#include "uni_event_queue.h"

#include "uni_osal_result.h"

#include <algorithm>

namespace uni {

namespace {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

namespace detail {

void QueueLock::lock() {
    const auto self = std::this_thread::get_id();
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_depth;
        return;
    }
    bool taken = false;
    for (int i = 0; i < 200 && !taken; ++i) {
        taken = m_mutex.try_lock();
        if (!taken) CpuRelax();
    }
    if (!taken) m_mutex.lock();
    m_owner.store(self, std::memory_order_relaxed);
    m_depth = 1;
}

void QueueLock::unlock() {
    if (--m_depth == 0) {
        m_owner.store(std::thread::id{}, std::memory_order_relaxed);
        m_mutex.unlock();
    }
}

} // namespace detail

EventQueue::EventQueue() {
    m_count.create(0);
    m_acknowledge.create(0);
}

EventQueue::~EventQueue() {
    clear();
    m_acknowledge.close();
    m_count.close();
    std::unique_lock lock(m_callersMutex);
    m_callersLeft.wait(lock, [this] { return m_callers == 0; });
}

void EventQueue::enter() {
    std::lock_guard lock(m_callersMutex);
    ++m_callers;
}

void EventQueue::leave() {
    std::lock_guard lock(m_callersMutex);
    if (--m_callers == 0) m_callersLeft.notify_all();
}

void EventQueue::append(uint32_t id, bool synchronous, const void* payload, uint32_t length) {
    if (!payload) length = 0;
    m_postersWaiting.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(m_lock);
    m_postersWaiting.fetch_sub(1, std::memory_order_relaxed);
    m_entries.push_back(Entry{id, synchronous, length});
    if (length > 0) m_payloads.append(length, payload);
    m_count.post();
}

void EventQueue::post(uint32_t id, const void* payload, uint32_t length) { append(id, false, payload, length); }

int EventQueue::send(uint32_t id, const void* payload, uint32_t length) {
    enter();
    append(id, true, payload, length);
    const int result = m_acknowledge.wait();
    leave();
    return result;
}

int EventQueue::wait(uint32_t& id, uint32_t& length, uint32_t timeoutMs) {
    enter();
    int result;
    for (;;) {
        if (timeoutMs == INFINITE) {
            result = m_count.wait();
        } else if (timeoutMs == 0) {
            result = m_count.tryWait();
        } else {
            result = m_count.waitFor(timeoutMs);
        }
        // Posters waiting for the lock go first, so that a busy consumer
        // does not keep them asleep event after event.
        for (int i = 0; i < 1000 && m_postersWaiting.load(std::memory_order_relaxed) > 0; ++i) CpuRelax();
        m_lock.lock();
        if (result != osal::OSAL_OK) {
            m_current = Entry{0, false, 0};
            m_lock.unlock();
            break;
        }
        if (m_entries.empty()) {
            // A clear emptied the queue between taking the count and the lock.
            m_lock.unlock();
            if (timeoutMs == INFINITE) continue;
            result = timeoutMs == 0 ? osal::OSAL_ERROR : osal::OSAL_ETIMEOUT;
            break;
        }
        m_current = m_entries.front();
        id = m_current.id;
        length = m_current.length;
        m_holder.store(std::this_thread::get_id());
        result = m_current.synchronous ? 1 : 0;
        break;
    }
    leave();
    return result;
}

int EventQueue::read(void* buffer, uint32_t capacity) {
    if (m_holder.load() != std::this_thread::get_id()) return osal::OSAL_ENODATA;
    if (m_current.length == 0) return osal::OSAL_ENODATA;
    if (!buffer) return osal::OSAL_EOBJECT;
    const uint32_t n = m_payloads.take(std::min(capacity, m_current.length), buffer);
    m_current.length -= n;
    return static_cast<int>(n);
}

void EventQueue::done() {
    if (m_holder.load() != std::this_thread::get_id()) return;
    if (m_current.synchronous) m_acknowledge.post();
    if (!m_entries.empty()) m_entries.pop_front(); // a clear in between left nothing
    m_payloads.take(m_current.length, nullptr);
    m_current = Entry{0, false, 0};
    m_holder.store(std::thread::id{});
    m_lock.unlock();
}

size_t EventQueue::pendingCount() const {
    std::lock_guard lock(m_lock);
    return m_entries.size();
}

void EventQueue::clear() {
    std::lock_guard lock(m_lock);
    m_count.drain();
    m_entries.clear();
    m_payloads.clear();
    m_acknowledge.drain();
    m_current = Entry{0, false, 0};
}

} // namespace uni
