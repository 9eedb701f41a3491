#include "TEDSData.h"

#include <utility>

namespace teds {

MemRegion::MemRegion(uint8_t first, uint8_t pages, int32_t pageBits, int32_t bits, uint8_t width, uint8_t block,
                     bool canWrite, bool crc, std::string regionName)
{
    if (bits != pageBits * pages)
        return;
    firstPage = first;
    pageCount = pages;
    pageSizeBits = pageBits;
    sizeBits = bits;
    addressWidth = width;
    writeBlock = block;
    writable = canWrite;
    crcProtected = crc;
    name = std::move(regionName);
}

int32_t TedsTypeOfFamily(uint8_t familyCode)
{
    switch (familyCode) {
    case 0x2D: return kTedsTypeDS2431;
    case 0x23: return kTedsTypeDS2433;
    case 0x14: return kTedsTypeDS2430A;
    case 0x43: return kTedsTypeDS28EC20;
    case 0x33: return kTedsTypeDS2432;
    case 0x12: return kTedsTypeDS2406;
    default: return kTedsTypeUnsupported;
    }
}

namespace {

MemRegion EEProm(uint8_t pages, uint8_t width, uint8_t block, bool writable, bool crc)
{
    return MemRegion(0, pages, 256, 256 * pages, width, block, writable, crc, "EEPROM");
}

std::vector<MemRegion> Layout(int32_t type)
{
    switch (type) {
    case kTedsTypeDS2431: return {EEProm(4, 2, 8, true, true)};
    case kTedsTypeDS2433: return {EEProm(16, 2, 32, true, true)};
    case kTedsTypeDS2430A:
        return {MemRegion(0, 1, 64, 64, 1, 8, true, false, "APPLICATIONREGISTER"), EEProm(1, 1, 32, true, false)};
    case kTedsTypeDS28EC20: return {EEProm(80, 2, 32, true, true)};
    case kTedsTypeDS2432: return {EEProm(4, 2, 0, false, false)};
    case kTedsTypeDS2406: return {EEProm(4, 2, 1, true, true)};
    default: return {};
    }
}

} // namespace

bool TEDSData::setTEDSType(int32_t type)
{
    if (m_type != kTedsTypeNone || type < kTedsTypeUnsupported || type > kTedsTypeDS2406)
        return false;
    m_type = type;
    m_regions = Layout(type);
    m_data.assign(m_regions.size(), {});
    return true;
}

bool TEDSData::setSerialNumber(uint64_t serial)
{
    if (m_serial != ~uint64_t{0} || (serial >> 32) > 0xFFFF)
        return false;
    m_serial = serial;
    return true;
}

} // namespace teds
