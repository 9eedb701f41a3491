#pragma once
// The TEDS hardware access of a board: the object that switches an analog
// input's TEDS line to the board's DS2482 I2C-to-1-Wire bridge and runs the
// memory protocol of the sensor's TEDS chip over it. Each board family with
// TEDS has its own line switching (the board-model table names the family
// by base model id); the protocol is common.
//
// Results follow the library's convention: 0 success, positive an error,
// negative a warning. Waits (line switching 5 ms, scratchpad copy 20 ms)
// go through the bring-up clock (BoardInit.h), which tests replace.

#include "TEDSData.h"

#include <cstdint>
#include <memory>

namespace teds {

// Bits of the access flags of ReadTEDS and WriteTEDS.
constexpr int kTedsCheckPages = 1;      // check the page checksums
constexpr int kTedsEEPromChecksum = 2;  // drop / prepend the checksum byte of "EEPROM" pages
constexpr int kTedsSkipModeCheck = 4;   // do not ask whether the channel's mode has TEDS

// The bridge's I2C address byte (DS2482 with both address pins low).
constexpr uint8_t kDS2482Address = 0x30;

// CRC-8 of the 1-Wire ROM (x^8 + x^5 + x^4 + 1, reflected, initial 0).
uint8_t OneWireCrc8(const uint8_t* data, size_t size);
// CRC-16 of the 1-Wire scratchpad (0x8005 reflected, initial 0, no final XOR).
uint16_t OneWireCrc16(const uint8_t* data, size_t size, uint16_t crc = 0);

// The byte-level 1-Wire connection for one operation.
class IfTEDSHWConnection {
public:
    virtual ~IfTEDSHWConnection() = default;
    virtual int reset() = 0;
    virtual int readByte(uint8_t& value) = 0;
    virtual int writeByte(uint8_t value) = 0;
};

// The connection through a DS2482 on one I2C bus of a board.
class DS2482Connection : public IfTEDSHWConnection {
public:
    DS2482Connection(int board, uint8_t address, uint32_t clockSource)
        : m_board(board), m_address(address), m_clockSource(clockSource)
    {
    }

    // 1-Wire reset and wait for idle: 200001 when either fails.
    int reset() override;
    int readByte(uint8_t& value) override;
    int writeByte(uint8_t value) override;
    // The status after a reset, read up to ten times: 3 short detected, 2
    // presence pulse, 1 no presence pulse, 0 the status could not be read.
    int checkPresence();
    int writeConfiguration(uint8_t value);

    int board() const { return m_board; }
    uint32_t clockSource() const { return m_clockSource; }

private:
    const int m_board;
    const uint8_t m_address;
    const uint32_t m_clockSource;
};

class IfTEDSHWAccess {
public:
    virtual ~IfTEDSHWAccess() = default;
    // The chip's identity only (chip type, serial number, ROM code).
    virtual int IdentifyTEDS(const IfTEDSDataPtr& image, int board, int channel) = 0;
    // Identity and the data of every memory region.
    virtual int ReadTEDS(const IfTEDSDataPtr& image, int board, int channel, int flags) = 0;
    // Writes the image's regions into the chip it was read from.
    virtual int WriteTEDS(const IfTEDSDataPtr& image, int board, int channel, int flags) = 0;
    // The channel's current mode has the feature "SupportTEDS".
    virtual bool supportsTEDS(int board, int channel) = 0;
    // Switch the channel's TEDS line to the bridge and back.
    virtual int prepareHardware(int board, int channel) = 0;
    virtual int restoreHardware(int board, int channel) = 0;
    virtual std::shared_ptr<IfTEDSHWConnection> createConnection(int board, int channel) = 0;
    // The one-hot code of the bridge's I2C bus.
    virtual uint32_t connectionClockSource(int board, int channel) = 0;
};

// The three operations, the common 1-Wire memory protocol and the
// connection; the families add their line switching.
class TEDSHWAccessCommon : public IfTEDSHWAccess {
public:
    int IdentifyTEDS(const IfTEDSDataPtr& image, int board, int channel) override;
    int ReadTEDS(const IfTEDSDataPtr& image, int board, int channel, int flags) override;
    int WriteTEDS(const IfTEDSDataPtr& image, int board, int channel, int flags) override;
    bool supportsTEDS(int board, int channel) override;
    int restoreHardware(int board, int channel) override;
    std::shared_ptr<IfTEDSHWConnection> createConnection(int board, int channel) override;

    // --- Memory protocol ---
    int readROMCode(IfTEDSHWConnection& connection, rompagedata_t& rom);
    int readROM(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image);
    int readEEPRomPage(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image, int region, int page,
                       rompagedata_t& out);
    int readApplicationRegisterPage(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image, int region,
                                    rompagedata_t& out);
    bool isAppliationRegisterWritable(IfTEDSHWConnection& connection);
    int readMemRegion(IfTEDSHWConnection& connection, int region, const IfTEDSDataPtr& image,
                      std::vector<rompagedata_t>& pages);
    int readEEPromData(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image, memorydata_t& data);
    int writeAddress(IfTEDSHWConnection& connection, uint32_t address, int width);
    int writeScratchpad(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image, int region, uint32_t address,
                        const rompagedata_t& block);
    int readScratchpad(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image, int region,
                       rompagedata_t& authorization, rompagedata_t& data);
    int copyScratchpad(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image, const rompagedata_t& authorization);
    int writeEEPRomPage(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image, int region, int page,
                        const rompagedata_t& data);
    int writeApplicationRegister(IfTEDSHWConnection& connection, const rompagedata_t& data);
    int writeMemRegion(IfTEDSHWConnection& connection, int region, const IfTEDSDataPtr& image,
                       const std::vector<rompagedata_t>& pages);
    int writeEEPromData(IfTEDSHWConnection& connection, const IfTEDSDataPtr& image, const memorydata_t& data);
    int readTEDSPrepared(const IfTEDSDataPtr& image, int board, int channel, int flags);
    int writeTEDSPrepared(const IfTEDSDataPtr& image, int board, int channel, int flags);

protected:
    // The board the running operation is for (its waits go to its clock).
    int m_board = -1;
};

// Bridge on bus 11; the line multiplexer on the PCA9554s at 1 and 3.
class TEDSHWAccess_3120lv : public TEDSHWAccessCommon {
public:
    int prepareHardware(int board, int channel) override;
    uint32_t connectionClockSource(int board, int channel) override;
};

// A bridge per channel bus; nothing to switch.
class TEDSHWAccess_7402multi : public TEDSHWAccessCommon {
public:
    int prepareHardware(int board, int channel) override;
    uint32_t connectionClockSource(int board, int channel) override;
};

// The eight-channel bridge on bus 0; its 1-Wire channel is selected.
class TEDSHWAccess_52xxpower : public TEDSHWAccessCommon {
public:
    int prepareHardware(int board, int channel) override;
    uint32_t connectionClockSource(int board, int channel) override;
};

// Bridge on bus 10; the channel's PCA9535 and the PCA9554 at 2. The port
// value saved by a prepare is written back by the restore of the same
// channel.
class TEDSHWAccess_7402dacc : public TEDSHWAccessCommon {
public:
    int prepareHardware(int board, int channel) override;
    int restoreHardware(int board, int channel) override;
    uint32_t connectionClockSource(int board, int channel) override;

private:
    uint16_t m_savedPort = 0;
};

// Bridge on bus 10; the line multiplexer in bits 5-7 of the PCA9554 at 2.
class TEDSHWAccess_7402dstg : public TEDSHWAccessCommon {
public:
    int prepareHardware(int board, int channel) override;
    uint32_t connectionClockSource(int board, int channel) override;
};

// The access object of the family the board-model table gives the base
// model id; empty for an id of no family with TEDS.
std::shared_ptr<IfTEDSHWAccess> CreateTEDSHWAccess(uint32_t baseModelId);

// Waits through the bring-up clock (a simulated board's time passes on the
// simulator's clock).
void TedsWait(int board, uint32_t ms);

} // namespace teds

// The access object of the board's family, chosen by the board's base model
// id. Raises std::runtime_error "Singleton not instantiated" without the
// board manager and std::out_of_range beyond its 129 board objects.
std::shared_ptr<teds::IfTEDSHWAccess> CreateTEDSHWAccessForBoard(int board);

// The board's access object (held by its services): null without a board
// manager, for a board outside it, or for a board without TEDS access.
std::shared_ptr<teds::IfTEDSHWAccess> BoardTedsAccess(int board);
