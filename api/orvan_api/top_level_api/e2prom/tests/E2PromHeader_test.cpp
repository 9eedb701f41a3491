/*
 * Checks how E2PromHeader turns stream sizes into header bytes, and header bytes back into stream
 * positions, with no EEPROM involved. The write tests set version, serial and sizes, then examine
 * the pieces that CreateBinStreamsForVersion produces. The read tests follow the order a reader
 * needs: ProcessPrimaryBinStream first, then GetExtendedBlockInfo, CheckExtendedBlockPrefix and
 * ProcessExtendedBinStream. Small builders make valid headers and blocks that a test can spoil in
 * one place, and several refusals are also confirmed through the captured debug records.
 */
#include "E2PromHeader.h"

#include "../../../tests/unit_support/memory_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

E2PromBuffer BufferOf(const Bytes& bytes)
{
    E2PromBuffer buffer = MakeE2PromBuffer(static_cast<uint32_t>(bytes.size()));
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(buffer->Data(), bytes.data(), bytes.size());
    return buffer;
}

Bytes BytesOf(const E2PromBuffer& buffer) { return Bytes(buffer->Data(), buffer->Data() + buffer->Size()); }

// A primary header: tag, length, serial, and the 8 bytes at 24..31.
Bytes Header(uint32_t length, const char* serial, const Bytes& tail, const char* tag = "VANTELIS-PXI")
{
    // The first 24 bytes are fixed, so tail always begins at 24. The copies below take fixed
    // counts: tag must supply 12 bytes and serial 8, or memcpy reads past the literal.
    Bytes bytes(24, 0);
    std::memcpy(bytes.data(), tag, 12);
    e2prom_format::WriteBE32(bytes.data() + 12, length);
    std::memcpy(bytes.data() + 16, serial, 8);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

Bytes Prefix(Bytes bytes, size_t n)
{
    // Works on its own copy of the bytes. An n above the current size would append zeros instead
    // of cutting.
    bytes.resize(n);
    return bytes;
}

// The last four bytes are a big-endian offset: 0x3FC8 is 16328, which is 56 bytes below the end of
// a 16384-byte EEPROM.
const Bytes kExt2 = {'E', 'X', 'T', 2, 0x00, 0x00, 0x3F, 0xC8};

bool HasRecord(const DevLogCapture& log, const std::string& function, const std::string& text)
{
    // The message must match exactly, while function need only occur somewhere in the head, so
    // callers pass just class and method.
    for (const auto& record : log.records())
        if (record.level == "Dbg" && record.message == text && record.head.find(function) != std::string::npos)
            return true;
    return false;
}

TEST(E2PromHeaderTest, WorkedVersion2ExampleGivesTheHeaderAndTheExtendedBlock)
{
    E2PromHeader header;
    header.SetVersionByte(2);
    header.SetSerial("0012AB34");
    header.SetFileSize(0, 1000);
    header.SetFileSize(1, 200);
    std::vector<E2PromBinStream> pieces;
    // Stream 0 follows the 32-byte header and ends at 32 + 1000 = 1032. Another 32 bytes are left
    // free, so stream 1 starts at 1064 = 0x428. The block goes to 16384 - 56 = 16328.
    ASSERT_TRUE(header.CreateBinStreamsForVersion(pieces, 16384));
    ASSERT_EQ(pieces.size(), 2u);

    const Bytes primary = {'V', 'A', 'N', 'T', 'E', 'L', 'I', 'S', '-', 'P', 'X', 'I', 0x00, 0x00, 0x03, 0xE8,
                           0x30, 0x30, 0x31, 0x32, 0x41, 0x42, 0x33, 0x34, 0x45, 0x58, 0x54, 0x02, 0x00, 0x00, 0x3F, 0xC8};
    // In order: marker with version, block length 0x18 = 24, stream 1's offset 0x428 and size 0xC8
    // = 200, the closing marker, and a zero offset for a next block.
    const Bytes extended = {0x45, 0x58, 0x54, 0x02, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x04, 0x28,
                            0x00, 0x00, 0x00, 0xC8, 0x45, 0x58, 0x54, 0x02, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(pieces[0].offset, 0u);
    EXPECT_EQ(BytesOf(pieces[0].data), primary);
    EXPECT_EQ(pieces[1].offset, 16328u);
    EXPECT_EQ(BytesOf(pieces[1].data), extended);
    EXPECT_EQ(header.GetFileInfo(0).offset, 32u);
    EXPECT_EQ(header.GetFileInfo(1).offset, 1064u);
    EXPECT_EQ(header.GetTag(), "VANTELIS-PXI");
}

// When ok is false, version and serial are ignored; when it is true, record is.
struct ParseCase {
    const char* name;
    Bytes bytes;
    bool ok;
    uint8_t version;
    const char* serial;
    const char* record;  // the Dbg text of a failure
};

class HeaderParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HeaderParseTable, RecognisesAndParses)
{
    const ParseCase& c = GetParam();
    DevLogCapture log(LOG_LEVEL_DEBUG);
    E2PromHeader header;
    EXPECT_EQ(header.ProcessPrimaryBinStream(BufferOf(c.bytes)), c.ok);
    if (c.ok) {
        EXPECT_EQ(header.GetVersionByte(), c.version);
        EXPECT_EQ(header.GetSerial(), c.serial);
        // Even a version-2 primary header yields only stream 0; stream 1 becomes known once the
        // extended block has been processed.
        ASSERT_EQ(header.GetFileCount(), 1u);
        EXPECT_EQ(header.GetFileInfo(0).offset, 32u);
        EXPECT_EQ(header.GetFileInfo(0).size, 1000u);
        EXPECT_EQ(header.HasExtendedBlock(), c.version == 2);
    } else {
        EXPECT_TRUE(HasRecord(log, "E2PromHeader::ProcessPrimaryBinStream", c.record)) << log.text();
    }
}

// The rows sit at the edges: 23 bytes fail where 24 suffice, and byte 27 decides between version 1
// and 2. A serial with a non-hex character, here G, does not reject the header but reads as empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderParseTable,
    ::testing::Values(
        ParseCase{"TooShort", Prefix(Header(1000, "0012AB34", {}), 23),
                  false, 0, "", "Headersize to small"},
        ParseCase{"TagIn24BytesIsVersion1", Header(1000, "0012AB34", {}), true, 1, "0012AB34", ""},
        ParseCase{"ZeroAt27IsVersion1", Header(1000, "0012AB34", {'E', 'X', 'T', 0, 0, 0, 0, 0}), true, 1,
                  "0012AB34", ""},
        ParseCase{"ExtAnd2IsVersion2", Header(1000, "0012AB34", kExt2), true, 2, "0012AB34", ""},
        ParseCase{"NonHexSerialIsEmpty", Header(1000, "0012AG34", kExt2), true, 2, "", ""},
        ParseCase{"BadTag", Header(1000, "0012AB34", kExt2, "VANTELIS-PXJ"), false, 0, "",
                  "Headerversion could not be determined"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// A version-2 header installed from the worked example's bytes.
E2PromHeader Version2Header()
{
    E2PromHeader header;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(header.ProcessPrimaryBinStream(BufferOf(Header(1000, "0012AB34", kExt2))));
    return header;
}

Bytes ExtendedBlock(uint32_t length, bool trailer, uint32_t next)
{
    // The fixed bytes describe a stream at 1064 of 200 bytes. With trailer false, byte 19 turns
    // the closing marker's version from 2 to 1 while the length stays right.
    Bytes b = {'E', 'X', 'T', 2, 0, 0, 0, 0, 0, 0, 0x04, 0x28, 0, 0, 0, 0xC8, 'E', 'X', 'T', 2, 0, 0, 0, 0};
    e2prom_format::WriteBE32(b.data() + 4, length);
    if (!trailer)
        b[19] = 1;
    e2prom_format::WriteBE32(b.data() + 20, next);
    return b;
}

TEST(E2PromHeaderTest, ExtendedBlockLoopReadsStreamOne)
{
    E2PromHeader header = Version2Header();
    const fileinfo_t first = header.GetExtendedBlockInfo(0);
    EXPECT_EQ(first.offset, 16328u);
    EXPECT_EQ(first.size, 8u);
    const Bytes block = ExtendedBlock(24, true, 0);
    bool reread = false;
    // The block's length is not known at first, so only 8 bytes are asked for. They announce 24,
    // which raises the recorded size and sets reread, telling the caller to fetch the block again
    // in full.
    ASSERT_TRUE(header.CheckExtendedBlockPrefix(BufferOf(Prefix(block, 8)), 0, reread));
    EXPECT_TRUE(reread);
    EXPECT_EQ(header.GetExtendedBlockInfo(0).size, 24u);
    ASSERT_TRUE(header.ProcessExtendedBinStream(BufferOf(block)));
    ASSERT_EQ(header.GetFileCount(), 2u);
    EXPECT_EQ(header.GetFileInfo(1).offset, 1064u);
    EXPECT_EQ(header.GetFileInfo(1).size, 200u);
    EXPECT_EQ(header.GetExtendedBlockInfo(1).offset, 0u);  // the loop ends
}

TEST(E2PromHeaderTest, BadExtendedBlocksAreRefused)
{
    // One deviation per entry: a length of 25, a broken closing marker, a further block at 16000,
    // and 23 bytes where 24 are declared.
    const Bytes bad[] = {ExtendedBlock(25, true, 0), ExtendedBlock(24, false, 0), ExtendedBlock(24, true, 16000),
                         Prefix(ExtendedBlock(24, true, 0), 23)};
    for (const Bytes& block : bad) {
        DevLogCapture log(LOG_LEVEL_DEBUG);
        E2PromHeader header = Version2Header();
        EXPECT_FALSE(header.ProcessExtendedBinStream(BufferOf(block)));
        // A refused block must not leave a half-added stream 1 behind; the count stays as the
        // primary header set it.
        EXPECT_EQ(header.GetFileCount(), 1u);
        EXPECT_TRUE(HasRecord(log, "E2PromHeader::ProcessExtendedBinStream", "Error Parsing E2Prom Haeder"));
    }
    E2PromHeader header = Version2Header();
    bool reread = false;
    // Refused in turn: a declared length of 0, a prefix of 7 bytes instead of 8, and a block index
    // the header has no entry for.
    EXPECT_FALSE(header.CheckExtendedBlockPrefix(BufferOf({'E', 'X', 'T', 2, 0, 0, 0, 0}), 0, reread));
    EXPECT_FALSE(header.CheckExtendedBlockPrefix(BufferOf({'E', 'X', 'T', 2, 0, 0, 0}), 0, reread));
    EXPECT_FALSE(header.CheckExtendedBlockPrefix(BufferOf({'E', 'X', 'T', 2, 0, 0, 0, 24}), 5, reread));
}

TEST(E2PromHeaderTest, Version2HeaderWithoutBlockOffsetHasOneStream)
{
    E2PromHeader header;
    ASSERT_TRUE(header.ProcessPrimaryBinStream(BufferOf(Header(1000, "0012AB34", {'E', 'X', 'T', 2, 0, 0, 0, 0}))));
    EXPECT_EQ(header.GetExtendedBlockInfo(0).offset, 0u);
    EXPECT_EQ(header.GetFileCount(), 1u);
}

TEST(E2PromHeaderTest, WrongNumberOfStreamsOrVersionFailsTheWrite)
{
    struct {
        uint8_t version;
        int streams;
    } cases[] = {{1, 2}, {2, 1}, {3, 1}, {0, 1}};
    // Version 1 refuses a second stream and version 2 refuses to go without one. Versions 3 and 0
    // must fail too, but no particular record is required of them.
    for (const auto& c : cases) {
        DevLogCapture log(LOG_LEVEL_DEBUG);
        E2PromHeader header;
        header.SetVersionByte(c.version);
        for (int i = 0; i < c.streams; ++i)
            header.SetFileSize(static_cast<uint32_t>(i), 100);
        std::vector<E2PromBinStream> pieces;
        EXPECT_FALSE(header.CreateBinStreamsForVersion(pieces, 16384));
        if (c.version == 1 || c.version == 2) {
            EXPECT_TRUE(HasRecord(log, "E2PromHeader::CreateBinStreams", "Error Creating E2Prom Haeder"));
        }
    }
}

TEST(E2PromHeaderTest, Version1PieceClearsTheExtendedMarker)
{
    E2PromHeader header;
    header.SetVersionByte(1);
    header.SetSerial("ABC");
    header.SetFileSize(0, 0x1234);
    std::vector<E2PromBinStream> pieces;
    ASSERT_TRUE(header.CreateBinStreamsForVersion(pieces, 16384));
    ASSERT_EQ(pieces.size(), 1u);
    // The literal spells out its zeros because Header copies 8 serial bytes. The piece is 32 bytes
    // long although version 1 needs 24: the eight zeros overwrite a marker left by an earlier
    // version-2 image.
    Bytes expected = Header(0x1234, "ABC\0\0\0\0\0", Bytes(8, 0));
    EXPECT_EQ(BytesOf(pieces[0].data), expected);
    // Read back it is version 1 whatever the bytes beyond were.
    E2PromHeader reader;
    ASSERT_TRUE(reader.ProcessPrimaryBinStream(pieces[0].data));
    EXPECT_EQ(reader.GetVersionByte(), 1);
}

TEST(E2PromHeaderTest, Version2StreamsMustEndBelowTheExtendedBlock)
{
    // The first size is 15264, so stream 1 ends at 1064 + 15264 = 16328, exactly where the block
    // begins, and is accepted; one byte more is not. With 0xFFFFFFF0 a 32-bit sum would wrap to
    // 1048 and seem to fit, yet it must be refused.
    for (uint32_t size1 : {16328u - 32u - 1000u - 32u, 16328u - 32u - 1000u - 31u, 0xFFFFFFF0u}) {
        E2PromHeader header;
        header.SetVersionByte(2);
        header.SetFileSize(0, 1000);
        header.SetFileSize(1, size1);
        std::vector<E2PromBinStream> pieces;
        EXPECT_EQ(header.CreateBinStreamsForVersion(pieces, 16384), size1 == 16328u - 32u - 1000u - 32u) << size1;
    }
    E2PromHeader header;
    header.SetVersionByte(2);
    header.SetFileSize(0, 10);
    header.SetFileSize(1, 10);
    std::vector<E2PromBinStream> pieces;
    EXPECT_FALSE(header.CreateBinStreamsForVersion(pieces, 0));  // no known place for the block
}

} // namespace
