#pragma once
// Owned, zero-filled memory for frame and ring buffers of a board.

#include <cstddef>
#include <cstdint>

namespace orvan {

// Where the pages of buffers whose address travels to the driver come
// from: private anonymous mappings by default; a driver host installs one
// that maps shared memory it can reach too (rings, frame memories, flash
// blocks). map answers whole pages (bytes is a multiple of the page size)
// or null; low asks for pages below 4 GiB where the system can.
struct MemoryProvider {
    void* (*map)(size_t bytes, bool low) = nullptr;
    void (*unmap)(void* address, size_t bytes) = nullptr;
};
// Installs a provider (null: the default one) for allocations made from now on.
void InstallMemoryProvider(const MemoryProvider* provider);

class Allocator {
public:
    Allocator() = default;
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;
    ~Allocator() { deallocate(); }

    // Replaces the memory held by bytes zero bytes; null (and nothing
    // held) when bytes is 0 or the memory cannot be had.
    void* allocate(size_t bytes);

    // As allocate, in whole pages placed in the lowest 4 GiB of the address
    // space where the system can, so that the address fits 32 bits. When the
    // low area is exhausted the pages are taken elsewhere; fitsIn32Bits then
    // tells the caller that the address must not be handed out as 32 bits.
    void* allocateLow(size_t bytes);

    // As allocate, in whole zeroed pages anywhere in the address space (the
    // memory the driver's DMA engines fill). On failure the system's error
    // is logged under the allocator's name.
    void* allocatePages(size_t bytes);

    // Frees the memory and clears the pointer.
    void deallocate();

    void* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool fitsIn32Bits() const { return reinterpret_cast<uintptr_t>(m_data) + m_size <= 0x100000000ull; }

private:
    void* m_data = nullptr;
    size_t m_size = 0;
    size_t m_mappedBytes = 0;  // non-zero: the memory is a page mapping
    const MemoryProvider* m_provider = nullptr;  // who mapped it
};

// Words of one frame in the frame memories of the asynchronous channels.
constexpr uint32_t kCanFrameWords = 8;   // a 32-byte CAN ring entry
constexpr uint32_t kUartFrameWords = 2;

// The frame memory of an asynchronous channel: frameCount frames of
// frameSize 32-bit words in whole pages.
struct AsyncFrameMemory {
    void* buffer = nullptr;     // null while nothing is allocated
    uint32_t frameSize = 0;     // in 32-bit words
    uint32_t frameCount = 0;

    AsyncFrameMemory() = default;
    AsyncFrameMemory(const AsyncFrameMemory&) = delete;
    AsyncFrameMemory& operator=(const AsyncFrameMemory&) = delete;

    // Frees the current memory, then allocates frameSize x frameCount x 4
    // bytes; the new buffer, null when the size is 0, above 4 GiB or the
    // memory cannot be had.
    void* allocate(uint32_t frameSize, uint32_t frameCount);
    bool isAllocated() const { return buffer != nullptr; }
    void* data() const { return buffer; }
    // Frees the memory; the memory is empty afterwards.
    void deallocate();
    size_t sizeInBytes() const { return m_memory.size(); }

private:
    Allocator m_memory;
};

} // namespace orvan
