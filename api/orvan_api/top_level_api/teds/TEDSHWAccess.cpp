/*
 * Identifies, reads and writes the memory of a sensor's 1-Wire chip, with a DS2482 bridge on the
 * board's I2C bus in between. IdentifyTEDS, ReadTEDS and WriteTEDS share one frame: check the
 * channel, let the board family's prepareHardware select it, open a connection, do the work, then
 * call restoreHardware. The ROM code is read first, since its family code decides which regions
 * the image has and so what is read next. Writing builds and checks the pages before the chip is
 * changed, then sends EEPROM pages block by block through the scratchpad. Positive result codes
 * are errors that end the work; negative ones are warnings.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "TEDSHWAccess.h"

#include "ApiErrorCodes.h"
#include "BoardInitClock.h"
#include "ChannelPropAiGet.h"
#include "ChannelPropSupport.h"
#include "I2C_SPI.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"

#include <algorithm>
#include <array>
#include <strings.h>

namespace teds {

namespace {

void Log(int rc, const char* function) { LogResultCode(rc, s_SourceTag, function); }

bool IsRegion(const IfTEDSDataPtr& image, int region, const char* name)
{
    return strcasecmp(image->getMemRegionName(region).c_str(), name) == 0;
}

// The page's byte sum modulo 256; for the DS2430A the EEPROM page 0 also
// counts the application register's bytes.
uint8_t PageSum(const IfTEDSDataPtr& image, int region, int page, const rompagedata_t& bytes)
{
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    // The register's bytes come from the image, so region 0 must hold its data before page 0 of
    // region 1 is summed. An empty register adds nothing.
    if (image->getTEDSType() == kTedsTypeDS2430A && region == 1 && page == 0)
        for (uint8_t b : image->getMemRegionData(0))
            sum += b;
    return static_cast<uint8_t>(sum);
}

} // namespace

// Starts from 0 and looks up the table once per byte. Data followed by its own CRC gives 0, which
// is how readROMCode checks a ROM code: the single byte 0x01 gives 0x5E, and 0x01 0x5E gives
// table[0x5E ^ 0x5E] = table[0] = 0. Empty input also gives 0.
uint8_t OneWireCrc8(const uint8_t* data, size_t size)
{
    // Table of the reflected polynomial 0x8C, built once.
    static const auto kTable = [] {
        std::array<uint8_t, 256> table{};
        for (unsigned i = 0; i < 256; ++i) {
            uint8_t crc = static_cast<uint8_t>(i);
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<uint8_t>((crc & 1) ? (crc >> 1) ^ 0x8C : crc >> 1);
            table[i] = crc;
        }
        return table;
    }();
    uint8_t crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = kTable[crc ^ data[i]];
    return crc;
}

// Works bit by bit, lowest bit first, with the reflected polynomial 0xA001. The crc argument is
// the start value, so a long message can be summed in parts by passing in the previous result.
// From 0, the single byte 0x01 gives 0xC0C1.
uint16_t OneWireCrc16(const uint8_t* data, size_t size, uint16_t crc)
{
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

void TedsWait(int board, uint32_t ms) { BoardInitClock()->SettleMs(board, ms); }

// --- DS2482 connection ----------------------------------------------------------

int DS2482Connection::reset()
{
    // Success means only that the bridge carried out the reset. Whether a chip answered is told by
    // checkPresence, which readROMCode calls after this.
    if (i2c_generic::DS2482::OW_ResetLine(m_board, m_address, m_clockSource) != ERR_NONE ||
        i2c_generic::DS2482::OW_CheckLine_Fast(m_board, m_address, m_clockSource) != ERR_NONE)
        return ERROR_TEDS_NOT_FOUND;
    return ERR_NONE;
}

// Takes three steps in a fixed order: start the read on the line, check the line, then fetch the
// byte from the bridge's register. Fetching without the check could return a byte that has not
// arrived yet. The value is not touched when one of the first two steps fails.
int DS2482Connection::readByte(uint8_t& value)
{
    const int rc = i2c_generic::DS2482::OW_SetRegister(m_board, m_address, m_clockSource, 0x96);
    if (rc != ERR_NONE)
        return rc;
    if (i2c_generic::DS2482::OW_CheckLine_Fast(m_board, m_address, m_clockSource) != ERR_NONE)
        return ERROR_TEDS_COMMUNICATION;
    return i2c_generic::DS2482::OW_ReadRegister(m_board, m_address, m_clockSource, 0xE1, &value);
}

// The line is checked before the byte is handed to the bridge and not again afterwards, so the
// result says nothing about how the chip took the byte.
int DS2482Connection::writeByte(uint8_t value)
{
    if (i2c_generic::DS2482::OW_CheckLine(m_board, m_address, m_clockSource) != ERR_NONE)
        return ERROR_TEDS_COMMUNICATION;
    return i2c_generic::DS2482::OW_WriteRegister(m_board, m_address, m_clockSource, 0xA5, value);
}

// Returns 3 for a shorted line, 2 for a chip that is present, 1 when the status could be read but
// showed neither, and 0 when the last of the ten reads failed. readROMCode turns these numbers
// into result codes.
int DS2482Connection::checkPresence()
{
    bool lastRead = false;
    for (int n = 0; n < 10; ++n) {
        uint8_t status = 0;
        lastRead = i2c_generic::DS2482::OW_ReadRegister(m_board, m_address, m_clockSource, 0xF0, &status) == ERR_NONE;
        if (!lastRead)
            continue;
        // The short is tested first and wins when both bits are set: a status of 0x06 returns 3,
        // not 2.
        if (status & 0x04)
            return 3;
        if (status & 0x02)
            return 2;
    }
    return lastRead ? 1 : 0;
}

int DS2482Connection::writeConfiguration(uint8_t value)
{
    return i2c_generic::DS2482::OW_WriteRegister(m_board, m_address, m_clockSource, 0xD2, value);
}

// --- The three operations ------------------------------------------------------

bool TEDSHWAccessCommon::supportsTEDS(int board, int channel)
{
    return IsChannelAIFeatureSupported(board, channel, "SupportTEDS");
}

// The default for families whose preparation needs no undoing. TEDSHWAccess_7402dacc overrides it
// to put its port lines back.
int TEDSHWAccessCommon::restoreHardware(int, int) { return ERR_NONE; }

// The family decides the bus through connectionClockSource; the bridge address is the same for all
// of them.
std::shared_ptr<IfTEDSHWConnection> TEDSHWAccessCommon::createConnection(int board, int channel)
{
    return std::make_shared<DS2482Connection>(board, kDS2482Address, connectionClockSource(board, channel));
}

// Reads the ROM code only, so the image gets its type, serial number and region layout but no
// newly read region data.
int TEDSHWAccessCommon::IdentifyTEDS(const IfTEDSDataPtr& image, int board, int channel)
{
    static const char* const kFunction = "teds::TEDSHWAccessCommon::IdentifyTEDS";
    if (!supportsTEDS(board, channel)) {
        Log(ERROR_TEDS_NOT_SUPPORTED, kFunction);
        return ERROR_TEDS_NOT_SUPPORTED;
    }
    m_board = board;
    int rc = prepareHardware(board, channel);
    Log(rc, kFunction);
    // Only an error stops here; a warning from the preparation is logged and the ROM code is still
    // read.
    if (rc > 0) {
        restoreHardware(board, channel);
        return rc;
    }
    {
        // The inner scope drops this connection before restoreHardware switches the lines back.
        const auto connection = createConnection(board, channel);
        rc = readROM(*connection, image);
        Log(rc, kFunction);
    }
    restoreHardware(board, channel);
    return rc;
}

int TEDSHWAccessCommon::ReadTEDS(const IfTEDSDataPtr& image, int board, int channel, int flags)
{
    static const char* const kFunction = "teds::TEDSHWAccessCommon::ReadTEDS";
    if (!(flags & kTedsSkipModeCheck) && !supportsTEDS(board, channel)) {
        Log(ERROR_TEDS_NOT_SUPPORTED, kFunction);
        return ERROR_TEDS_NOT_SUPPORTED;
    }
    m_board = board;
    int rc = prepareHardware(board, channel);
    if (rc != ERR_NONE)
        Log(rc, kFunction);
    else
        rc = readTEDSPrepared(image, board, channel, flags);
    // Also runs after a failed preparation, because part of the switching may already have taken
    // place.
    restoreHardware(board, channel);
    return rc;
}

int TEDSHWAccessCommon::WriteTEDS(const IfTEDSDataPtr& image, int board, int channel, int flags)
{
    static const char* const kFunction = "teds::TEDSHWAccessCommon::WriteTEDS";
    if (!(flags & kTedsSkipModeCheck) && !supportsTEDS(board, channel)) {
        Log(ERROR_TEDS_NOT_SUPPORTED, kFunction);
        return ERROR_TEDS_NOT_SUPPORTED;
    }
    // copyScratchpad has no board parameter and takes the board for its wait from m_board, so this
    // must be set before any page is written.
    m_board = board;
    int rc = prepareHardware(board, channel);
    if (rc != ERR_NONE)
        Log(rc, kFunction);
    else
        rc = writeTEDSPrepared(image, board, channel, flags);
    restoreHardware(board, channel);
    return rc;
}

// --- Memory protocol: reading ----------------------------------------------------

int TEDSHWAccessCommon::writeAddress(IfTEDSHWConnection& connection, uint32_t address, int width)
{
    // Sends the lowest byte first: address 0x0123 with width 2 goes out as 0x23, 0x01. On a
    // failure the line is reset here, so callers just return the code.
    for (int i = 0; i < width; ++i) {
        const int rc = connection.writeByte(static_cast<uint8_t>(address >> (8 * i)));
        if (rc != ERR_NONE) {
            connection.reset();
            return rc;
        }
    }
    return ERR_NONE;
}

// Leaves rom empty unless all eight bytes arrived and passed the CRC, so a filled rom has exactly
// 8 bytes. An idle line gives the warning WARNING_TEDS_NOT_FOUND, not an error, and callers decide
// what that means for them.
int TEDSHWAccessCommon::readROMCode(IfTEDSHWConnection& connection, rompagedata_t& rom)
{
    rom.clear();
    int rc = connection.reset();
    if (rc > 0)
        return rc;
    // Only the DS2482 bridge can report presence or a short and takes a configuration byte.
    // Another kind of connection goes straight on to the ROM command.
    if (auto* bridge = dynamic_cast<DS2482Connection*>(&connection)) {
        switch (bridge->checkPresence()) {
        case 0: return ERROR_TEDS_COMMUNICATION;
        case 1: return WARNING_TEDS_NOT_FOUND;
        case 3: return ERROR_TEDS_SHORT_WIRE;
        default: break;
        }
        // Active and strong pull-up on, standard speed.
        rc = bridge->writeConfiguration(0xA5);
        if (rc != ERR_NONE)
            return rc;
    }
    rc = connection.writeByte(0x33);
    if (rc != ERR_NONE)
        return rc;
    rompagedata_t bytes(8);
    for (uint8_t& b : bytes) {
        rc = connection.readByte(b);
        if (rc != ERR_NONE)
            return rc;
    }
    if (connection.reset() > 0)
        return ERROR_TEDS_NOT_FOUND;
    // The eighth byte is the CRC of the first seven, so the sum over all eight must be 0.
    if (OneWireCrc8(bytes.data(), bytes.size()) != 0)
        return ERROR_TEDS_CRC;
    rom = std::move(bytes);
    return ERR_NONE;
}

int TEDSHWAccessCommon::readROM(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image)
{
    rompagedata_t rom;
    const int rc = readROMCode(connection, rom);
    if (rc > 0)
        return rc;
    // An empty rom is normal only together with a warning such as no chip found, which is passed
    // on with the image unchanged. Together with ERR_NONE it would contradict readROMCode and
    // becomes an internal error.
    if (rom.empty())
        return rc == ERR_NONE ? static_cast<int>(ERR_INTERNAL_ERROR) : rc;
    uint64_t serial = 0;
    // Byte 0 is the family code and byte 7 the CRC; the six between them form the serial number,
    // lowest byte first. Bytes 0x12, 0x34 followed by four zeros give 0x3412.
    for (size_t i = 1; i < 7 && i < rom.size(); ++i)
        serial |= uint64_t{rom[i]} << (8 * (i - 1));
    // This creates the image's regions, so it has to happen before readEEPromData loops over them.
    image->setTEDSType(TedsTypeOfFamily(rom[0]));
    image->setSerialNumber(serial);
    image->setROMCode(rom);
    return rc;
}

int TEDSHWAccessCommon::readEEPRomPage(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image, int region,
                                       int page, rompagedata_t& out)
{
    out.clear();
    int rc = connection.reset();
    if (rc > 0)
        return rc;
    if (connection.writeByte(0xCC) > 0) {
        connection.reset();
        return ERROR_TEDS_COMMUNICATION;
    }
    rc = connection.writeByte(0xF0);
    if (rc > 0) {
        connection.reset();
        return rc;
    }
    const int pageSize = image->getMemRegionPageSize(region);
    // The chip is addressed in bytes, not pages: page 3 of a region with 32-byte pages starts at
    // 96.
    rc = writeAddress(connection, static_cast<uint32_t>(page * pageSize), image->getMemRegionAddressWidth(region));
    if (rc > 0)
        return rc;
    rompagedata_t bytes(static_cast<size_t>(pageSize));
    for (uint8_t& b : bytes) {
        rc = connection.readByte(b);
        if (rc > 0) {
            connection.reset();
            return rc;
        }
    }
    rc = connection.reset();
    if (rc > 0)
        return rc;
    // The result is handed over only after the closing reset succeeded, so a failed read never
    // leaves a partial page in out.
    out = std::move(bytes);
    return ERR_NONE;
}

// Answers true only when the status byte was read and both of its low bits are set. A
// communication failure counts as not writable, so a register is never written on an unclear
// answer.
bool TEDSHWAccessCommon::isAppliationRegisterWritable(IfTEDSHWConnection& connection)
{
    if (connection.reset() > 0)
        return false;
    if (connection.writeByte(0xCC) > 0) {
        connection.reset();
        Log(ERROR_TEDS_COMMUNICATION, "teds::TEDSHWAccessCommon::isAppliationRegisterWritable");
        return false;
    }
    if (connection.writeByte(0x66) > 0 || connection.writeByte(0x00) > 0)
        return false;
    uint8_t status = 0;
    if (connection.readByte(status) > 0)
        return false;
    return (status & 0x03) == 0x03;
}

int TEDSHWAccessCommon::readApplicationRegisterPage(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image,
                                                    int region, rompagedata_t& out)
{
    out.clear();
    // An unlocked register holds no data.
    if (isAppliationRegisterWritable(connection))
        return ERR_NONE;
    int rc = connection.reset();
    if (rc > 0)
        return rc;
    if (connection.writeByte(0xCC) > 0) {
        connection.reset();
        return ERROR_TEDS_COMMUNICATION;
    }
    rc = connection.writeByte(0xC3);
    if (rc > 0) {
        connection.reset();
        return rc;
    }
    rc = writeAddress(connection, image->getMemRegionFirstPage(region), image->getMemRegionAddressWidth(region));
    if (rc > 0)
        return rc;
    rompagedata_t bytes(static_cast<size_t>(image->getMemRegionPageSize(region)));
    for (uint8_t& b : bytes) {
        rc = connection.readByte(b);
        if (rc > 0)
            return rc;
    }
    rc = connection.reset();
    if (rc > 0)
        return rc;
    out = std::move(bytes);
    return ERR_NONE;
}

// Pages are read in chip order, so pages[0] is the region's first page and not necessarily page 0
// of the chip. One failed page discards the whole region.
int TEDSHWAccessCommon::readMemRegion(IfTEDSHWConnection& connection, int region, const IfTEDSDataPtr& image,
                                      std::vector<rompagedata_t>& pages)
{
    static const char* const kFunction = "teds::TEDSHWAccessCommon::readMemRegion";
    pages.clear();
    const int first = image->getMemRegionFirstPage(region);
    const int end = image->getMemRegionEndPage(region);
    for (int page = first; page < end; ++page) {
        rompagedata_t bytes;
        int rc = ERR_NONE;
        if (IsRegion(image, region, "EEPROM"))
            rc = readEEPRomPage(connection, image, region, page, bytes);
        else if (IsRegion(image, region, "APPLICATIONREGISTER"))
            rc = readApplicationRegisterPage(connection, image, region, bytes);
        if (rc > 0) {
            Log(rc, kFunction);
            pages.clear();
            return rc;
        }
        Log(rc, kFunction);
        pages.push_back(std::move(bytes));
    }
    return ERR_NONE;
}

// Adds one entry per region, so an index into data is also the region number. It stops at the
// first region that fails.
int TEDSHWAccessCommon::readEEPromData(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image, memorydata_t& data)
{
    data.clear();
    for (int region = 0; region < image->getMemRegionCount(); ++region) {
        std::vector<rompagedata_t> pages;
        const int rc = readMemRegion(connection, region, image, pages);
        if (rc > 0)
            return rc;
        data.push_back(std::move(pages));
    }
    return ERR_NONE;
}

int TEDSHWAccessCommon::readTEDSPrepared(const IfTEDSDataPtr& image, int board, int channel, int flags)
{
    static const char* const kFunction = "teds::TEDSHWAccessCommon::readTEDSPrepared";
    const auto connection = createConnection(board, channel);
    int rc = readROM(*connection, image);
    if (rc > 0)
        return rc;
    // readROM returned before setting a type, so a new image still has no regions, the loops below
    // do nothing and the read ends as a success.
    if (rc < 0) {
        // No chip on the line: an image without regions.
        Log(rc, kFunction);
        rc = ERR_NONE;
    }
    memorydata_t data;
    const int read = readEEPromData(*connection, image, data);
    if (read > 0)
        return read;
    for (int region = 0; region < image->getMemRegionCount() && region < static_cast<int>(data.size()); ++region) {
        const bool eeprom = image->getMemRegionName(region) == "EEPROM";
        const bool appRegister = IsRegion(image, region, "APPLICATIONREGISTER");
        std::vector<uint8_t> bytes;
        for (size_t page = 0; page < data[region].size(); ++page) {
            const rompagedata_t& pageBytes = data[region][page];
            // The DS2430A register has no checksum of its own; PageSum counts its bytes into
            // EEPROM page 0 instead.
            const bool checked = !(image->getTEDSType() == kTedsTypeDS2430A && appRegister);
            // A bad sum does not stop the read: the data is still stored and the caller gets the
            // warning as the result.
            if ((flags & kTedsCheckPages) && checked &&
                PageSum(image, region, static_cast<int>(page), pageBytes) != 0) {
                Log(WARNING_TEDS_READ_CHECK, kFunction);
                rc = WARNING_TEDS_READ_CHECK;
            }
            // The first byte of each page is its checksum and not part of the payload, so a
            // 32-byte page yields 31 bytes. writeTEDSPrepared puts that byte back in the same
            // place.
            if ((flags & kTedsEEPromChecksum) && eeprom && !pageBytes.empty())
                bytes.insert(bytes.end(), pageBytes.begin() + 1, pageBytes.end());
            else
                bytes.insert(bytes.end(), pageBytes.begin(), pageBytes.end());
        }
        // Stored region by region inside the loop, because PageSum for a DS2430A reads region 0
        // from the image while region 1 is being checked.
        image->setMemRegionData(region, bytes);
    }
    return rc;
}

// --- Memory protocol: writing ----------------------------------------------------

int TEDSHWAccessCommon::writeScratchpad(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image, int region,
                                        uint32_t address, const rompagedata_t& block)
{
    // Each step runs only if the one before it succeeded, so the first failure falls through to
    // the return below. The EEPROM itself is not changed until copyScratchpad runs.
    int rc = connection.reset();
    if (rc == ERR_NONE)
        rc = connection.writeByte(0xCC);
    if (rc == ERR_NONE)
        rc = connection.writeByte(0x0F);
    const int width = image->getMemRegionAddressWidth(region);
    if (rc == ERR_NONE)
        rc = writeAddress(connection, address, width);
    for (size_t i = 0; rc == ERR_NONE && i < block.size(); ++i)
        rc = connection.writeByte(block[i]);
    if (rc != ERR_NONE || !image->isMemRegionCRCProtected(region))
        return rc;
    // The chip's CRC also covers the command byte and the address, so both are rebuilt here in the
    // order they were sent, ahead of the block. This catches a wrong address as well as wrong
    // data.
    std::vector<uint8_t> sent{0x0F};
    for (int i = 0; i < width; ++i)
        sent.push_back(static_cast<uint8_t>(address >> (8 * i)));
    sent.insert(sent.end(), block.begin(), block.end());
    const uint16_t crc = OneWireCrc16(sent.data(), sent.size());
    uint8_t low = 0, high = 0;
    rc = connection.readByte(low);
    if (rc == ERR_NONE)
        rc = connection.readByte(high);
    if (rc != ERR_NONE)
        return rc;
    // The low byte arrives first: for a computed CRC of 0x1234 the inverted value is 0xEDCB, and
    // the chip sends 0xCB, 0xED. The cast on ~crc is needed because ~ works on int and would give
    // a negative number that never matches.
    const uint16_t received = static_cast<uint16_t>(high << 8 | low);
    return received == static_cast<uint16_t>(~crc) ? static_cast<int>(ERR_NONE) : static_cast<int>(ERROR_TEDS_CRC);
}

// Returns two things: the bytes that copyScratchpad must send back to permit the copy, and the
// block the chip now holds, for the caller to compare.
int TEDSHWAccessCommon::readScratchpad(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image, int region,
                                       rompagedata_t& authorization, rompagedata_t& data)
{
    authorization.clear();
    data.clear();
    int rc = connection.reset();
    if (rc == ERR_NONE)
        rc = connection.writeByte(0xCC);
    if (rc == ERR_NONE)
        rc = connection.writeByte(0xAA);
    if (rc != ERR_NONE)
        return rc;
    // The DS2430A gives no authorization bytes to read; a fixed one is used in their place.
    if (image->getTEDSType() == kTedsTypeDS2430A) {
        rc = connection.writeByte(0x00);
        if (rc != ERR_NONE)
            return rc;
        authorization.push_back(0xA5);
    } else {
        // The <= is intended: the chip returns the address bytes and one more, so width 2 reads
        // three bytes.
        for (int i = 0; i <= image->getMemRegionAddressWidth(region); ++i) {
            uint8_t b = 0;
            rc = connection.readByte(b);
            if (rc > 0)
                return rc;
            authorization.push_back(b);
        }
    }
    for (int i = 0; i < image->getMemRegionWriteBlockSize(region); ++i) {
        uint8_t b = 0;
        rc = connection.readByte(b);
        if (rc > 0)
            return rc;
        data.push_back(b);
    }
    return ERR_NONE;
}

// Makes the chip move the scratchpad into its EEPROM. The authorization must come from the
// readScratchpad call for the same block.
int TEDSHWAccessCommon::copyScratchpad(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image,
                                       const rompagedata_t& authorization)
{
    int rc = connection.reset();
    if (rc == ERR_NONE)
        rc = connection.writeByte(0xCC);
    if (rc == ERR_NONE)
        rc = connection.writeByte(0x55);
    if (rc != ERR_NONE)
        return rc;
    for (uint8_t b : authorization) {
        rc = connection.writeByte(b);
        if (rc > 0)
            return rc;
    }
    // The copy takes time inside the chip, so the answer may be read only after this wait.
    TedsWait(m_board, 20);
    // This chip type is not asked for an answer, so success here means only that the commands were
    // sent.
    if (image->getTEDSType() == kTedsTypeDS2430A)
        return ERR_NONE;
    uint8_t answer = 0;
    rc = connection.readByte(answer);
    if (rc > 0)
        return rc;
    if (answer == 0xAA)
        return ERR_NONE;
    // A constant 0xFF means the copy was not confirmed; other values count as a disturbed line.
    return answer == 0xFF ? ERROR_TEDS_WRITE_CHECK : ERROR_TEDS_COMMUNICATION;
}

int TEDSHWAccessCommon::writeEEPRomPage(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image, int region,
                                        int page, const rompagedata_t& data)
{
    static const char* const kFunction = "teds::TEDSHWAccessCommon::writeEEPRomPage";
    const int pageSize = image->getMemRegionPageSize(region);
    const int blockSize = image->getMemRegionWriteBlockSize(region);
    // A block size of 0 has to be refused here, because the loop below would never advance.
    if (static_cast<int>(data.size()) != pageSize || blockSize <= 0) {
        Log(ERROR_TEDS_WRITE_CHECK, kFunction);
        return ERROR_TEDS_WRITE_CHECK;
    }
    // With 32-byte pages and 8-byte blocks, page 2 is written at 64, 72, 80 and 88. Blocks written
    // before a failure stay in the chip, so an error can leave a page half new.
    for (int offset = 0; offset < pageSize; offset += blockSize) {
        const rompagedata_t block(data.begin() + offset, data.begin() + std::min(offset + blockSize, pageSize));
        const uint32_t address = static_cast<uint32_t>(page * pageSize + offset);
        int rc = writeScratchpad(connection, image, region, address, block);
        rompagedata_t authorization, readBack;
        if (rc <= 0)
            rc = readScratchpad(connection, image, region, authorization, readBack);
        // The copy starts only when the chip returned exactly what was sent. The chip returns a
        // full block, so the page size must be a multiple of the block size; a shorter last block
        // would fail this comparison.
        if (rc <= 0 && readBack != block)
            rc = ERROR_TEDS_WRITE_CHECK;
        if (rc <= 0)
            rc = copyScratchpad(connection, image, authorization);
        if (rc > 0) {
            Log(rc, kFunction);
            return rc;
        }
    }
    return ERR_NONE;
}

// Works in two sequences, each opened by a reset: the first carries the data, the second completes
// the write. The second is not sent when any earlier step failed.
int TEDSHWAccessCommon::writeApplicationRegister(IfTEDSHWConnection& connection, const rompagedata_t& data)
{
    int rc = connection.reset();
    for (uint8_t b : {uint8_t{0xCC}, uint8_t{0x99}, uint8_t{0x00}})
        if (rc == ERR_NONE)
            rc = connection.writeByte(b);
    for (size_t i = 0; rc == ERR_NONE && i < data.size(); ++i)
        rc = connection.writeByte(data[i]);
    if (rc == ERR_NONE)
        rc = connection.reset();
    for (uint8_t b : {uint8_t{0xCC}, uint8_t{0x5A}, uint8_t{0xA5}})
        if (rc == ERR_NONE)
            rc = connection.writeByte(b);
    return rc;
}

int TEDSHWAccessCommon::writeMemRegion(IfTEDSHWConnection& connection, int region, const IfTEDSDataPtr& image,
                                       const std::vector<rompagedata_t>& pages)
{
    static const char* const kFunction = "teds::TEDSHWAccessCommon::writeMemRegion";
    // The caller must pass the region's full set of pages; position i goes to chip page first + i.
    if (static_cast<int>(pages.size()) != image->getMemRegionPageCount(region)) {
        Log(ERROR_TEDS_WRITE_CHECK, kFunction);
        return ERROR_TEDS_WRITE_CHECK;
    }
    if (!image->isMemRegionWritable(region)) {
        Log(ERROR_TEDS_WRITE_SUPPORT, kFunction);
        return ERROR_TEDS_WRITE_SUPPORT;
    }
    const int first = image->getMemRegionFirstPage(region);
    for (size_t i = 0; i < pages.size(); ++i) {
        int rc = ERR_NONE;
        if (IsRegion(image, region, "EEPROM")) {
            rc = writeEEPRomPage(connection, image, region, first + static_cast<int>(i), pages[i]);
        } else if (IsRegion(image, region, "APPLICATIONREGISTER")) {
            // Locking the register cannot be undone: it is written only with
            // the eight bytes of a register that was read, never with padding.
            if (pages[i].size() != static_cast<size_t>(image->getMemRegionPageSize(region)))
                continue;
            // A locked register is logged and skipped rather than reported as an error, so the
            // remaining regions are still written.
            if (isAppliationRegisterWritable(connection))
                rc = writeApplicationRegister(connection, pages[i]);
            else
                Log(ERROR_TEDS_WRITE_LOCKED, kFunction);
        }
        if (rc > 0)
            return rc;
    }
    return ERR_NONE;
}

int TEDSHWAccessCommon::writeEEPromData(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image,
                                        const memorydata_t& data)
{
    // The region number indexes data directly, so both must have the same length before the loop
    // starts.
    if (static_cast<int>(data.size()) != image->getMemRegionCount()) {
        Log(ERROR_TEDS_WRITE_CHECK, "teds::TEDSHWAccessCommon::writeEEPromData");
        return ERROR_TEDS_WRITE_CHECK;
    }
    for (int region = 0; region < image->getMemRegionCount(); ++region) {
        if (!image->isMemRegionWritable(region))
            continue;
        const int rc = writeMemRegion(connection, region, image, data[region]);
        if (rc > 0)
            return rc;
    }
    return ERR_NONE;
}

int TEDSHWAccessCommon::writeTEDSPrepared(const IfTEDSDataPtr& image, int board, int channel, int flags)
{
    static const char* const kFunction = "teds::TEDSHWAccessCommon::writeTEDSPrepared";
    const auto connection = createConnection(board, channel);
    rompagedata_t rom;
    int rc = readROMCode(*connection, rom);
    // Unlike reading, a missing chip ends the write here: its warning is returned and nothing is
    // sent.
    if (rc != ERR_NONE)
        return rc;
    if (rom.empty())
        return ERR_INTERNAL_ERROR;
    uint64_t serial = 0;
    for (size_t i = 1; i < 7; ++i)
        serial |= uint64_t{rom[i]} << (8 * (i - 1));
    // Keeps an image from being written to another sensor than the one it belongs to. An image
    // without a type skips the type comparison but not the serial number; one whose serial was
    // never set holds 64 one-bits, which no 48-bit serial equals.
    if ((image->getTEDSType() != kTedsTypeNone && TedsTypeOfFamily(rom[0]) != image->getTEDSType()) ||
        serial != image->getSerialNumber()) {
        Log(ERROR_TEDS_WRITE_CHECK, kFunction);
        return ERROR_TEDS_WRITE_CHECK;
    }
    memorydata_t data;
    bool anyWritable = false;
    for (int region = 0; region < image->getMemRegionCount(); ++region) {
        const bool eeprom = image->getMemRegionName(region) == "EEPROM";
        const bool checksum = (flags & kTedsEEPromChecksum) && eeprom;
        const int pageSize = image->getMemRegionPageSize(region);
        // With a checksum one byte per page is taken: four pages of 32 bytes then hold 4 x 31 =
        // 124 bytes instead of 128.
        const int payload = pageSize - (checksum ? 1 : 0);
        const int pageCount = image->getMemRegionPageCount(region);
        std::vector<uint8_t> bytes = image->getMemRegionData(region);
        std::vector<rompagedata_t> pages;
        const bool appRegister = IsRegion(image, region, "APPLICATIONREGISTER");
        if (static_cast<int>(bytes.size()) > payload * pageCount) {
            Log(ERROR_TEDS_DATA_INVALID, kFunction);
            return ERROR_TEDS_DATA_INVALID;
        }
        // An application register that read empty stays as it is (no
        // padded page): locking it would be irreversible.
        if (appRegister && bytes.empty()) {
            // The region still needs an entry, because writeEEPromData expects one per region.
            // writeMemRegion skips this page because of its size.
            data.push_back({rompagedata_t{}});
            continue;
        }
        // Short data is filled with zeros, so whole pages are written and old chip content after
        // the data is overwritten.
        bytes.resize(static_cast<size_t>(payload * pageCount), 0);
        for (int page = 0; page < pageCount; ++page) {
            rompagedata_t pageBytes(bytes.begin() + page * payload, bytes.begin() + (page + 1) * payload);
            if (checksum) {
                // Image bytes of the page and, for the DS2430A, the register.
                const uint8_t sum = PageSum(image, region, page, pageBytes);
                // Makes the page sum 0 modulo 256, as the read check expects: a sum of 0x30 gives
                // 256 - 48 = 0xD0. For a sum of 0 the value 256 wraps to 0 in the cast.
                pageBytes.insert(pageBytes.begin(), static_cast<uint8_t>(256 - sum));
            }
            // Only a warning: the page is still written, and the warning is returned if the write
            // succeeds.
            if ((flags & kTedsCheckPages) && PageSum(image, region, page, pageBytes) != 0) {
                Log(WARNING_TEDS_WRITE_CHECK, kFunction);
                rc = WARNING_TEDS_WRITE_CHECK;
            }
            pages.push_back(std::move(pageBytes));
        }
        // A region without a write block size does not count, since writeEEPRomPage refuses it.
        if (image->isMemRegionWritable(region) && image->getMemRegionWriteBlockSize(region) > 0)
            anyWritable = true;
        data.push_back(std::move(pages));
    }
    // A chip of which nothing can be written must not report success.
    if (!anyWritable) {
        Log(ERROR_TEDS_WRITE_SUPPORT, kFunction);
        return ERROR_TEDS_WRITE_SUPPORT;
    }
    // Comes after the loop, so an oversized region is found before the first byte of memory is
    // written.
    const int write = writeEEPromData(*connection, image, data);
    return write > 0 ? write : rc;
}

// --- Families ---------------------------------------------------------------------

namespace {

constexpr uint8_t kOutputPort = 1;

} // namespace

uint32_t TEDSHWAccess_3120lv::connectionClockSource(int, int) { return I2C_GetClkSourceBus11(); }

// Spreads the channel number over two port expanders: bit 0 goes to bit 6 of the first, bits 1 and
// 2 go to bits 6 and 7 of the second. Channel 5 sets 0x40 in the first and 0x80 in the second.
int TEDSHWAccess_3120lv::prepareHardware(int board, int channel)
{
    const uint32_t bus = I2C_GetClkSourceBus11();
    uint8_t first = 0, second = 0;
    int rc = CombineResults(ERR_NONE, i2c_generic::PCA9554::GetPCA9554(board, 1, bus, kOutputPort, &first));
    rc = CombineResults(rc, i2c_generic::PCA9554::GetPCA9554(board, 3, bus, kOutputPort, &second));
    // The mask 0x3F keeps the six lower outputs as they were read, since only the two upper bits
    // belong to the selection.
    first = static_cast<uint8_t>((first & 0x3F) | ((channel & 1) << 6));
    second = static_cast<uint8_t>((second & 0x3F) | (((channel >> 1) & 3) << 6));
    rc = CombineResults(rc, i2c_generic::PCA9554::SetPCA9554(board, 1, bus, kOutputPort, first));
    rc = CombineResults(rc, i2c_generic::PCA9554::SetPCA9554(board, 3, bus, kOutputPort, second));
    TedsWait(board, 5);
    Log(rc, "teds::TEDSHWAccess_3120lv::prepareHardware");
    return rc;
}

uint32_t TEDSHWAccess_7402multi::connectionClockSource(int, int channel) { return I2C_ChannelToClkSource(channel); }

// Nothing to switch: the clock source already depends on the channel.
int TEDSHWAccess_7402multi::prepareHardware(int, int) { return ERR_NONE; }

// Must stay the same value that prepareHardware uses, so that the channel is selected on the
// bridge the connection talks to.
uint32_t TEDSHWAccess_52xxpower::connectionClockSource(int, int) { return 0x10000u; }

int TEDSHWAccess_52xxpower::prepareHardware(int board, int channel)
{
    // The bridge's 1-Wire channels 1, 2, 3 and 0.
    uint8_t code = 0xF0;
    if (channel == 1)
        code = 0xE1;
    else if (channel == 2)
        code = 0xD2;
    else if (channel == 3)
        code = 0xC3;
    // In each code the low four bits are the channel and the high four their complement, as in
    // 0xD2 for channel 2. A channel outside 1 to 3 selects 0.
    const int rc = i2c_generic::DS2482::OW_WriteRegister(board, kDS2482Address, 0x10000u, 0xC3, code);
    Log(rc, "teds::TEDSHWAccess_52xxpower::prepareHardware");
    return rc;
}

uint32_t TEDSHWAccess_7402dacc::connectionClockSource(int, int) { return I2C_GetClkSourceBus10(); }

// Saves the port state in m_savedPort for restoreHardware, so both calls must be made on the same
// object, for the same channel, with no other preparation in between.
int TEDSHWAccess_7402dacc::prepareHardware(int board, int channel)
{
    const uint32_t bus = I2C_GetClkSourceBus10();
    const auto pins = static_cast<uint8_t>(channel);
    int rc = CombineResults(ERR_NONE, i2c_generic::PCA9535::GetPCA9535InputPort(board, pins, bus, &m_savedPort));
    // The switch is done in two writes. The first sets bit 12 and clears bit 13, the second brings
    // a saved bit 13 back 5 ms later: a saved 0x3FFF gives 0x1C92 and then 0x3C92.
    const auto first = static_cast<uint16_t>((m_savedPort & 0xDC92) | 0x1092);
    rc = CombineResults(rc, i2c_generic::PCA9535::SetPCA9535OutputPort(board, pins, bus, first));
    TedsWait(board, 5);
    rc = CombineResults(rc, i2c_generic::PCA9535::SetPCA9535OutputPort(
                                board, pins, bus, static_cast<uint16_t>(first | (m_savedPort & 0x3000))));
    uint8_t port = 0;
    rc = CombineResults(rc, i2c_generic::PCA9554::GetPCA9554(board, 2, bus, kOutputPort, &port));
    // Clears only bit 6 and keeps the other outputs; restoreHardware sets the same bit again.
    rc = CombineResults(rc, i2c_generic::PCA9554::SetPCA9554(board, 2, bus, kOutputPort,
                                                             static_cast<uint8_t>(port & ~0x40)));
    Log(rc, "teds::TEDSHWAccess_7402dacc::prepareHardware");
    return rc;
}

int TEDSHWAccess_7402dacc::restoreHardware(int board, int channel)
{
    const uint32_t bus = I2C_GetClkSourceBus10();
    const auto pins = static_cast<uint8_t>(channel);
    uint32_t word = 0;
    if (IsBoardRecordIndex(board) && channel >= 0 && channel < kAiChannels)
        word = BoardProps[board].channelStates.ai[channel].HwShadow0;
    // The intermediate state has exactly one of bits 12 and 13 set, chosen by whether the
    // channel's shadow word exceeds 16 bits. An index out of range leaves the word at 0 and picks
    // bit 12. A saved 0x3C92 passes through 0x1C92 or 0x2C92.
    const uint16_t m = word > 0xFFFF ? 0x2000 : 0x1000;
    int rc = CombineResults(ERR_NONE, i2c_generic::PCA9535::SetPCA9535OutputPort(
                                          board, pins, bus, static_cast<uint16_t>(m | (m_savedPort & 0xCFFF))));
    TedsWait(board, 5);
    // The full saved value follows only after the wait, which mirrors the two-step change in
    // prepareHardware.
    rc = CombineResults(rc, i2c_generic::PCA9535::SetPCA9535OutputPort(board, pins, bus, m_savedPort));
    uint8_t port = 0;
    rc = CombineResults(rc, i2c_generic::PCA9554::GetPCA9554(board, 2, bus, kOutputPort, &port));
    rc = CombineResults(rc, i2c_generic::PCA9554::SetPCA9554(board, 2, bus, kOutputPort,
                                                             static_cast<uint8_t>(port | 0x40)));
    Log(rc, "teds::TEDSHWAccess_7402dacc::restoreHardware");
    return rc;
}

uint32_t TEDSHWAccess_7402dstg::connectionClockSource(int, int) { return I2C_GetClkSourceBus10(); }

int TEDSHWAccess_7402dstg::prepareHardware(int board, int channel)
{
    const uint32_t bus = I2C_GetClkSourceBus10();
    uint8_t port = 0;
    int rc = i2c_generic::PCA9554::GetPCA9554(board, 2, bus, kOutputPort, &port);
    // Writes only after a successful read; otherwise the five lower outputs would be overwritten
    // with zeros. The channel goes into bits 5 to 7, so channel 3 gives 0x60.
    if (rc == ERR_NONE)
        rc = i2c_generic::PCA9554::SetPCA9554(board, 2, bus, kOutputPort,
                                              static_cast<uint8_t>((port & 0x1F) | ((channel & 7) << 5)));
    TedsWait(board, 5);
    Log(rc, "teds::TEDSHWAccess_7402dstg::prepareHardware");
    return rc;
}

// Returns null for a model without TEDS hardware, so callers must test the result.
std::shared_ptr<IfTEDSHWAccess> CreateTEDSHWAccess(uint32_t baseModelId)
{
    switch (board_model::FindByBaseModel(static_cast<int32_t>(baseModelId)).teds) {
    case board_model::TedsAccessKind::Lv3120: return std::make_shared<TEDSHWAccess_3120lv>();
    case board_model::TedsAccessKind::Multi7402: return std::make_shared<TEDSHWAccess_7402multi>();
    case board_model::TedsAccessKind::Power52xx: return std::make_shared<TEDSHWAccess_52xxpower>();
    case board_model::TedsAccessKind::Dacc7402: return std::make_shared<TEDSHWAccess_7402dacc>();
    case board_model::TedsAccessKind::Dstg7402: return std::make_shared<TEDSHWAccess_7402dstg>();
    case board_model::TedsAccessKind::None: break;
    }
    return nullptr;
}

} // namespace teds

// Needs an index at which the manager holds a board object, because the model is read from that
// object. The result is a new access object on each call and null for a model without TEDS.
std::shared_ptr<teds::IfTEDSHWAccess> CreateTEDSHWAccessForBoard(int board)
{
    const OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    return teds::CreateTEDSHWAccess(static_cast<uint32_t>(object->getBaseModelId()));
}

// Hands out the access object kept in the board's backends instead of making a new one. The result
// is null when there is no manager, the index is out of range or no board is there.
std::shared_ptr<teds::IfTEDSHWAccess> BoardTedsAccess(int board)
{
    if (!OrvanBoardMgr::Exists() || !IsBoardRecordIndex(board))
        return nullptr;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    return object ? object->getBackends().getTedsAccess() : nullptr;
}
