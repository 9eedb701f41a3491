#pragma once
// The explorer's one model of hardware systems. It owns the local node (the
// device API on this machine), the node-utility wrapper every board and
// enclosure request goes through, the parser that turns node answers into
// tree nodes, the handler of the device API's configuration file and the
// three system trees ("Local System", "Demo System", "Remote System"),
// with the listings and versions read at the local start-up.
//
// No thread and no lock: callers run one model operation at a time.

#include "ModelNode.h"
#include "ModelPickerItem.h"
#include "OrvanCfgHandler.h"
#include "OrvanNode.h"
#include "OrvanNodeUtilWrapper.h"
#include "SystemXmlParser.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace orvanet_api {
class ORVANetClientNode;
class ORVANetLocalClientNode;
} // namespace orvanet_api

namespace v2e {

// Results of the model besides those of the node and the wrapper.
enum SystemModelResult : int {
    MODEL_OK = 0,
    MODEL_BAD_KIND = 1,
    MODEL_API_NOT_LOADED = 2,
    MODEL_HARDWARE_IN_USE = 10,
};

// The firmware warning of a board from its firmware check: the result and
// the installed version ("" when unknown).
std::string firmwareWarning(int checkResult, const std::string& installedVersion);

class SystemModel {
public:
    using LocalNodePtr = std::shared_ptr<orvanet_api::ORVANetLocalClientNode>;

    explicit SystemModel(bool extendedFeatures);
    // The same with a local node of the caller's (a test's recording node).
    SystemModel(bool extendedFeatures, LocalNodePtr localNode);
    ~SystemModel();
    SystemModel(const SystemModel&) = delete;
    SystemModel& operator=(const SystemModel&) = delete;

    int initLocalSystem();
    int buildSystemTree(int32_t systemKind);
    int initDriverAndOpenBoards(orvanet_api::ORVANetLocalClientNode& node, int& boardCount);
    int loadBaseEepromListing();
    int loadEnclosureNames();
    int loadEnclosureOptions();

    // Remote systems. The node and the record are the caller's: the node
    // stays with the network client, the record with the main window. The
    // caller hands selectNode a node it has claimed; once the node is
    // connected the model gives that claim back (a connected node leaves the
    // client's list only through its disconnect) and opens the wrapper, so
    // the wrapper is open exactly when the caller's claim has ended. The
    // model keeps a share of the node's object (no claim: the client's sweep
    // may still mark or drop the node) until clearRemoteSystem, the next
    // selectNode or its own end, so the object never goes under it.
    int selectNode(orvanet_api::ORVANetClientNode* node, ORVANNode* record, int kind);
    int updateRemoteSystem(ORVANNode* record);
    int clearRemoteSystem();
    void collectRemoteNodeInfo(ORVANNode* record);
    int addNodeInfoNodes(RootNode* root, ORVANNode* record);
    int addNodeSummaryEnclosure(RootNode* root, int index, ORVANNode* record);
    int fillNodeSummaryEnclosure(EnclosureNode* node, int index, ORVANNode* record);
    // The network diagnosis: true when the node could not be reached, with
    // the "Communication problem" node added to the root.
    bool addCommunicationProblemNodes(ORVANNode* record, RootNode* root);
    // The system report of root kind 1, 2 or 3: one line per row of its
    // board table, each field followed by "; "; the full layout has 17
    // columns, the short one four. 1001 no path or no file, 7 another kind
    // (the file untouched) or a failed write.
    int saveSystemReport(const std::string& path, int kind, bool fullLayout);
    int writeSystemReport(std::ostream& out, int kind, bool fullLayout);

    // -1 when the version is older than the reference (or either is not at
    // least two decimal parts), 1 newer, 0 the same major and minor.
    static int compareVersionStrings(const std::string& reference, const std::string& version);

    const std::string& ipAddress() const { return m_ipAddress; }
    const std::string& ipMode() const { return m_ipMode; }
    const std::string& ipVersion() const { return m_ipVersion; }
    const std::string& netMask() const { return m_netMask; }
    int32_t dhcp() const { return m_dhcp; }
    orvanet_api::ORVANetClientNode* selectedRemoteNode() const { return m_selectedRemoteNode; }
    ORVANNode* currentNodeRecord() const { return m_currentNodeRecord; }

    // The demo system. Details of enclosures and boards come from the
    // device API's virtual targets. Demo files: 1002 when a file cannot be
    // used, 7 when one could not be written; an empty path writes nothing.
    int addSimulatedEnclosure(RootNode* root, const EnclosureListItem& item, EnclosureNode*& enclosure);
    int changeSimulatedEnclosure(EnclosureNode* enclosure, const EnclosureListItem& item);
    int removeEnclosure(RootNode* root, int index);
    int addSimulatedBoard(SlotNode* slot, const BoardListItem& item);
    int clearSlot(SlotNode* slot);
    int useLocalSystemAsDemo();
    int loadDemoSystem(const std::string& path);
    int saveDemoSystem(const std::string& path);
    int saveLocalSystemAsDemo(const std::string& path);
    int refreshDemoEnclosures(RootNode* root);
    int refreshDemoBoards(RootNode* root);

    // Forwarders to the wrapper: arguments and results unchanged.
    int getBoardCount();
    int getBoardTemperatures(const SlotNode* slot, std::string& base, std::string& connector);
    int getEnclosureProperties(std::string& text);
    int getEepromDataSource(uint32_t board, int32_t& value);
    int restoreBaseEepromBackup(int32_t board);
    int restoreConEepromBackup(int32_t board);
    int saveBaseEepromToFile(uint32_t board, const std::string& folder);
    int saveConEepromToFile(uint32_t board, const std::string& folder);
    int restoreBaseEepromFromFile(uint32_t board, const std::string& file);
    int restoreConEepromFromFile(uint32_t board, const std::string& file);
    int eraseBaseEeprom(int32_t board);
    int getBaseEepromInfo(uint32_t board, std::string& name, std::string& baseModel, std::string& baseVersion,
                          std::string& serialNumber, bool& fromEeprom);
    int configureBaseEeprom(uint32_t board, const std::string& serialNumber, const std::string& name,
                            const std::string& baseModel, const std::string& baseVersion);
    int setBaseEepromRebase(uint32_t board, const std::string& targetModelCode);
    // The board's type identifier register (1282 read with offset 0).
    int getBoardTypeId(uint32_t board, uint32_t& typeId);
    int updateFirmware(const SlotNode* slot, const std::string& firmwareFile);
    int runAmplifierOffsetCheck(uint32_t board, std::string& text);
    int runSelfJustage(uint32_t board, std::string& text);
    int runHardwareCheckAll(uint32_t board, std::string& text);
    int runHardwareCheckBoard(uint32_t board, std::string& text);
    int runThreeWireCheck(uint32_t board, std::string& text);
    int runHardwareCheck(std::string& text);
    int runAmplifierOffset(uint32_t board);
    int runSelfJustageSet(uint32_t board);
    int runThreeWireCheckSet(uint32_t board);
    int runHardwareCheckWith(uint32_t board, const std::string& argument);
    int runSelfTest(const std::string& argument);
    int resetSelfCal(int32_t board);
    int resetSelfCalAll(int32_t count);
    int getSelfCalResult(int32_t board) const;
    int storeEnclosureData(const EnclosureNode& enclosure);
    int setNodeIpConfig(int32_t mode, const std::string& address, const std::string& netmask);
    int restartRemoteServer();
    int rebootRemoteSystem();
    // The network settings of the node the model works with, as the node
    // reports them: address and net mask, "DHCP" or "Static", and "IPv4".
    std::string getNodeAddress() const;
    std::string getNodeNetMask() const;
    std::string getNodeIpMode() const;
    std::string getNodeIpVersion() const;

    // Forwarders to the parser.
    int getFirmwareList(const std::string& firmwareCheck, std::string& installed, std::string& latest,
                        std::string& fileName);
    int getFirmwareListing(std::vector<std::string>& files);
    int buildSimulatedBoardEntry(const SlotNode* slot, std::string& text);
    int evaluateTestResults(const std::string& results, const std::shared_ptr<ReportItem>& root);
    int saveTestResults(const std::vector<std::string>& results, const std::string& path);
    int saveTestText(const std::string& text, const std::string& path);

    // Accessors and simple operations.
    RootNode* getLocalSystemRoot() { return &m_localRoot; }
    RootNode* getDemoSystemRoot() { return &m_demoRoot; }
    RootNode* getRemoteSystemRoot() { return &m_remoteRoot; }
    ApiLoggerSettings* getApiLoggerSettings() { return &m_apiLoggerSettings; }
    const std::vector<BaseEepromEntry>& getBaseEepromListing() const { return m_baseEepromListing; }
    ModelPickerList& getListingItems() { return m_pickerItems; }
    const std::vector<std::string>& getListingIndex() const { return m_pickerFilters; }
    const std::vector<EnclosureListingEntry>& getEnclosureNames();
    const EnclosureOptionTables& getEnclosureOptions();
    // The folder of the configuration path, with forward slashes and no
    // trailing separator.
    std::string getApiConfigDirectory() const;
    int appendVersions(std::vector<VersionInfo>& list) const;
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }
    // Kinds 1 and 2 the enclosure pick list, 3 and 4 the board pick list.
    int loadListing(int kind);
    // An empty path saves to the configuration path; 7 when the file could
    // not be written (the modified flag then stays).
    int saveApiConfiguration(const std::string& path);
    // Where the last save kept the user's file that had not passed the
    // check at start ("<name>.bak"); empty when it kept none.
    std::string keptApiConfigurationBackup() const;
    int setBoardFeatureSet(uint32_t board, uint32_t featureSet);
    int reloadBoardInfo(SlotNode* slot);

    RootNode* getRoot(int32_t systemKind);
    RootNode& localRoot() { return m_localRoot; }
    RootNode& demoRoot() { return m_demoRoot; }
    RootNode& remoteRoot() { return m_remoteRoot; }
    OrvanNodeUtilWrapper& wrapper() { return *m_wrapper; }
    const std::vector<VersionInfo>& versionEntries() const { return m_versionEntries; }
    const std::vector<BaseEepromEntry>& baseEepromListing() const { return m_baseEepromListing; }
    const std::vector<EnclosureListingEntry>& enclosureNames() const { return m_enclosureNames; }
    const EnclosureOptionTables& enclosureOptionTables() const { return m_enclosureOptionTables; }
    const std::string& apiConfigPath() const { return m_apiConfigPath; }
    const ApiLoggerSettings& apiLoggerSettings() const { return m_apiLoggerSettings; }
    int32_t enclosureCount() const { return m_enclosureCount; }
    bool boardsOpened() const { return m_boardsOpened; }
    bool getMode() const { return m_extendedFeatures; }

    // The explorer's own version, against which node versions are rated.
    static constexpr const char* kOwnVersion = "2.5.48441.00";

private:
    void stopDemoAndStartLocal(int& firstFailure);
    int buildRemoteSystemTree(ORVANNode* record);
    // Binds the wrapper to the local node, closed, and lets go of the
    // selected remote node, if any.
    void releaseRemoteNode();
    int addSummaryEnclosures(ORVANNode* record, size_t count);
    int enclosureDetailsFromKey(EnclosureNode* enclosure);
    // Fills a demo slot from the virtual target's properties document, with
    // the slot's own board and slot number in it.
    void fillVirtualBoard(SlotNode* slot, std::string properties);
    int saveTreeAsDemo(const RootNode* root, const std::string& path);

    ORVANNode* m_currentNodeRecord = nullptr;  // not owned
    LocalNodePtr m_localNode;
    bool m_boardsOpened = false;
    orvanet_api::ORVANetClientNode* m_selectedRemoteNode = nullptr;  // not owned
    // The share of the selected node's object; empty for a node that no
    // shared pointer owns (its caller keeps it).
    std::shared_ptr<orvanet_api::ORVANetClientNode> m_heldRemoteNode;
    std::shared_ptr<OrvanNodeUtilWrapper> m_wrapper;
    std::unique_ptr<SystemXmlParser> m_parser;
    std::shared_ptr<OrvanCfgHandler> m_cfgHandler;
    ApiLoggerSettings m_apiLoggerSettings;
    std::string m_apiConfigPath;
    RootNode m_localRoot{SYSTEM_LOCAL};
    RootNode m_demoRoot{SYSTEM_DEMO};
    RootNode m_remoteRoot{SYSTEM_REMOTE};
    ModelPickerList m_pickerItems;
    std::vector<std::string> m_pickerFilters;
    std::vector<VersionInfo> m_versionEntries;
    std::vector<BaseEepromEntry> m_baseEepromListing;
    std::vector<EnclosureListingEntry> m_enclosureNames;
    EnclosureOptionTables m_enclosureOptionTables;
    std::string m_ipAddress = "0.0.0.0";
    std::string m_ipMode = "Static";
    std::string m_ipVersion = "IPv4";
    std::string m_netMask = "0.0.0.0";
    int32_t m_dhcp = 0;
    int32_t m_enclosureCount = 0;
    bool m_extendedFeatures;
    bool m_modified = false;
};

} // namespace v2e
