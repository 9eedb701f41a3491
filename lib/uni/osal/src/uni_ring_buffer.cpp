#include "uni_ring_buffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace uni {

RingBuffer::~RingBuffer() { freeStorage(); }

void RingBuffer::freeStorage() {
    if (!m_storage) return;
    if (m_mapped) {
        munmap(m_storage, m_size);
    } else {
        std::free(m_storage);
    }
    m_storage = nullptr;
}

bool RingBuffer::resize(uint64_t size) {
    if (size == m_size) return true;
    if (size == 0) {
        release();
        return true;
    }
    void* storage = nullptr;
    bool mapped = false;
#ifdef MAP_32BIT
    storage = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (storage == MAP_FAILED) {
        storage = nullptr;
    } else {
        mapped = true;
    }
#endif
    if (!storage) storage = std::malloc(size);
    if (!storage) return false;
    freeStorage();
    m_storage = static_cast<uint8_t*>(storage);
    m_mapped = mapped;
    m_size = size;
    m_end = m_storage + size;
    reset();
    return true;
}

void RingBuffer::reset() {
    m_write = m_storage;
    m_read = m_storage;
    m_free = m_size;
    m_flags = 0;
    m_overflow = false;
}

void RingBuffer::release() {
    freeStorage();
    m_size = 0;
    m_end = nullptr;
    reset();
}

uint8_t* RingBuffer::advance(uint8_t* position, uint64_t n) const {
    const uint64_t offset = static_cast<uint64_t>(position - m_storage) + n;
    return m_storage + (offset >= m_size ? offset - m_size : offset);
}

void RingBuffer::produce(uint64_t n) {
    if (n == 0) return;
    if (n <= m_free) {
        m_free -= n;
        m_write = advance(m_write, n);
        return;
    }
    m_overflow = true;
    m_free = 0;
    m_write = m_read;
}

void RingBuffer::consume(uint64_t n) {
    if (n == 0) return;
    if (n < usedCount()) {
        m_free += n;
        m_read = advance(m_read, n);
        return;
    }
    m_free = m_size;
    m_read = m_write;
}

} // namespace uni
