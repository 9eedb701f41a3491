// The listing, option, firmware, version and simulation documents of the
// system XML parser.

#include "SystemXmlParser.h"

#include "SystemXmlParserSupport.h"

namespace v2e {

using namespace parser;

namespace {

// The element children of the document element.
template <class F>
void forEachEntry(const pugi::xml_document& document, F&& visit)
{
    // The node type check matters because the children of an element can also be text nodes, which
    // would otherwise reach the visitor as entries with empty attributes.
    for (const pugi::xml_node& child : document.document_element().children())
        if (child.type() == pugi::node_element)
            visit(child);
}

// Copies the nodes of a key document (its element, without the
// declaration) below the parent; the codes the simulation reader takes as
// numbers get their hexadecimal prefix.
void appendKey(pugi::xml_node parent, const pugi::xml_document& keyDocument)
{
    // The loop runs over the document's top-level nodes, so the codes are changed on the key
    // element itself; attributes of elements nested inside it are copied as they are.
    for (const pugi::xml_node& node : keyDocument.children()) {
        // A declaration copied along would end up inside the simulation entry, where XML does not
        // allow one.
        if (node.type() == pugi::node_declaration)
            continue;
        // The copy is deep and belongs to the parent's document, so rewriting its attributes below
        // leaves the key document untouched.
        pugi::xml_node copy = parent.append_copy(node);
        if (copy.type() != pugi::node_element)
            continue;
        // An attribute the key lacks is not created. An EncName "5321" becomes "0x5321", while
        // "UNKNOWN" stays because "U" is no hexadecimal digit.
        for (const char* name : {"BaseModel", "BaseVersion", "ConModel", "ConVersion", "FeatureSet", "EncName"})
            if (pugi::xml_attribute attribute = copy.attribute(name))
                attribute.set_value(hexCodeForSimulation(attribute.value()).c_str());
    }
}

// Adds one text element through appendElement and drops both its result code and the new element,
// so a failure there does not reach the caller.
void appendText(pugi::xml_node parent, const char* name, const std::string& text)
{
    pugi::xml_node element;
    SystemXmlParser::appendElement(parent, name, text, element);
}

} // namespace

// Applying this twice is harmless: "12" becomes "0x12", and the "x" in that keeps a second call
// from adding another prefix. A sign or a blank anywhere in the text also leaves it unchanged.
std::string hexCodeForSimulation(const std::string& value)
{
    // Without this check an empty text would pass the digit loop and come back as a bare "0x".
    if (value.empty())
        return value;
    // The cast is needed because std::isxdigit is undefined for negative values, which a plain
    // char can hold for non-ASCII bytes.
    for (const char c : value)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return value;
    return "0x" + value;
}

// The vector is emptied before parsing, so a bad document leaves the caller with an empty list and
// not with the previous one.
int SystemXmlParser::readEnclosureListing(const std::string& listing, std::vector<EnclosureListingEntry>& entries)
{
    entries.clear();
    pugi::xml_document document;
    if (!parse(document, listing))
        return PARSER_BAD_DOCUMENT;
    forEachEntry(document, [&entries](const pugi::xml_node& entry) {
        // The name comes from a child element, not an attribute, and is already trimmed, so white
        // space around it does not defeat the comparison below.
        const std::string name = textAt(entry, "Name");
        if (name == "Standard-Enclosure" || name == "VANT2-Unknown")
            return;
        EnclosureListingEntry item;
        // The scan result is ignored on purpose of the default: a code that does not scan leaves
        // typeCode at 0 and the entry is still listed. "0x1A" gives 26.
        hexScan(entry.attribute("EncName").value(), item.typeCode);
        item.name = name;
        item.key = xpugi::to_string(entry, false);
        entries.push_back(std::move(item));
    });
    return PARSER_OK;
}

// Builds each table completely in a local object, options and keys included, and moves it into the
// map as the last step, so a half-read table never becomes visible to the caller.
int SystemXmlParser::readEnclosureOptions(const std::string& listing, EnclosureOptionTables& tables)
{
    pugi::xml_document document;
    if (!parse(document, listing))
        return PARSER_BAD_DOCUMENT;
    const pugi::xml_node options = document.document_element().child("EnclosureOptions");
    if (!options)
        return PARSER_NO_OPTIONS;
    // Clearing waits until the document has parsed and the options element is found; with
    // PARSER_BAD_DOCUMENT from the parse or PARSER_NO_OPTIONS the caller's earlier tables survive.
    tables.clear();
    // A number that does not convert ends the reading; the tables completed
    // before it stay.
    const auto number = [](const pugi::xml_node& node, const char* name, auto& value) {
        // A missing attribute reads as an empty text, which does not convert, so it counts as a
        // bad number too. The type of the target variable sets the accepted range.
        return wholeNumber(node.attribute(name).value(), value);
    };
    for (const pugi::xml_node& tableElement : options.children("Table")) {
        EnclosureOptionTable table;
        table.typeText = tableElement.attribute("Type").value();
        table.versionText = tableElement.attribute("Version").value();
        if (!number(tableElement, "Type", table.type) || !number(tableElement, "Version", table.version))
            return PARSER_BAD_DOCUMENT;
        for (const pugi::xml_node& optionElement : tableElement.children("Option")) {
            EnclosureOption option;
            // Read as 64 bits so that both signed and unsigned 32-bit notations convert; the cast
            // below keeps the low 32 bits, so -1 and 4294967295 both give 4294967295.
            int64_t defaultValue = 0;
            if (!number(optionElement, "Value", option.optionValue) ||
                !number(optionElement, "Default", defaultValue))
                return PARSER_BAD_DOCUMENT;
            option.tag = optionElement.attribute("Tag").value();
            option.defaultValue = static_cast<uint32_t>(defaultValue);
            for (const pugi::xml_node& keyElement : optionElement.children("Key")) {
                // A key without the attribute is skipped, but one whose attribute is present and
                // empty or not a number ends the whole reading.
                if (!keyElement.attribute("Value"))
                    continue;
                int64_t keyValue = 0;
                if (!number(keyElement, "Value", keyValue))
                    return PARSER_BAD_DOCUMENT;
                option.keys.push_back(OptionKey{static_cast<uint32_t>(keyValue), xpugi::get_text(keyElement)});
            }
            table.options.push_back(std::move(option));
        }
        // The first table of a type and version is kept.
        tables[table.type].emplace(table.version, std::move(table));
    }
    return PARSER_OK;
}

// A caller passes null for the values it does not want. An attribute the document lacks gives an
// empty text and still PARSER_OK; when parsing fails, the targets keep their contents.
int SystemXmlParser::readFirmwareInfo(const std::string& firmwareCheck, std::string* installedVersion,
                                      std::string* latestVersion, std::string* fileName)
{
    pugi::xml_document document;
    if (!parse(document, firmwareCheck))
        return PARSER_BAD_DOCUMENT;
    const pugi::xml_node root = document.document_element();
    if (installedVersion)
        *installedVersion = root.attribute("InstalledVersion").value();
    if (latestVersion)
        *latestVersion = root.attribute("LatestVersion").value();
    if (fileName)
        *fileName = root.attribute("FileName").value();
    return PARSER_OK;
}

int SystemXmlParser::readFirmwareFileList(const std::string& text, std::vector<std::string>& files)
{
    files.clear();
    pugi::xml_document document;
    if (!parse(document, text))
        return PARSER_BAD_DOCUMENT;
    // Elements with other names are passed over; a "File" element without text still adds an empty
    // string.
    for (const pugi::xml_node& file : document.document_element().children("File"))
        files.push_back(xpugi::get_text(file));
    return PARSER_OK;
}

// Entries are added behind what the vector already holds, so a caller that wants a fresh list has
// to empty it first.
int SystemXmlParser::readBaseEepromList(const std::string& text, std::vector<BaseEepromEntry>& entries)
{
    pugi::xml_document document;
    if (!parse(document, text))
        return PARSER_BAD_DOCUMENT;
    forEachEntry(document, [&entries](const pugi::xml_node& entry) {
        // The values fill the struct by position and are all strings, so reordering the fields of
        // BaseEepromEntry would swap them without a compile error.
        entries.push_back(BaseEepromEntry{entry.attribute("BaseModel").value(), entry.attribute("Name").value(),
                                          entry.attribute("BaseVersion").value()});
    });
    return PARSER_OK;
}

// Appends like readBaseEepromList, and again fills the struct by position, here in the field order
// of VersionInfo.
int SystemXmlParser::readVersionList(const std::string& text, std::vector<VersionInfo>& versions)
{
    pugi::xml_document document;
    if (!parse(document, text))
        return PARSER_BAD_DOCUMENT;
    forEachEntry(document, [&versions](const pugi::xml_node& entry) {
        versions.push_back(VersionInfo{entry.attribute("Description").value(), entry.attribute("FileName").value(),
                                       entry.attribute("Version").value(), entry.attribute("Comment").value()});
    });
    return PARSER_OK;
}

// Wraps the slot's stored key in a new document and adds the board's own values beside it. The
// output text is assigned at the very end, so an error return leaves it unchanged.
int SystemXmlParser::makeSimulatedBoardDocument(const SlotNode* slot, std::string& document)
{
    if (!slot)
        return PARSER_MISSING_INPUT;
    pugi::xml_document key;
    if (!parse(key, slot->key))
        return PARSER_BAD_DOCUMENT;
    pugi::xml_document simulation;
    // The entry is a handle into the simulation document, so what is appended to it shows up when
    // that document is turned into text.
    pugi::xml_node entry = simulation.append_child("SimulatedBoards").append_child("IDDEMO");
    appendKey(entry, key);
    // The revision is passed on without the emptiness check that the serial numbers get.
    appendText(entry, "FWRevision", hexCodeForSimulation(slot->firmwareRevision));
    if (!slot->serialNumber.empty())
        appendText(entry, "SerialNumber", hexCodeForSimulation(slot->serialNumber));
    if (!slot->conPanelSerial.empty())
        appendText(entry, "ConSerialNumber", hexCodeForSimulation(slot->conPanelSerial));
    // The virtual board carries the board's channel modules, so that its
    // channels show them.
    slot->appendChannelModules(entry);
    document = declaredText(simulation);
    return PARSER_OK;
}

// Follows the same steps as the board document, then adds the type, version and option settings
// held by the enclosure node.
int SystemXmlParser::makeSimulatedEnclosureDocument(const EnclosureNode* enclosure, std::string& document)
{
    if (!enclosure)
        return PARSER_MISSING_INPUT;
    pugi::xml_document key;
    if (!parse(key, enclosure->key))
        return PARSER_BAD_DOCUMENT;
    pugi::xml_document simulation;
    pugi::xml_node entry = simulation.append_child("SimulatedEnclosures").append_child("IDDEMO");
    appendKey(entry, key);
    if (!enclosure->serialNumber.empty())
        appendText(entry, "SerialNumber", hexCodeForSimulation(enclosure->serialNumber));
    if (!enclosure->userData.empty())
        appendText(entry, "UserData", enclosure->userData);
    // These two are written as decimal numbers, without the hexadecimal prefix given to the serial
    // number.
    appendText(entry, "EncType", std::to_string(enclosure->encType));
    appendText(entry, "EncVersion", std::to_string(enclosure->encVersion));
    for (const EnclosureOptionSetting& option : enclosure->options)
        appendText(entry, option.tag.c_str(), option.text);
    document = declaredText(simulation);
    return PARSER_OK;
}

// Serves callers that have a key text but no enclosure node, so the result carries no type,
// version or option elements. An empty key is reported as missing input before any parsing.
int SystemXmlParser::makeSimulatedEnclosureDocumentFromKey(const std::string& keyText,
                                                           const std::string& serialNumber,
                                                           const std::string& userData, std::string* document)
{
    if (keyText.empty() || !document)
        return PARSER_MISSING_INPUT;
    pugi::xml_document key;
    if (!parse(key, keyText))
        return PARSER_BAD_DOCUMENT;
    pugi::xml_document simulation;
    pugi::xml_node entry = simulation.append_child("SimulatedEnclosures").append_child("IDDEMO");
    appendKey(entry, key);
    if (!serialNumber.empty())
        appendText(entry, "SerialNumber", hexCodeForSimulation(serialNumber));
    if (!userData.empty())
        appendText(entry, "UserData", userData);
    *document = declaredText(simulation);
    return PARSER_OK;
}

} // namespace v2e
