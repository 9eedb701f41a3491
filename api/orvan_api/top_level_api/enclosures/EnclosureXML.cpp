// The enclosure listing at start (the Key2Name index, the resolved copy and
// the option catalogue) and the enclosures' property documents.

#include "EnclosureXML.h"

#include "DocumentCache.h"
#include "FilePaths.h"
#include "XMLBase.h"
#include "XMLImportResolver.h"
#include "logging.h"
#include "orvan_dev_enc.h"
#include "source_tag.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

ORVAN_SOURCE_TAG();

namespace {

constexpr const char* kDefaultEnclosureKey = "01FFFFF0";

pugi::xml_node ListingRoot()
{
    pugi::xml_document* listing = getEnclosureListingXML();
    return listing ? listing->document_element() : pugi::xml_node();
}

// A signed decimal written with nothing else; anything else raises.
int32_t ParseDecimalAttribute(const pugi::xml_attribute& attribute)
{
    const char* text = attribute.value();
    const char* digits = (*text == '-' || *text == '+') ? text + 1 : text;
    if (!attribute || *digits == '\0')
        throw std::invalid_argument(std::string("invalid number in attribute ") + attribute.name());
    for (const char* c = digits; *c; ++c)
        if (*c < '0' || *c > '9')
            throw std::invalid_argument(std::string("invalid number in attribute ") + attribute.name());
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        throw std::out_of_range(std::string("number out of range in attribute ") + attribute.name());
    return static_cast<int32_t>(value);
}

std::vector<EncTypeOptions> ReadOptionCatalogue(const pugi::xml_node& section)
{
    std::vector<EncTypeOptions> catalogue;
    for (const pugi::xml_node table : section.children("Table")) {
        EncTypeOptions type;
        type.encType = ParseDecimalAttribute(table.attribute("Type"));
        type.encVersion = ParseDecimalAttribute(table.attribute("Version"));
        for (const pugi::xml_node option : table.children("Option")) {
            if (!option.attribute("Value"))
                continue;
            EncOptionDef def;
            def.id = ParseDecimalAttribute(option.attribute("Value"));
            def.name = option.attribute("Tag").value();
            def.defaultValue = option.attribute("Default") ? ParseDecimalAttribute(option.attribute("Default")) : 0;
            for (const pugi::xml_node key : option.children("Key")) {
                if (!key.attribute("Value"))
                    continue;
                def.choices.push_back({ParseDecimalAttribute(key.attribute("Value")), xpugi::node_text(key)});
            }
            type.optionDefs.push_back(std::move(def));
        }
        catalogue.push_back(std::move(type));
    }
    return catalogue;
}

void LogEnclosureError(const char* function, const std::string& text)
{
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", text.c_str());
}

void AppendText(pugi::xml_node parent, const char* name, const std::string& text)
{
    parent.append_child(name).text().set(text.c_str());
}

std::string Hex4(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// The text of one option setting: the choice name of a single word, the
// hexadecimal words otherwise.
std::string OptionText(OrvanEnclosureMgr& manager, int enclosure, const EncOptionValue& option)
{
    if (option.words.size() == 1)
        return manager.getChoiceName(enclosure, option.id, option.words.front());
    std::string text;
    FormatHexWordList(option.words, text);
    return text;
}

} // namespace

void FormatHexWordList(const std::vector<uint16_t>& words, std::string& text)
{
    text.clear();
    char digits[8];
    for (const uint16_t word : words) {
        std::snprintf(digits, sizeof digits, "%04x", word);
        text += digits;
    }
}

xpugi::shared_document BuildEnclosureKey2NameIndex()
{
    const pugi::xml_node root = ListingRoot();
    const pugi::xpath_node_set keys = root ? root.select_nodes("Key2Name/KEY") : pugi::xpath_node_set();
    if (keys.empty())
        return nullptr;
    auto index = xpugi::create_document();
    pugi::xml_node entries = index->append_child("Entries");
    for (const pugi::xpath_node& selected : keys) {
        const pugi::xml_node key = selected.node();
        pugi::xml_node entry = entries.append_child("Key2Name");
        if (const pugi::xml_node name = key.child("Name"))
            entry.append_attribute("Name").set_value(xpugi::node_text(name).c_str());
        for (const char* attribute : {"EncName", "EncOption"})
            if (const pugi::xml_attribute value = key.attribute(attribute))
                entry.append_attribute(attribute).set_value(value.value());
        if (const pugi::xml_node slots = key.child("UserSlotCnt"))
            entry.append_attribute("UserSlotCnt").set_value(xpugi::node_text(slots).c_str());
    }
    return index;
}

xpugi::shared_document ResolveEnclosureListingImports()
{
    pugi::xml_document* listing = getEnclosureListingXML();
    if (!listing || !listing->document_element())
        return nullptr;
    auto copy = CopyXMLDocument(*listing);
    const pugi::xml_node root = copy->document_element();
    const pugi::xml_node options = root.child("EnclosureOptions");
    const pugi::xml_node keys = root.child("Key2Name");
    if (!options || !keys)
        return nullptr;
    try {
        XMLImportResolver resolver;
        resolver.addContext(options, "EnclosureListingXML");
        resolver.resolve(keys);
    } catch (const std::runtime_error& e) {
        LogEnclosureError("ResolveEnclosureListingImports", e.what());
        return nullptr;
    }
    return copy;
}

bool BuildEnclosureOptionsIndex()
{
    OrvanEnclosureMgr& manager = OrvanEnclosureMgr::Instance();
    const pugi::xml_node section = ListingRoot().child("EnclosureOptions");
    if (!section)
        return false;
    // A catalogue with a malformed number is refused whole; the manager
    // keeps the one it had.
    try {
        manager.setOptionCatalogue(ReadOptionCatalogue(section));
    } catch (const std::logic_error& e) {
        LogEnclosureError("BuildEnclosureOptionsIndex", e.what());
        return false;
    }
    return true;
}

pugi::xml_node Key2NodeEnclosure(int enclosure)
{
    const EnclosureRecord& record = OrvanEnclosureMgr::Instance().getEnclosure(enclosure);
    char id[16];
    std::snprintf(id, sizeof id, "%8.8X", record.encName);
    const pugi::xml_node root = ListingRoot();
    if (!root) {
        LogEnclosureError("Key2NodeEnclosure", "Unable to open EnclosureListing.XML");
        return pugi::xml_node();
    }
    const pugi::xml_node keys = root.child("Key2Name");
    if (!keys) {
        LogEnclosureError("Key2NodeEnclosure", "Key2Name section not found in EnclosureListing.XML");
        return pugi::xml_node();
    }
    const XmlAttributeList own{{"EncName", id}};
    if (const pugi::xml_node key = FindChildNode(keys, "KEY", &own))
        return key;
    LogEnclosureError("Key2NodeEnclosure", std::string("Enclosure Key (EncName = ") + id +
                                               ") not found in EnclosureListing.XML. Switching to Default.");
    const XmlAttributeList fallback{{"EncName", kDefaultEnclosureKey}};
    if (const pugi::xml_node key = FindChildNode(keys, "KEY", &fallback))
        return key;
    LogEnclosureError("Key2NodeEnclosure", "Default Enclosure Key not found in EnclosureListing.XML. Stopping.");
    return pugi::xml_node();
}

xpugi::shared_document GenerateEnclosurePropertyXML(int enclosure)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_ON_ERROR))
        args.AppendFormat(" int nEnclosureNo = %d,", enclosure);
    ORVAN_LOG_SCOPE("GenerateEnclosurePropertyXML", args.c_str());
    OrvanEnclosureMgr& manager = OrvanEnclosureMgr::Instance();
    if (!manager.isValidEnclosure(enclosure)) {
        ORVAN_LOG(LOG_LEVEL_ERROR, (std::string("Invalid EnclosureNumber ") + args.c_str()).c_str());
        return nullptr;
    }
    EnclosureRecord& record = manager.getEnclosure(enclosure);
    if (record.infoDocument && enclosure != kVirtualEnclosure)
        return record.infoDocument;
    const pugi::xml_node listing = ListingRoot();
    if (!listing) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "EnclosureListing.xml not found");
        return nullptr;
    }
    auto document = xpugi::create_document();
    pugi::xml_node properties = document->append_child("Properties");
    properties.append_attribute("EnclosureID").set_value(enclosure);
    const pugi::xml_node revision = SelectSingleNode(listing, "BaseRevision");
    if (!revision) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Version section not found in EnclosureListing.xml");
        return nullptr;
    }
    properties.append_copy(revision);
    const pugi::xml_node key = Key2NodeEnclosure(enclosure);
    if (!key) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Enclosure Key not found in EnclosureListing.xml");
        return nullptr;
    }
    pugi::xml_node info = properties.append_copy(key);
    info.set_name("EnclosureInfo");
    info.remove_attribute("EncName");

    char serial[16];
    std::snprintf(serial, sizeof serial, "%08X", static_cast<uint32_t>(record.serialNumber));
    AppendText(info, "EncType", std::to_string(record.encType));
    AppendText(info, "EncVersion", std::to_string(record.encVersion));
    AppendText(info, "SerialNumber", serial);
    AppendText(info, "UserData", record.userData);
    if (record.encType != -1 && record.encVersion != -1) {
        for (const EncOptionValue& option : record.options) {
            const std::string text = OptionText(manager, enclosure, option);
            if (text.empty())
                continue;
            const std::string name = manager.getOptionName(enclosure, option.id);
            if (pugi::xml_node element = info.append_child(name.c_str()))
                element.text().set(text.c_str());
        }
    }
    if (pugi::xml_node system = info.child("SystemInfo")) {
        AppendText(system, "VendorId", Hex4(record.vendorId));
        AppendText(system, "DeviceId", Hex4(record.deviceId));
        AppendText(system, "PCIDevNo", std::to_string(record.bridgeDevice));
        pugi::xml_node buses = system.append_child("PCIBusNumbers");
        for (uint32_t k = 0; k < record.busCount; ++k)
            AppendText(buses, ("ID" + std::to_string(k)).c_str(),
                       std::to_string(record.getSlotBus(static_cast<int>(std::min<uint32_t>(k, INT_MAX)))));
    }

    std::string folder;
    if (GetSystemXMLFolder(folder) == 0) {
        const std::string name = "Enc" + std::to_string(enclosure) + "_Properties.xml";
        StoreXML(*document, (std::filesystem::path(folder) / name).string());
    }
    return document;
}
