#pragma once
// Enclosure bridges and their EEPROM record: the process-wide list of the
// enclosure bridges found at start (vendor 0x12D8, device 0xE110 or
// 0xE112), the 256-byte record image each bridge keeps in its word table
// (layouts A to D, CRC-16/MODBUS over the low bytes of the record words),
// and the access to the bridges, which goes through an exchangeable
// interface: none at all by default, the bridges' PCI configuration space
// through sysfs where such bridges exist.
//
// The functions answer small codes of their own: 1 write request failed;
// 2 null argument, index outside the bridge list or no layout (build);
// 3 user data too long or buffer too small; 4 bridge reported a failed
// write; 5 CRC or length mismatch; 6 unknown layout (parse) or user data
// that is not hexadecimal (build).

#include "orvan_dev_enc.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t kEncBridgeVendor = 0x12D8;
constexpr uint32_t kEncBridgeE110 = 0xE110;
constexpr uint32_t kEncBridgeE112 = 0xE112;
constexpr size_t kEncImageSize = 256;
// The model code of an enclosure whose record could not be read or failed
// its check; the enclosure listing's default key "01FFFFF0" matches it.
constexpr uint32_t kEncDefaultName = 0x1FFFFF0;
// The longest user-data text (hexadecimal characters) a record takes.
constexpr size_t kEncMaxUserDataText = 234;

struct EnclosureBridgeEntry {
    int handle = -1;               // index of the bridge in the access layer
    int32_t encType = -1;
    int32_t encVersion = -1;
    uint32_t encName = kEncDefaultName;
    uint32_t encOption = 0;
    int32_t serialNumber = -1;
    std::string userData;          // upper-case hexadecimal text
    int32_t busNumber = -1;
    int32_t deviceNumber = -1;
    std::vector<EncOptionValue> options;
    uint32_t recordLength = 0;     // 256 for 0xE110, 152 for 0xE112
    uint32_t recordOffset = 0;     // 0 for 0xE110, 104 for 0xE112
};

struct EncRecordField {
    uint32_t id;
    uint16_t word;
    uint16_t shift;
    uint16_t wholeWords;
    uint16_t extraBits;
};

struct EncRecordLayout {
    int32_t version;
    uint16_t serialWord;   // S
    uint16_t userDataWord; // U
    const EncRecordField* fields; // ends with an entry of id 6
};

// The layout of (type, version), or null.
const EncRecordLayout* EncRecordFindLayout(int32_t encType, int32_t encVersion);

// CRC-16/MODBUS of the low bytes of the first wordCount little-endian words.
uint16_t EncRecordCrc(const uint8_t* image, size_t wordCount);

// Fills the record fields of entry from a 256-byte image; the entry's
// recordLength gives where the CRC sits. 0, 2, 5 or 6.
int EncRecordParse(const uint8_t* image, EnclosureBridgeEntry* entry);
// Writes the 256-byte image of entry. 0; 2 for a null argument, no layout
// or a record length outside 22..256 (the CRC would have no place); 3 for
// user data that does not fit in front of the CRC; 6 for user data that is
// not hexadecimal.
int EncRecordBuild(const EnclosureBridgeEntry* entry, uint8_t* image);
// Bytes of user data that fit between the record's user-data field and its
// CRC for the layout with the larger header (0 for a length below 22).
size_t EncRecordUserDataCapacity(uint32_t recordLength);

// One enclosure bridge as the access layer finds it.
struct EncBridgeDevice {
    int32_t busNumber = -1;
    int32_t deviceNumber = -1;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
};

// Access to the enclosure bridges' word tables. Every call names the
// bridge by its index in the layer's own list; the word index first is the
// first writable word (0 for 0xE110, 52 for 0xE112).
class EncBridgeAccess {
public:
    virtual ~EncBridgeAccess() = default;
    virtual std::vector<EncBridgeDevice> listBridges() = 0;
    // False when the bridge cannot be opened.
    virtual bool open(int bridge) = 0;
    // Reads the 128 - first words from word first on into words (256 bytes);
    // false when the read fails.
    virtual bool readRecord(int bridge, uint16_t first, uint8_t* words) = 0;
    // Writes length bytes from word first on; false when the write fails.
    virtual bool writeRecord(int bridge, uint16_t first, const uint8_t* words, size_t length) = 0;
};

// The access in use (none: no bridge is found); installing null restores
// the default. At the first enumeration without an installed access, the
// host access is installed when the driver host's transport is in use, the
// sysfs access otherwise (when sysfs lists such bridges).
void EncInstallBridgeAccess(std::unique_ptr<EncBridgeAccess> access);
EncBridgeAccess& EncActiveBridgeAccess();
// The sysfs access to the bridges (/sys/bus/pci/devices/*/config), or null
// when no enclosure bridge is listed there; root names the devices folder.
std::unique_ptr<EncBridgeAccess> MakeSysfsEncBridgeAccess(const std::string& root = "/sys/bus/pci/devices");
// The bridges behind the driver host serving from folder: the bridges its
// control socket lists with an enabled filter interface, reached through
// their interface sockets.
std::unique_ptr<EncBridgeAccess> MakeHostEncBridgeAccess(const std::string& folder);

// The bridge filter's version and the file it runs from, as the driver host
// serving from folder answers them ("FILTERVERSION"); false when it does not
// answer.
bool HostFilterVersion(const std::string& folder, std::string& version, std::string& path);

// Appends one entry per readable bridge to the bridge list; count receives
// the list's size. An image (of imageLength bytes) replaces every bridge's
// record read. A bridge that cannot be opened or read is logged and left
// out; the others are kept. Returns 0.
int EncBridgeEnumerate(int& count, const uint8_t* image, size_t imageLength);
int EncBridgeGetEntry(int index, EnclosureBridgeEntry* entry);
// The number of entries in the bridge list.
int EncBridgeCount();
// The longest user-data text (hexadecimal characters) the record of the
// bridge takes; 2 for an index outside the list.
int EncBridgeGetMaxUserData(int index, uint32_t& value);
int EncBridgeBuildImage(int index, const EnclosureBridgeEntry& entry, uint8_t* buffer, size_t size);
int EncBridgeWriteRecord(int index, const EnclosureBridgeEntry& entry);
// Empties the bridge list (for the library's unload and the tests).
void EncBridgeClearList();

// The enclosure data functions of the enclosure manager.
int DevEncEnumerateBridges(int& count, const uint8_t* image, size_t imageLength);
int DevEncBuildImage(int index, const EnclosureBridgeEntry& entry, uint8_t* buffer, size_t size);
int DevEncWriteRecord(int index, const EnclosureBridgeEntry& entry);

namespace orvan_enc {
// Fills records[0..count-1] from the bridge entries of the same index.
int _GetEnclosuresData(EnclosureRecord* records, int count);
// 0, or 100010 when the record's bridge entry is missing or unreadable.
int GetSingleEnclosureData(EnclosureRecord& record);
} // namespace orvan_enc
