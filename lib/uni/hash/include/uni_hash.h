#pragma once
// Digests of the network protocol's packets: SHA3 (256, 384 or 512 bits)
// with the protocol's padding rule. The closing byte 0x06 is absorbed like
// a message byte and the block is then filled with zeros up to a last byte
// 0x80; when 0x06 lands on the last byte of a block, that block is
// permuted at once and zeros and 0x80 fill one more. So a message of
// rate - 1 bytes modulo the rate (135 modulo 136 for SHA3-256) has another
// digest than FIPS 202 gives; every other length has the standard one.
// The remote systems compute digests the same way.

#include <cstddef>
#include <cstdint>

namespace uni {

class Hash {
public:
    // 256, 384 or 512: sets the digest size and resets, 0. Otherwise -5,
    // and nothing changes.
    int setBits(int bits);
    virtual void reset() = 0;
    virtual void update(const void* data, size_t count);
    virtual void final() = 0;
    virtual ~Hash() = default;
    virtual void absorbByte(uint8_t byte) = 0;
    // The digest byte at position; 0 at or beyond the digest length.
    virtual uint8_t digestByte(size_t position) const = 0;

    // Copies the digest into buffer once final() ran; else leaves it alone.
    void getDigest(void* buffer) const;
    // True when finished and bytes start with the digest.
    bool compare(const void* bytes) const;

    int bits() const { return m_bits; }
    size_t digestLength() const { return m_digestLength; }
    uint64_t total() const { return m_total; }
    bool finished() const { return m_finished; }

protected:
    Hash(int bits) : m_bits(bits), m_digestLength(static_cast<size_t>(bits) / 8) {}

    int m_bits;
    uint64_t m_total = 0;
    bool m_finished = false;
    size_t m_digestLength;
};

class HashSHA3 : public Hash {
public:
    HashSHA3() : Hash(256) { reset(); }

    void reset() override;
    // Byte by byte up to a lane boundary, then whole lanes: the same as
    // absorbing each byte, faster.
    void update(const void* data, size_t count) override;
    void final() override;
    void absorbByte(uint8_t byte) override;
    uint8_t digestByte(size_t position) const override;

    size_t rate() const { return m_rate; }

private:
    uint64_t m_position = 0;
    size_t m_rate = 136;
    uint64_t m_state[25];
    uint8_t m_digest[64];
};

// The Keccak-f[1600] permutation (24 rounds) on 25 lanes.
void keccakF1600(uint64_t state[25]);

} // namespace uni
