#pragma once
#include <mutex>

namespace uni::osal {

// A lock that the thread holding it may take again (each enter needs its
// leave), as the critical sections the support library's users expect.
class CriticalSection {
public:
    // The lock lives with the object, so making and removing it needs no
    // further step; the two calls are kept for code written against them.
    void initialise() {}
    void remove() {}
    void enter() { m_mutex.lock(); }
    void leave() { m_mutex.unlock(); }

    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

private:
    std::recursive_mutex m_mutex;
};

} // namespace uni::osal
