#include "tedsbits.h"

namespace teds {

BitStream::~BitStream()
{
    if (m_owns)
        delete[] m_data;
}

BitWriter::BitWriter(size_t size) : BitStream(new uint8_t[size](), size, true) {}

void BitStream::advance()
{
    if (m_bit < 7) {
        ++m_bit;
    } else {
        m_bit = 0;
        ++m_byte;
    }
}

unsigned BitStream::readBit()
{
    if (!hasMore())
        return 0;
    const unsigned bit = (m_data[m_byte] >> m_bit) & 1u;
    advance();
    return bit;
}

uint64_t BitStream::readBits(unsigned count)
{
    if (count > 64)
        count = 64;
    uint64_t value = 0;
    unsigned pos = 0;
    while (pos < count) {
        if (m_bit == 0 && count - pos >= 8 && hasMore()) {
            value |= uint64_t{m_data[m_byte]} << pos;
            ++m_byte;
            pos += 8;
        } else {
            value |= uint64_t{readBit()} << pos;
            ++pos;
        }
    }
    return value;
}

bool BitStream::writeBit(bool bit)
{
    if (!canWrite())
        return false;
    const uint8_t mask = static_cast<uint8_t>(1u << m_bit);
    if (bit)
        m_data[m_byte] |= mask;
    else
        m_data[m_byte] &= static_cast<uint8_t>(~mask);
    advance();
    return true;
}

bool BitStream::writeBits(unsigned count, uint64_t value)
{
    for (unsigned i = 0; i < count; ++i) {
        const bool bit = i < 64 && ((value >> i) & 1u) != 0;
        if (!writeBit(bit))
            return false;
    }
    return true;
}

} // namespace teds
