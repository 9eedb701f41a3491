#pragma once
// TEDS contents are bit streams without byte alignment: fields of any width
// follow each other, least significant bit first, the first field starting
// at bit 0 of byte 0. The bit writer builds such a stream in a zeroed
// buffer of its own (TEDS images for sensors, Basic TEDS values for
// simulated sensors).

#include <cstddef>
#include <cstdint>
#include <memory>

namespace teds {

class BitWriter {
public:
    // Owns size zero bytes; the cursor stands at bit 0 of the first byte.
    explicit BitWriter(size_t size);
    BitWriter(const BitWriter&) = delete;
    BitWriter& operator=(const BitWriter&) = delete;

    // True while a bit can still be written.
    bool canWrite() const { return m_byte < m_size; }
    // Sets or clears the bit at the cursor (the other bits of the byte stay)
    // and advances; false without effect once the last byte is full.
    bool writeBit(bool bit);
    // Writes bits 0 .. count-1 of value one after the other; false at the
    // first bit that no longer fits (the bits before it stay written).
    bool writeBits(unsigned count, uint64_t value);

    // The image: always the whole buffer.
    const uint8_t* data() const { return m_data.get(); }
    const uint8_t* end() const { return m_data.get() + m_size; }
    size_t size() const { return m_size; }

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size;
    size_t m_byte = 0;
    unsigned m_bit = 0;
};

} // namespace teds
