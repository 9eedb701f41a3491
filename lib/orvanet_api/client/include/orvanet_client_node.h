#pragma once
// A remote system as the network client keeps it: the node it announced
// and, once connected, its device API reached by control commands.
//
// The network client is not built yet: this node holds no announcement
// (every announced text is empty, every count 0) and cannot be connected,
// so every operation that would go over the network answers
// ORVANET_NODE_NOT_CONNECTED (700002). The network client's builder
// replaces this class.

#include "ORVANetIfClientNode.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace orvanet_api {

// One board of the node's announcement.
class ORVANetNodeBoard {
public:
    std::string getBoardName() const { return m_name; }
    std::string getBoardSerial() const { return m_serial; }
    std::string getBoardFirmware() const { return m_firmware; }
    int32_t getSlotIndex() const { return m_slotIndex; }
    int32_t getEnclosureIndex() const { return m_enclosureIndex; }

private:
    std::string m_name;
    std::string m_serial;
    std::string m_firmware;
    int32_t m_slotIndex = -1;
    int32_t m_enclosureIndex = -1;
};

class ORVANetClientNode : public ORVANetIfClientNode {
public:
    explicit ORVANetClientNode(uint32_t nodeId);
    ~ORVANetClientNode() override;

    uint32_t getNodeId() override;
    int connect() override;
    void disconnect() override;
    bool isConnected() override;
    bool isRemoved() override;
    bool isOnline() override;
    int getBoardCount() override;
    bool isSimulation() override;
    bool isLocal() override;
    std::string getAddress() override;
    std::string getNetMask() override;
    std::string getEnclosureSerial() override;
    int setName(const std::string& name) override;
    std::string getName() override;
    int setRecording(bool recording) override;
    bool getRecording() override;
    int getEnclosureCount() override;
    uint32_t getSyncState() override;
    int restartServer() override;
    int rebootSystem() override;
    int setIpConfig(int mode, const std::string& address, const std::string& netmask) override;

    int SetParam_i32(int board, int command, int value) override;
    int GetParam_i32(int board, int command, int* value) override;
    int SetParam_i64(int board, int command, int64_t value) override;
    int GetParam_i64(int board, int command, int64_t* value) override;
    int SetParamStruct_str(const std::string& target, const std::string& item, const std::string& value) override;
    int GetParamStruct_str(const std::string& target, const std::string& item, std::string& value) override;
    int GetParamStruct_strLEN(const std::string& target, const std::string& item, int* length) override;
    int SetParamXML_str(const std::string& target, const std::string& item, const std::string& document) override;
    int GetParamXML_str(const std::string& target, const std::string& item, std::string& document) override;
    int GetParamXML_strLEN(const std::string& target, const std::string& item, int* length) override;
    int ErrorConstantToString(int code, std::string& text) override;

    int OpenCAN(int board) override;
    int CloseCAN(int board) override;
    int StartCAN(int board, int channel) override;
    int StopCAN(int board, int channel) override;
    int ReadCAN(int board, BOARD_CAN_FRAME* frames, int* count) override;
    int ReadCANRawFrame(int board, BOARD_CAN_RAW_FRAME** frames, int* count) override;
    int FreeFramesCAN(int board, int count) override;
    int WriteCAN(int board, const BOARD_CAN_FRAME* frames, int* count) override;
    int ErrorCntCAN(int board, int channel, int* errorCount) override;
    int OpenDmaUart(int board) override;
    int CloseDmaUart(int board) override;
    int StartDmaUart(int board, int channel) override;
    int StopDmaUart(int board, int channel) override;
    int ReadDmaUart(int board, UartFrame* frames, int* count) override;
    int ReadDmaUartRawFrame(int board, UartRawFrame** frames, int* count) override;
    int FreeDmaUartRawFrame(int board, int count) override;
    int WriteDmaUart(int board, const UartFrame* frames, int* count) override;

    // Copies of what the node announced; empty while nothing was.
    std::string getApiVersion() const;
    std::string getDriverVersion() const;
    std::string getFirmwareVersion() const;
    std::string getServerVersion() const;
    std::string getEnclosureDriverVersion() const;
    std::string getEnclosureName(int enclosure) const;
    std::string getEnclosureSerial(int enclosure) const;
    int32_t getEnclosureSlotCount(int enclosure) const;
    // Null when the index is out of range.
    const ORVANetNodeBoard* getBoard(int board) const;
    // Empty when the index is out of range.
    std::string getBoardPropertiesXml(int board) const;
    std::string getLocalAddress() const;
    std::string getLocalNetMask() const;
    // Nonzero when the node uses DHCP.
    int32_t getDhcpFlag() const;
    // 1 created, 5 free, 3 occupied.
    int32_t getNodeState() const;

    // Sets the node's in-use marker back to idle.
    void unclaim();
    bool isClaimed() const { return !m_idle.load(); }

private:
    const uint32_t m_nodeId;
    std::atomic<bool> m_idle{true};
};

} // namespace orvanet_api
