#pragma once
// The binary header of a board EEPROM image. Offset 0 holds a 32-byte
// primary header (tag "VANTELIS-PXI", big-endian length of ZIP stream 0,
// 8-digit hexadecimal serial, in format version 2 "EXT", 2 and the offset of
// an extended block); the version-2 extended block (24 bytes near the end of
// the EEPROM) locates ZIP stream 1. All numbers are unsigned 32-bit
// big-endian.

#include "uni_buffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One entry of a file table: a stream's place in the EEPROM.
struct fileinfo_t {
    uint32_t offset = 0;
    uint32_t size = 0;
};

using E2PromBuffer = std::shared_ptr<uni::ManagedBuffer>;

// A piece of header to be written at an EEPROM offset.
struct E2PromBinStream {
    uint32_t offset = 0;
    E2PromBuffer data;
};

// A new zero-filled buffer of size bytes (an empty buffer for 0); null when
// the memory cannot be had.
E2PromBuffer MakeE2PromBuffer(uint32_t size);

namespace e2prom_format {
constexpr char kTag[] = "VANTELIS-PXI";
constexpr uint32_t kTagLength = 12;
constexpr uint32_t kPrimaryHeaderSize = 32;
constexpr uint32_t kVersion1HeaderSize = 24;
constexpr uint32_t kExtendedBlockSize = 24;
// The extended block starts this many bytes before the end of the EEPROM.
constexpr uint32_t kExtendedBlockDistance = 56;
// Bytes left free between stream 0 and stream 1.
constexpr uint32_t kStreamGap = 32;

uint32_t ReadBE32(const uint8_t* p);
void WriteBE32(uint8_t* p, uint32_t value);
} // namespace e2prom_format

class IfE2PromHeaderParser {
public:
    virtual ~IfE2PromHeaderParser() = default;
    virtual bool ParsePrimaryHeader(const E2PromBuffer& stream, uint8_t& versionno, std::string& tag,
                                    std::string& serno, std::vector<fileinfo_t>& filesinfo_vec) = 0;
    virtual bool ParseExtendedBlock(const E2PromBuffer& stream, std::vector<fileinfo_t>& filesinfo_vec) = 0;
    virtual bool CreateHeaderStreams(std::vector<E2PromBinStream>& streams, std::vector<fileinfo_t>& filesinfo_vec,
                                     uint8_t versionno, std::string& tag, const std::string& serno,
                                     uint32_t eeprom_size) = 0;
    virtual bool HasExtendedBlock() const = 0;
    virtual uint32_t GetVersion() const = 0;
    virtual fileinfo_t GetExtendedBlockInfo(uint32_t index) const = 0;
    virtual bool CheckExtendedBlockPrefix(const E2PromBuffer& prefix, uint32_t index, bool& reread) = 0;
};

class E2PromHeaderParser_V1 : public IfE2PromHeaderParser {
public:
    bool ParsePrimaryHeader(const E2PromBuffer& stream, uint8_t& versionno, std::string& tag, std::string& serno,
                            std::vector<fileinfo_t>& filesinfo_vec) override;
    bool ParseExtendedBlock(const E2PromBuffer& stream, std::vector<fileinfo_t>& filesinfo_vec) override;
    bool CreateHeaderStreams(std::vector<E2PromBinStream>& streams, std::vector<fileinfo_t>& filesinfo_vec,
                             uint8_t versionno, std::string& tag, const std::string& serno,
                             uint32_t eeprom_size) override;
    bool HasExtendedBlock() const override { return false; }
    uint32_t GetVersion() const override { return 1; }
    fileinfo_t GetExtendedBlockInfo(uint32_t /*index*/) const override { return {}; }
    bool CheckExtendedBlockPrefix(const E2PromBuffer& prefix, uint32_t index, bool& reread) override;
};

class E2PromHeaderParser_V2 : public IfE2PromHeaderParser {
public:
    bool ParsePrimaryHeader(const E2PromBuffer& stream, uint8_t& versionno, std::string& tag, std::string& serno,
                            std::vector<fileinfo_t>& filesinfo_vec) override;
    bool ParseExtendedBlock(const E2PromBuffer& stream, std::vector<fileinfo_t>& filesinfo_vec) override;
    bool CreateHeaderStreams(std::vector<E2PromBinStream>& streams, std::vector<fileinfo_t>& filesinfo_vec,
                             uint8_t versionno, std::string& tag, const std::string& serno,
                             uint32_t eeprom_size) override;
    bool HasExtendedBlock() const override { return true; }
    uint32_t GetVersion() const override { return 2; }
    fileinfo_t GetExtendedBlockInfo(uint32_t index) const override;
    bool CheckExtendedBlockPrefix(const E2PromBuffer& prefix, uint32_t index, bool& reread) override;

private:
    std::vector<fileinfo_t> m_extendedBlocks;
};

class E2PromHeader {
public:
    virtual ~E2PromHeader() = default;

    // Recognises the format version of the first bytes of an image, installs
    // a fresh parser of that version and parses the primary header.
    bool ProcessPrimaryBinStream(const E2PromBuffer& stream);
    bool ParsePrimaryBinStream(const E2PromBuffer& stream);
    // Parses one extended block and appends the streams it describes.
    bool ProcessExtendedBinStream(const E2PromBuffer& stream);

    bool HasExtendedBlock() const;
    fileinfo_t GetExtendedBlockInfo(uint32_t index) const;
    bool CheckExtendedBlockPrefix(const E2PromBuffer& prefix, uint32_t index, bool& reread);

    static uint32_t GetPrimaryReadSize() { return e2prom_format::kPrimaryHeaderSize; }
    uint32_t GetFileCount() const { return static_cast<uint32_t>(m_files.size()); }
    fileinfo_t GetFileInfo(uint32_t index) const;
    void SetFileSize(uint32_t index, uint32_t size);
    // Drops the table entries from index on (the streams a write leaves out).
    void TruncateFiles(uint32_t count);

    void SetSerial(const std::string& serial) { m_serial = serial; }
    const std::string& GetSerial() const { return m_serial; }
    const std::string& GetTag() const { return m_tag; }
    void SetVersionByte(uint8_t version) { m_version = version; }
    uint8_t GetVersionByte() const { return m_version; }

    bool CreateBinStreams(std::vector<E2PromBinStream>& streams, const std::shared_ptr<IfE2PromHeaderParser>& parser,
                          uint32_t eeprom_size);
    bool CreateBinStreamsForVersion(std::vector<E2PromBinStream>& streams, uint32_t eeprom_size);

private:
    std::shared_ptr<IfE2PromHeaderParser> m_parser;
    uint8_t m_version = 0;
    std::string m_tag;
    std::string m_serial;
    std::vector<fileinfo_t> m_files;
};
