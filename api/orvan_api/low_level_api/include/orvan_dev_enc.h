#pragma once
// Enclosures: one record per enclosure (indices 0 to 63 for found
// enclosures, 64 for the virtual enclosure), their slot tables and options,
// and the manager that builds the list at start.

#include "uni_singleton.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kMaxEnclosures = 64;
constexpr int kVirtualEnclosure = 64;
constexpr int kEnclosureRecordCount = 65;

// One option value of an enclosure: the option's field id and its words,
// least significant first.
struct EncOptionValue {
    int32_t id = 0;
    int32_t defaultValue = 0;
    std::vector<uint16_t> words;
};

// The options the enclosure listing defines for one enclosure type and version.
struct EncOptionChoice {
    int32_t value = 0;
    std::string name;
};
struct EncOptionDef {
    int32_t id = 0;
    std::string name;
    int32_t defaultValue = 0;
    std::vector<EncOptionChoice> choices;
};
struct EncTypeOptions {
    int32_t encType = 0;
    int32_t encVersion = 0;
    std::vector<EncOptionDef> optionDefs;
};

struct EnclosureRecord {
    static constexpr int kSlotBusPositions = 16;
    static constexpr int kSlotMarks = 32;

    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t busCount = 0;
    int32_t slotBus[kSlotBusPositions] = {};
    int32_t bridgeBus = 0;
    int32_t bridgeDevice = 0;
    uint32_t encName = 0;
    uint32_t encOption = 0;
    int32_t encType = 0;
    int32_t encVersion = 0;
    std::vector<EncOptionValue> options;
    uint32_t recordLength = 0;
    uint32_t recordOffset = 0;
    int32_t serialNumber = 0;
    uint32_t sync = 0;            // 1 "NONE", 2 "SYNC", 3 "IRIG", 4 "PTP"; 0x7FFFF800 unknown
    int32_t slotNoOffset = 0;
    int32_t starHubSlot = 0;
    int32_t userSlotCount = 0;
    uint8_t slotUsed[kSlotMarks] = {};
    std::shared_ptr<pugi::xml_document> infoDocument;
    std::string userData;         // hexadecimal text
    int32_t bridgeIndex = 0;

    // Forgets the identity: model code 0x1FFFFF0 for an enclosure bridge,
    // else 0xFFFFFFF0; type, version, bridge device and serial number -1.
    void reset(bool isEnclosureBridge);

    // Positions outside the table read as -1 (bus) or free, and are not stored.
    int32_t getSlotBus(int position) const;
    void setSlotBus(int position, int32_t bus);
    bool isSlotUsed(int position) const;
    void setSlotUsed(int position, bool used);

    std::shared_ptr<pugi::xml_document> getInfoXML() const { return infoDocument; }
};

class OrvanEnclosureMgr : public uni::Singleton<OrvanEnclosureMgr> {
public:
    OrvanEnclosureMgr();

    // The record of index; a shared empty record for an index outside the list.
    EnclosureRecord& getEnclosure(int index);
    // 64 always, else index below the enclosure count.
    bool isValidEnclosure(int index) const;
    int getEnclosureCount() const { return m_enclosureCount; }
    void setEnclosureCount(int count) { m_enclosureCount = count; }

    // Reads the enclosures' records through the enclosure bridges; an image
    // (the redirect file's bytes) replaces the read of each bridge's record.
    // count receives the number of bridges read. Returns 0.
    int enumerateBridges(int& count, const uint8_t* image, size_t imageLength);

    // Builds the enclosure list from the bridges and the boards' PCI
    // locations; the enclosure count becomes the number of enclosures.
    int buildEnclosureList();

    // Destroys every record and starts again with 65 reset ones.
    void clear();

    // First enclosure below the count whose slot table holds bus; -1 when none.
    int findEnclosureOfBus(int32_t bus) const;

    // Clears the slot marks of every enclosure below the count.
    void resetSlotUsage();
    // First slot position from 2 to the user slot count + 1 not marked used; -1 when none.
    int findFreeSlot(int index);

    std::shared_ptr<pugi::xml_document> getEnclosureInfoXML(int index);
    // Stores the enclosure's property document and reads its Sync,
    // SlotNoOffset and StarHubSlot; -1 for an invalid index or no document.
    int applyEnclosureInfoXML(int index, std::shared_ptr<pugi::xml_document> document);

    // The option catalogue built from the enclosure listing.
    void setOptionCatalogue(std::vector<EncTypeOptions> catalogue) { m_catalogue = std::move(catalogue); }
    const EncTypeOptions* findTypeOptionsByType(int32_t encType, int32_t encVersion) const;
    // Value of the choice named name (without regard to case); 0 when absent.
    int32_t findChoiceValueByType(int32_t encType, int32_t encVersion, int32_t optionId, const std::string& name) const;

private:
    std::vector<EnclosureRecord> m_records;
    int m_enclosureCount = 0;
    std::vector<EncTypeOptions> m_catalogue;
};

// Runs the enclosure bridge updater beside the library with "--add" and
// answers its exit code; -1 when it is not there, 0 when the library's
// path is unknown, it cannot be started or it does not end within 60 s
// (it is then stopped). The start never calls it under forced simulation.
int LaunchBridgeUpdater();
