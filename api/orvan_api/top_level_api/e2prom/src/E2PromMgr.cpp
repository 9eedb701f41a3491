#include "E2PromMgr.h"

#include "logging.h"
#include "source_tag.h"

#include <zip.h>

#include <cstring>
#include <limits>

ORVAN_SOURCE_TAG();

namespace {

constexpr char kEntryName[] = "E2PromData";
constexpr int kCompressionLevel = 9;

void LogError(const char* function, const char* text) { ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", text); }

void LogHeaderFailure() { ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "E2PromMgrCommon::ReadE2Prom", "", "Error Reading E2Prom Header"); }

// Closes an archive opened for reading, and its source with it.
struct ReadArchive {
    zip_t* archive = nullptr;
    ~ReadArchive()
    {
        if (archive)
            zip_discard(archive);
    }
};

} // namespace

bool UnzipSingleEntry(const uni::Buffer& archive, E2PromBuffer& text)
{
    static const char* const kFunction = "E2PromMgrCommon::UnzipRawStreams";
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.Data(), archive.Size(), 0, &error);
    ReadArchive reader;
    if (source) {
        reader.archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!reader.archive)
            zip_source_free(source);
    }
    zip_error_fini(&error);
    if (!reader.archive) {
        LogError(kFunction, "mz_zip_reader_init_mem failed");
        return false;
    }
    if (zip_get_num_entries(reader.archive, 0) != 1) {
        LogError(kFunction, "API : DevUnzipEepromXmlFile<> : Failed to get number of files!");
        return false;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The entry's size comes from the image: it must leave room for the
    // terminating zero in a 32-bit buffer.
    // Nor may it be more than deflating can give of the archive's bytes
    // (at most 1,032 to 1), so that an announced size is never allocated
    // beyond what the data can fill.
    const uint64_t mostUnpacked = uint64_t{archive.Size()} * 1032 + 1024;
    if (zip_stat_index(reader.archive, 0, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
        stat.size >= std::numeric_limits<uint32_t>::max() || stat.size > mostUnpacked) {
        LogError(kFunction, "API : DevUnzipEepromXmlFile<> : Failed to get Zip Item!");
        return false;
    }
    const uint32_t size = static_cast<uint32_t>(stat.size);
    E2PromBuffer out = MakeE2PromBuffer(size + 1);
    zip_file_t* file = out ? zip_fopen_index(reader.archive, 0, 0) : nullptr;
    bool complete = false;
    if (file) {
        const zip_int64_t got = size ? zip_fread(file, out->Data(), size) : 0;
        uint8_t extra = 0;
        // Exactly the announced bytes, none beyond them.
        complete = got == static_cast<zip_int64_t>(size) && zip_fread(file, &extra, 1) == 0;
        zip_fclose(file);
    }
    if (!complete) {
        LogError(kFunction, "API : DevUnzipEepromXmlFile<> : Failed to get Zip Item!");
        return false;
    }
    text = out;
    return true;
}

bool ZipSingleEntry(const uint8_t* data, uint32_t size, E2PromBuffer& archive, const char* entryName)
{
    static const char* const kFunction = "E2PromMgrCommon::ZipToRawStream";
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* writer = nullptr;
    if (target) {
        zip_source_keep(target);
        writer = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    }
    zip_error_fini(&error);
    if (!writer) {
        if (target)
            zip_source_free(target);
        LogError(kFunction, "mz_zip_writer_init_heap failed");
        return false;
    }
    bool added = false;
    if (zip_source_t* entry = zip_source_buffer(writer, data, size, 0)) {
        const zip_int64_t index = zip_file_add(writer, entryName ? entryName : kEntryName, entry, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            zip_source_free(entry);
        else
            added = zip_set_file_compression(writer, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                             kCompressionLevel) == 0;
    }
    if (!added || zip_close(writer) != 0) {
        zip_discard(writer);
        zip_source_free(target);
        LogError(kFunction, "mz_zip_writer_add_mem failed");
        return false;
    }
    // The finished archive is the content of the target source.
    bool copied = false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(target, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && stat.size > 0 &&
        stat.size < std::numeric_limits<uint32_t>::max() && zip_source_open(target) == 0) {
        const uint32_t length = static_cast<uint32_t>(stat.size);
        E2PromBuffer out = MakeE2PromBuffer(length);
        if (out && zip_source_read(target, out->Data(), length) == static_cast<zip_int64_t>(length)) {
            archive = out;
            copied = true;
        }
        zip_source_close(target);
    }
    zip_source_free(target);
    if (!copied)
        LogError(kFunction, "mz_zip_writer_add_mem failed");
    return copied;
}

// --- E2PromMgrCommon ----------------------------------------------------------------

E2PromBuffer E2PromMgrCommon::GetZippedStream(uint32_t index) const
{
    return index < m_zipped.size() ? m_zipped[index] : nullptr;
}

uint64_t E2PromMgrCommon::AddressLimit() const
{
    return m_accessor && m_accessor->HasSize() ? m_accessor->GetSize() : E2PromAccess_24LCXX::kAddressLimit - 1;
}

bool E2PromMgrCommon::ReadExactly(const E2PromBuffer& buffer, uint32_t offset, uint32_t size)
{
    uint32_t got = 0;
    return m_accessor && buffer && m_accessor->Read(buffer, offset, size, &got) && got == size;
}

bool E2PromMgrCommon::WriteExactly(const E2PromBuffer& buffer, uint32_t offset, uint32_t size)
{
    uint32_t put = 0;
    return m_accessor && buffer && m_accessor->Write(buffer, offset, size, &put) && put == size;
}

bool E2PromMgrCommon::ReadExtendedBlocks()
{
    for (uint32_t index = 0;; ++index) {
        fileinfo_t where = m_header.GetExtendedBlockInfo(index);
        if (where.offset == 0)
            return true;
        // The location comes from the image: it must lie inside the EEPROM
        // before anything is allocated for it.
        if (where.size == 0 || uint64_t{where.offset} + where.size > AddressLimit())
            return false;
        E2PromBuffer block = MakeE2PromBuffer(where.size);
        if (!ReadExactly(block, where.offset, where.size))
            return false;
        bool reread = false;
        if (!m_header.CheckExtendedBlockPrefix(block, index, reread))
            return false;
        if (reread) {
            where = m_header.GetExtendedBlockInfo(index);
            if (where.offset == 0 || where.size == 0 || uint64_t{where.offset} + where.size > AddressLimit())
                return false;
            block = MakeE2PromBuffer(where.size);
            if (!ReadExactly(block, where.offset, where.size))
                return false;
        }
        if (!m_header.ProcessExtendedBinStream(block))
            return false;
    }
}

bool E2PromMgrCommon::ReadImage()
{
    m_zipped.clear();
    m_raw.clear();
    m_usedBytes = 0;
    const uint32_t headerSize = E2PromHeader::GetPrimaryReadSize();
    const E2PromBuffer primary = MakeE2PromBuffer(headerSize);
    if (!ReadExactly(primary, 0, headerSize) || !m_header.ProcessPrimaryBinStream(primary)) {
        LogHeaderFailure();
        return false;
    }
    if (m_header.HasExtendedBlock() && !ReadExtendedBlocks()) {
        LogHeaderFailure();
        return false;
    }
    for (uint32_t i = 0; i < m_header.GetFileCount(); ++i) {
        const fileinfo_t entry = m_header.GetFileInfo(i);
        // Stream lengths are checked against the EEPROM before allocation.
        if (uint64_t{entry.offset} + entry.size > AddressLimit())
            return false;
        E2PromBuffer stream = MakeE2PromBuffer(entry.size);
        if (!ReadExactly(stream, entry.offset, entry.size))
            return false;
        m_usedBytes += entry.size;
        m_zipped.push_back(stream);
    }
    return true;
}

bool E2PromMgrCommon::Unzip()
{
    m_raw.clear();
    for (const E2PromBuffer& zipped : m_zipped) {
        E2PromBuffer text;
        if (!zipped || !UnzipSingleEntry(*zipped, text))
            return false;
        m_raw.push_back(text);
    }
    return true;
}

bool E2PromMgrCommon::Zip(uint32_t index)
{
    if (index >= m_raw.size())
        return false;
    if (index < m_zipped.size())
        m_zipped.erase(m_zipped.begin() + index);
    const E2PromBuffer& raw = m_raw[index];
    // The raw buffer ends with its terminating zero, which is not zipped.
    if (!raw || raw->Size() <= 1)
        return false;
    E2PromBuffer archive;
    if (!ZipSingleEntry(raw->Data(), raw->Size() - 1, archive))
        return false;
    if (m_zipped.size() < size_t{index} + 1)
        m_zipped.resize(size_t{index} + 1);
    m_zipped[index] = archive;
    return true;
}

bool E2PromMgrCommon::ZipAll()
{
    for (uint32_t i = 0; i < m_raw.size(); ++i)
        if (!Zip(i))
            return false;
    return true;
}

bool E2PromMgrCommon::PrepareHeaderPieces(std::vector<E2PromBinStream>& pieces)
{
    for (uint32_t i = 0; i < m_zipped.size(); ++i) {
        if (!m_zipped[i])
            return false;
        m_header.SetFileSize(i, m_zipped[i]->Size());
    }
    // The table describes exactly the streams written now.
    m_header.TruncateFiles(static_cast<uint32_t>(m_zipped.size()));
    if (!m_accessor)
        return false;
    return m_header.CreateBinStreamsForVersion(pieces, m_accessor->GetSize());
}

bool E2PromMgrCommon::WriteStream(uint32_t index)
{
    if (index >= m_zipped.size())
        return false;
    std::vector<E2PromBinStream> pieces;
    if (!PrepareHeaderPieces(pieces))
        return false;
    const size_t pieceIndex = index == 0 ? 0 : 1;
    if (pieceIndex >= pieces.size())
        return false;
    const fileinfo_t entry = m_header.GetFileInfo(index);
    const E2PromBinStream& piece = pieces[pieceIndex];
    return WriteExactly(m_zipped[index], entry.offset, entry.size) &&
           WriteExactly(piece.data, piece.offset, piece.data->Size());
}

bool E2PromMgrCommon::WriteAll()
{
    std::vector<E2PromBinStream> pieces;
    if (!PrepareHeaderPieces(pieces))
        return false;
    for (uint32_t i = 0; i < m_header.GetFileCount(); ++i)
        if (!WriteStream(i))
            return false;
    return true;
}

std::string E2PromMgrCommon::RawStream(uint32_t index) const
{
    if (index >= m_raw.size() || !m_raw[index] || m_raw[index]->Size() == 0)
        return std::string();
    const E2PromBuffer& raw = m_raw[index];
    const char* text = reinterpret_cast<const char*>(raw->Data());
    return std::string(text, strnlen(text, raw->Size()));
}

bool E2PromMgrCommon::StoreRawStream(uint32_t index, const std::string& text)
{
    if (text.size() >= std::numeric_limits<uint32_t>::max())
        return false;
    E2PromBuffer buffer = MakeE2PromBuffer(static_cast<uint32_t>(text.size() + 1));
    if (!buffer)
        return false;
    std::memcpy(buffer->Data(), text.data(), text.size());
    if (m_raw.size() < size_t{index} + 1)
        m_raw.resize(size_t{index} + 1);
    m_raw[index] = buffer;
    return true;
}

// --- E2PromMgrBaseE2Prom ------------------------------------------------------------

bool E2PromMgrBaseE2Prom::Init(uint32_t board, std::shared_ptr<IfE2PromAccess> accessor)
{
    if (!accessor)
        return false;
    m_accessor = std::move(accessor);
    m_zipped.clear();
    m_raw.clear();
    m_accessor->Init(board, kDeviceAddress, kClockSource, kSize);
    return true;
}

bool E2PromMgrBaseE2Prom::WriteE2Prom() { return WriteAll(); }

uint32_t E2PromMgrBaseE2Prom::GetE2PromSize() const
{
    return m_accessor && m_accessor->HasSize() ? m_accessor->GetSize() : 0;
}

void E2PromMgrBaseE2Prom::EraseZippedStream(uint32_t index)
{
    if (index < m_zipped.size())
        m_zipped.erase(m_zipped.begin() + index);
}

void E2PromMgrBaseE2Prom::EraseRawStream(uint32_t index)
{
    if (index < m_raw.size())
        m_raw.erase(m_raw.begin() + index);
}
