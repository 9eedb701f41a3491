#pragma once
#include <cstdint>
#include <deque>
#include <vector>

namespace uni {

// Hands out unsigned 32-bit identifiers, lowest first and never two at
// once. The free list starts as 1 ... 64 and is refilled with the next 64
// numbers when it runs out. A released identifier goes to the end of the
// free list, so it comes back only after the free ones before it.
class IdPool {
public:
    IdPool();
    uint32_t acquire();
    // Unknown identifiers are ignored.
    void release(uint32_t id);

private:
    void refill();

    std::vector<uint32_t> m_inUse;
    std::deque<uint32_t> m_free;
};

} // namespace uni
