#include "uni_id_pool.h"

#include <algorithm>

namespace uni {

IdPool::IdPool() { refill(); }

void IdPool::refill() {
    // The free list is empty only when every identifier made so far is in
    // use, so the in-use count is the highest one made.
    const auto base = static_cast<uint32_t>(m_inUse.size());
    for (uint32_t i = 1; i <= 64; ++i) m_free.push_back(base + i);
}

uint32_t IdPool::acquire() {
    const uint32_t id = m_free.front();
    m_free.pop_front();
    m_inUse.push_back(id);
    if (m_free.empty()) refill();
    return id;
}

void IdPool::release(uint32_t id) {
    const auto it = std::find(m_inUse.begin(), m_inUse.end(), id);
    if (it == m_inUse.end()) return;
    m_inUse.erase(it);
    m_free.push_back(id);
}

} // namespace uni
