/*
 * Runs E2PromMgrBaseE2Prom against the simulated EEPROM of board 0, together with the ZIP helpers
 * it is used with. Writing goes from raw text through ZipToRawStreams to WriteE2Prom, and reading
 * goes back through ReadE2Prom and UnzipRawStreams. The round-trip tests read with a fresh manager
 * and accessor, so the result can come only from the EEPROM and not from state held by the writer.
 * Other tests plant raw header bytes or unusual archives and expect a refusal.
 */
#include "E2PromMgr.h"

#include "e2prom_test_support.h"
#include "../../../tests/unit_support/memory_log.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <string>

using namespace e2prom_test;

namespace {

// The manager and the Poke and Peek helpers share one accessor, so bytes planted by a test are
// what the manager reads next. SetUp of the base class must run first, since it prepares the
// boards the accessor works on.
class E2PromMgrTest : public TappedBoardsTest {
protected:
    void SetUp() override
    {
        TappedBoardsTest::SetUp();
        accessor = std::make_shared<E2PromAccess_24LCXX>();
        ASSERT_TRUE(manager.Init(0, accessor));
    }

    // Writes raw bytes into the simulated EEPROM.
    void Poke(uint32_t offset, const std::vector<uint8_t>& bytes)
    {
        E2PromBuffer buffer = MakeE2PromBuffer(static_cast<uint32_t>(bytes.size()));
        std::memcpy(buffer->Data(), bytes.data(), bytes.size());
        uint32_t count = 0;
        // A failure here returns from Poke only; the calling test continues with the EEPROM as it
        // was left.
        ASSERT_TRUE(accessor->Write(buffer, offset, static_cast<uint32_t>(bytes.size()), &count));
    }

    std::vector<uint8_t> Peek(uint32_t offset, uint32_t size)
    {
        E2PromBuffer buffer = MakeE2PromBuffer(size);
        uint32_t count = 0;
        EXPECT_TRUE(accessor->Read(buffer, offset, size, &count));
        return std::vector<uint8_t>(buffer->Data(), buffer->Data() + size);
    }

    std::shared_ptr<E2PromAccess_24LCXX> accessor;
    E2PromMgrBaseE2Prom manager;
};

const std::string kBoardText = "<Board><BoardInfo><SerialNumber>0012AB34</SerialNumber></BoardInfo></Board>";
const std::string kSelfCalText = "<Board><SelfCal><Gain>1.0</Gain></SelfCal></Board>";

TEST_F(E2PromMgrTest, Version2ImageRoundTrip)
{
    manager.SetHeaderVersion(2);
    manager.SetSerialNo("0012AB34");
    // The order matters: raw text is set first, then zipped, then written, because the write takes
    // its sizes from the zipped streams.
    ASSERT_TRUE(manager.SetRawStream(0, kBoardText));
    ASSERT_TRUE(manager.SetRawStream(1, kSelfCalText));
    ASSERT_TRUE(manager.ZipToRawStreams());
    ASSERT_TRUE(manager.WriteE2Prom());
    const uint32_t size0 = manager.GetZippedStream(0)->Size();
    const uint32_t size1 = manager.GetZippedStream(1)->Size();

    const std::vector<uint8_t> header = Peek(0, 32);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 12), "VANTELIS-PXI");
    EXPECT_EQ(std::vector<uint8_t>(header.begin() + 24, header.end()),
              (std::vector<uint8_t>{'E', 'X', 'T', 2, 0x00, 0x00, 0x3F, 0xC8}));

    E2PromMgrBaseE2Prom reader;
    ASSERT_TRUE(reader.Init(0, std::make_shared<E2PromAccess_24LCXX>()));
    ASSERT_TRUE(reader.ReadE2Prom());
    EXPECT_EQ(reader.GetHeaderVersion(), 2);
    EXPECT_EQ(reader.GetSerialNo(), "0012AB34");
    // The sum covers the zipped streams alone, without the 32-byte header or the extended block.
    EXPECT_EQ(reader.GetUsedBytes(), size0 + size1);
    EXPECT_EQ(reader.GetE2PromSize(), 16384u);
    ASSERT_TRUE(reader.UnzipRawStreams());
    ASSERT_EQ(reader.GetRawStreamCount(), 2u);
    EXPECT_EQ(reader.GetRawStream(0), kBoardText);
    EXPECT_EQ(reader.GetRawStream(1), kSelfCalText);
    // An index past the last stream gives an empty string instead of failing.
    EXPECT_EQ(reader.GetRawStream(2), "");
}

TEST_F(E2PromMgrTest, StreamOneAloneIsRewrittenWithItsBlock)
{
    manager.SetHeaderVersion(2);
    ASSERT_TRUE(manager.SetRawStream(0, kBoardText));
    ASSERT_TRUE(manager.SetRawStream(1, kSelfCalText));
    ASSERT_TRUE(manager.ZipToRawStreams());
    ASSERT_TRUE(manager.WriteE2Prom());
    const std::string changed = "<Board><SelfCal><Gain>2.5</Gain></SelfCal></Board>";
    ASSERT_TRUE(manager.SetRawStream(1, changed));
    // Only stream 1 is zipped and written again. Its zipped size can change, so the block that
    // records that size has to go out with it, or the reader would unzip the wrong number of
    // bytes.
    ASSERT_TRUE(manager.ZipToRawStream(1));
    ASSERT_TRUE(manager.WriteE2PromStream(1));
    // The image holds streams 0 and 1 only, so index 2 is refused.
    EXPECT_FALSE(manager.WriteE2PromStream(2));

    E2PromMgrBaseE2Prom reader;
    reader.Init(0, std::make_shared<E2PromAccess_24LCXX>());
    ASSERT_TRUE(reader.ReadE2Prom());
    ASSERT_TRUE(reader.UnzipRawStreams());
    EXPECT_EQ(reader.GetRawStream(0), kBoardText);
    EXPECT_EQ(reader.GetRawStream(1), changed);
}

TEST_F(E2PromMgrTest, Version1OverVersion2ReadsBackAsVersion1)
{
    manager.SetHeaderVersion(2);
    ASSERT_TRUE(manager.SetRawStream(0, kBoardText));
    ASSERT_TRUE(manager.SetRawStream(1, kSelfCalText));
    ASSERT_TRUE(manager.ZipToRawStreams());
    ASSERT_TRUE(manager.WriteE2Prom());

    E2PromMgrBaseE2Prom writer;
    writer.Init(0, std::make_shared<E2PromAccess_24LCXX>());
    // The EEPROM still carries EXT and 2 at bytes 24..27 from the first write. Unless the
    // version-1 write clears them, the reader would take the image for version 2.
    writer.SetHeaderVersion(1);
    ASSERT_TRUE(writer.SetRawStream(0, kBoardText));
    ASSERT_TRUE(writer.ZipToRawStreams());
    ASSERT_TRUE(writer.WriteE2Prom());

    E2PromMgrBaseE2Prom reader;
    reader.Init(0, std::make_shared<E2PromAccess_24LCXX>());
    ASSERT_TRUE(reader.ReadE2Prom());
    EXPECT_EQ(reader.GetHeaderVersion(), 1);
    ASSERT_TRUE(reader.UnzipRawStreams());
    EXPECT_EQ(reader.GetRawStreamCount(), 1u);
}

TEST_F(E2PromMgrTest, Version1HeaderWithTwoStreamsFails)
{
    DevLogCapture log(LOG_LEVEL_DEBUG);
    manager.SetHeaderVersion(1);
    manager.SetRawStream(0, kBoardText);
    manager.SetRawStream(1, kSelfCalText);
    // Zipping does not look at the version; the mismatch between one allowed stream and two
    // present ones surfaces at the write.
    ASSERT_TRUE(manager.ZipToRawStreams());
    EXPECT_FALSE(manager.WriteE2Prom());
    EXPECT_NE(log.text().find("Error Creating E2Prom Haeder"), std::string::npos);
}

TEST_F(E2PromMgrTest, UntrustedLengthsAreRefusedBeforeReading)
{
    // A version-1 header announcing a stream longer than the EEPROM, and
    // one whose extended block points beyond it.
    std::vector<uint8_t> header(32, 0);
    std::memcpy(header.data(), "VANTELIS-PXI", 12);
    // Bytes 24..31 are zero, so this parses as version 1 with a stream of 0xFFFFFF00 bytes, far
    // beyond the 16384 available.
    e2prom_format::WriteBE32(header.data() + 12, 0xFFFFFF00u);
    std::memcpy(header.data() + 16, "00000001", 8);
    Poke(0, header);
    // Drops the traffic of Poke, so that the count below covers ReadE2Prom alone.
    tap.transfers.clear();
    EXPECT_FALSE(manager.ReadE2Prom());
    // Only the 32 header bytes were read.
    size_t reads = 0;
    // Each byte read is an entry of its own, so counting the entries whose kind starts with R
    // counts bytes.
    for (const auto& t : tap.transfers)
        reads += t.kind[0] == 'R';
    EXPECT_EQ(reads, 32u);

    std::memcpy(header.data() + 24, "EXT\x02", 4);
    e2prom_format::WriteBE32(header.data() + 12, 10);
    // Stream 0 is now a plausible 10 bytes, which leaves the block as the cause: its 8-byte prefix
    // at 16380 would end at 16388, past 16384.
    e2prom_format::WriteBE32(header.data() + 28, 16380);
    Poke(0, header);
    EXPECT_FALSE(manager.ReadE2Prom());
}

TEST_F(E2PromMgrTest, ZipFailuresAndEmptyStreams)
{
    DevLogCapture log(LOG_LEVEL_DEBUG);
    EXPECT_FALSE(manager.ZipToRawStream(0));  // no raw stream
    manager.SetRawStream(0, "");
    EXPECT_FALSE(manager.ZipToRawStream(0));
    // A missing or empty raw stream is an ordinary refusal and leaves no log record, unlike the
    // archive errors below.
    EXPECT_EQ(log.text(), "");

    // Not a ZIP archive.
    uni::ManagedBuffer junk;
    junk.Allocate(40);
    E2PromBuffer text;
    EXPECT_FALSE(UnzipSingleEntry(junk, text));
    EXPECT_NE(log.text().find("mz_zip_reader_init_mem failed"), std::string::npos);

    // An archive of the right shape unzips to its text and a zero byte.
    E2PromBuffer archive;
    ASSERT_TRUE(ZipSingleEntry(reinterpret_cast<const uint8_t*>(kBoardText.data()),
                               static_cast<uint32_t>(kBoardText.size()), archive));
    ASSERT_TRUE(UnzipSingleEntry(*archive, text));
    // The extra byte is the terminating zero, which lets the next line build a string from the
    // pointer without a length.
    ASSERT_EQ(text->Size(), kBoardText.size() + 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->Data())), kBoardText);
}

TEST_F(E2PromMgrTest, ArchiveWithTwoEntriesIsRefused)
{
    // Two archives side by side are not one archive with two entries, so
    // one is built with libzip directly.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close releases the archive's reference to target. The extra reference keeps the buffer
    // alive so the finished bytes can be read afterwards.
    zip_source_keep(target);
    zip_t* writer = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    ASSERT_NE(writer, nullptr);
    // The 0 after the length tells libzip not to free the literal. The contents are read at
    // zip_close, so the data must still exist then.
    for (const char* name : {"E2PromData", "Other"})
        zip_file_add(writer, name, zip_source_buffer(writer, "<a/>", 4, 0), 0);
    ASSERT_EQ(zip_close(writer), 0);
    zip_stat_t stat;
    zip_source_stat(target, &stat);
    uni::ManagedBuffer archive;
    archive.Allocate(static_cast<uint32_t>(stat.size));
    zip_source_open(target);
    zip_source_read(target, archive.Data(), stat.size);
    zip_source_close(target);
    // Gives back the reference taken by zip_source_keep; the archive bytes have already been
    // copied out.
    zip_source_free(target);
    zip_error_fini(&error);

    DevLogCapture log(LOG_LEVEL_DEBUG);
    E2PromBuffer text;
    EXPECT_FALSE(UnzipSingleEntry(archive, text));
    // The first entry has a usable name and content, so the refusal comes from the number of
    // entries.
    EXPECT_NE(log.text().find("API : DevUnzipEepromXmlFile<> : Failed to get number of files!"), std::string::npos);
}

} // namespace
