/*
 * Translates between the header bytes of an EEPROM image and its version, serial and stream table.
 * For reading, E2PromHeader picks the version-1 or version-2 parser from the tag and the "EXT"
 * marker and lets it fill the table; in version 2 the extended block is then checked and processed
 * to add stream 1. For writing, the stream sizes are set first, and the parser of the wanted
 * version works out the offsets and builds the header pieces. The primary header must be processed
 * before any extended block.
 */
#include "E2PromHeader.h"

#include "logging.h"
#include "source_tag.h"

#include <algorithm>
#include <cctype>
#include <cstring>

ORVAN_SOURCE_TAG();

using namespace e2prom_format;

namespace {

constexpr char kExt[] = "EXT";
constexpr uint8_t kExtVersion = 2;

void LogDebug(const char* function, const char* text) { ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, "", text); }

// A null stream counts as empty, so the size tests below also catch null.
uint32_t SizeOf(const E2PromBuffer& stream) { return stream ? stream->Size() : 0; }

// Reads kTagLength bytes unchecked; the caller must have tested the size.
bool HasTag(const uint8_t* p) { return std::memcmp(p, kTag, kTagLength) == 0; }

// "EXT" followed by the version byte 2.
bool HasExtMarker(const uint8_t* p) { return std::memcmp(p, kExt, 3) == 0 && p[3] == kExtVersion; }

void WriteExtMarker(uint8_t* p)
{
    std::memcpy(p, kExt, 3);
    p[3] = kExtVersion;
}

// Text of up to length bytes, ending early at a zero byte.
std::string TextOf(const uint8_t* p, size_t length)
{
    size_t n = 0;
    while (n < length && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// The fields both versions share: tag, serial and stream 0.
void ParseCommonFields(const uint8_t* p, std::string& tag, std::string& serno, std::vector<fileinfo_t>& files)
{
    tag = TextOf(p, kTagLength);
    // The serial is taken only when all 8 bytes are hexadecimal digits. Erased cells, which read
    // 0xFF, therefore leave it as passed in, empty when coming from ParsePrimaryBinStream.
    bool hex = true;
    for (int i = 16; i < 24; ++i)
        hex = hex && std::isxdigit(p[i]) != 0;
    if (hex)
        serno = TextOf(p + 16, 8);
    // Stream 0 begins right behind the 32-byte primary header in both versions, so only its length
    // is stored, at byte 12.
    files.assign(1, fileinfo_t{kPrimaryHeaderSize, ReadBE32(p + 12)});
}

// Tag, length of stream 0 and the serial's first 8 characters (zero bytes
// where the text is shorter).
void WriteCommonFields(uint8_t* p, uint32_t size0, const std::string& serno)
{
    std::memcpy(p, kTag, kTagLength);
    WriteBE32(p + 12, size0);
    std::memcpy(p + 16, serno.data(), std::min<size_t>(serno.size(), 8));
}

} // namespace

namespace e2prom_format {

// Most significant byte first: the bytes 00 00 01 20 give 0x120, that is 288. Each byte is widened
// before the shift, since shifting a promoted int by 24 could reach its sign bit.
uint32_t ReadBE32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

void WriteBE32(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

} // namespace e2prom_format

// Null means the allocation failed or came out short. Size 0 gives a valid empty buffer, so
// callers can tell an empty stream from a lack of memory.
E2PromBuffer MakeE2PromBuffer(uint32_t size)
{
    auto buffer = std::make_shared<uni::ManagedBuffer>();
    if (size != 0 && buffer->Allocate(size) != size)
        return nullptr;
    return buffer;
}

// --- version 1 -----------------------------------------------------------------

bool E2PromHeaderParser_V1::ParsePrimaryHeader(const E2PromBuffer& stream, uint8_t& versionno, std::string& tag,
                                               std::string& serno, std::vector<fileinfo_t>& filesinfo_vec)
{
    // The size test has to cover byte 23, the last one ParseCommonFields reads. The 8 bytes behind
    // the serial are not needed in this version.
    versionno = 1;
    if (SizeOf(stream) < kVersion1HeaderSize)
        return false;
    ParseCommonFields(stream->Data(), tag, serno, filesinfo_vec);
    return true;
}

bool E2PromHeaderParser_V1::ParseExtendedBlock(const E2PromBuffer& /*stream*/, std::vector<fileinfo_t>& /*files*/)
{
    return false;
}

bool E2PromHeaderParser_V1::CreateHeaderStreams(std::vector<E2PromBinStream>& streams,
                                                std::vector<fileinfo_t>& filesinfo_vec, uint8_t /*versionno*/,
                                                std::string& tag, const std::string& serno, uint32_t /*eeprom_size*/)
{
    streams.clear();
    tag = kTag;
    // The version number equals the number of streams, one here and two in version 2. After a
    // version-2 image the table must be cut with TruncateFiles before a version-1 header can be
    // made.
    if (filesinfo_vec.size() != GetVersion())
        return false;
    filesinfo_vec[0].offset = kPrimaryHeaderSize;
    // The whole 32-byte primary header is written, its last 8 bytes zero: a
    // version-1 image written over a version-2 one must not keep the
    // former "EXT" marker, which would make readers look for a stale
    // extended block.
    E2PromBuffer piece = MakeE2PromBuffer(kPrimaryHeaderSize);
    if (!piece)
        return false;
    WriteCommonFields(piece->Data(), filesinfo_vec[0].size, serno);
    streams.push_back({0, piece});
    return true;
}

bool E2PromHeaderParser_V1::CheckExtendedBlockPrefix(const E2PromBuffer& /*prefix*/, uint32_t /*index*/,
                                                     bool& reread)
{
    reread = false;
    return false;
}

// --- version 2 -----------------------------------------------------------------

bool E2PromHeaderParser_V2::ParsePrimaryHeader(const E2PromBuffer& stream, uint8_t& versionno, std::string& tag,
                                               std::string& serno, std::vector<fileinfo_t>& filesinfo_vec)
{
    versionno = 2;
    if (SizeOf(stream) < kPrimaryHeaderSize)
        return false;
    ParseCommonFields(stream->Data(), tag, serno, filesinfo_vec);
    // Bytes 28 to 31 hold the offset of the extended block. Its length is not known yet, so the
    // entry starts with 8, enough for the marker and the length that CheckExtendedBlockPrefix
    // looks at.
    m_extendedBlocks.assign(1, fileinfo_t{ReadBE32(stream->Data() + 28), 8});
    return true;
}

// The block holds a marker at 0, its own length at 4, the offset and length of stream 1 at 8 and
// 12, a second marker at 16 and a zero at 20. Both markers and the exact length must match before
// an entry is taken.
bool E2PromHeaderParser_V2::ParseExtendedBlock(const E2PromBuffer& stream, std::vector<fileinfo_t>& filesinfo_vec)
{
    if (SizeOf(stream) != kExtendedBlockSize)
        return false;
    const uint8_t* p = stream->Data();
    if (!HasExtMarker(p) || !HasExtMarker(p + 16) || ReadBE32(p + 4) != kExtendedBlockSize)
        return false;
    filesinfo_vec.push_back({ReadBE32(p + 8), ReadBE32(p + 12)});
    // CreateHeaderStreams writes zero here. With any other value the block is refused and the
    // entry just added is dropped again.
    if (ReadBE32(p + 20) != 0) {
        filesinfo_vec.clear();
        return false;
    }
    m_extendedBlocks.push_back({});
    return true;
}

bool E2PromHeaderParser_V2::CreateHeaderStreams(std::vector<E2PromBinStream>& streams,
                                                std::vector<fileinfo_t>& filesinfo_vec, uint8_t /*versionno*/,
                                                std::string& tag, const std::string& serno, uint32_t eeprom_size)
{
    streams.clear();
    tag = kTag;
    if (filesinfo_vec.size() != GetVersion())
        return false;
    // The extended block sits at a fixed distance from the end, so the size
    // must be known, and both streams must end below the block.
    if (eeprom_size < kPrimaryHeaderSize + kStreamGap + kExtendedBlockDistance)
        return false;
    // The block's place depends only on the EEPROM size, not on the stream lengths, so it stays
    // put when the streams grow or shrink.
    const uint32_t block = eeprom_size - kExtendedBlockDistance;
    // Summed in 64 bits so that huge sizes cannot wrap and pass the test. Streams of 1000 and 200
    // bytes put stream 1 at 1032 + kStreamGap and its end at 1232 + kStreamGap, which may touch
    // the block but not reach into it.
    const uint64_t end1 = uint64_t{kPrimaryHeaderSize} + filesinfo_vec[0].size + kStreamGap + filesinfo_vec[1].size;
    if (end1 > block)
        return false;
    filesinfo_vec[0].offset = kPrimaryHeaderSize;
    filesinfo_vec[1].offset = kPrimaryHeaderSize + filesinfo_vec[0].size + kStreamGap;

    E2PromBuffer primary = MakeE2PromBuffer(kPrimaryHeaderSize);
    E2PromBuffer extended = MakeE2PromBuffer(kExtendedBlockSize);
    if (!primary || !extended)
        return false;
    uint8_t* p = primary->Data();
    WriteCommonFields(p, filesinfo_vec[0].size, serno);
    WriteExtMarker(p + 24);
    // This offset is how a reader finds the block; it must equal the offset of the second piece
    // below.
    WriteBE32(p + 28, block);

    uint8_t* x = extended->Data();
    WriteExtMarker(x);
    WriteBE32(x + 4, kExtendedBlockSize);
    WriteBE32(x + 8, filesinfo_vec[1].offset);
    WriteBE32(x + 12, filesinfo_vec[1].size);
    WriteExtMarker(x + 16);
    WriteBE32(x + 20, 0);
    // Added only once both pieces are complete, so a failure leaves the list empty. Each piece
    // carries the EEPROM offset it belongs at.
    streams.push_back({0, primary});
    streams.push_back({block, extended});
    return true;
}

fileinfo_t E2PromHeaderParser_V2::GetExtendedBlockInfo(uint32_t index) const
{
    return index < m_extendedBlocks.size() ? m_extendedBlocks[index] : fileinfo_t{};
}

// Takes the length stored in the block over into the table. On the first check the entry says 8,
// so a stored kExtendedBlockSize differs, becomes the new size and sets reread: the caller has to
// fetch the block again at full length. When the sizes already agree, reread is false.
bool E2PromHeaderParser_V2::CheckExtendedBlockPrefix(const E2PromBuffer& prefix, uint32_t index, bool& reread)
{
    if (index >= m_extendedBlocks.size() || SizeOf(prefix) < 8)
        return false;
    const uint8_t* p = prefix->Data();
    const uint32_t length = ReadBE32(p + 4);
    if (!HasExtMarker(p) || length == 0)
        return false;
    fileinfo_t& entry = m_extendedBlocks[index];
    reread = length != entry.size;
    entry.size = length;
    return true;
}

// --- the header ----------------------------------------------------------------

bool E2PromHeader::ProcessPrimaryBinStream(const E2PromBuffer& stream)
{
    static const char* const kFunction = "E2PromHeader::ProcessPrimaryBinStream";
    const uint32_t size = SizeOf(stream);
    if (size < kVersion1HeaderSize) {
        LogDebug(kFunction, "Headersize to small");
        return false;
    }
    const uint8_t* p = stream->Data();
    // Version 2 needs the full 32 bytes and the marker at byte 24. A version-2 image of which only
    // the first kVersion1HeaderSize bytes are passed is parsed as version 1, which still gives the
    // right serial and stream 0.
    if (size >= kPrimaryHeaderSize && HasTag(p) && HasExtMarker(p + 24)) {
        m_parser = std::make_shared<E2PromHeaderParser_V2>();
    } else if (HasTag(p)) {
        m_parser = std::make_shared<E2PromHeaderParser_V1>();
    } else {
        LogDebug(kFunction, "Headerversion could not be determined");
        return false;
    }
    if (!ParsePrimaryBinStream(stream)) {
        LogDebug(kFunction, "Unable to parse Header");
        return false;
    }
    return true;
}

bool E2PromHeader::ParsePrimaryBinStream(const E2PromBuffer& stream)
{
    if (!m_parser)
        return false;
    // Parsed into locals first, so a failure keeps the former version, tag, serial and table.
    // Success replaces the whole table, dropping a stream 1 added earlier.
    uint8_t version = 0;
    std::string tag;
    std::string serial;
    std::vector<fileinfo_t> files;
    if (!m_parser->ParsePrimaryHeader(stream, version, tag, serial, files)) {
        LogDebug("E2PromHeader::ParsePrimaryBinStream", "Error Parsing E2Prom Haeder");
        return false;
    }
    m_version = version;
    m_tag = tag;
    m_serial = serial;
    m_files = std::move(files);
    return true;
}

bool E2PromHeader::ProcessExtendedBinStream(const E2PromBuffer& stream)
{
    if (!m_parser)
        return false;
    std::vector<fileinfo_t> files;
    if (!m_parser->ParseExtendedBlock(stream, files)) {
        LogDebug("E2PromHeader::ProcessExtendedBinStream", "Error Parsing E2Prom Haeder");
        return false;
    }
    // Appends to the table, so it belongs once after each primary header; a second call would add
    // stream 1 twice.
    m_files.insert(m_files.end(), files.begin(), files.end());
    return true;
}

bool E2PromHeader::HasExtendedBlock() const { return m_parser && m_parser->HasExtendedBlock(); }

fileinfo_t E2PromHeader::GetExtendedBlockInfo(uint32_t index) const
{
    return m_parser ? m_parser->GetExtendedBlockInfo(index) : fileinfo_t{};
}

bool E2PromHeader::CheckExtendedBlockPrefix(const E2PromBuffer& prefix, uint32_t index, bool& reread)
{
    return m_parser && m_parser->CheckExtendedBlockPrefix(prefix, index, reread);
}

// An unknown index gives an entry of offset 0 and size 0 instead of an error.
fileinfo_t E2PromHeader::GetFileInfo(uint32_t index) const
{
    return index < m_files.size() ? m_files[index] : fileinfo_t{};
}

// Grows the table as needed, with zero entries in any gap. The offset goes back to 0 because it
// depends on the other sizes; CreateHeaderStreams sets it.
void E2PromHeader::SetFileSize(uint32_t index, uint32_t size)
{
    if (m_files.size() < size_t{index} + 1)
        m_files.resize(size_t{index} + 1);
    m_files[index] = fileinfo_t{0, size};
}

void E2PromHeader::TruncateFiles(uint32_t count)
{
    if (m_files.size() > count)
        m_files.resize(count);
}

// The parser decides the layout and updates the offsets and the tag of this header in place. Both
// parsers ignore the version passed to them.
bool E2PromHeader::CreateBinStreams(std::vector<E2PromBinStream>& streams,
                                    const std::shared_ptr<IfE2PromHeaderParser>& parser, uint32_t eeprom_size)
{
    if (!parser)
        return false;
    if (!parser->CreateHeaderStreams(streams, m_files, m_version, m_tag, m_serial, eeprom_size)) {
        LogDebug("E2PromHeader::CreateBinStreams", "Error Creating E2Prom Haeder");
        return false;
    }
    return true;
}

// A version other than 1 or 2 leaves the parser null, which CreateBinStreams answers with false.
bool E2PromHeader::CreateBinStreamsForVersion(std::vector<E2PromBinStream>& streams, uint32_t eeprom_size)
{
    std::shared_ptr<IfE2PromHeaderParser> parser;
    if (m_version == 1)
        parser = std::make_shared<E2PromHeaderParser_V1>();
    else if (m_version == 2)
        parser = std::make_shared<E2PromHeaderParser_V2>();
    return CreateBinStreams(streams, parser, eeprom_size);
}
