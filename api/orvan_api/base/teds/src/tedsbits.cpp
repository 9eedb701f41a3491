#include "tedsbits.h"

namespace teds {

BitWriter::BitWriter(size_t size) : m_data(std::make_unique<uint8_t[]>(size)), m_size(size) {}

bool BitWriter::writeBit(bool bit)
{
    if (!canWrite())
        return false;
    const uint8_t mask = static_cast<uint8_t>(1u << m_bit);
    if (bit)
        m_data[m_byte] |= mask;
    else
        m_data[m_byte] &= static_cast<uint8_t>(~mask);
    if (m_bit < 7) {
        ++m_bit;
    } else {
        m_bit = 0;
        ++m_byte;
    }
    return true;
}

bool BitWriter::writeBits(unsigned count, uint64_t value)
{
    for (unsigned i = 0; i < count; ++i) {
        const bool bit = i < 64 && ((value >> i) & 1u) != 0;
        if (!writeBit(bit))
            return false;
    }
    return true;
}

} // namespace teds
