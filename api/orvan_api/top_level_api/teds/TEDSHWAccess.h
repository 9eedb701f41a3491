#pragma once
// The TEDS hardware access of a board: the object that switches an analog
// input's TEDS line to the board's 1-Wire bridge and runs the memory
// protocol of the sensor's TEDS chip. Each board family has its own; the
// board's service holder obtains it when the board is bound.
//
// No board family has an access object in this build: the factories answer
// an empty pointer for every board, and the TEDS items answer 200012
// ERROR_TEDS_NOT_SUPPORTED.

#include <cstdint>
#include <memory>

namespace teds {

// The memory image of one TEDS chip (chip type, serial number, ROM code and
// the data of its memory regions).
class TEDSData;
// The byte-level 1-Wire connection to the board's bridge for one operation.
class IfTEDSHWConnection;

// Bits of the access flags of ReadTEDS and WriteTEDS.
constexpr int kTedsCheckPages = 1;      // check the page checksums
constexpr int kTedsEEPromChecksum = 2;  // drop / prepend the checksum byte of "EEPROM" pages
constexpr int kTedsSkipModeCheck = 4;   // do not ask whether the channel's mode has TEDS

class IfTEDSHWAccess {
public:
    virtual ~IfTEDSHWAccess() = default;
    // The chip's identity only (chip type, serial number, ROM code).
    virtual int IdentifyTEDS(const std::shared_ptr<TEDSData>& image, int board, int channel) = 0;
    virtual int ReadTEDS(const std::shared_ptr<TEDSData>& image, int board, int channel, int flags) = 0;
    virtual int WriteTEDS(const std::shared_ptr<TEDSData>& image, int board, int channel, int flags) = 0;
    // The channel's current mode has the feature "SupportTEDS".
    virtual bool supportsTEDS(int board, int channel) = 0;
    // Switch the channel's TEDS line to the bridge and back.
    virtual int prepareHardware(int board, int channel) = 0;
    virtual int restoreHardware(int board, int channel) = 0;
    virtual std::shared_ptr<IfTEDSHWConnection> createConnection(int board, int channel) = 0;
    // The one-hot bus selector of the bridge's I2C bus.
    virtual uint32_t connectionClockSource(int board, int channel) = 0;
};

// The access object of the board family of a base model id; empty for an
// id of no family with TEDS access (in this build: every id).
std::shared_ptr<IfTEDSHWAccess> CreateTEDSHWAccess(uint32_t baseModelId);

} // namespace teds

// The access object of the board's family, chosen by the board's base model
// id. Raises std::runtime_error "Singleton not instantiated" without the
// board manager and std::out_of_range beyond its 129 board objects.
std::shared_ptr<teds::IfTEDSHWAccess> CreateTEDSHWAccessForBoard(int board);
