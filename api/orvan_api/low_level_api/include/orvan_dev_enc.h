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

struct EnclosureBridgeEntry;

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

    // Takes the identity, options, bridge location, user data and record
    // geometry of a bridge entry; the enclosure then has one bus.
    void assignFromBridgeEntry(const EnclosureBridgeEntry& entry);
    // Appends {id, default, no words} for every option of the type that has
    // no value yet.
    void addMissingOptions(const EncTypeOptions* typeOptions);

    // Positions outside the table read as -1 (bus) or free, and are not stored.
    int32_t getSlotBus(int position) const;
    void setSlotBus(int position, int32_t bus);
    bool isSlotUsed(int position) const;
    void setSlotUsed(int position, bool used);

    std::shared_ptr<pugi::xml_document> getInfoXML() const { return infoDocument; }
};

// One node of the PCI device tree of the boards and enclosure bridges.
struct PciDeviceNode {
    int32_t bus = -1;
    int32_t device = -1;
    int32_t vendorId = -1;
    int32_t deviceId = -1;
    uint8_t isBoard = 0;
    uint8_t hasBoardChild = 0;
    uint8_t isEnclosureBridge = 0;
    std::vector<std::unique_ptr<PciDeviceNode>> children;
};

struct EnclosureGroupEntry {
    int32_t bus = -1;
    int32_t device = -1;
    int32_t vendorId = -1;
    int32_t deviceId = -1;
    uint8_t isEnclosureBridge = 0;
};
using EnclosureGroup = std::vector<EnclosureGroupEntry>;

// Puts node below the parent of the first node (depth first) on the same
// bus. No such node: nothing changes, both outputs false. That parent has a
// child of the same device already: handled true, inserted false, node
// kept by the caller. Otherwise both true and node is moved into the tree.
void InsertPciDeviceNode(PciDeviceNode& root, std::unique_ptr<PciDeviceNode>& node, bool& inserted, bool& handled);
// Orders every child list of the subtree by device.
void SortPciDeviceTree(PciDeviceNode& node);
// One group per subtree below a node with a board child or an enclosure
// bridge, its entries one per bus.
void CollectEnclosureGroups(const PciDeviceNode& root, std::vector<EnclosureGroup>& groups);

// Where a PCI bus hangs: the bridge whose secondary bus it is.
class PciTopology {
public:
    virtual ~PciTopology() = default;
    // False for a root bus or a bus the system does not list.
    virtual bool parentOfBus(int32_t bus, PciDeviceNode& parent) = 0;
};
// The topology of /sys/class/pci_bus (root names that folder).
std::unique_ptr<PciTopology> MakeSysfsPciTopology(const std::string& root = "/sys/class/pci_bus");
// The topology of the active transport when it knows the PCI tree (the
// driver host), else the sysfs one.
std::unique_ptr<PciTopology> MakeActivePciTopology();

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
    // The same from given boards and bridges (bus and device set, isBoard
    // or isEnclosureBridge with their ids), hung up by topology.
    int buildEnclosureList(const std::vector<PciDeviceNode>& devices, PciTopology& topology);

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
    const EncTypeOptions* findTypeOptions(int index);
    // The id of the option named name (without regard to case); 6 when the
    // type has no entry or no such option.
    int32_t findOptionId(int index, const std::string& name);
    int32_t findOptionIdByType(int32_t encType, int32_t encVersion, const std::string& name) const;
    // "Unknown" when absent.
    std::string getOptionName(int index, int32_t optionId);
    std::string getChoiceName(int index, int32_t optionId, int32_t value);
    // The star-hub slot's position: its slot number less the slot offset.
    int getStarHubSlotPosition(int index);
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
// Runs the updater at path with "--add", hidden: standard input from
// /dev/null, its output to the developer log (one debug record a line).
// Its exit code as LaunchBridgeUpdater answers.
int RunHiddenUpdater(const std::string& path);
