#include "SystemXmlParser.h"

#include "SystemXmlParserSupport.h"
#include "uni_log.h"

#include <memory>

UNI_LOG_CHANNEL_LOGGER(v2eparser)

namespace v2e {

using namespace parser;

namespace {

// A detail node below the parent, not yet attached.
std::unique_ptr<ModelNode> newDetail(ModelNode* parent, int32_t kind = NODE_DETAIL)
{
    auto node = std::make_unique<ModelNode>(parent->systemKind, kind);
    node->parent = parent;
    return node;
}

void attach(ModelNode* parent, std::unique_ptr<ModelNode> child)
{
    parent->children.push_back(child.release());
}

bool isSlotKind(int32_t kind)
{
    return kind == NODE_BOARD_SLOT || kind == NODE_EMPTY_SLOT;
}

// A child element passes the Visible filter unless its "Visible" attribute
// exists and does not begin with 1, t, T, y or Y.
bool visible(const pugi::xml_node& child)
{
    const pugi::xml_attribute attribute = child.attribute("Visible");
    if (!attribute)
        return true;
    const char first = attribute.value()[0];
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

// The caption rules: what a node made from the element is called.
void renameFromElement(ModelNode* node, const std::string& name)
{
    const ModelNode* parent = node->parent;
    const int32_t parentKind = parent ? parent->nodeKind : NODE_NONE;
    static const char* const kPciIds[] = {"VendorId", "VendorID", "DeviceId", "DeviceID", "DevNo", "BusNo"};
    static const char* const kExcluded[] = {"EthInfo", "SWInfo",  "ChnNoStart", "BoardCNT",     "ARef",
                                            "ConCal",  "ConTest", "ConSelfCal", "EnclosureInfo"};
    const auto containsAny = [&name](const auto& parts) {
        for (const char* part : parts)
            if (contains(name, part))
                return true;
        return false;
    };
    if (containsAny(kPciIds)) {
        node->text = contains(name, "PCI") ? name : "PCI" + name;
    } else if (contains(name, "SystemInfo")) {
        if (parentKind == NODE_ENCLOSURE)
            node->text = "EnclosureInfo";
        else if (isSlotKind(parentKind))
            node->text = "BoardLocation";
        else if (parentKind == NODE_DETAIL)
            node->text = "Exclude";
        else
            node->text = name;
    } else if (contains(name, "PCIInfo")) {
        if (isSlotKind(parentKind))
            node->text = "BoardLocation";
    } else if (containsAny(kExcluded)) {
        if (parentKind == NODE_DETAIL)
            node->text = "Exclude";
    } else if (contains(name, "FWRevision") && parent && contains(parent->text, "ConPanel")) {
        node->text = "Exclude";
    } else {
        node->text = name;
    }
}

} // namespace

SystemXmlParser::SystemXmlParser(EnclosureOptionTables* tables) : optionTables(tables) {}

SystemXmlParser::SystemXmlParser() = default;

int SystemXmlParser::addEnclosureFromNode(RootNode* root, int index, const std::string& enclosureProperties,
                                          const std::string& enclosureKeyText, bool simulated)
{
    if (!root || enclosureProperties.empty() || enclosureKeyText.empty())
        return PARSER_MISSING_INPUT;
    auto enclosure = std::make_unique<EnclosureNode>(root->systemKind);
    const int result = fillEnclosure(enclosure.get(), index, enclosureProperties, enclosureKeyText, simulated);
    if (result == PARSER_OK) {
        enclosure->parent = root;
        attach(root, std::move(enclosure));
    }
    return result;
}

int SystemXmlParser::fillEnclosure(EnclosureNode* enclosure, int index, const std::string& enclosureProperties,
                                   const std::string& enclosureKeyText, bool simulated)
{
    if (!enclosure)
        return PARSER_MISSING_INPUT;
    pugi::xml_document properties;
    pugi::xml_document keyDocument;
    if (!parse(properties, enclosureProperties) || !parse(keyDocument, enclosureKeyText))
        return PARSER_BAD_DOCUMENT;
    const pugi::xml_node info = properties.document_element().child("EnclosureInfo");
    if (!info)
        return PARSER_BAD_DOCUMENT;

    enclosure->simulated = simulated ? 1 : 0;
    enclosure->position = index;
    enclosure->number = index;
    enclosure->key = enclosureKeyText;
    enclosure->lines = {textAt(info, "Name")};
    enclosure->serialNumber = textAt(info, "SerialNumber");
    enclosure->userData = textAt(info, "UserData");
    if (!wholeNumber(textAt(info, "UserSlotCnt"), enclosure->userSlotCount) ||
        !wholeNumber(textAt(info, "SlotNoOffset"), enclosure->slotNumberOffset))
        return PARSER_BAD_DOCUMENT;

    readEnclosureOptionSettings(enclosure, info);

    auto detail = newDetail(enclosure);
    const int result = buildSubtree(detail.get(), info);
    if (result == PARSER_OK) {
        attach(enclosure, std::move(detail));
        enclosure->firstSlotChild = enclosure->getChildCount();
        if (enclosure->userSlotCount > 0) {
            for (int ordinal = 0; ordinal < 32; ++ordinal) {
                auto* slot = new SlotNode(enclosure->systemKind);
                slot->parent = enclosure;
                slot->position = ordinal + 2;
                slot->slotNumber = ordinal + 2;
                slot->beyondUserSlots = ordinal >= enclosure->userSlotCount ? 1 : 0;
                enclosure->children.push_back(slot);
            }
        }
    }
    hexScan(keyDocument.document_element().attribute("EncName").value(), enclosure->typeCode);
    return result;
}

int SystemXmlParser::readEnclosureOptionSettings(EnclosureNode* enclosure, const pugi::xml_node& enclosureInfo)
{
    if (!enclosure)
        return PARSER_MISSING_INPUT;
    if (!wholeNumber(textAt(enclosureInfo, "EncType"), enclosure->encType))
        enclosure->encType = -1;
    if (!wholeNumber(textAt(enclosureInfo, "EncVersion"), enclosure->encVersion))
        enclosure->encVersion = -1;
    enclosure->options.clear();
    if (enclosure->encType == -1 || enclosure->encVersion == -1)
        return PARSER_OK;
    const std::vector<EnclosureOption>* table = findOptionTable(enclosure->encType, enclosure->encVersion);
    if (!table)
        return PARSER_OK;
    for (const EnclosureOption& option : *table) {
        const pugi::xpath_node selected = xpugi::select_node(enclosureInfo, option.tag.c_str());
        if (!selected)
            continue;
        const std::string text = xpugi::get_xpath_text(selected);
        for (const OptionKey& key : option.keys) {
            if (key.text == text) {
                enclosure->options.push_back(
                    EnclosureOptionSetting{option.optionValue, option.tag, static_cast<int32_t>(key.value), text});
                break;
            }
        }
    }
    return PARSER_OK;
}

const std::vector<EnclosureOption>* SystemXmlParser::findOptionTable(int32_t type, int32_t version) const
{
    if (!optionTables)
        return nullptr;
    for (const auto& [tableType, versions] : *optionTables)
        for (const auto& [tableVersion, table] : versions)
            if (table.type == type && table.version == version)
                return &table.options;
    return nullptr;
}

int SystemXmlParser::fillBoardSlot(SlotNode* slot, const std::string& boardProperties, const std::string& boardKeyText)
{
    if (!slot || boardProperties.empty())
        return PARSER_MISSING_INPUT;
    if (slot->systemKind != SYSTEM_DEMO) {
        const auto addTemperature = [slot](const char* caption, std::string& temperature) {
            auto node = newDetail(slot, NODE_TEMPERATURE);
            node->text = caption;
            node->simulated = slot->simulated;
            if (temperature.empty() || contains(temperature, "N.A.")) {
                temperature = "N.A.";
                node->lines = {"N.A."};
            } else {
                node->lines = {temperature + "degC"};
            }
            attach(slot, std::move(node));
        };
        addTemperature("BaseBoard", slot->baseTemperature);
        addTemperature("ConPanel ", slot->conTemperature);
    }

    pugi::xml_document document;
    if (!parse(document, boardProperties))
        return PARSER_BAD_DOCUMENT;
    const pugi::xml_node root = document.document_element();
    const pugi::xml_node info = root.child("BoardInfo");
    if (!info)
        return PARSER_BAD_DOCUMENT;

    std::string displayName = textAt(info, "BoardName");
    if (slot->systemKind == SYSTEM_LOCAL || slot->systemKind == SYSTEM_REMOTE)
        displayName += slot->nameSuffix;
    slot->lines = {displayName};
    slot->baseEepromState = 0;
    slot->conEepromState = 0;
    if (contains(displayName, "E2PROM-ERROR")) {
        const pugi::xml_node status = info.child("E2PromStatus");
        const auto verdict = [](const pugi::xml_node& eeprom) {
            return eepromVerdict(textAt(eeprom, "Status"), textAt(eeprom, "HeaderStatus"),
                                 textAt(eeprom, "AutoBackupFile"));
        };
        if (const pugi::xml_node base = status.child("BaseE2Prom"))
            slot->baseEepromState = verdict(base);
        if (const pugi::xml_node con = status.child("ConE2Prom"))
            slot->conEepromState = verdict(con);
    }
    slot->serialNumber = textAt(info, "SerialNumber");
    slot->baseModel = textAt(info, "BaseBoard/BaseModel");
    slot->conPanelSerial = textAt(info, "ConPanel/SerialNumber");

    const auto addDetail = [this, slot](const pugi::xml_node& element) {
        auto node = newDetail(slot);
        const int result = buildSubtree(node.get(), element);
        if (result == PARSER_OK)
            attach(slot, std::move(node));
        return result;
    };
    addDetail(info);
    addDetail(root.child("BoardFeatures"));
    if (const pugi::xml_node modules = info.child("ChannelModuleList"))
        addDetail(modules);
    if (const pugi::xml_node location = root.child("SystemInfo"))
        addDetail(location);
    const pugi::xml_node channels = root.child("ChannelProperties");
    const int result = channels ? addDetail(channels) : PARSER_BAD_DOCUMENT;

    slot->key = boardKeyText;
    if (slot->nodeKind != NODE_ORPHAN_BOARD)
        slot->nodeKind = NODE_BOARD_SLOT;
    return result;
}

int SystemXmlParser::eepromVerdict(const std::string& status, const std::string& headerStatus,
                                   const std::string& autoBackupFile)
{
    if (status.empty() || headerStatus.empty() || autoBackupFile.empty() || !contains(headerStatus, "OK") ||
        contains(autoBackupFile, "ERROR_BASEEEPROM_NO_BACKUP_FILE") ||
        contains(autoBackupFile, "ERROR_CONEEPROM_NO_BACKUP_FILE"))
        return 1;
    return contains(status, "OK") ? 0 : 2;
}

int SystemXmlParser::addConfigNode(SlotNode* slot, const std::string& configDocument)
{
    if (!slot)
        return PARSER_MISSING_INPUT;
    pugi::xml_document document;
    if (!parse(document, configDocument))
        return PARSER_BAD_DOCUMENT;
    auto config = newDetail(slot);
    config->text = "Config";
    const auto addSection = [this, &config](const pugi::xml_node& element) {
        auto node = newDetail(config.get());
        const int result = buildSubtree(node.get(), element);
        if (result == PARSER_OK)
            attach(config.get(), std::move(node));
        return result;
    };
    addSection(document.document_element().child("Acquisition"));
    const int result = addSection(document.document_element().child("Channel"));
    attach(slot, std::move(config));
    return result;
}

int SystemXmlParser::addBoardInfoRow(const std::string& boardProperties, const std::string& baseSvnRevision,
                                     const std::string& conSvnRevision, std::vector<BoardInfoRow>& boardTable)
{
    pugi::xml_document document;
    if (!parse(document, boardProperties))
        return PARSER_BAD_DOCUMENT;
    const pugi::xml_node info = document.document_element().child("BoardInfo");
    const pugi::xml_node name = info.child("BoardName");
    if (!name)
        return PARSER_BAD_DOCUMENT;
    BoardInfoRow row;
    row.column(1) = xpugi::get_text(name);
    // Base board from column 4, connector panel from column 14: model,
    // version, SVN revision, serial, calibration date and temperature, test
    // verdict, date and temperature.
    const auto fillPart = [&row](const pugi::xml_node& part, int first, const char* model, const char* version,
                                 const std::string& svnRevision, const char* cal, const char* test,
                                 const char* temperature) {
        row.column(first) = textAt(part, model);
        row.column(first + 1) = textAt(part, version);
        row.column(first + 2) = svnRevision;
        row.column(first + 3) = textAt(part, "SerialNumber");
        if (const pugi::xml_node calibration = part.child(cal)) {
            row.column(first + 4) = textAt(calibration, "Date");
            row.column(first + 5) = textAt(calibration, temperature);
        }
        if (const pugi::xml_node result = part.child(test)) {
            row.column(first + 6) = textAt(result, "Passed");
            row.column(first + 7) = textAt(result, "Date");
            row.column(first + 8) = textAt(result, temperature);
        }
    };
    fillPart(info.first_element_by_path("BaseBoard"), 4, "BaseModel", "BaseVersion", baseSvnRevision, "BaseCal",
             "BaseTest", "BaseBoardTemp");
    fillPart(info.child("ConPanel"), 14, "ConModel", "ConVersion", conSvnRevision, "ConCal", "ConTest",
             "ConPanelTemp");
    boardTable.push_back(std::move(row));
    return PARSER_OK;
}

int SystemXmlParser::buildSubtree(ModelNode* node, const pugi::xml_node& element)
{
    depthReported = false;
    return buildSubtree(node, element, 0);
}

int SystemXmlParser::buildSubtree(ModelNode* node, const pugi::xml_node& element, int depth)
{
    if (!node || element.type() != pugi::node_element)
        return PARSER_MISSING_INPUT;
    renameFromElement(node, element.name());
    if (node->text == "UserData")
        return PARSER_USER_DATA;
    if (node->text == "Mode" && element.attribute("Mode"))
        node->lines.push_back(element.attribute("Mode").value());
    if (const pugi::xml_attribute unit = element.attribute("Unit"))
        node->unit = unit.value();
    addAttributeListNode(element, node);

    for (const pugi::xml_node& child : element.children()) {
        if (!visible(child))
            continue;
        if (child.type() == pugi::node_pcdata) {
            const std::string text = xpugi::trim(child.value());
            if (!text.empty())
                node->lines.push_back(text);
            continue;
        }
        if (child.type() != pugi::node_element)
            continue;
        const std::string name = child.name();
        if (startsWith(name, "ID")) {
            node->lines.push_back(xpugi::get_text(child));
            continue;
        }
        // Remote documents are outside input: content nested deeper than the
        // bound is dropped like an excluded node, so the recursion cannot
        // run the stack out.
        if (depth + 1 >= kMaxSubtreeDepth) {
            if (!depthReported)
                UNI_LOG(v2eparser, UNI_LOG_WARNING)
                    << "Property element " << name << " nested deeper than " << kMaxSubtreeDepth
                    << " levels: content dropped";
            depthReported = true;
            continue;
        }
        if (startsWith(name, "SystemInfo") || startsWith(name, "PCIInfo")) {
            buildSubtree(node, child, depth + 1);
            continue;
        }
        auto sub = std::make_unique<ModelNode>(node->systemKind, node->nodeKind);
        sub->parent = node;
        if (buildSubtree(sub.get(), child, depth + 1) == PARSER_OK && !contains(sub->text, "Exclude"))
            attach(node, std::move(sub));
    }
    return PARSER_OK;
}

int SystemXmlParser::addAttributeListNode(const pugi::xml_node& element, ModelNode* node)
{
    if (!node)
        return PARSER_MISSING_INPUT;
    static const char* const kAttributes[] = {"MinInputOffset",  "MaxInputOffset", "MinOutputOffset",
                                              "MaxOutputOffset", "MinTotalOffset", "MaxTotalOffset",
                                              "ProgMax",         "ProgMin"};
    std::vector<std::string> lines;
    for (const char* name : kAttributes)
        if (const pugi::xml_attribute attribute = element.attribute(name))
            lines.push_back(std::string(name) + " = " + xpugi::get_attribute_text(attribute));
    if (!lines.empty()) {
        auto list = newDetail(node);
        list->text = "Attributes";
        list->lines = std::move(lines);
        attach(node, std::move(list));
    }
    return PARSER_OK;
}

int SystemXmlParser::appendElement(pugi::xml_node parent, const std::string& name, const std::string& text,
                                   pugi::xml_node& element)
{
    if (!parent || name.empty())
        return PARSER_MISSING_INPUT;
    element = parent.append_child(name.c_str());
    if (!text.empty())
        element.append_child(pugi::node_pcdata).set_value(text.c_str());
    return PARSER_OK;
}

bool SystemXmlParser::readSummary(const std::string& boardProperties)
{
    if (boardProperties.empty())
        return false;
    return readEnclosureSummary(boardProperties) && readBoardSummary(boardProperties);
}

bool SystemXmlParser::readEnclosureSummary(const std::string& boardProperties)
{
    pugi::xml_document document;
    if (!parse(document, boardProperties))
        return false;
    const pugi::xml_node info = document.child("Properties").child("SystemInfo").child("EnclosureInfo");
    if (info) {
        enclosureId = unsignedOrZero(textAt(info, "EnclosureID"));
        enclosureName = textAt(info, "Name");
        userSlotCount = unsignedOrZero(textAt(info, "UserSlotCnt"));
        enclosureDocument = "<Properties EnclosureID = \"" + std::to_string(enclosureId) + "\">" +
                            xpugi::to_string(info, true) + "</Properties>";
        enclosureKey = makeUnknownEnclosureKey(info);
    }
    return true;
}

bool SystemXmlParser::readBoardSummary(const std::string& boardProperties)
{
    pugi::xml_document document;
    if (!parse(document, boardProperties))
        return false;
    const pugi::xml_node properties = document.child("Properties");
    slotIndex = unsignedOrZero(textAt(properties, "SystemInfo/SlotNo")) - 1;
    if (slotIndex == -1)
        return true;
    int32_t id = 0;
    boardId = wholeNumber(textAt(properties, "SystemInfo/BoardID"), id) ? id : 0;
    boardName = textAt(properties, "BoardInfo/BoardName");
    boardDocument = xpugi::to_string(properties, true);

    // The listing key of the board, built as an element so that texts with
    // markup characters stay texts.
    pugi::xml_document key;
    pugi::xml_node element = key.append_child("KEY");
    element.append_attribute("BaseModel") = textAt(properties, "BoardInfo/BaseBoard/BaseModel").c_str();
    element.append_attribute("BaseVersion") = textAt(properties, "BoardInfo/BaseBoard/BaseVersion").c_str();
    element.append_attribute("ConModel") = textAt(properties, "BoardInfo/ConPanel/ConModel").c_str();
    element.append_attribute("ConVersion") = textAt(properties, "BoardInfo/ConPanel/ConVersion").c_str();
    pugi::xml_node child;
    appendElement(element, "FamilyName", "ORVAN", child);
    appendElement(element, "Type", "type", child);
    appendElement(element, "ConBv", "conBv", child);
    appendElement(element, "DisplayName", boardName, child);
    boardKey = xpugi::to_string(element, false);
    return true;
}

int SystemXmlParser::readSystemVersions(const std::string& versions)
{
    pugi::xml_document document;
    if (!parse(document, versions))
        return PARSER_BAD_DOCUMENT;
    for (const pugi::xml_node& component : document.document_element().children()) {
        if (component.type() != pugi::node_element)
            continue;
        const pugi::xml_attribute description = component.attribute("Description");
        const pugi::xml_attribute version = component.attribute("Version");
        if (!description || !version)
            return PARSER_BAD_DOCUMENT;
        const std::string text = description.value();
        if (contains(text, "application library"))
            apiVersion = version.value();
        else if (contains(text, "system driver"))
            driverVersion = version.value();
        else if (contains(text, "VANT2Enclosure"))
            enclosureVersion = version.value();
    }
    return PARSER_OK;
}

std::string makeUnknownEnclosureKey(const pugi::xml_node& enclosureInfo)
{
    std::string key = "<KEY EncName=\"UNKNOWN\">";
    for (const char* name : {"Name", "SubVersion", "UserSlotCnt", "SlotNoOffset", "StarHubSlot", "SystemInfo"})
        if (const pugi::xml_node child = enclosureInfo.child(name))
            key += xpugi::to_string(child, false);
    return key + "</KEY>";
}

} // namespace v2e
