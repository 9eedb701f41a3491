// The wrapper's requests that act on the hardware of the bound node: checks
// and calibration actions, EEPROM backups and restores, the cross grade,
// firmware, enclosure data and node control.

#include "OrvanNodeUtilWrapper.h"

#include "FileReplace.h"
#include "ModelNode.h"
#include "orvanet_client_node.h"
#include "uni_log.h"
#include "xpugi/xpugi.h"

#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>

UNI_LOG_CHANNEL_LOGGER(v2ewrapper)

namespace v2e {

namespace {

constexpr int kBoardAlreadyOpen = 260;
constexpr int kBaseEepromFileNull = 220001;
constexpr int kBaseEepromWriteError = 220003;
constexpr int kFirmwareUpdateFailed = 260004;

// A text from the node as one part of a file name: every character outside
// letters, digits, '.', '_' and '-' becomes '_', so no separator survives.
std::string fileNamePart(const std::string& text)
{
    std::string part = text;
    for (char& c : part) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '_' || c == '-';
        if (!allowed)
            c = '_';
    }
    return part;
}

// A value pasted into an attribute between single quotes.
bool safeAttributeValue(const std::string& value)
{
    return value.find_first_of("'\"<&") == std::string::npos;
}

std::string unsignedText(int32_t value) { return std::to_string(static_cast<uint32_t>(value)); }

std::string hexText(int32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(static_cast<uint32_t>(value)));
    return text;
}

bool parseDocument(pugi::xml_document& document, const std::string& text)
{
    return document.load_buffer(text.data(), text.size()) && document.document_element();
}

std::string baseModelOf(const pugi::xml_node& root)
{
    return xpugi::trim(xpugi::get_text(root.first_element_by_path("BoardInfo/BaseModel")));
}

} // namespace

int OrvanNodeUtilWrapper::calibrationAction(const char* action, int result) const
{
    // The dialogs read the outcome from the result documents.
    if (result != 0)
        UNI_LOG(v2ewrapper, UNI_LOG_WARNING) << action << " answered " << result;
    return 0;
}

int OrvanNodeUtilWrapper::getAmplifierOffset(uint32_t board, std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return getBoardStruct(board, "AiALL", "AmplifierOffset", text);
}

int OrvanNodeUtilWrapper::getSelfJustage(uint32_t board, std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return getBoardStruct(board, "AiALL", "Selfjustage", text);
}

int OrvanNodeUtilWrapper::runHardwareCheckAll(uint32_t board, std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return getBoardStruct(board, "AiALL", "HardwareCheck", text);
}

int OrvanNodeUtilWrapper::runHardwareCheckBoard(uint32_t board, std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return getBoardStruct(board, std::nullopt, "HardwareCheck", text);
}

int OrvanNodeUtilWrapper::getThreeWireResistance(uint32_t board, std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return getBoardStruct(board, "AiALL", "ThreeWireInternalLineResistance", text);
}

int OrvanNodeUtilWrapper::runVirtualHardwareCheck(std::string& text)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return getParamStruct("virtualboard", "HardwareCheck", text);
}

int OrvanNodeUtilWrapper::runAmplifierOffset(uint32_t board)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return calibrationAction("AmplifierOffset", setBoardStruct(board, "AIAll", "AmplifierOffset", "200 ms"));
}

int OrvanNodeUtilWrapper::runSelfJustage(uint32_t board)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return calibrationAction("Selfjustage", setBoardStruct(board, "AIAll", "Selfjustage", ""));
}

int OrvanNodeUtilWrapper::runHardwareCheckWith(uint32_t board, const std::string& argument)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return calibrationAction("HardwareCheck", setBoardStruct(board, std::nullopt, "HardwareCheck", argument));
}

int OrvanNodeUtilWrapper::runThreeWireMeasurement(uint32_t board)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return calibrationAction("ThreeWireInternalLineResistance",
                             setBoardStruct(board, "AIAll", "ThreeWireInternalLineResistance", ""));
}

int OrvanNodeUtilWrapper::runSelfTest(const std::string& argument)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return calibrationAction("selftest", setParamStruct("virtualboard", "selftest", argument));
}

int OrvanNodeUtilWrapper::resetSelfCal(int32_t board)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    m_boardResults[board] = setParamI32(board, WRAPPER_CMD_BOARD_RESET_SELFCAL, 0);
    return 0;
}

int OrvanNodeUtilWrapper::resetSelfCalAll(int32_t count)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    for (int32_t board = 0; board < count; ++board)
        m_boardResults[board] = setParamI32(board, WRAPPER_CMD_BOARD_RESET_SELFCAL, 0);
    return 0;
}

int OrvanNodeUtilWrapper::saveEepromToFile(uint32_t board, const std::string& folder, const char* item,
                                           const char* prefix)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    std::string answer;
    const int result = getBoardStruct(board, std::nullopt, item, answer);
    if (result != 0)
        return result;
    pugi::xml_document document;
    if (!document.load_buffer(answer.data(), answer.size()))
        return WRAPPER_EEPROM_BACKUP_NOT_WRITTEN;
    const pugi::xml_node root = document.document_element();
    const std::string name = root ? xpugi::get_attribute(root, "Name") : std::string("NoName");
    const pugi::xml_node serialNode = root.first_element_by_path("BoardInfo/SerialNumber");
    const std::string serial = serialNode ? xpugi::trim(xpugi::get_text(serialNode)) : std::string("NoSerial");

    const std::string fileName = std::string(prefix) + std::to_string(board) + "_" + fileNamePart(name) + "_" +
                                 fileNamePart(serial) + ".xml";
    const std::filesystem::path path = std::filesystem::path(folder) / fileName;
    if (!replaceFileContents(path.string(), answer + "\n"))
        return WRAPPER_EEPROM_BACKUP_NOT_WRITTEN;
    return 0;
}

int OrvanNodeUtilWrapper::saveBaseEepromToFile(uint32_t board, const std::string& folder)
{
    return saveEepromToFile(board, folder, "baseeeprom", "Baseeeprom_Brd");
}

int OrvanNodeUtilWrapper::saveConEepromToFile(uint32_t board, const std::string& folder)
{
    return saveEepromToFile(board, folder, "coneeprom", "Coneeprom_Brd");
}

int OrvanNodeUtilWrapper::restoreEepromFromFile(uint32_t board, const std::string& file, const char* root,
                                                const char* item, int writeCommand, int writeFailure)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    pugi::xml_document document;
    if (!document.load_file(file.c_str()))
        return WRAPPER_EEPROM_FILE_UNREADABLE;
    const pugi::xml_node element = document.document_element();
    if (std::string(element.name()) != root)
        return WRAPPER_EEPROM_FILE_NOT_VALID;

    if (writeCommand == WRAPPER_CMD_BOARD_BASEEEPROM_WRITE) {
        // A backup of another board model is not written onto this board.
        // A board that names no model of its own (an erased EEPROM) takes it.
        std::string own;
        pugi::xml_document ownDocument;
        if (getBoardStruct(board, std::nullopt, "BaseEEPROM", own) <= 0 && parseDocument(ownDocument, own)) {
            const std::string ownModel = baseModelOf(ownDocument.document_element());
            if (!ownModel.empty() && ownModel != baseModelOf(element))
                return WRAPPER_EEPROM_FILE_NOT_VALID;
        }
    }

    if (setBoardStruct(board, std::nullopt, item, xpugi::document_to_string(document, false)) != 0)
        return WRAPPER_EEPROM_FILE_UNREADABLE;
    if (setParamI32(static_cast<int>(board), writeCommand, 0) != 0)
        return writeFailure;
    return 0;
}

int OrvanNodeUtilWrapper::restoreBaseEepromFromFile(uint32_t board, const std::string& file)
{
    return restoreEepromFromFile(board, file, "BaseEEPROM", "baseeeprom", WRAPPER_CMD_BOARD_BASEEEPROM_WRITE,
                                 WRAPPER_BASE_EEPROM_WRITE_FAILED);
}

int OrvanNodeUtilWrapper::restoreConEepromFromFile(uint32_t board, const std::string& file)
{
    return restoreEepromFromFile(board, file, "ConEEPROM", "coneeprom", WRAPPER_CMD_BOARD_CONEEPROM_WRITE,
                                 WRAPPER_CON_EEPROM_WRITE_FAILED);
}

int OrvanNodeUtilWrapper::configureBaseEeprom(uint32_t board, const std::string& serialNumber,
                                              const std::string& /*further*/, const std::string& baseModel,
                                              const std::string& baseVersion)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    // The values stand inside quoted attributes of the item text.
    if (!safeAttributeValue(baseModel) || !safeAttributeValue(baseVersion))
        return WRAPPER_EEPROM_FILE_UNREADABLE;
    const std::string item =
        "default/<BaseEEPROM  BaseModel='" + baseModel + "' BaseVersion='" + baseVersion + "'/>";
    std::string answer;
    const int result = getParamStruct("BoardListing/baseeeprom", item, answer);
    if (result != 0)
        return result;
    pugi::xml_document document;
    if (!parseDocument(document, answer))
        return WRAPPER_EEPROM_FILE_UNREADABLE;
    const pugi::xml_node serial = document.document_element().child("BoardInfo").child("SerialNumber");
    if (!serial)
        return WRAPPER_EEPROM_FILE_UNREADABLE;
    // An empty serial number is stored empty, not left at the default's.
    if (serialNumber.empty())
        xpugi::remove_children(serial);
    else
        xpugi::set_text(serial, serialNumber);
    if (setBoardStruct(board, std::nullopt, "baseeeprom", xpugi::document_to_string(document, false)) != 0)
        return WRAPPER_EEPROM_FILE_UNREADABLE;
    if (setParamI32(static_cast<int>(board), WRAPPER_CMD_BOARD_BASEEEPROM_WRITE, 0) != 0)
        return WRAPPER_EEPROM_FILE_UNREADABLE;
    return 0;
}

int OrvanNodeUtilWrapper::restoreBaseEepromBackup(int32_t board)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return setParamI32(board, WRAPPER_CMD_BOARD_BASEEEPROM_RESTORE_BACKUP, 0);
}

int OrvanNodeUtilWrapper::restoreConEepromBackup(int32_t board)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return setParamI32(board, WRAPPER_CMD_BOARD_CONEEPROM_RESTORE_BACKUP, 0);
}

int OrvanNodeUtilWrapper::eraseBaseEeprom(int32_t board)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return setParamI32(board, WRAPPER_CMD_BOARD_BASEEEPROM_ERASE, 0);
}

int OrvanNodeUtilWrapper::setBoardFeatureSet(uint32_t board, const std::string& featureSet)
{
    // It rewrites the self-calibration EEPROM: never on a node not opened
    // for this client.
    if (!usable())
        return WRAPPER_NOT_OPEN;
    const int result = setParamXml(orvanet_api::util::makeBoardTarget(board, "BaseEEPROMSelfCal"),
                                   "BoardInfo/SelfCal/FeatureSet", featureSet);
    if (result != 0)
        return result;
    setParamI32(static_cast<int>(board), WRAPPER_CMD_BOARD_BASEEEPROM_SELFCAL_WRITE, 0);
    return setParamI32(static_cast<int>(board), WRAPPER_CMD_BOARD_REINIT, 0);
}

int OrvanNodeUtilWrapper::rebaseBoard(uint32_t board, const std::string& targetModelCode)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    const int opened = setParamI32(static_cast<int>(board), WRAPPER_CMD_OPEN_BOARD, 0);
    if (opened != 0 && opened != kBoardAlreadyOpen)
        return WRAPPER_BOARD_CANNOT_OPEN;
    const int result = setBoardStruct(board, std::nullopt, "rebase", targetModelCode);
    int code = WRAPPER_REBASE_FAILED;
    switch (result) {
    case 0: code = WRAPPER_REBASE_COMPLETE; break;
    case kBaseEepromFileNull: code = WRAPPER_BASE_DATA_NOT_ACCESSIBLE; break;
    case kBaseEepromWriteError: code = WRAPPER_BASE_EEPROM_NOT_ACCESSIBLE; break;
    case kFirmwareUpdateFailed: code = WRAPPER_FIRMWARE_UPDATE_FAILED; break;
    default: break;
    }
    // A board that was open already stays open.
    if (opened == 0)
        setParamI32(static_cast<int>(board), WRAPPER_CMD_CLOSE_BOARD, 0);
    return code;
}

int OrvanNodeUtilWrapper::updateFirmware(uint32_t board, const std::string& firmwareFile)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return setBoardStruct(board, "Base", "FWUpdate", firmwareFile);
}

int OrvanNodeUtilWrapper::storeEnclosureData(const EnclosureNode& enclosure)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    // -1 means "not read": it would be stored as 4294967295.
    if (enclosure.encType == -1 || enclosure.encVersion == -1)
        return WRAPPER_ENCLOSURE_STORE_FAILED;
    const auto number = static_cast<uint32_t>(enclosure.number);
    const std::string target = orvanet_api::util::makeEnclosureTarget(number);
    const std::string options = orvanet_api::util::makeEnclosureTarget(number, "Options");
    const std::string properties = orvanet_api::util::makeEnclosureTarget(number, "EncProperties");

    if (setParamStruct(target, "EncType", unsignedText(enclosure.encType)) != 0 ||
        setParamStruct(target, "EncVersion", unsignedText(enclosure.encVersion)) != 0 ||
        setParamStruct(target, "EncName", hexText(enclosure.typeCode)) != 0 ||
        setParamStruct(options, "Clear", "") != 0)
        return WRAPPER_ENCLOSURE_STORE_FAILED;
    for (const EnclosureOptionSetting& option : enclosure.options) {
        const int result = setParamStruct(options, option.tag, unsignedText(option.keyValue));
        if (result != 0)
            UNI_LOG(v2ewrapper, UNI_LOG_WARNING) << "Enclosure option " << option.tag << " answered " << result;
    }
    if (setParamStruct(target, "RegenXML", "") != 0 ||
        setParamXml(properties, "EnclosureInfo/SerialNumber", enclosure.serialNumber) != 0 ||
        setParamXml(properties, "EnclosureInfo/UserData", enclosure.userData) != 0 ||
        setParamStruct(target, "StoreData", "") != 0)
        return WRAPPER_ENCLOSURE_STORE_FAILED;
    return WRAPPER_ENCLOSURE_STORED;
}

int OrvanNodeUtilWrapper::requestServerRestart()
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return restartServer();
}

int OrvanNodeUtilWrapper::requestSystemReboot()
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return rebootSystem();
}

int OrvanNodeUtilWrapper::requestIpConfig(int32_t mode, const std::string& address, const std::string& netmask)
{
    if (!usable())
        return WRAPPER_NOT_OPEN;
    return setIpConfig(mode, address, netmask);
}

std::string OrvanNodeUtilWrapper::nodeAddress() const { return m_node ? m_node->getAddress() : std::string(); }
std::string OrvanNodeUtilWrapper::nodeNetMask() const { return m_node ? m_node->getNetMask() : std::string(); }

int32_t OrvanNodeUtilWrapper::nodeDhcpFlag() const
{
    const auto* remote = dynamic_cast<const orvanet_api::ORVANetClientNode*>(m_node.get());
    return remote ? remote->getDhcpFlag() : 0;
}

} // namespace v2e
