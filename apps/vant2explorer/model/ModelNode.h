#pragma once
// The tree of model nodes that holds every system the explorer shows: a root
// per system, its enclosures, their slots (empty or holding a board), boards
// in no slot, and detail nodes with the properties read from a node's
// documents. The nodes hold data and make simple local edits only.

#include "BoardConfigFeatures.h"
#include "ModelPickerItem.h"

#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum SystemKind : int32_t {
    SYSTEM_NONE = -1,
    SYSTEM_LOCAL = 1,
    SYSTEM_DEMO = 2,
    SYSTEM_REMOTE = 3,
};

enum NodeKind : int32_t {
    NODE_NONE = -1,
    NODE_ROOT = 1,
    NODE_ENCLOSURE = 2,
    NODE_BOARD_SLOT = 3,
    NODE_EMPTY_SLOT = 4,
    NODE_DETAIL = 5,
    NODE_ORPHAN_BOARD = 6,
    NODE_INFO = 7,          // node information and its entries
    NODE_TEMPERATURE = 8,   // "BaseBoard" or "ConPanel " of a board
    NODE_SUMMARY_SLOT = 9,  // a slot of a summary enclosure
    NODE_NAME = 10,         // the node's name
    NODE_DIAGNOSIS = 11,    // network diagnosis
};

class ModelNode {
public:
    ModelNode() = default;
    ModelNode(int32_t system, int32_t kind) : systemKind(system), nodeKind(kind) {}
    virtual ~ModelNode();
    ModelNode(const ModelNode&) = delete;
    ModelNode& operator=(const ModelNode&) = delete;

    // Deletes the subtree and empties lines, unit, key and serial number;
    // caption and kinds stay.
    int clear();
    int getChildCount() const { return static_cast<int>(children.size()); }
    ModelNode* getChild(int index) const;
    // Deletes the child and renumbers the others by their new index.
    int removeChild(int index);

    int32_t systemKind = SYSTEM_NONE;
    int32_t nodeKind = NODE_NONE;
    int32_t position = -1;
    int32_t number = 0;
    std::string text;
    std::string serialNumber;
    std::string unit;
    std::vector<std::string> lines;
    ModelNode* parent = nullptr;         // not owning
    std::vector<ModelNode*> children;    // owned
    uint8_t simulated = 0;
    std::string key;
};

// One row of the board information table: 22 text columns.
struct BoardInfoRow {
    enum { COLUMNS = 22 };
    BoardInfoRow() = default;
    // The caption row.
    static BoardInfoRow captions();
    // Column n counts from 1.
    std::string& column(int n) { return columns.at(static_cast<size_t>(n - 1)); }
    const std::string& column(int n) const { return columns.at(static_cast<size_t>(n - 1)); }

    std::array<std::string, COLUMNS> columns;
};

class EnclosureNode;
class SlotNode;

class RootNode : public ModelNode {
public:
    explicit RootNode(int32_t system) : ModelNode(system, NODE_ROOT) {}
    // Clears the tree and the board table and sets the system's caption.
    int reset();
    int addEnclosure(const EnclosureListItem& item, EnclosureNode*& enclosure);
    SlotNode* addOrphanSlot();

    std::vector<BoardInfoRow> boardTable;
};

struct EnclosureOptionSetting {
    int32_t optionValue = 0;
    std::string tag;
    int32_t keyValue = 0;
    std::string text;
};

class EnclosureNode : public ModelNode {
public:
    explicit EnclosureNode(int32_t system, int32_t slotCount = -1);
    // Drops the slots and takes name, slot count, offset and key of the item.
    int setFromListItem(const EnclosureListItem& item);

    int32_t typeCode = 0;
    int32_t encType = 0;
    int32_t encVersion = 0;
    std::string userData;
    int32_t userSlotCount = -1;
    int32_t slotNumberOffset = 0;
    int32_t firstSlotChild = 0;
    std::vector<EnclosureOptionSetting> options;
};

class SlotNode : public ModelNode {
public:
    explicit SlotNode(int32_t system = SYSTEM_NONE);
    // Clears the subtree, the firmware check, the document, the base model,
    // the SVN revisions and the loaded channel modules; firmware revision,
    // suffix, connector serial, temperatures and EEPROM states stay.
    void reset();
    int setDemoBoard(const std::string& displayName, const std::string& boardKey);
    int setDemoBoard(const BoardListItem& item);
    int setEmpty();
    bool loadPropertiesDocument(const std::string& document);
    BoardConfigFeatures getBoardConfig(bool showHidden) const;
    bool hasBoardConfig(bool showHidden) const;
    // Appends to the simulated-board entry a "ChannelModules" element with
    // one element per channel module of the board, named by its channel:
    // the modules its channel details show, or, before it has any, those a
    // demo file gave it. A board without modules appends nothing; false
    // when the element cannot be added.
    bool appendChannelModules(pugi::xml_node entry) const;

    int32_t slotNumber = 0;
    std::string firmwareRevision = "0000";
    std::string nameSuffix;
    std::string firmwareCheckText;
    std::string conPanelSerial;
    std::string baseModel;
    std::string baseSvnRevision;
    std::string conSvnRevision;
    std::string baseTemperature;
    std::string conTemperature;
    int32_t baseEepromState = 0;
    int32_t conEepromState = 0;
    uint8_t beyondUserSlots = 0;
    pugi::xml_document propertiesDocument;
    // The "ChannelModules" of the board's entry in a demo file (channel,
    // module), so that the virtual board it is shown from carries them.
    std::vector<std::pair<std::string, std::string>> loadedChannelModules;
};
