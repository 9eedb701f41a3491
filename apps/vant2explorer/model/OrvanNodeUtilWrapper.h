#pragma once
// The one road from the system model to a node: bound to one node behind
// the node interface (the local node or a remote one), it turns each model
// request into the device API's targets and items, maps the results to the
// explorer's own codes and converts simple answers.
//
// While the wrapper is not open every request answers 5000, sends nothing
// and leaves its out arguments as they were (getEnclosureCount answers 0,
// getSelfCalResult reads only the stored results). An unbound wrapper
// answers 5000 to everything, forwarders included. No lock: one operation
// at a time runs on it.

#include "orvan_client_node_wrapper.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class EnclosureNode;

namespace v2e {

// Codes of the wrapper besides the node's results.
enum WrapperResult : int {
    WRAPPER_OK = 0,
    WRAPPER_REBASE_FAILED = 1,
    WRAPPER_CONFIG_PATH_FAILED = 4,
    WRAPPER_SYSTEM_VERSIONS_FAILED = 100,
    WRAPPER_BOARD_LISTING_FAILED = 102,
    WRAPPER_ENCLOSURE_LISTING_FAILED = 103,
    WRAPPER_BOARD_PROPERTIES_FAILED = 200,
    WRAPPER_BASE_EEPROM_FAILED = 201,
    WRAPPER_FIRMWARE_FAILED = 202,
    WRAPPER_BOARD_KEY_FAILED = 203,
    WRAPPER_VIRTUAL_BOARD_KEY_FAILED = 204,
    WRAPPER_BOARD_CANNOT_OPEN = 258,
    WRAPPER_ENCLOSURE_PROPERTIES_FAILED = 300,
    WRAPPER_VIRTUAL_ENCLOSURE_KEY_FAILED = 302,
    WRAPPER_ENCLOSURE_STORE_FAILED = 303,
    WRAPPER_ENCLOSURE_STORED = 1000,
    WRAPPER_FIRMWARE_UPDATE_FAILED = 3002,
    WRAPPER_REBASE_COMPLETE = 4001,
    WRAPPER_BASE_DATA_NOT_ACCESSIBLE = 4003,
    WRAPPER_BASE_EEPROM_NOT_ACCESSIBLE = 4004,
    WRAPPER_EEPROM_FILE_UNREADABLE = 4005,
    WRAPPER_EEPROM_FILE_NOT_VALID = 4006,
    WRAPPER_BASE_EEPROM_WRITE_FAILED = 4007,
    WRAPPER_CON_EEPROM_WRITE_FAILED = 4008,
    WRAPPER_EEPROM_BACKUP_NOT_WRITTEN = 4009,
    WRAPPER_NOT_OPEN = 5000,
};

// The device API's numeric commands the wrapper sends.
enum WrapperCommand : int {
    WRAPPER_CMD_OPEN_BOARD = 1,
    WRAPPER_CMD_CLOSE_BOARD = 2,
    WRAPPER_CMD_BOARD_RESET_SELFCAL = 773,
    WRAPPER_CMD_BOARD_BASEEEPROM_WRITE = 1025,
    WRAPPER_CMD_BOARD_CONEEPROM_WRITE = 1026,
    WRAPPER_CMD_BOARD_BASEEEPROM_SELFCAL_WRITE = 1027,
    WRAPPER_CMD_BOARD_BASEEEPROM_RESTORE_BACKUP = 1028,
    WRAPPER_CMD_BOARD_CONEEPROM_RESTORE_BACKUP = 1029,
    WRAPPER_CMD_BOARD_BASEEEPROM_ERASE = 1044,
    WRAPPER_CMD_BOARD_REINIT = 1056,
    WRAPPER_CMD_EEPROM_DATA_SOURCE = 1282,
};

// An optional sign and decimal digits, the whole text and nothing else,
// within the signed 32-bit range; false (value untouched) otherwise.
bool parseWholeInt32(std::string_view text, int32_t& value);

class OrvanNodeUtilWrapper {
public:
    using NodePtr = std::shared_ptr<orvanet_api::ORVANetIfClientNode>;
    using Sub = std::optional<std::string_view>;

    OrvanNodeUtilWrapper();
    ~OrvanNodeUtilWrapper();
    OrvanNodeUtilWrapper(const OrvanNodeUtilWrapper&) = delete;
    OrvanNodeUtilWrapper& operator=(const OrvanNodeUtilWrapper&) = delete;

    // Shares the node with the caller; the open flag stays as it is.
    void bindNode(NodePtr node);
    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    bool isBound() const { return static_cast<bool>(m_node); }

    // Plain forwarders: no look at the open flag.
    int getBoardStruct(uint32_t board, Sub sub, const std::string& item, std::string& answer);
    int getEnclosureStruct(uint32_t enclosure, Sub sub, const std::string& item, std::string& answer);
    int getParamStruct(const std::string& target, const std::string& item, std::string& answer);
    int setBoardStruct(uint32_t board, Sub sub, const std::string& item, const std::string& value);
    int setParamStruct(const std::string& target, const std::string& item, const std::string& value);
    int setParamXml(const std::string& target, const std::string& item, const std::string& document);
    int setParamI32(int board, int command, int value);
    int getParamI32(int board, int command, int* value);
    int restartServer();
    int rebootSystem();
    int setIpConfig(int mode, const std::string& address, const std::string& netmask);

    // Information requests.
    int getBoardCount();
    int getEnclosureCount();
    int getApiConfigPath(std::string& path);
    int getSystemVersions(std::string& text);
    int getBoardKey(uint32_t board, std::string& text);
    int getBoardProperties(uint32_t board, std::string& text);
    int getBaseEepromDocument(uint32_t board, std::string& text);
    int checkFirmware(uint32_t board, std::string& text);
    int getBoardTemperatures(uint32_t board, std::string& base, std::string& connector);
    int getEepromSvnRevisions(uint32_t board, std::string& base, std::string& connector);
    int getBoardLocation(uint32_t board, int32_t& chassis, int32_t& slot);
    int getBaseEepromInfo(uint32_t board, std::string& name, std::string& baseModel, std::string& baseVersion,
                          std::string& serialNumber, bool& fromEeprom);
    int getEepromDataSource(uint32_t board, int32_t& value);
    int getEnclosureKey(uint32_t enclosure, std::string& text);
    int getEnclosureProperties(uint32_t enclosure, std::string& text);
    int getBoardKey2NameListing(std::string& text);
    int getBaseEepromListing(std::string& text);
    int getEnclosureListing(std::string& text);
    int getEnclosureKey2NameListing(std::string& text);
    int getFirmwareListing(std::string& text);
    int createVirtualBoard(const std::string& key, std::string& properties, std::string& configuration,
                           std::string& firmware);
    int createVirtualEnclosure(const std::string& key, std::string& properties);
    int getSelfCalResult(int32_t board) const;

    // Checks and calibration actions.
    int getAmplifierOffset(uint32_t board, std::string& text);
    int getSelfJustage(uint32_t board, std::string& text);
    int runHardwareCheckAll(uint32_t board, std::string& text);
    int runHardwareCheckBoard(uint32_t board, std::string& text);
    int getThreeWireResistance(uint32_t board, std::string& text);
    int runVirtualHardwareCheck(std::string& text);
    int runAmplifierOffset(uint32_t board);
    int runSelfJustage(uint32_t board);
    int runHardwareCheckWith(uint32_t board, const std::string& argument);
    int runThreeWireMeasurement(uint32_t board);
    int runSelfTest(const std::string& argument);
    int resetSelfCal(int32_t board);
    int resetSelfCalAll(int32_t count);

    // EEPROM service.
    int saveBaseEepromToFile(uint32_t board, const std::string& folder);
    int saveConEepromToFile(uint32_t board, const std::string& folder);
    int restoreBaseEepromFromFile(uint32_t board, const std::string& file);
    int restoreConEepromFromFile(uint32_t board, const std::string& file);
    int configureBaseEeprom(uint32_t board, const std::string& serialNumber, const std::string& further,
                            const std::string& baseModel, const std::string& baseVersion);
    int restoreBaseEepromBackup(int32_t board);
    int restoreConEepromBackup(int32_t board);
    int eraseBaseEeprom(int32_t board);
    int setBoardFeatureSet(uint32_t board, const std::string& featureSet);

    // Cross grade, firmware and enclosure.
    int rebaseBoard(uint32_t board, const std::string& targetModelCode);
    int updateFirmware(uint32_t board, const std::string& firmwareFile);
    int storeEnclosureData(const EnclosureNode& enclosure);

    // Node control.
    int requestServerRestart();
    int requestSystemReboot();
    int requestIpConfig(int32_t mode, const std::string& address, const std::string& netmask);

    // What the bound node reports of its network settings: its address and
    // net mask ("" without a node) and its DHCP flag (0 for a node that is
    // no remote node of the network client).
    std::string nodeAddress() const;
    std::string nodeNetMask() const;
    int32_t nodeDhcpFlag() const;

private:
    // True when requests may reach the node: bound and open.
    bool usable() const { return m_node && m_open; }
    // A request whose result is the call's, or `failure` when the call fails.
    int mapped(int result, int failure) const { return result == 0 ? 0 : failure; }
    int saveEepromToFile(uint32_t board, const std::string& folder, const char* item, const char* prefix);
    int restoreEepromFromFile(uint32_t board, const std::string& file, const char* root, const char* item,
                              int writeCommand, int writeFailure);
    int calibrationAction(const char* action, int result) const;

    NodePtr m_node;
    bool m_open = false;
    std::map<int32_t, int32_t> m_boardResults;
};

} // namespace v2e
