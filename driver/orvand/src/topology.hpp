// The simulated PCI system the driver host serves, read from its topology
// file: bridges (root ports, enclosure bridges) with the buses behind them,
// and the boards with their model, place, slot and faults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvand {

// The enclosure record an enclosure bridge's table holds.
struct EnclosureRecordSpec {
    uint32_t encName = 0x1FFFFF0;
    int32_t encType = 0;
    int32_t encVersion = 0;
    int32_t serialNumber = -1;
    std::string userData;
};

struct BridgeSpec {
    int32_t bus = 0;    // the bus the bridge sits on
    int32_t device = 0; // its device number there
    uint16_t vendorId = 0;
    uint16_t deviceId = 0;
    std::vector<int32_t> buses; // the buses behind it (the first is its secondary bus)
    bool enclosure = false;     // an enclosure bridge (12D8:E110 / 12D8:E112)
    EnclosureRecordSpec record;
    // upperFilters="vtencdrv": the filter drivers installed on the bridge
    // while the host's filter registry names none for it (a system on which
    // the filter installer has run).
    std::vector<std::string> upperFilters;
};

enum class BoardKind { Legacy, Avalon, Unknown };

struct BoardSpec {
    BoardKind kind = BoardKind::Legacy;
    uint32_t model = 0;   // the demo model's code in the BAR 1 identity register
    int32_t bus = 0;
    int32_t device = 0;
    int32_t slot = -1;    // what the slot chip answers; -1: no slot chip
    uint64_t rate = 10000; // sample packets per second while the run bit is on
    // No rate="..." given: each run follows the sample clock the device API
    // programmed, the rate above only where the converter takes none of it.
    bool followSampleClock = true;
    // A legacy board's packet size in bytes, fixed; 0: each run takes the
    // scan its channel registers describe.
    uint32_t scan = 0;
    std::vector<std::string> faults; // "properties": the device's properties cannot be queried
    std::string baseEeprom; // the base EEPROM image's file name (in the host's EEPROM folder); empty: blank
    std::string conEeprom;  // the connector EEPROM image's file name, likewise
    // absentChips="answer": I2C addresses without a simulated chip answer
    // like the device API's board simulator (acknowledged, reads of 0).
    bool absentChipsAnswer = false;
    // gpsReceiver="<rate>": a GPS receiver behind a legacy board's UART,
    // listening at that bit rate until told another; 0: nothing behind it.
    uint32_t gpsReceiver = 0;
    // firmware="<revision>": the firmware revision the board runs while its
    // configuration flash holds none of its own (1 when not given).
    uint32_t firmware = 1;
};

struct Topology {
    std::vector<BridgeSpec> bridges;
    std::vector<BoardSpec> boards;

    // The bridge whose buses hold bus, or null (a root bus).
    const BridgeSpec* ParentOfBus(int32_t bus) const;
    // The enclosure bridges in file order.
    std::vector<const BridgeSpec*> EnclosureBridges() const;
};

constexpr uint16_t kEnclosureBridgeVendor = 0x12D8;
constexpr uint16_t kEnclosureBridgeE110 = 0xE110;
constexpr uint16_t kEnclosureBridgeE112 = 0xE112;

// Reads a topology file; false with a message for a file that cannot be
// read or holds a bad entry (nothing of it is used then).
bool LoadTopology(const std::string& path, Topology& topology, std::string& error);
bool ParseTopology(const std::string& text, Topology& topology, std::string& error);

} // namespace orvand
