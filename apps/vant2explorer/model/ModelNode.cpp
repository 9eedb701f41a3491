/*
 * Builds and edits the node tree through raw owning pointers: a parent deletes its children, and
 * each child's destructor deletes its own in turn. Nodes taken from the tree are therefore valid
 * only until an ancestor is cleared or they are removed. The methods that refill a node first
 * clear it and then set kind, lines and key, an order they depend on because clearing empties
 * lines and key.
 */
#include "ModelNode.h"

#include "ElementCheckers.h"

ModelNode::~ModelNode()
{
    clear();
}

// Pointers to nodes below this one dangle afterwards. The node's own parent, position and number
// are left alone, so it keeps its place in the tree.
int ModelNode::clear()
{
    for (ModelNode* child : children)
        delete child;
    children.clear();
    lines.clear();
    unit.clear();
    key.clear();
    serialNumber.clear();
    return 0;
}

ModelNode* ModelNode::getChild(int index) const
{
    if (index < 0 || index >= getChildCount())
        return nullptr;
    return children[static_cast<size_t>(index)];
}

int ModelNode::removeChild(int index)
{
    // An index out of range removes nothing and returns 0 as well, so the result does not tell
    // whether a child went.
    if (index < 0 || index >= getChildCount())
        return 0;
    delete children[static_cast<size_t>(index)];
    children.erase(children.begin() + index);
    // Closes the gap: after removing child 1 of three, the former child 2 gets position and number
    // 1. This also overwrites a number that was set on purpose, such as the -1 of an orphan slot.
    for (int i = 0; i < getChildCount(); ++i) {
        children[static_cast<size_t>(i)]->position = i;
        children[static_cast<size_t>(i)]->number = i;
    }
    return 0;
}

BoardInfoRow BoardInfoRow::captions()
{
    // The two empty captions are columns 3 and 13, counted from 1, and part the board, base and
    // connector groups. The list must keep COLUMNS entries: a missing one would be a null pointer,
    // which the loop below must not assign to a string.
    static const char* const kCaptions[COLUMNS] = {
        "Board Name",     "List Revision",   "",                "Base Name",      "Base Version",
        "Base SVN Rev",   "Base Serial",     "Base Cal Date",   "Base Cal Temp",  "Base Test Result",
        "Base Test Date", "Base Test Temp",  "",                "Con Name",       "Con Version",
        "Con SVN Rev",    "Con Serial",      "Con CalDate",     "Con Cal Temp",   "Con Test Result",
        "Con Test Date",  "Con Test Temp",
    };
    BoardInfoRow row;
    for (int i = 0; i < COLUMNS; ++i)
        row.columns[static_cast<size_t>(i)] = kCaptions[i];
    return row;
}

int RootNode::reset()
{
    clear();
    boardTable.clear();
    // A system kind without a case keeps the caption it had.
    switch (systemKind) {
    case SYSTEM_LOCAL: text = "Local System"; break;
    case SYSTEM_DEMO: text = "Demo System"; break;
    case SYSTEM_REMOTE: text = "Remote System"; break;
    default: break;
    }
    return 0;
}

int RootNode::addEnclosure(const EnclosureListItem& item, EnclosureNode*& enclosure)
{
    auto* node = new EnclosureNode(systemKind, item.slotCount);
    node->lines = {item.name};
    // Position and number are read before push_back, while the child count still equals the index
    // the new node will get. The root owns the node, and the caller gets a pointer for filling it.
    node->position = getChildCount();
    node->number = getChildCount();
    node->parent = this;
    node->slotNumberOffset = item.slotNumberOffset;
    node->key = item.key;
    children.push_back(node);
    enclosure = node;
    return 0;
}

// The slot keeps position and number at -1, which marks it as having no place, and system kind
// SYSTEM_NONE instead of the root's.
SlotNode* RootNode::addOrphanSlot()
{
    auto* slot = new SlotNode(SYSTEM_NONE);
    slot->parent = this;
    children.push_back(slot);
    return slot;
}

EnclosureNode::EnclosureNode(int32_t system, int32_t slotCount)
    : ModelNode(system, NODE_ENCLOSURE), userSlotCount(slotCount)
{
    text = "Enclosure";
}

int EnclosureNode::setFromListItem(const EnclosureListItem& item)
{
    // Must come before the assignments, since it empties lines and key. Parent, position and
    // number survive, so the enclosure is refilled in place.
    clear();
    nodeKind = NODE_ENCLOSURE;
    text = "Enclosure";
    lines = {item.name};
    userSlotCount = item.slotCount;
    slotNumberOffset = item.slotNumberOffset;
    key = item.key;
    return 0;
}

SlotNode::SlotNode(int32_t system) : ModelNode(system, NODE_EMPTY_SLOT)
{
    text = "Slot";
    number = -1;
}

void SlotNode::reset()
{
    clear();
    firmwareCheckText.clear();
    propertiesDocument.reset();
    baseModel.clear();
    baseSvnRevision.clear();
    conSvnRevision.clear();
    loadedChannelModules.clear();
}

int SlotNode::setDemoBoard(const std::string& displayName, const std::string& boardKey)
{
    // The arguments must not refer to this node's own lines or key, because reset empties those
    // before they are copied.
    reset();
    number = -1;
    nodeKind = NODE_BOARD_SLOT;
    lines = {displayName};
    key = boardKey;
    return 0;
}

int SlotNode::setDemoBoard(const BoardListItem& item)
{
    return setDemoBoard(item.name, item.key);
}

int SlotNode::setEmpty()
{
    reset();
    number = -1;
    nodeKind = NODE_EMPTY_SLOT;
    return 0;
}

bool SlotNode::loadPropertiesDocument(const std::string& document)
{
    // Loading discards the document held before, even when the new text does not parse.
    return static_cast<bool>(propertiesDocument.load_string(document.c_str()));
}

BoardConfigFeatures SlotNode::getBoardConfig(bool showHidden) const
{
    // Built anew on each call, so the answer follows the document as it is now. hasBoardConfig
    // goes the same way.
    return BoardConfigFeatures(propertiesDocument, showHidden);
}

bool SlotNode::hasBoardConfig(bool showHidden) const
{
    return getBoardConfig(showHidden).hasFeatures();
}

bool SlotNode::appendChannelModules(pugi::xml_node entry) const
{
    // Pairs of channel caption and module name, where the name is the last line of the
    // "ChannelModule" node, or empty if that has no lines.
    std::vector<std::pair<std::string, std::string>> shown;
    for (const ModelNode* properties : children) {
        if (properties->text != "ChannelProperties")
            continue;
        for (const ModelNode* channel : properties->children)
            for (const ModelNode* module : channel->children)
                if (module->text == "ChannelModule")
                    shown.emplace_back(channel->text, module->lines.empty() ? "" : module->lines.back());
    }
    pugi::xml_node modules;
    // The two sources are never mixed: a single module found in the details makes the loaded list
    // count for nothing.
    for (const auto& [channel, module] : shown.empty() ? loadedChannelModules : shown) {
        // The channel becomes an element name, so one that could not be written as such, for
        // example "Ch 0" with its blank, is left out.
        if (!v2e::isPlainXmlName(channel))
            continue;
        // Created at the first usable channel, so a board whose channels were all left out adds no
        // empty element.
        if (!modules)
            modules = entry.append_child("ChannelModules");
        if (!modules)
            return false;
        modules.append_child(channel.c_str()).text().set(module.c_str());
    }
    return true;
}
