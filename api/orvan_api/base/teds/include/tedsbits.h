#pragma once
// TEDS contents are bit streams without byte alignment: fields of any width
// follow each other, least significant bit first, the first field starting
// at bit 0 of byte 0. The bit reader walks such a stream over the caller's
// bytes (decoding); the bit writer builds one in a zeroed buffer of its own
// (TEDS images for sensors, Basic TEDS values for simulated sensors). Both
// share one layout; only a stream that owns its buffer writes.

#include <cstddef>
#include <cstdint>

namespace teds {

class BitStream {
public:
    BitStream(const BitStream&) = delete;
    BitStream& operator=(const BitStream&) = delete;

    // True while the cursor has not passed the end.
    bool hasMore() const { return m_byte < m_size; }
    // True while a bit can still be written: an owned buffer not yet full.
    bool canWrite() const { return m_owns && hasMore(); }

    // The bit at the cursor, then advance; 0 once the end was passed.
    unsigned readBit();
    // The next count (0..64) bits, the first one read becoming bit 0 of the
    // result; bits past the end read as 0. Whole bytes are taken at once
    // while the cursor stands at a byte boundary.
    uint64_t readBits(unsigned count);

    // Sets or clears the bit at the cursor (the other bits of the byte stay)
    // and advances; false without effect when the stream cannot write.
    bool writeBit(bool bit);
    // Writes bits 0 .. count-1 of value one after the other; false at the
    // first bit that cannot be written (the bits before it stay written).
    bool writeBits(unsigned count, uint64_t value);

    // The whole buffer (for a writer: the image, zero where nothing was written).
    const uint8_t* data() const { return m_data; }
    const uint8_t* end() const { return m_data + m_size; }
    size_t size() const { return m_size; }
    // Bits passed so far (size * 8 once the end was passed).
    size_t bitPosition() const { return m_byte * 8 + m_bit; }

protected:
    BitStream(uint8_t* data, size_t size, bool owns) : m_data(data), m_size(size), m_owns(owns) {}
    ~BitStream();

private:
    void advance();

    uint8_t* m_data;
    size_t m_size;
    bool m_owns;
    size_t m_byte = 0; // m_size once the end was passed
    unsigned m_bit = 0;
};

// Reads the caller's bytes, which it neither owns nor releases; never writes.
class BitReader : public BitStream {
public:
    BitReader(const uint8_t* data, size_t size) : BitStream(const_cast<uint8_t*>(data), size, false) {}
};

// Owns size zero bytes; the cursor stands at bit 0 of the first byte.
class BitWriter : public BitStream {
public:
    explicit BitWriter(size_t size);
};

} // namespace teds
