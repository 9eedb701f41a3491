#include "uni_semaphore.h"

#include "uni_osal_result.h"

#include <chrono>

namespace uni::osal {

Semaphore::~Semaphore() { close(); }

int Semaphore::create(uint64_t initialCount) {
    std::lock_guard lock(m_mutex);
    if (m_closed.load()) return OSAL_ERROR;
    m_count.store(initialCount);
    m_valid.store(true);
    return OSAL_OK;
}

void Semaphore::close() {
    std::unique_lock lock(m_mutex);
    m_closed.store(true);
    m_valid.store(false);
    m_available.notify_all();
    m_left.wait(lock, [this] { return m_sleepers.load() == 0; });
}

int Semaphore::post() {
    if (!usable()) return OSAL_ERROR;
    m_count.fetch_add(1);
    // Both the increment and this read are sequentially consistent: a
    // sleeper that registered after the read sees the count on its check.
    if (m_sleepers.load() > 0) {
        std::lock_guard lock(m_mutex);
        m_available.notify_one();
    }
    return OSAL_OK;
}

bool Semaphore::takeOne() {
    uint64_t count = m_count.load();
    while (count > 0) {
        if (m_count.compare_exchange_weak(count, count - 1)) return true;
    }
    return false;
}

int Semaphore::tryWait() {
    if (!usable() || !takeOne()) return OSAL_ERROR;
    return OSAL_OK;
}

template <typename Sleep>
int Semaphore::waitSlow(Sleep sleep) {
    std::unique_lock lock(m_mutex);
    m_sleepers.fetch_add(1);
    int result = OSAL_ETIMEOUT;
    for (;;) {
        if (!usable()) {
            result = OSAL_ERROR;
            break;
        }
        if (takeOne()) {
            result = OSAL_OK;
            break;
        }
        if (!sleep(lock)) break; // time ran out
    }
    if (m_sleepers.fetch_sub(1) == 1 && m_closed.load()) m_left.notify_all();
    return result;
}

int Semaphore::waitFor(uint32_t ms) {
    if (!usable()) return OSAL_ERROR;
    if (takeOne()) return OSAL_OK;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    return waitSlow([&](std::unique_lock<std::mutex>& lock) {
        return m_available.wait_until(lock, deadline) == std::cv_status::no_timeout ||
               std::chrono::steady_clock::now() < deadline;
    });
}

int Semaphore::wait() {
    if (!usable()) return OSAL_ERROR;
    if (takeOne()) return OSAL_OK;
    return waitSlow([&](std::unique_lock<std::mutex>& lock) {
        m_available.wait(lock);
        return true;
    });
}

void Semaphore::drain() {
    if (usable()) m_count.store(0);
}

bool Semaphore::isValid() const { return m_valid.load(); }

bool Semaphore::isClosed() const { return m_closed.load(); }

uint64_t Semaphore::count() const { return m_count.load(); }

} // namespace uni::osal
