/*
 * XORs message bytes into a state of 25 lanes (200 bytes) and permutes it whenever m_rate bytes
 * have gone in; final() pads, which ends in one last permutation, and copies the digest out of the
 * state. The bulk and the per-byte path share m_position, which selects the lane and shift of the
 * next byte and also counts padding. A message takes any number of updates and then one final();
 * the next message needs reset() or setBits() first.
 */
#include "uni_hash.h"

#include <cstring>

namespace uni {

namespace {

constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808AULL, 0x8000000080008000ULL,
    0x000000000000808BULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008AULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000AULL,
    0x000000008000808BULL, 0x800000000000008BULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800AULL, 0x800000008000000AULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

// Rotation offsets and the lane order of the combined rho and pi steps.
constexpr unsigned kRotations[24] = {1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 2, 14,
                                     27, 41, 56, 8, 25, 43, 62, 18, 39, 61, 20, 44};
constexpr unsigned kPiLanes[24] = {10, 7, 11, 17, 18, 3, 5, 16, 8, 21, 24, 4,
                                   15, 23, 19, 13, 12, 2, 20, 14, 22, 9, 6, 1};

// by must be 1 to 63, as 0 would shift by 64, which is undefined; the offsets in kRotations run
// from 1 to 62.
inline uint64_t rotl(uint64_t value, unsigned by)
{
    return (value << by) | (value >> (64 - by));
}

} // namespace

// The loops have fixed bounds; unrolled, every index is a constant and the
// lanes stay in registers.
void keccakF1600(uint64_t a[25])
{
    for (uint64_t roundConstant : kRoundConstants) {
        uint64_t c[5];
#pragma GCC unroll 5
        // All five column parities are taken before any lane changes, because each lane below is
        // altered by the parities of its two neighbouring columns.
        for (int x = 0; x < 5; ++x)
            c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
#pragma GCC unroll 5
        for (int x = 0; x < 5; ++x) {
            const uint64_t d = c[(x + 4) % 5] ^ rotl(c[(x + 1) % 5], 1);
#pragma GCC unroll 5
            for (int y = 0; y < 25; y += 5)
                a[y + x] ^= d;
        }
        // One chain visits every lane but 0: lane 1 moves to 10, the old 10 to 7, and so on until
        // the old 6 lands in 1. A single carried word is therefore enough.
        uint64_t carried = a[1];
#pragma GCC unroll 24
        for (int i = 0; i < 24; ++i) {
            const unsigned lane = kPiLanes[i];
            const uint64_t next = a[lane];
            a[lane] = rotl(carried, kRotations[i]);
            carried = next;
        }
#pragma GCC unroll 5
        for (int y = 0; y < 25; y += 5) {
            // Each new lane needs the old values of the next two in its row, so the row is copied
            // before it is overwritten.
            uint64_t row[5];
#pragma GCC unroll 5
            for (int x = 0; x < 5; ++x)
                row[x] = a[y + x];
#pragma GCC unroll 5
            for (int x = 0; x < 5; ++x)
                a[y + x] = row[x] ^ (~row[(x + 1) % 5] & row[(x + 2) % 5]);
        }
        a[0] ^= roundConstant;
    }
}

int Hash::setBits(int bits)
{
    if (bits != 256 && bits != 384 && bits != 512)
        return -5;
    m_bits = bits;
    m_digestLength = static_cast<size_t>(bits) / 8;
    // Must follow the new digest length, from which reset() derives the rate.
    reset();
    return 0;
}

void Hash::update(const void* data, size_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        absorbByte(bytes[i]);
    // Only update() counts here; bytes given straight to absorbByte, padding included, do not show
    // in total().
    m_total += count;
}

void Hash::getDigest(void* buffer) const
{
    if (!m_finished)
        return;
    auto* out = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < m_digestLength; ++i)
        out[i] = digestByte(i);
}

bool Hash::compare(const void* bytes) const
{
    if (!m_finished || m_digestLength == 0)
        return false;
    const auto* other = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < m_digestLength; ++i)
        if (digestByte(i) != other[i])
            return false;
    return true;
}

void HashSHA3::reset()
{
    std::memset(m_state, 0, sizeof m_state);
    std::memset(m_digest, 0, sizeof m_digest);
    m_position = 0;
    m_total = 0;
    m_finished = false;
    // Gives 136 for 256 bits (200 - 2 * 32), 104 for 384 and 72 for 512.
    m_rate = 200 - 2 * m_digestLength;
}

void HashSHA3::absorbByte(uint8_t byte)
{
    const size_t p = m_position % m_rate;
    // Lanes fill from their low byte: position 10 goes to lane 1, shifted by 16.
    m_state[p / 8] ^= static_cast<uint64_t>(byte) << (8 * (p % 8));
    ++m_position;
    if (p + 1 == m_rate)
        keccakF1600(m_state);
}

void HashSHA3::update(const void* data, size_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t i = 0;
    while (i < count && m_position % 8 != 0)
        absorbByte(bytes[i++]);
    // Every rate is a whole number of lanes, so a lane never straddles a
    // block and the permutation falls where absorbByte would apply it.
    size_t p = m_position % m_rate;
    while (count - i >= 8) {
        uint64_t lane;
        // Copied because the input may lie at any address, where a direct 64-bit read could be
        // misaligned.
        std::memcpy(&lane, bytes + i, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        lane = __builtin_bswap64(lane);
#endif
        m_state[p / 8] ^= lane;
        i += 8;
        m_position += 8;
        p += 8;
        if (p == m_rate) {
            keccakF1600(m_state);
            p = 0;
        }
    }
    while (i < count)
        absorbByte(bytes[i++]);
    m_total += count;
}

void HashSHA3::final()
{
    absorbByte(0x06);
    // The zero bytes up to the block's last byte change no lane and never
    // end a block: only the position moves.
    m_position += m_rate - 1 - m_position % m_rate;
    // Lands on the last byte of the block and so triggers the permutation. For an empty message
    // 0x06 leaves the position at 1, the step above adds 134, and 0x80 goes to byte 135.
    absorbByte(0x80);
    // The longest digest, 64 bytes, is shorter than the smallest rate, 72, so one block of output
    // is enough.
    for (size_t i = 0; i < m_digestLength; ++i)
        m_digest[i] = static_cast<uint8_t>(m_state[i / 8] >> (8 * (i % 8)));
    m_finished = true;
}

uint8_t HashSHA3::digestByte(size_t position) const
{
    return position < m_digestLength ? m_digest[position] : 0;
}

} // namespace uni
