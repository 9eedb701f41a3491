#include "SystemModel.h"

#include "SystemXmlParserSupport.h"
#include "orvan_client_node_wrapper.h"
#include "uni_log.h"

#include <cstdlib>

UNI_LOG_CHANNEL_LOGGER(v2emodel)

namespace v2e {

namespace {

constexpr int kCmdOpenBoardAll = 1104;
constexpr int kCmdCloseBoardAll = 1105;
constexpr int kHardwareAlreadyInUse = 1;
constexpr int kWarningInstalledOlder = -260901;
constexpr int kWarningInstalledNewer = -260902;
constexpr int32_t kUnknownFirmwareFrom = 0xD000;

// The worker pool of the device API exists from version 2.4 on.
bool hasWorkerPool(const std::string& version)
{
    const size_t dot = version.find('.');
    if (dot == std::string::npos)
        return false;
    const size_t next = version.find('.', dot + 1);
    int32_t major = 0, minor = 0;
    if (!parseWholeInt32(std::string_view(version).substr(0, dot), major) ||
        !parseWholeInt32(std::string_view(version).substr(dot + 1, next == std::string::npos ? next : next - dot - 1),
                         minor))
        return false;
    return major > 2 || (major == 2 && minor >= 4);
}

// The child at the index when it is of the type; null otherwise.
template <class Node>
Node* childAs(const ModelNode* node, int index)
{
    if (!node || index < 0 || index >= node->getChildCount())
        return nullptr;
    return dynamic_cast<Node*>(node->getChild(index));
}

} // namespace

std::string firmwareWarning(int checkResult, const std::string& installedVersion)
{
    if (checkResult == kWarningInstalledNewer)
        return "  [WARNING: Firmware newer.]";
    if (checkResult == kWarningInstalledOlder)
        return "  [WARNING: Firmware old.]";
    if (checkResult != 0)
        return "  [WARNING: Firmware Unknown.]";
    int32_t installed = 0;
    if (!parser::hexScan(installedVersion, installed))
        installed = 0;
    return static_cast<uint32_t>(installed) >= static_cast<uint32_t>(kUnknownFirmwareFrom)
               ? "  [WARNING: Firmware Unknown.]"
               : "";
}

SystemModel::SystemModel(bool extendedFeatures)
    : SystemModel(extendedFeatures, std::make_shared<orvanet_api::ORVANetLocalClientNode>(0, false))
{
}

SystemModel::SystemModel(bool extendedFeatures, LocalNodePtr localNode)
    : m_localNode(std::move(localNode)),
      m_wrapper(std::make_shared<OrvanNodeUtilWrapper>()),
      m_parser(std::make_unique<SystemXmlParser>(&m_enclosureOptionTables)),
      m_cfgHandler(std::make_shared<OrvanCfgHandler>()),
      m_extendedFeatures(extendedFeatures)
{
    for (RootNode* root : {&m_localRoot, &m_demoRoot, &m_remoteRoot}) {
        root->reset();
        root->boardTable.push_back(BoardInfoRow::captions());
    }
}

SystemModel::~SystemModel()
{
    releaseRemoteNode();
    if (m_localNode) {
        if (m_boardsOpened)
            m_localNode->SetParam_i32(0, kCmdCloseBoardAll, 0);
        m_localNode->deinitDriver();
        // The node's share of the loaded library goes with the model.
        m_localNode->disconnect();
    }
}

RootNode* SystemModel::getRoot(int32_t systemKind)
{
    switch (systemKind) {
    case SYSTEM_LOCAL: return &m_localRoot;
    case SYSTEM_DEMO: return &m_demoRoot;
    case SYSTEM_REMOTE: return &m_remoteRoot;
    default: return nullptr;
    }
}

int SystemModel::loadBaseEepromListing()
{
    std::string text;
    const int result = m_wrapper->getBaseEepromListing(text);
    return result != 0 ? result : m_parser->readBaseEepromList(text, m_baseEepromListing);
}

int SystemModel::loadEnclosureNames()
{
    std::string text;
    const int result = m_wrapper->getEnclosureKey2NameListing(text);
    return result != 0 ? result : m_parser->readEnclosureListing(text, m_enclosureNames);
}

int SystemModel::loadEnclosureOptions()
{
    std::string text;
    const int result = m_wrapper->getEnclosureListing(text);
    return result != 0 ? result : m_parser->readEnclosureOptions(text, m_enclosureOptionTables);
}

int SystemModel::initDriverAndOpenBoards(orvanet_api::ORVANetLocalClientNode& node, int& boardCount)
{
    boardCount = 0;
    const int init = node.initDriver(&boardCount);
    boardCount = std::abs(boardCount);
    if (init == kHardwareAlreadyInUse) {
        m_boardsOpened = false;
        return MODEL_HARDWARE_IN_USE;
    }
    m_boardsOpened = true;
    return node.SetParam_i32(0, kCmdOpenBoardAll, 0);
}

void SystemModel::stopDemoAndStartLocal(int& firstFailure)
{
    if (m_boardsOpened)
        m_localNode->SetParam_i32(0, kCmdCloseBoardAll, 0);
    m_boardsOpened = false;
    m_localNode->deinitDriver();
    m_localNode->SetParamStruct_str("driver/api/config/simulation", "mode", "SIMMODE_OFF");
    m_localNode->SetParamStruct_str("driver/api/config/xml", "AllowCachedMergeResult", "false");

    int boardCount = 0;
    const int started = initDriverAndOpenBoards(*m_localNode, boardCount);
    if (started == MODEL_HARDWARE_IN_USE) {
        if (firstFailure == 0)
            firstFailure = started;
        return;
    }
    buildSystemTree(SYSTEM_LOCAL);
}

int SystemModel::initLocalSystem()
{
    m_wrapper->bindNode(m_localNode);
    m_wrapper->setOpen(true);
    if (m_localNode->loadApi() <= 0)
        return MODEL_API_NOT_LOADED;

    std::string version;
    if (m_localNode->GetParamStruct_str("driver/api", "version", version) == 0 && hasWorkerPool(version))
        m_localNode->SetParamStruct_str("driver/api/config/thread", "Enabled", "true");
    m_localNode->SetParamStruct_str("driver/api/config/xml", "AllowCachedMergeResult", "false");
    m_localNode->SetParamStruct_str("driver/api/config/simulation", "mode", "SIMMODE_FORCE");

    // The first start brings up the simulated system of the configuration
    // file: the demo system.
    int boardCount = 0;
    const int init = m_localNode->initDriver(&boardCount);
    if (init == kHardwareAlreadyInUse) {
        m_boardsOpened = false;
        return MODEL_HARDWARE_IN_USE;
    }
    // Any other refused start leaves no library to go on with.
    if (init > 0) {
        m_boardsOpened = false;
        return init;
    }
    m_boardsOpened = true;
    if (m_localNode->SetParam_i32(0, kCmdOpenBoardAll, 0) == MODEL_HARDWARE_IN_USE)
        return MODEL_HARDWARE_IN_USE;

    loadBaseEepromListing();
    loadEnclosureNames();
    loadEnclosureOptions();

    // A failure from here to the demo tree still stops the demo and starts
    // the local hardware, so no later request acts on simulated boards.
    int firstFailure = m_wrapper->getApiConfigPath(m_apiConfigPath);
    if (firstFailure == 0) {
        m_cfgHandler->load(m_apiConfigPath);
        m_cfgHandler->readLoggerSettings(&m_apiLoggerSettings);
        firstFailure = buildSystemTree(SYSTEM_DEMO);
        if (firstFailure != 0)
            UNI_LOG(v2emodel, UNI_LOG_ERROR) << "Demo system tree not built: " << firstFailure;
    } else {
        UNI_LOG(v2emodel, UNI_LOG_ERROR) << "Device API configuration path unknown: " << firstFailure;
    }

    stopDemoAndStartLocal(firstFailure);
    if (firstFailure != 0)
        return firstFailure;

    std::string versions;
    const int versionResult = m_wrapper->getSystemVersions(versions);
    if (versionResult != 0)
        return versionResult;
    m_versionEntries.clear();
    m_parser->readVersionList(versions, m_versionEntries);
    return MODEL_OK;
}

int SystemModel::buildSystemTree(int32_t systemKind)
{
    RootNode* root = getRoot(systemKind);
    if (!root)
        return MODEL_BAD_KIND;

    m_enclosureCount = m_wrapper->getEnclosureCount();
    const int boardCount = m_wrapper->getBoardCount();

    for (int32_t index = 0; index < m_enclosureCount; ++index) {
        std::string properties, key;
        int result = m_wrapper->getEnclosureProperties(static_cast<uint32_t>(index), properties);
        m_wrapper->getEnclosureKey(static_cast<uint32_t>(index), key);
        if (result == 0)
            result = m_parser->addEnclosureFromNode(root, index, properties, key, false);
        if (result != 0) {
            root->reset();
            return result;
        }
    }

    for (int board = 0; board >= 0 && board < boardCount; ++board) {
        const auto number = static_cast<uint32_t>(board);
        std::string properties, key, baseEeprom, firmwareCheck, baseTemp, conTemp, baseSvn, conSvn;
        m_wrapper->getBoardProperties(number, properties);
        m_wrapper->getBoardKey(number, key);
        m_wrapper->getBaseEepromDocument(number, baseEeprom);
        const int checkResult = m_wrapper->checkFirmware(number, firmwareCheck);
        m_wrapper->getBoardTemperatures(number, baseTemp, conTemp);
        m_wrapper->getEepromSvnRevisions(number, baseSvn, conSvn);
        int32_t chassis = -1, slotNumber = -1;
        m_wrapper->getBoardLocation(number, chassis, slotNumber);
        std::string installed;
        m_parser->readFirmwareInfo(firmwareCheck, &installed, nullptr, nullptr);

        SlotNode* slot = nullptr;
        if (chassis >= 0 && slotNumber >= 0) {
            if (auto* enclosure = childAs<EnclosureNode>(root, chassis))
                slot = childAs<SlotNode>(enclosure, slotNumber - 2 + enclosure->firstSlotChild);
        }
        const bool orphan = slot == nullptr;
        if (orphan)
            slot = root->addOrphanSlot();

        slot->nameSuffix = firmwareWarning(checkResult, installed);
        slot->baseTemperature = baseTemp;
        slot->conTemperature = conTemp;
        slot->systemKind = root->systemKind;
        slot->loadPropertiesDocument(properties);
        m_parser->addBoardInfoRow(properties, baseSvn, conSvn, root->boardTable);
        slot->number = board;
        slot->firmwareRevision = installed;
        slot->baseSvnRevision = baseSvn;
        slot->conSvnRevision = conSvn;
        m_parser->fillBoardSlot(slot, properties, key);
        slot->firmwareCheckText = firmwareCheck;
        if (orphan)
            slot->nodeKind = NODE_ORPHAN_BOARD;
    }
    return MODEL_OK;
}

} // namespace v2e
