/*
 * Compares digests with fixed values and with a vector file, then checks how setBits, update and
 * final change the object's state. digestOf and digestByteWise each run a whole message through a
 * fresh hash, one in bulk and one byte by byte, so a vector that fails in only one of them points
 * to that path.
 */
#include "uni_hash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The hash must be finished: before final() getDigest writes nothing and the text would be all
// zeros.
std::string hex(const uni::Hash& hash)
{
    std::vector<uint8_t> digest(hash.digestLength());
    hash.getDigest(digest.data());
    std::string text;
    char pair[3];
    for (uint8_t byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

std::string digestOf(const std::string& message, int bits = 256)
{
    uni::HashSHA3 hash;
    EXPECT_EQ(hash.setBits(bits), 0);
    hash.update(message.data(), message.size());
    hash.final();
    return hex(hash);
}

// The same message absorbed one byte per call, through the per-byte path only.
std::string digestByteWise(const std::string& message, int bits)
{
    uni::HashSHA3 hash;
    hash.setBits(bits);
    for (char c : message)
        hash.absorbByte(static_cast<uint8_t>(c));
    hash.final();
    return hex(hash);
}

TEST(HashSHA3Test, KnownDigests)
{
    // 135 and 271 (136 + 135) put 0x06 on the last byte of a block. 134 leaves room for both
    // padding bytes, and 136 starts a new block.
    const std::pair<std::string, const char*> cases[] = {
        {"", "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
        {"abc", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
        // 0x06 ends the block: one more block (FIPS 202 gives 8094bb53...).
        {std::string(135, 'a'), "d04ad3ea6dd566c44bddee03ae94243120a163b4515a0dee15009e3be94bc493"},
        {std::string(271, 'a'), "32e9fb9532cd9edd17587384d8311bc89b9b6373045beaa5a8e0baf307716d09"},
        // FIPS 202 values.
        {std::string(134, 'a'), "58b970c37ac2d65b599b691868a61401a501c40f235d55f059d39a942f41dcee"},
        {std::string(136, 'a'), "3fc5559f14db8e453a0a3091edbd2bc25e11528d81c66fa570a4efdcc2695ee1"},
    };
    for (const auto& [message, digest] : cases)
        EXPECT_EQ(digestOf(message), digest) << message.size() << " bytes";
}

TEST(HashSHA3Test, VectorFileForEveryLength)
{
    std::ifstream in(UNI_SHA3_VECTORS);
    ASSERT_TRUE(in) << UNI_SHA3_VECTORS;
    std::string pattern;
    // 31 is odd, so the byte values repeat only after 256 steps and the lanes within a block
    // differ from each other.
    for (int i = 0; i < 301; ++i)
        pattern += static_cast<char>((i * 31 + 7) & 0xFF);
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream row(line);
        int bits = 0;
        size_t length = 0;
        std::string digest;
        row >> bits >> length >> digest;
        const std::string message = pattern.substr(0, length);
        EXPECT_EQ(digestOf(message, bits), digest) << bits << " bits, " << length << " bytes";
        EXPECT_EQ(digestByteWise(message, bits), digest) << bits << " bits, " << length << " bytes, byte-wise";
        ++rows;
    }
    // Without this count a truncated or empty vector file would pass with hardly anything
    // compared.
    EXPECT_EQ(rows, 3 * 301);
}

TEST(HashSHA3Test, SplitUpdatesGiveTheSameDigest)
{
    std::string message;
    for (int i = 0; i < 700; ++i)
        message += static_cast<char>(i * 13);
    const std::string whole = digestOf(message, 384);
    // At 384 bits the rate is 104, so the splits lie around a lane end (7, 8, 9) and a block end
    // (103, 104, 105). The 5 bytes that follow complete a lane after 3 and cross the block end
    // after 103.
    for (size_t first : {1u, 3u, 7u, 8u, 9u, 103u, 104u, 105u, 333u}) {
        uni::HashSHA3 hash;
        hash.setBits(384);
        hash.update(message.data(), first);
        hash.update(message.data() + first, 5);
        hash.update(message.data() + first + 5, message.size() - first - 5);
        hash.final();
        EXPECT_EQ(hex(hash), whole) << first;
        // The padding bytes that final() absorbs must not be counted.
        EXPECT_EQ(hash.total(), message.size());
    }
}

TEST(HashSHA3Test, CompareGetDigestAndSetBits)
{
    uni::HashSHA3 hash;
    EXPECT_EQ(hash.setBits(128), -5);
    EXPECT_EQ(hash.bits(), 256);
    EXPECT_EQ(hash.digestLength(), 32u);
    EXPECT_EQ(hash.rate(), 136u);

    hash.update("abc", 3);
    uint8_t expected[32];
    for (int i = 0; i < 32; ++i)
        expected[i] = 0;
    EXPECT_FALSE(hash.compare(expected));  // not finished
    uint8_t untouched[32];
    std::fill(std::begin(untouched), std::end(untouched), 0xEE);
    // Before final() the buffer has to keep its filler.
    hash.getDigest(untouched);
    EXPECT_EQ(untouched[0], 0xEE);

    hash.final();
    hash.getDigest(expected);
    EXPECT_EQ(expected[0], 0x3a);
    EXPECT_EQ(hash.digestByte(31), 0x32);
    EXPECT_EQ(hash.digestByte(32), 0);
    EXPECT_TRUE(hash.compare(expected));
    // One flipped bit in the last byte shows that compare looks at the whole digest.
    expected[31] ^= 1;
    EXPECT_FALSE(hash.compare(expected));

    EXPECT_EQ(hash.setBits(512), 0);
    EXPECT_FALSE(hash.finished());
    EXPECT_EQ(hash.rate(), 72u);
    // Nothing was absorbed since setBits, so this is the digest of the empty message; a remainder
    // of "abc" in the state would change it.
    hash.final();
    EXPECT_EQ(hex(hash), "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a6"
                         "15b2123af1f5f94c11e3e9402c3ac558f500199d95b6d3e301758586281dcd26");
}

} // namespace
