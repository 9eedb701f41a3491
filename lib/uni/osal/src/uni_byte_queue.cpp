#include "uni_byte_queue.h"

#include <algorithm>
#include <cstring>

namespace uni {

void ByteQueue::addChunk(uint32_t needed) {
    while (m_chunkSize < needed) m_chunkSize *= 2;
    Chunk chunk;
    chunk.bytes.resize(m_chunkSize);
    m_chunks.push_back(std::move(chunk));
}

void ByteQueue::append(uint32_t length, const void* source) {
    const auto* from = static_cast<const uint8_t*>(source);
    while (length > 0) {
        if (m_chunks.empty() || m_chunks.back().write == m_chunks.back().bytes.size()) addChunk(length);
        Chunk& last = m_chunks.back();
        const uint32_t room = static_cast<uint32_t>(last.bytes.size()) - last.write;
        const uint32_t n = std::min(room, length);
        std::memcpy(last.bytes.data() + last.write, from, n);
        last.write += n;
        m_total += n;
        from += n;
        length -= n;
    }
}

uint32_t ByteQueue::take(uint32_t length, void* destination) {
    auto* to = static_cast<uint8_t*>(destination);
    uint32_t taken = 0;
    while (length > 0 && !m_chunks.empty()) {
        Chunk& first = m_chunks.front();
        const uint32_t n = std::min(length, first.write - first.read);
        if (n > 0) {
            if (to) {
                std::memcpy(to, first.bytes.data() + first.read, n);
                to += n;
            }
            first.read += n;
            m_total -= n;
            length -= n;
            taken += n;
        }
        // A chunk filled up and read up is of no further use.
        if (first.read == first.bytes.size()) {
            m_chunks.pop_front();
        } else if (n == 0) {
            break;
        }
    }
    return taken;
}

void ByteQueue::clear() {
    m_chunks.clear();
    m_total = 0;
    m_chunkSize = kInitialChunkSize;
}

std::vector<uint32_t> ByteQueue::chunkLimits() const {
    std::vector<uint32_t> limits;
    for (const Chunk& chunk : m_chunks) limits.push_back(static_cast<uint32_t>(chunk.bytes.size()));
    return limits;
}

} // namespace uni
