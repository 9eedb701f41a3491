#include "OrvanNodeUtilWrapper.h"

#include "xpugi/xpugi.h"

#include <pugixml.hpp>

#include <charconv>
#include <filesystem>
#include <strings.h>

namespace v2e {

namespace util = orvanet_api::util;

namespace {

constexpr int kXmlParsingFailed = 260803;
constexpr const char* kConfigFileName = "vtpxi_api_config.xml";

std::string trimmedText(const pugi::xml_node& node)
{
    return xpugi::trim(xpugi::get_text(node));
}

} // namespace

bool parseWholeInt32(std::string_view text, int32_t& value)
{
    if (text.empty())
        return false;
    std::string_view digits = text;
    // from_chars takes a minus sign but no plus sign.
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '-')
            return false;
    }
    int32_t parsed = 0;
    const char* end = digits.data() + digits.size();
    const auto [next, error] = std::from_chars(digits.data(), end, parsed, 10);
    if (error != std::errc() || next != end)
        return false;
    value = parsed;
    return true;
}

OrvanNodeUtilWrapper::OrvanNodeUtilWrapper() = default;
OrvanNodeUtilWrapper::~OrvanNodeUtilWrapper() = default;

void OrvanNodeUtilWrapper::bindNode(NodePtr node) { m_node = std::move(node); }
void OrvanNodeUtilWrapper::setOpen(bool open) { m_open = open; }

// The forwarders reach the node whether or not the wrapper is open, but
// never an empty node.
int OrvanNodeUtilWrapper::getBoardStruct(uint32_t board, Sub sub, const std::string& item, std::string& answer)
{
    return m_node ? util::getBoardStruct(*m_node, board, sub, item, answer) : WRAPPER_NOT_OPEN;
}

int OrvanNodeUtilWrapper::getEnclosureStruct(uint32_t enclosure, Sub sub, const std::string& item,
                                             std::string& answer)
{
    return m_node ? util::getEnclosureStruct(*m_node, enclosure, sub, item, answer) : WRAPPER_NOT_OPEN;
}

int OrvanNodeUtilWrapper::getParamStruct(const std::string& target, const std::string& item, std::string& answer)
{
    return m_node ? util::getParamStruct(*m_node, target, item, answer) : WRAPPER_NOT_OPEN;
}

int OrvanNodeUtilWrapper::setBoardStruct(uint32_t board, Sub sub, const std::string& item, const std::string& value)
{
    return m_node ? util::setBoardStruct(*m_node, board, sub, item, value) : WRAPPER_NOT_OPEN;
}

int OrvanNodeUtilWrapper::setParamStruct(const std::string& target, const std::string& item,
                                         const std::string& value)
{
    return m_node ? util::setParamStruct(*m_node, target, item, value) : WRAPPER_NOT_OPEN;
}

int OrvanNodeUtilWrapper::setParamXml(const std::string& target, const std::string& item,
                                      const std::string& document)
{
    return m_node ? util::setParamXml(*m_node, target, item, document) : WRAPPER_NOT_OPEN;
}

int OrvanNodeUtilWrapper::setParamI32(int board, int command, int value)
{
    return m_node ? util::setParamI32(*m_node, board, command, value) : WRAPPER_NOT_OPEN;
}

int OrvanNodeUtilWrapper::getParamI32(int board, int command, int* value)
{
    return m_node ? util::getParamI32(*m_node, board, command, value) : WRAPPER_NOT_OPEN;
}

int OrvanNodeUtilWrapper::restartServer() { return m_node ? util::restartServer(*m_node) : WRAPPER_NOT_OPEN; }
int OrvanNodeUtilWrapper::rebootSystem() { return m_node ? util::rebootSystem(*m_node) : WRAPPER_NOT_OPEN; }

int OrvanNodeUtilWrapper::setIpConfig(int mode, const std::string& address, const std::string& netmask)
{
    return m_node ? util::setIpConfig(*m_node, mode, address, netmask) : WRAPPER_NOT_OPEN;
}

int OrvanNodeUtilWrapper::getBoardCount()
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return m_node->getBoardCount();
}

int OrvanNodeUtilWrapper::getEnclosureCount()
{
    if (!usable())
        return 0;
    std::string answer;
    if (getParamStruct("System", "EnclosureCount", answer) != 0)
        return 0;
    int32_t count = 0;
    return parseWholeInt32(answer, count) ? count : 0;
}

int OrvanNodeUtilWrapper::getApiConfigPath(std::string& path)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    std::string answer;
    if (getParamStruct("System/Config", "Path", answer) != 0)
        return WRAPPER_CONFIG_PATH_FAILED;
    // The device API answers the file itself; a folder gets the file name.
    const std::filesystem::path answered(answer);
    path = answered.filename() == kConfigFileName ? answered.string() : (answered / kConfigFileName).string();
    return 0;
}

int OrvanNodeUtilWrapper::getSystemVersions(std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return mapped(getParamStruct("driver/api", "SystemVersions", text), WRAPPER_SYSTEM_VERSIONS_FAILED);
}

int OrvanNodeUtilWrapper::getBoardKey(uint32_t board, std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return mapped(getBoardStruct(board, std::nullopt, "key", text), WRAPPER_BOARD_KEY_FAILED);
}

int OrvanNodeUtilWrapper::getBoardProperties(uint32_t board, std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return mapped(getBoardStruct(board, std::nullopt, "boardproperties", text), WRAPPER_BOARD_PROPERTIES_FAILED);
}

int OrvanNodeUtilWrapper::getBaseEepromDocument(uint32_t board, std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return mapped(getBoardStruct(board, std::nullopt, "baseeeprom", text), WRAPPER_BASE_EEPROM_FAILED);
}

int OrvanNodeUtilWrapper::checkFirmware(uint32_t board, std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    // A warning (installed older or newer) passes through.
    const int result = getBoardStruct(board, "Base", "FWCheck", text);
    return result > 0 ? WRAPPER_FIRMWARE_FAILED : result;
}

int OrvanNodeUtilWrapper::getBoardTemperatures(uint32_t board, std::string& base, std::string& connector)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    getBoardStruct(board, std::nullopt, "BaseTemp", base);
    return getBoardStruct(board, std::nullopt, "ConTemp", connector);
}

int OrvanNodeUtilWrapper::getEepromSvnRevisions(uint32_t board, std::string& base, std::string& connector)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    getBoardStruct(board, "BaseEEPROM", "SVNRevision", base);
    return getBoardStruct(board, "ConEEPROM", "SVNRevision", connector);
}

int OrvanNodeUtilWrapper::getBoardLocation(uint32_t board, int32_t& chassis, int32_t& slot)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    chassis = -1;
    std::string answer;
    const int chassisResult = getBoardStruct(board, std::nullopt, "chassisno", answer);
    if (!parseWholeInt32(answer, chassis))
        chassis = -1;
    if (chassisResult != 0) {
        slot = -1;
        return chassisResult;
    }
    const int slotResult = getBoardStruct(board, std::nullopt, "slotno", answer);
    if (!parseWholeInt32(answer, slot))
        slot = -1;
    return slotResult;
}

int OrvanNodeUtilWrapper::getBaseEepromInfo(uint32_t board, std::string& name, std::string& baseModel,
                                            std::string& baseVersion, std::string& serialNumber, bool& fromEeprom)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    std::string answer;
    const int result = getBoardStruct(board, std::nullopt, "BaseEEPROM", answer);
    pugi::xml_document document;
    if (!document.load_buffer(answer.data(), answer.size()) || !document.document_element())
        return kXmlParsingFailed;
    const pugi::xml_node root = document.document_element();
    name = xpugi::get_attribute(root, "Name");
    baseModel = trimmedText(root.first_element_by_path("BoardInfo/BaseModel"));
    baseVersion = trimmedText(root.first_element_by_path("BoardInfo/BaseVersion"));
    serialNumber = trimmedText(root.first_element_by_path("BoardInfo/SerialNumber"));
    fromEeprom = strcasecmp(trimmedText(root.child("Source")).c_str(), "E2Prom") == 0;
    return result;
}

int OrvanNodeUtilWrapper::getEepromDataSource(uint32_t board, int32_t& value)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return getParamI32(static_cast<int>(board), WRAPPER_CMD_EEPROM_DATA_SOURCE, &value);
}

int OrvanNodeUtilWrapper::getEnclosureKey(uint32_t enclosure, std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    // A failed call leaves the text empty; the request itself never fails.
    getEnclosureStruct(enclosure, std::nullopt, "key", text);
    return 0;
}

int OrvanNodeUtilWrapper::getEnclosureProperties(uint32_t enclosure, std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return getEnclosureStruct(enclosure, std::nullopt, "enclosureproperties", text);
}

int OrvanNodeUtilWrapper::getBoardKey2NameListing(std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return mapped(getParamStruct("BoardListing/Key2Name", "Raw", text), WRAPPER_BOARD_LISTING_FAILED);
}

int OrvanNodeUtilWrapper::getBaseEepromListing(std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return getParamStruct("BoardListing/BaseEEPROM", "entries", text);
}

int OrvanNodeUtilWrapper::getEnclosureListing(std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return mapped(getParamStruct("EnclosureListing/Listing", "Raw", text), WRAPPER_ENCLOSURE_LISTING_FAILED);
}

int OrvanNodeUtilWrapper::getEnclosureKey2NameListing(std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return mapped(getParamStruct("EnclosureListing/Key2Name", "Raw", text), WRAPPER_ENCLOSURE_LISTING_FAILED);
}

int OrvanNodeUtilWrapper::getFirmwareListing(std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return getParamStruct("FirmwareListing", "FileList", text);
}

int OrvanNodeUtilWrapper::createVirtualBoard(const std::string& key, std::string& properties,
                                             std::string& configuration, std::string& firmware)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    if (setParamStruct("virtualboard", "key", key) != 0)
        return WRAPPER_VIRTUAL_BOARD_KEY_FAILED;
    if (getParamStruct("virtualboard", "properties", properties) != 0)
        return WRAPPER_BOARD_PROPERTIES_FAILED;
    if (getParamStruct("virtualboard", "config", configuration) != 0)
        return WRAPPER_BASE_EEPROM_FAILED;
    if (getParamStruct("virtualboard", "firmware", firmware) != 0)
        return WRAPPER_FIRMWARE_FAILED;
    return 0;
}

int OrvanNodeUtilWrapper::createVirtualEnclosure(const std::string& key, std::string& properties)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    if (setParamStruct("virtualenclosure", "key", key) != 0)
        return WRAPPER_VIRTUAL_ENCLOSURE_KEY_FAILED;
    if (getParamStruct("virtualenclosure", "properties", properties) != 0)
        return WRAPPER_ENCLOSURE_PROPERTIES_FAILED;
    return 0;
}

int OrvanNodeUtilWrapper::getSelfCalResult(int32_t board) const
{
    const auto found = m_boardResults.find(board);
    return found == m_boardResults.end() ? 0 : found->second;
}

} // namespace v2e
