#pragma once
#include <cstdint>
#include <deque>
#include <vector>

namespace uni {

// First-in first-out store of bytes in chunks. A new chunk is at least as
// large as the bytes still to be stored, the chunk size doubling from 128
// until it covers them and keeping that value for later chunks, so a burst
// of large payloads needs few allocations. No lock: its owner guards it.
class ByteQueue {
public:
    static constexpr uint32_t kInitialChunkSize = 128;

    // Appends length bytes from source.
    void append(uint32_t length, const void* source);
    // Removes up to length bytes from the front, copying them to
    // destination when one is given; returns the count removed.
    uint32_t take(uint32_t length, void* destination);
    // Empties the store; the chunk size starts over at 128.
    void clear();

    uint32_t size() const { return m_total; }
    uint32_t chunkSize() const { return m_chunkSize; }
    // The capacity (limit) of each chunk, oldest first.
    std::vector<uint32_t> chunkLimits() const;

private:
    struct Chunk {
        std::vector<uint8_t> bytes; // its size is the chunk's limit
        uint32_t write = 0;
        uint32_t read = 0;
    };
    void addChunk(uint32_t needed);

    uint32_t m_chunkSize = kInitialChunkSize;
    uint32_t m_total = 0;
    std::deque<Chunk> m_chunks;
};

} // namespace uni
