#pragma once
// The memory image of one sensor's TEDS chip: which 1-Wire chip it is, its
// 48-bit serial number and 8-byte ROM code, the chip's memory layout in
// regions of pages, and the bytes read from (or to be written to) each
// region. The chip type and the serial number are set once; a new read
// starts with a new image.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace teds {

using rompagedata_t = std::vector<uint8_t>;
// The pages of a whole chip: per region, its pages in order.
using memorydata_t = std::vector<std::vector<rompagedata_t>>;

// One memory region of a chip; sizes in bits.
struct MemRegion {
    uint8_t firstPage = 0;
    uint8_t pageCount = 0;
    int32_t pageSizeBits = 0;
    int32_t sizeBits = 0;
    uint8_t addressWidth = 0;   // address bytes sent to the chip
    uint8_t writeBlock = 0;     // bytes per scratchpad transfer, 0 = none
    bool writable = false;
    bool crcProtected = false;  // the chip answers a scratchpad write with its inverted CRC16
    std::string name;

    MemRegion() = default;
    // A size that is not page size x page count gives the empty region.
    MemRegion(uint8_t first, uint8_t pages, int32_t pageBits, int32_t bits, uint8_t width, uint8_t block,
              bool canWrite, bool crc, std::string regionName);
};

// Chip types: 0 not identified, 1 unsupported chip, 2 DS2431, 3 DS2433,
// 4 DS2430A, 5 DS28EC20, 6 DS2432, 7 DS2406.
constexpr int32_t kTedsTypeNone = 0;
constexpr int32_t kTedsTypeUnsupported = 1;
constexpr int32_t kTedsTypeDS2431 = 2;
constexpr int32_t kTedsTypeDS2433 = 3;
constexpr int32_t kTedsTypeDS2430A = 4;
constexpr int32_t kTedsTypeDS28EC20 = 5;
constexpr int32_t kTedsTypeDS2432 = 6;
constexpr int32_t kTedsTypeDS2406 = 7;

// The chip type of a 1-Wire family code (1 for a family of no known chip).
int32_t TedsTypeOfFamily(uint8_t familyCode);

class IfTEDSData {
public:
    virtual ~IfTEDSData() = default;
    // False when a type is set already or the value is not 1 to 7; else the
    // type's layout with one empty data entry per region.
    virtual bool setTEDSType(int32_t type) = 0;
    virtual int32_t getTEDSType() const = 0;
    // True only once, and only for a value of at most 48 bits.
    virtual bool setSerialNumber(uint64_t serial) = 0;
    virtual uint64_t getSerialNumber() const = 0;
    virtual int32_t getMemRegionCount() const = 0;
    // Region accessors: i must be below getMemRegionCount().
    virtual std::string getMemRegionName(int i) const = 0;
    virtual int32_t getMemRegionSize(int i) const = 0;       // bytes
    virtual int32_t getMemRegionSizeBits(int i) const = 0;
    virtual uint8_t getMemRegionFirstPage(int i) const = 0;
    virtual uint8_t getMemRegionEndPage(int i) const = 0;    // first page + page count
    virtual uint8_t getMemRegionPageCount(int i) const = 0;
    virtual int32_t getMemRegionPageSizeBits(int i) const = 0;
    virtual int32_t getMemRegionPageSize(int i) const = 0;   // bytes
    virtual bool isMemRegionWritable(int i) const = 0;
    virtual uint8_t getMemRegionAddressWidth(int i) const = 0;
    virtual uint8_t getMemRegionWriteBlockSize(int i) const = 0;
    virtual void setROMCode(const rompagedata_t& rom) = 0;
    virtual rompagedata_t getROMCode() const = 0;
    virtual void setMemRegionData(int i, const std::vector<uint8_t>& data) = 0;
    virtual std::vector<uint8_t> getMemRegionData(int i) const = 0;
    virtual bool hasMemRegionData(int i) const = 0;
    virtual bool isMemRegionCRCProtected(int i) const = 0;
};

class TEDSData : public IfTEDSData {
public:
    static std::shared_ptr<TEDSData> Create() { return std::make_shared<TEDSData>(); }

    bool setTEDSType(int32_t type) override;
    int32_t getTEDSType() const override { return m_type; }
    bool setSerialNumber(uint64_t serial) override;
    uint64_t getSerialNumber() const override { return m_serial; }
    int32_t getMemRegionCount() const override { return static_cast<int32_t>(m_regions.size()); }
    std::string getMemRegionName(int i) const override { return m_regions[i].name; }
    int32_t getMemRegionSize(int i) const override { return m_regions[i].sizeBits / 8; }
    int32_t getMemRegionSizeBits(int i) const override { return m_regions[i].sizeBits; }
    uint8_t getMemRegionFirstPage(int i) const override { return m_regions[i].firstPage; }
    uint8_t getMemRegionEndPage(int i) const override
    {
        return static_cast<uint8_t>(m_regions[i].firstPage + m_regions[i].pageCount);
    }
    uint8_t getMemRegionPageCount(int i) const override { return m_regions[i].pageCount; }
    int32_t getMemRegionPageSizeBits(int i) const override { return m_regions[i].pageSizeBits; }
    int32_t getMemRegionPageSize(int i) const override { return m_regions[i].pageSizeBits / 8; }
    bool isMemRegionWritable(int i) const override { return m_regions[i].writable; }
    uint8_t getMemRegionAddressWidth(int i) const override { return m_regions[i].addressWidth; }
    uint8_t getMemRegionWriteBlockSize(int i) const override { return m_regions[i].writeBlock; }
    void setROMCode(const rompagedata_t& rom) override { m_rom = rom; }
    rompagedata_t getROMCode() const override { return m_rom; }
    void setMemRegionData(int i, const std::vector<uint8_t>& data) override { m_data[i] = data; }
    std::vector<uint8_t> getMemRegionData(int i) const override { return m_data[i]; }
    bool hasMemRegionData(int i) const override { return i >= 0 && static_cast<size_t>(i) < m_data.size(); }
    bool isMemRegionCRCProtected(int i) const override { return m_regions[i].crcProtected; }

private:
    int32_t m_type = kTedsTypeNone;
    uint64_t m_serial = ~uint64_t{0};
    rompagedata_t m_rom;
    std::vector<std::vector<uint8_t>> m_data;
    std::vector<MemRegion> m_regions;
};

using IfTEDSDataPtr = std::shared_ptr<TEDSData>;

} // namespace teds
