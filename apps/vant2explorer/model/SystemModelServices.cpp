// The forwarders through which the main window and the service dialogs
// reach the wrapper, the parser and the configuration handler, the
// accessors, the demo editor's listing loader, the saving of the device API
// configuration and the two operations that change a board's configuration.

#include "SystemModel.h"

#include "uni_log.h"
#include "xpugi/xpugi.h"

#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>

UNI_LOG_CHANNEL_LOGGER(v2eservices)

namespace v2e {

namespace {
constexpr int kSaveFailed = 7;
// The register read of the board's first register window; the register
// offset stands in the upper 16 bits, and offset 0 holds the type identifier.
constexpr int kCmdRegisterBar1 = 1282;
} // namespace

int SystemModel::getBoardCount() { return m_wrapper->getBoardCount(); }

int SystemModel::getBoardTemperatures(const SlotNode* slot, std::string& base, std::string& connector)
{
    return m_wrapper->getBoardTemperatures(static_cast<uint32_t>(slot->number), base, connector);
}

int SystemModel::getEnclosureProperties(std::string& text) { return m_wrapper->getEnclosureProperties(0, text); }
int SystemModel::getEepromDataSource(uint32_t board, int32_t& value)
{
    return m_wrapper->getEepromDataSource(board, value);
}
int SystemModel::restoreBaseEepromBackup(int32_t board) { return m_wrapper->restoreBaseEepromBackup(board); }
int SystemModel::restoreConEepromBackup(int32_t board) { return m_wrapper->restoreConEepromBackup(board); }
int SystemModel::saveBaseEepromToFile(uint32_t board, const std::string& folder)
{
    return m_wrapper->saveBaseEepromToFile(board, folder);
}
int SystemModel::saveConEepromToFile(uint32_t board, const std::string& folder)
{
    return m_wrapper->saveConEepromToFile(board, folder);
}
int SystemModel::restoreBaseEepromFromFile(uint32_t board, const std::string& file)
{
    return m_wrapper->restoreBaseEepromFromFile(board, file);
}
int SystemModel::restoreConEepromFromFile(uint32_t board, const std::string& file)
{
    return m_wrapper->restoreConEepromFromFile(board, file);
}
int SystemModel::eraseBaseEeprom(int32_t board) { return m_wrapper->eraseBaseEeprom(board); }
int SystemModel::getBaseEepromInfo(uint32_t board, std::string& name, std::string& baseModel,
                                   std::string& baseVersion, std::string& serialNumber, bool& fromEeprom)
{
    return m_wrapper->getBaseEepromInfo(board, name, baseModel, baseVersion, serialNumber, fromEeprom);
}
int SystemModel::configureBaseEeprom(uint32_t board, const std::string& serialNumber, const std::string& name,
                                     const std::string& baseModel, const std::string& baseVersion)
{
    return m_wrapper->configureBaseEeprom(board, serialNumber, name, baseModel, baseVersion);
}
int SystemModel::setBaseEepromRebase(uint32_t board, const std::string& targetModelCode)
{
    return m_wrapper->rebaseBoard(board, targetModelCode);
}
int SystemModel::getBoardTypeId(uint32_t board, uint32_t& typeId)
{
    if (!m_wrapper->isBound() || !m_wrapper->isOpen())
        return WRAPPER_NOT_OPEN;
    int value = 0;
    const int result = m_wrapper->getParamI32(static_cast<int>(board), kCmdRegisterBar1, &value);
    if (result == 0)
        typeId = static_cast<uint32_t>(value);
    return result;
}
int SystemModel::updateFirmware(const SlotNode* slot, const std::string& firmwareFile)
{
    return m_wrapper->updateFirmware(static_cast<uint32_t>(slot->number), firmwareFile);
}
int SystemModel::runAmplifierOffsetCheck(uint32_t board, std::string& text)
{
    return m_wrapper->getAmplifierOffset(board, text);
}
int SystemModel::runSelfJustage(uint32_t board, std::string& text) { return m_wrapper->getSelfJustage(board, text); }
int SystemModel::runHardwareCheckAll(uint32_t board, std::string& text)
{
    return m_wrapper->runHardwareCheckAll(board, text);
}
int SystemModel::runHardwareCheckBoard(uint32_t board, std::string& text)
{
    return m_wrapper->runHardwareCheckBoard(board, text);
}
int SystemModel::runThreeWireCheck(uint32_t board, std::string& text)
{
    return m_wrapper->getThreeWireResistance(board, text);
}
int SystemModel::runHardwareCheck(std::string& text) { return m_wrapper->runVirtualHardwareCheck(text); }
int SystemModel::runAmplifierOffset(uint32_t board) { return m_wrapper->runAmplifierOffset(board); }
int SystemModel::runSelfJustageSet(uint32_t board) { return m_wrapper->runSelfJustage(board); }
int SystemModel::runThreeWireCheckSet(uint32_t board) { return m_wrapper->runThreeWireMeasurement(board); }
int SystemModel::runHardwareCheckWith(uint32_t board, const std::string& argument)
{
    return m_wrapper->runHardwareCheckWith(board, argument);
}
int SystemModel::runSelfTest(const std::string& argument) { return m_wrapper->runSelfTest(argument); }
int SystemModel::resetSelfCal(int32_t board) { return m_wrapper->resetSelfCal(board); }
int SystemModel::resetSelfCalAll(int32_t count) { return m_wrapper->resetSelfCalAll(count); }
int SystemModel::getSelfCalResult(int32_t board) const { return m_wrapper->getSelfCalResult(board); }
int SystemModel::storeEnclosureData(const EnclosureNode& enclosure) { return m_wrapper->storeEnclosureData(enclosure); }
int SystemModel::setNodeIpConfig(int32_t mode, const std::string& address, const std::string& netmask)
{
    return m_wrapper->requestIpConfig(mode, address, netmask);
}
int SystemModel::restartRemoteServer() { return m_wrapper->requestServerRestart(); }
int SystemModel::rebootRemoteSystem() { return m_wrapper->requestSystemReboot(); }
std::string SystemModel::getNodeAddress() const { return m_wrapper->nodeAddress(); }
std::string SystemModel::getNodeNetMask() const { return m_wrapper->nodeNetMask(); }
std::string SystemModel::getNodeIpMode() const { return m_wrapper->nodeDhcpFlag() != 0 ? "DHCP" : "Static"; }
// The nodes speak IPv4 only.
std::string SystemModel::getNodeIpVersion() const { return "IPv4"; }

int SystemModel::getFirmwareList(const std::string& firmwareCheck, std::string& installed, std::string& latest,
                                 std::string& fileName)
{
    return m_parser->readFirmwareInfo(firmwareCheck, &installed, &latest, &fileName);
}

int SystemModel::getFirmwareListing(std::vector<std::string>& files)
{
    std::string text;
    m_wrapper->getFirmwareListing(text);
    return m_parser->readFirmwareFileList(text, files);
}

int SystemModel::buildSimulatedBoardEntry(const SlotNode* slot, std::string& text)
{
    return m_parser->makeSimulatedBoardDocument(slot, text);
}

int SystemModel::evaluateTestResults(const std::string& results, const std::shared_ptr<ReportItem>& root)
{
    return m_parser->readTestResults(results, root);
}

int SystemModel::saveTestResults(const std::vector<std::string>& results, const std::string& path)
{
    return SystemXmlParser::saveResults(results, path);
}

int SystemModel::saveTestText(const std::string& text, const std::string& path)
{
    return SystemXmlParser::saveText(text, path);
}

const std::vector<EnclosureListingEntry>& SystemModel::getEnclosureNames()
{
    loadEnclosureNames();
    return m_enclosureNames;
}

const EnclosureOptionTables& SystemModel::getEnclosureOptions()
{
    loadEnclosureOptions();
    return m_enclosureOptionTables;
}

std::string SystemModel::getApiConfigDirectory() const
{
    // A path may come written with back slashes.
    std::string path = m_apiConfigPath;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    std::string folder = std::filesystem::path(path).parent_path().generic_string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

int SystemModel::appendVersions(std::vector<VersionInfo>& list) const
{
    list.insert(list.end(), m_versionEntries.begin(), m_versionEntries.end());
    return 0;
}

int SystemModel::loadListing(int kind)
{
    clearPickerItems(m_pickerItems);
    m_pickerFilters.clear();
    std::string listing;
    switch (kind) {
    case 1:
    case 2:
        m_wrapper->getEnclosureKey2NameListing(listing);
        return m_parser->buildEnclosurePickerList(&m_pickerItems, &m_pickerFilters, listing);
    case 3:
    case 4:
        m_wrapper->getBoardKey2NameListing(listing);
        return m_parser->buildBoardPickerList(&m_pickerItems, &m_pickerFilters, listing);
    default:
        return 0;
    }
}

int SystemModel::saveApiConfiguration(const std::string& path)
{
    const std::string target = path.empty() ? m_apiConfigPath : path;
    m_cfgHandler->writeLoggerSettings(&m_apiLoggerSettings);
    m_cfgHandler->storeSimulatedSystem(&m_demoRoot);
    // A failed write keeps the edits marked, so they are not lost on quit.
    if (!m_cfgHandler->save(target)) {
        UNI_LOG(v2eservices, UNI_LOG_ERROR) << "Device API configuration not written: " << target;
        return kSaveFailed;
    }
    m_modified = false;
    return 0;
}

std::string SystemModel::keptApiConfigurationBackup() const { return m_cfgHandler->keptBackup(); }

int SystemModel::setBoardFeatureSet(uint32_t board, uint32_t featureSet)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(featureSet));
    return m_wrapper->setBoardFeatureSet(board, text);
}

int SystemModel::reloadBoardInfo(SlotNode* slot)
{
    if (!slot)
        return 6;
    const int32_t number = slot->number;
    const int32_t kind = slot->nodeKind;
    std::string key, properties;
    m_wrapper->getBoardKey(static_cast<uint32_t>(number), key);
    int result = m_wrapper->getBoardProperties(static_cast<uint32_t>(number), properties);
    pugi::xml_document keyDocument;
    if (keyDocument.load_buffer(key.data(), key.size()) && keyDocument.document_element()) {
        const std::string displayName =
            xpugi::trim(xpugi::get_text(keyDocument.document_element().child("DisplayName")));
        slot->setDemoBoard(displayName, key);
        slot->nodeKind = kind;
        slot->number = number;
        result = m_parser->fillBoardSlot(slot, properties, key);
        slot->loadPropertiesDocument(properties);
    }
    slot->beyondUserSlots = 0;
    return result;
}

} // namespace v2e
