#pragma once
// Byte buffers: an abstract interface and a zero-filled buffer that owns
// its bytes.

#include "uni_noncopyable.h"

#include <cstddef>
#include <cstdint>

namespace uni {

class Buffer {
public:
    virtual ~Buffer() = default;

    virtual uint32_t Size() const = 0;
    virtual uint8_t* Data() = 0;
    virtual const uint8_t* Data() const = 0;

    // Address of byte index; throws std::out_of_range "index out of range"
    // unless index is below Size().
    uint8_t* At(uint32_t index);
    const uint8_t* At(uint32_t index) const;

    // Sets every byte to 0.
    void Clear();
};

class ManagedBuffer : public Buffer, public NonCopyable {
public:
    ManagedBuffer() = default;
    ~ManagedBuffer() override;

    // Only while empty: allocates size zero bytes and returns size. Returns
    // 0 without change when the buffer already holds bytes, for size 0, and
    // when the memory cannot be had.
    uint32_t Allocate(uint32_t size);

    // Frees the bytes; the buffer is empty afterwards.
    void Free();

    uint32_t Size() const override { return m_size; }
    uint8_t* Data() override { return m_data; }
    const uint8_t* Data() const override { return m_data; }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

} // namespace uni
