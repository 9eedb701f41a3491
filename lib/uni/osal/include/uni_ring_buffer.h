#pragma once
#include <cstdint>

namespace uni {

// Byte ring written and read in place by its users: the writer fills bytes
// at writePointer() (in at most two pieces, up to storageEnd() and then from
// storageBegin()) and calls produce; the reader does the same with
// readPointer() and consume. Storage lies below 4 GiB where the kernel
// grants it, so 32-bit buffer addresses can name it. No lock: its owner
// guards it.
class RingBuffer {
public:
    RingBuffer() = default;
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // New storage of size bytes, emptied. The same size changes nothing;
    // 0 releases the storage. False when the storage could not be had; the
    // old storage and contents then stay.
    bool resize(uint64_t size);
    // Empties the buffer and clears the flag word and the overflow flag.
    void reset();
    // Frees the storage; the size becomes 0.
    void release();

    // The caller wrote n bytes at the write position. More than the free
    // count loses data: the overflow flag is set and the buffer is full.
    void produce(uint64_t n);
    // The caller read n bytes at the read position. The used count or more
    // empties the buffer.
    void consume(uint64_t n);

    uint64_t size() const { return m_size; }
    uint64_t usedCount() const { return m_size - m_free; }
    uint64_t freeCount() const { return m_free; }
    uint8_t* readPointer() const { return m_read; }
    uint8_t* writePointer() const { return m_write; }
    uint8_t* storageBegin() const { return m_storage; }
    uint8_t* storageEnd() const { return m_end; }
    bool overflow() const { return m_overflow; }
    uint32_t flags() const { return m_flags; }
    void setFlags(uint32_t flags) { m_flags = flags; }

private:
    uint8_t* advance(uint8_t* position, uint64_t n) const;
    void freeStorage();

    uint64_t m_size = 0;
    uint8_t* m_storage = nullptr;
    uint8_t* m_end = nullptr;
    uint8_t* m_write = nullptr;
    uint8_t* m_read = nullptr;
    uint64_t m_free = 0;
    uint32_t m_flags = 0;
    bool m_overflow = false;
    bool m_mapped = false; // storage from mmap rather than the heap
};

} // namespace uni
