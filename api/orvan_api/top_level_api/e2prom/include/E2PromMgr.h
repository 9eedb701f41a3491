#pragma once
// EEPROM image managers: read a whole image (header, extended block, ZIP
// streams) into memory, unzip the streams into XML texts, zip texts back
// (one entry "E2PromData" per stream) and write streams and header pieces
// to their places.

#include "E2PromAccess.h"
#include "E2PromHeader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IfE2PromMgr {
public:
    virtual ~IfE2PromMgr() = default;
    virtual bool Init(uint32_t board, std::shared_ptr<IfE2PromAccess> accessor) = 0;
    virtual bool ReadE2Prom() = 0;
    virtual bool WriteE2PromStream(uint32_t index) = 0;
    virtual bool UnzipRawStreams() = 0;
    virtual bool ZipToRawStreams() = 0;
    virtual bool ZipToRawStream(uint32_t index) = 0;
    virtual uint32_t GetRawStreamCount() const = 0;
    virtual std::string GetRawStream(uint32_t index) const = 0;
    virtual bool SetRawStream(uint32_t index, const std::string& text) = 0;
    virtual std::string GetSerialNo() const = 0;
    virtual uint8_t GetHeaderVersion() const = 0;
    virtual void SetHeaderVersion(uint8_t version) = 0;
    virtual void EraseZippedStream(uint32_t index) = 0;
    virtual void EraseRawStream(uint32_t index) = 0;
    virtual uint32_t GetRetryCount() const = 0;
};

class E2PromMgrCommon {
public:
    virtual ~E2PromMgrCommon() = default;

    // Sets the serial that the next write puts into the header.
    void SetSerialNo(const std::string& serial) { m_header.SetSerial(serial); }

    uint32_t GetZippedStreamCount() const { return static_cast<uint32_t>(m_zipped.size()); }
    // The zipped stream at index; null when absent.
    E2PromBuffer GetZippedStream(uint32_t index) const;
    const E2PromHeader& GetHeader() const { return m_header; }

protected:
    bool ReadImage();
    bool Unzip();
    bool Zip(uint32_t index);
    bool ZipAll();
    bool PrepareHeaderPieces(std::vector<E2PromBinStream>& pieces);
    bool WriteStream(uint32_t index);
    bool WriteAll();
    std::string RawStream(uint32_t index) const;
    bool StoreRawStream(uint32_t index, const std::string& text);
    // Largest end offset a stream may have: the EEPROM's size, or the
    // 16-bit address range when the size is not known.
    uint64_t AddressLimit() const;

    std::shared_ptr<IfE2PromAccess> m_accessor;
    E2PromHeader m_header;
    std::vector<E2PromBuffer> m_zipped;
    std::vector<E2PromBuffer> m_raw;
    uint32_t m_usedBytes = 0;

private:
    bool ReadExactly(const E2PromBuffer& buffer, uint32_t offset, uint32_t size);
    bool WriteExactly(const E2PromBuffer& buffer, uint32_t offset, uint32_t size);
    bool ReadExtendedBlocks();
};

// The manager of a board's base EEPROM (device address 0x50 on the bus
// 0x2000000, 16,384 bytes).
class E2PromMgrBaseE2Prom : public E2PromMgrCommon, public IfE2PromMgr {
public:
    static constexpr uint32_t kDeviceAddress = 0x50;
    static constexpr uint32_t kClockSource = 0x2000000;
    static constexpr uint32_t kSize = 0x4000;

    virtual bool WriteE2Prom();
    virtual uint32_t GetUsedBytes() const { return m_usedBytes; }
    virtual uint32_t GetE2PromSize() const;

    bool Init(uint32_t board, std::shared_ptr<IfE2PromAccess> accessor) override;
    bool ReadE2Prom() override { return ReadImage(); }
    bool WriteE2PromStream(uint32_t index) override { return WriteStream(index); }
    bool UnzipRawStreams() override { return Unzip(); }
    bool ZipToRawStreams() override { return ZipAll(); }
    bool ZipToRawStream(uint32_t index) override { return Zip(index); }
    uint32_t GetRawStreamCount() const override { return static_cast<uint32_t>(m_raw.size()); }
    std::string GetRawStream(uint32_t index) const override { return RawStream(index); }
    bool SetRawStream(uint32_t index, const std::string& text) override { return StoreRawStream(index, text); }
    std::string GetSerialNo() const override { return m_header.GetSerial(); }
    uint8_t GetHeaderVersion() const override { return m_header.GetVersionByte(); }
    void SetHeaderVersion(uint8_t version) override { m_header.SetVersionByte(version); }
    void EraseZippedStream(uint32_t index) override;
    void EraseRawStream(uint32_t index) override;
    uint32_t GetRetryCount() const override { return m_accessor ? m_accessor->GetRetryCount() : 0; }
};

// ZIP archives in memory: the single entry of an archive, and an archive of
// one entry (named "E2PromData" unless entryName is given) at compression
// level 9, without extra fields. Each logs its failure and answers false.
bool UnzipSingleEntry(const uni::Buffer& archive, E2PromBuffer& text);
bool ZipSingleEntry(const uint8_t* data, uint32_t size, E2PromBuffer& archive, const char* entryName = nullptr);
