#include "uni_semaphore.h"

#include "uni_osal_result.h"

#include <chrono>

namespace uni::osal {

Semaphore::~Semaphore() { close(); }

int Semaphore::create(uint64_t initialCount) {
    std::lock_guard lock(m_mutex);
    if (m_closed) return OSAL_ERROR;
    m_count = initialCount;
    m_valid = true;
    return OSAL_OK;
}

void Semaphore::close() {
    std::unique_lock lock(m_mutex);
    m_closed = true;
    m_valid = false;
    m_available.notify_all();
    m_left.wait(lock, [this] { return m_waiters == 0; });
}

int Semaphore::post() {
    std::lock_guard lock(m_mutex);
    if (!usable()) return OSAL_ERROR;
    ++m_count;
    m_available.notify_one();
    return OSAL_OK;
}

int Semaphore::tryWait() {
    std::lock_guard lock(m_mutex);
    if (!usable() || m_count == 0) return OSAL_ERROR;
    --m_count;
    return OSAL_OK;
}

int Semaphore::waitFor(uint32_t ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock lock(m_mutex);
    ++m_waiters;
    const bool ready = m_available.wait_until(lock, deadline, [this] { return !usable() || m_count > 0; });
    int result;
    if (!usable()) {
        result = OSAL_ERROR;
    } else if (!ready) {
        result = OSAL_ETIMEOUT;
    } else {
        --m_count;
        result = OSAL_OK;
    }
    if (--m_waiters == 0 && m_closed) m_left.notify_all();
    return result;
}

int Semaphore::wait() {
    std::unique_lock lock(m_mutex);
    ++m_waiters;
    m_available.wait(lock, [this] { return !usable() || m_count > 0; });
    int result = OSAL_ERROR;
    if (usable()) {
        --m_count;
        result = OSAL_OK;
    }
    if (--m_waiters == 0 && m_closed) m_left.notify_all();
    return result;
}

void Semaphore::drain() {
    std::lock_guard lock(m_mutex);
    if (usable()) m_count = 0;
}

bool Semaphore::isValid() const {
    std::lock_guard lock(m_mutex);
    return m_valid;
}

bool Semaphore::isClosed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

uint64_t Semaphore::count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

} // namespace uni::osal
