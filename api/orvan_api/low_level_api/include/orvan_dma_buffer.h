#pragma once
// Owned, zero-filled memory for frame and ring buffers of a board.

#include <cstddef>

namespace orvan {

class Allocator {
public:
    Allocator() = default;
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;
    ~Allocator() { deallocate(); }

    // Replaces the memory held by bytes zero bytes; null (and nothing
    // held) when bytes is 0 or the memory cannot be had.
    void* allocate(size_t bytes);

    // Frees the memory and clears the pointer.
    void deallocate();

    void* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};

} // namespace orvan
