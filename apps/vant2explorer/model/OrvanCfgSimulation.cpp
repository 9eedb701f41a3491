// The simulated system of the device API configuration: demo-system files
// in and out, a system tree stored into the two lists of entries, and the
// enclosures and boards of the demo tree built from them.

#include "OrvanCfgHandler.h"

#include "FileReplace.h"
#include "SystemXmlParser.h"
#include "SystemXmlParserSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace v2e {

using namespace parser;

namespace {

constexpr const char* kEnclosureList = "Configuration/Simulation/SimulatedEnclosures";
constexpr const char* kBoardList = "Configuration/Simulation/SimulatedBoards";
constexpr const char* kBoardCodes[] = {"BaseModel", "BaseVersion", "ConModel", "ConVersion", "FeatureSet"};

bool isEntry(const pugi::xml_node& node)
{
    const char* name = node.name();
    return node.type() == pugi::node_element && name[0] == 'I' && name[1] == 'D';
}

std::string hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// A hexadecimal code, with or without "0x", and nothing else.
bool isHexCode(const std::string& text)
{
    size_t at = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
    if (at == text.size())
        return false;
    for (; at < text.size(); ++at)
        if (!std::isxdigit(static_cast<unsigned char>(text[at])))
            return false;
    return true;
}

// Two codes alike: equal hexadecimal values, with or without "0x"; texts
// that are not codes compare without regard to case.
bool sameCode(const std::string& left, const std::string& right)
{
    const std::string l = xpugi::trim(left);
    const std::string r = xpugi::trim(right);
    int32_t a = 0;
    int32_t b = 0;
    if (isHexCode(l) && isHexCode(r) && hexScan(l, a) && hexScan(r, b))
        return a == b;
    return l.size() == r.size() && std::equal(l.begin(), l.end(), r.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void appendText(pugi::xml_node parent, const char* name, const std::string& text)
{
    pugi::xml_node element;
    SystemXmlParser::appendElement(parent, name, text, element);
}

// Copies the key element of the text below the entry and gives the named
// code attributes the prefix the device API's reader needs.
pugi::xml_node appendKey(pugi::xml_node entry, const std::string& keyText, std::initializer_list<const char*> codes)
{
    pugi::xml_document key;
    if (!parse(key, keyText))
        return {};
    pugi::xml_node copy = entry.append_copy(key.document_element());
    for (const char* name : codes)
        if (pugi::xml_attribute attribute = copy.attribute(name))
            attribute.set_value(hexCodeForSimulation(xpugi::trim(attribute.value())).c_str());
    return copy;
}

// A decimal number of the entry's child; false when it is not one.
bool entryNumber(const pugi::xml_node& entry, const char* name, int32_t& value)
{
    return wholeNumber(xpugi::get_text(xpugi::find_child(entry, name)), value);
}

} // namespace

bool OrvanCfgHandler::importSimulationFile(const std::string& filePath)
{
    pugi::xml_document file;
    if (!file.load_file(filePath.c_str(), pugi::parse_default, pugi::encoding_auto) || !file.document_element())
        return false;
    pugi::xml_node simulation = xpugi::select_element(document.document_element(), "Configuration/Simulation");
    if (!simulation)
        return false;
    // Only the two lists come from the file; the mode, the old switch and
    // the comments of the section stay. A list the file lacks becomes empty.
    for (const char* name : {"SimulatedEnclosures", "SimulatedBoards"}) {
        const pugi::xml_node from = file.document_element().child(name);
        pugi::xml_node list = simulation.child(name);
        if (!list)
            list = simulation.append_child(name);
        if (from) {
            simulation.insert_copy_after(from, list);
            simulation.remove_child(list);
        } else {
            xpugi::remove_children(list);
        }
    }
    cfgCheck->check(document);
    return true;
}

bool OrvanCfgHandler::exportSimulation(const std::string& filePath, std::string* text) const
{
    pugi::xml_document out;
    pugi::xml_node simulation = out.append_child("Simulation");
    for (const char* list : {kEnclosureList, kBoardList})
        if (const pugi::xml_node element = xpugi::select_element(document.document_element(), list))
            simulation.append_copy(element);
    if (text != nullptr)
        *text = declaredText(out);
    if (filePath.empty())
        return true;
    std::ostringstream written;
    out.save(written, "\t", pugi::format_indent, pugi::encoding_auto);
    return replaceFileContents(filePath, written.str());
}

void OrvanCfgHandler::writeEnclosureEntry(pugi::xml_node entry, const EnclosureNode* enclosure) const
{
    xpugi::remove_children(entry);
    if (pugi::xml_node key = appendKey(entry, enclosure->key, {"EncOption"})) {
        pugi::xml_attribute code = key.attribute("EncName");
        if (!code)
            code = key.append_attribute("EncName");
        code.set_value(hexCodeForSimulation(hex8(static_cast<uint32_t>(enclosure->typeCode))).c_str());
    }
    appendText(entry, "SerialNumber", hexCodeForSimulation(enclosure->serialNumber));
    appendText(entry, "UserData", enclosure->userData);
    appendText(entry, "EncType", std::to_string(enclosure->encType));
    appendText(entry, "EncVersion", std::to_string(enclosure->encVersion));
    for (const EnclosureOptionSetting& option : enclosure->options)
        if (isPlainXmlName(option.tag))
            appendText(entry, option.tag.c_str(), option.text);
}

void OrvanCfgHandler::writeBoardEntry(pugi::xml_node entry, const SlotNode* slot, int enclosureIndex,
                                      int boardIndex) const
{
    xpugi::remove_children(entry);
    // A board type without a connector panel has no ConBv in its listing
    // key; the entry gets an empty one, so that the file still passes the
    // check when it is loaded again.
    pugi::xml_node key = appendKey(entry, slot->key, {"BaseModel", "BaseVersion", "ConModel", "ConVersion", "FeatureSet"});
    if (key && !key.child("ConBv")) {
        if (key.child("Type"))
            key.insert_child_after("ConBv", key.child("Type"));
        else
            key.append_child("ConBv");
    }
    appendText(entry, "EncNumber", std::to_string(enclosureIndex));
    appendText(entry, "SlotNumber", std::to_string(slot->position));
    appendText(entry, "FWRevision", hexCodeForSimulation(slot->firmwareRevision));
    appendText(entry, "SerialNumber", hexCodeForSimulation(slot->serialNumber.empty()
                                                               ? hex8(static_cast<uint32_t>(boardIndex))
                                                               : slot->serialNumber));
    appendText(entry, "ConSerialNumber",
               hexCodeForSimulation(slot->conPanelSerial.empty() ? "00000000" : slot->conPanelSerial));
}

bool OrvanCfgHandler::writeChannelModules(pugi::xml_node entry, const SlotNode* slot) const
{
    entry.remove_child("ChannelModules");
    return slot->appendChannelModules(entry);
}

bool OrvanCfgHandler::removeBoardEntry(pugi::xml_node boards, int enclosureIndex, int slotNumber,
                                       bool* malformed) const
{
    for (pugi::xml_node entry : boards.children()) {
        if (!isEntry(entry))
            continue;
        int32_t enclosure = 0;
        int32_t slot = 0;
        if (!entryNumber(entry, "EncNumber", enclosure) || !entryNumber(entry, "SlotNumber", slot)) {
            if (malformed != nullptr)
                *malformed = true;
            return false;
        }
        if (enclosure == enclosureIndex && slot == slotNumber) {
            boards.remove_child(entry);
            return true;
        }
    }
    return false;
}

void OrvanCfgHandler::pruneEntries(pugi::xml_node list, const std::set<std::string>& keep) const
{
    std::vector<pugi::xml_node> drop;
    for (const pugi::xml_node& entry : list.children())
        if (isEntry(entry) && keep.count(entry.name()) == 0)
            drop.push_back(entry);
    for (const pugi::xml_node& entry : drop)
        list.remove_child(entry);
}

void OrvanCfgHandler::renumberEntries(pugi::xml_node list) const
{
    int index = 0;
    for (pugi::xml_node entry : list.children())
        if (isEntry(entry))
            entry.set_name(("ID" + std::to_string(index++)).c_str());
}

bool OrvanCfgHandler::storeSimulatedSystem(const RootNode* root)
{
    const pugi::xml_node top = document.document_element();
    pugi::xml_node enclosures = xpugi::select_element(top, kEnclosureList);
    pugi::xml_node boards = xpugi::select_element(top, kBoardList);
    std::set<std::string> keptEnclosures;
    std::set<std::string> keptBoards;
    if (root == nullptr || root->children.empty()) {
        pruneEntries(enclosures, keptEnclosures);
        pruneEntries(boards, keptBoards);
        return true;
    }

    int boardCounter = 0;
    int enclosureIndex = 0;
    for (const ModelNode* child : root->children) {
        // Only enclosures are stored: a board outside any enclosure has no
        // place in the lists.
        if (child->nodeKind != NODE_ENCLOSURE)
            continue;
        const auto* enclosure = static_cast<const EnclosureNode*>(child);
        const std::string name = "ID" + std::to_string(enclosureIndex);
        if (enclosures) {
            pugi::xml_node entry = enclosures.child(name.c_str());
            if (!entry)
                writeEnclosureEntry(enclosures.append_child(name.c_str()), enclosure);
            else if (!sameCode(entry.child("KEY").attribute("EncName").value(),
                               hex8(static_cast<uint32_t>(enclosure->typeCode))))
                writeEnclosureEntry(entry, enclosure);
        }
        keptEnclosures.insert(name);

        for (const ModelNode* node : enclosure->children) {
            const auto* slot = dynamic_cast<const SlotNode*>(node);
            if (slot == nullptr || !boards)
                continue;
            if (node->nodeKind == NODE_EMPTY_SLOT) {
                bool malformed = false;
                if (removeBoardEntry(boards, enclosureIndex, slot->position, &malformed))
                    renumberEntries(boards);
                if (malformed)
                    return false;
            } else if (node->nodeKind == NODE_BOARD_SLOT) {
                const std::string boardName = "ID" + std::to_string(boardCounter);
                keptBoards.insert(boardName);
                pugi::xml_node entry = boards.child(boardName.c_str());
                if (!entry) {
                    entry = boards.append_child(boardName.c_str());
                    writeBoardEntry(entry, slot, enclosureIndex, boardCounter);
                } else {
                    pugi::xml_document key;
                    parse(key, slot->key);
                    const pugi::xml_node stored = entry.child("KEY");
                    bool same = true;
                    for (const char* code : kBoardCodes)
                        same = same && sameCode(key.document_element().attribute(code).value(),
                                                stored.attribute(code).value());
                    if (same) {
                        if (pugi::xml_node number = entry.child("EncNumber"))
                            xpugi::set_text(number, std::to_string(enclosureIndex));
                    } else {
                        writeBoardEntry(entry, slot, enclosureIndex, boardCounter);
                    }
                }
                writeChannelModules(entry, slot);
                ++boardCounter;
            }
        }
        pruneEntries(enclosures, keptEnclosures);
        pruneEntries(boards, keptBoards);
        ++enclosureIndex;
    }
    return true;
}

bool OrvanCfgHandler::buildSimulatedEnclosures(RootNode* root, SystemXmlParser* parser) const
{
    if (root == nullptr)
        return false;
    const pugi::xml_node list = xpugi::select_element(document.document_element(), kEnclosureList);
    int position = 0;
    for (const pugi::xml_node& entry : list.children()) {
        if (!isEntry(entry))
            continue;
        const pugi::xml_node key = xpugi::find_child(entry, "KEY");
        if (!key)
            continue;
        auto* enclosure = new EnclosureNode(root->systemKind);
        enclosure->parent = root;
        enclosure->position = position;
        enclosure->number = position;
        enclosure->key = xpugi::to_string(key, false);
        hexScan(key.attribute("EncName").value(), enclosure->typeCode);
        enclosure->serialNumber = xpugi::get_text(xpugi::find_child(entry, "SerialNumber"));
        enclosure->userData = xpugi::get_text(xpugi::find_child(entry, "UserData"));
        root->children.push_back(enclosure);
        if (parser != nullptr)
            parser->readEnclosureOptionSettings(enclosure, entry);
        ++position;
    }
    return true;
}

bool OrvanCfgHandler::buildSimulatedBoards(RootNode* root) const
{
    if (root == nullptr)
        return false;
    const pugi::xml_node list = xpugi::select_element(document.document_element(), kBoardList);
    int boardIndex = 0;
    for (const pugi::xml_node& entry : list.children()) {
        if (!isEntry(entry))
            continue;
        int32_t enclosureNumber = 0;
        int32_t slotNumber = 0;
        if (!entryNumber(entry, "EncNumber", enclosureNumber) || !entryNumber(entry, "SlotNumber", slotNumber))
            return false;
        if (enclosureNumber < 0 || enclosureNumber >= root->getChildCount())
            continue;
        auto* enclosure = dynamic_cast<EnclosureNode*>(root->getChild(enclosureNumber));
        if (enclosure == nullptr)
            continue;
        const int64_t slotIndex = int64_t{slotNumber} - 2 + enclosure->firstSlotChild;
        if (slotIndex < enclosure->firstSlotChild || slotIndex >= enclosure->getChildCount())
            continue;
        auto* slot = dynamic_cast<SlotNode*>(enclosure->getChild(static_cast<int>(slotIndex)));
        const pugi::xml_node key = xpugi::find_child(entry, "KEY");
        if (slot == nullptr || !key)
            continue;
        slot->key = xpugi::to_string(key, false);
        std::string name = textAt(key, "FamilyName");
        if (const std::string type = textAt(key, "Type"); !type.empty())
            name += "-" + type;
        if (const std::string conBv = textAt(key, "ConBv"); !conBv.empty())
            name += "." + conBv;
        if (const std::string displayName = textAt(key, "DisplayName"); !displayName.empty())
            name = displayName;
        slot->lines.push_back(name);
        slot->number = boardIndex++;
        slot->nodeKind = NODE_BOARD_SLOT;
        // The board's identity goes with it, so that the virtual target
        // describes this board and a later store writes it back unchanged.
        const auto identity = [&entry](const char* name) {
            std::string text = xpugi::get_text(xpugi::find_child(entry, name));
            if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
                text.erase(0, 2);
            return text;
        };
        if (const std::string serial = identity("SerialNumber"); !serial.empty())
            slot->serialNumber = serial;
        if (const std::string serial = identity("ConSerialNumber"); !serial.empty())
            slot->conPanelSerial = serial;
        if (const std::string firmware = identity("FWRevision"); !firmware.empty())
            slot->firmwareRevision = firmware;
        slot->loadedChannelModules.clear();
        for (const pugi::xml_node& module : xpugi::find_child(entry, "ChannelModules").children())
            if (module.type() == pugi::node_element)
                slot->loadedChannelModules.emplace_back(module.name(), xpugi::get_text(module));
    }
    return true;
}

} // namespace v2e
