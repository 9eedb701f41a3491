#pragma once
// A remote system as the network client keeps it: the bookkeeping of the
// node list (state, removed mark, in-use marker, connected flag, missed
// scans, addresses and ports, session value, what the system announced,
// its board and enclosure records) and, once connected, its device API
// reached by control commands.
//
// STAND-IN: the control connection is not built yet. connect answers
// ORVANET_NODE_NOT_CONNECTED (700002) and so does every operation that
// would go over the network; the operations answered from the node's own
// records and the three service commands (which the network client sends
// over a connection of its own) work.

#include "ORVANetIfClientNode.h"
#include "orvanet_base.h"
#include "orvanet_board_info.h"
#include "orvanet_ip_config.h"

#include "uni_ipv4.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvanet_api {

class ORVANetClient;

// One enclosure of a remote system.
struct ORVANetEnclosureInfo {
    uint32_t index = 0;
    uint32_t slotCount = 0;
    std::string serial;
    std::string name;
};

// The texts and numbers a system announced about itself, kept for the
// explorer's windows.
struct ORVANetNodeAnnouncement {
    uint32_t commandVersion = 0;
    std::string serverVersion;
    std::string apiVersion;
    std::string driverVersion;
    std::string firmwareVersion;
    std::string enclosureDriverVersion;
    std::string enclosureAccess;
    // The system's address mode; nonzero when it takes its address by DHCP.
    uint32_t addressMode = 0;
    int32_t dhcp = 0;
    uint32_t syncState = ORVANET_SYNC_NONE;
};

// The client that holds the system, when another one does.
struct ORVANetHoldingClient {
    uint32_t commandVersion = 0;
    std::string swVersion;
    std::string address;
    std::string netMask;
    uint32_t ctrlPort = 0;
};

class ORVANetClientNode : public ORVANetIfClientNode, public ORVANetBase {
public:
    // Node states: announced only, online and held by another client,
    // online and free.
    static constexpr int32_t kStateNew = 1;
    static constexpr int32_t kStateOccupied = 3;
    static constexpr int32_t kStateFree = 5;
    static constexpr int32_t kStateMax = 5;
    static constexpr uint32_t kDefaultBufferSize = 8192;

    // The client is not owned and outlives the node; null for a node
    // outside any client (it then sends no service command).
    ORVANetClientNode(ORVANetClient* client, uint32_t nodeId, uint32_t enclosureCount, uint32_t boardCount,
                      bool simulation);
    ~ORVANetClientNode() override;

    // The node interface.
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

    // What the network client keeps. The state takes values up to 5; a
    // larger one is ignored.
    void setState(int state);
    int32_t getState() const { return m_state.load(); }
    // Only while the count is 0: n records with indices 0 .. n - 1.
    void setBoardCount(uint32_t count);
    void setEnclosureCount(uint32_t count);
    void setAddress(const uni::ipv4::IpAddressPair& pair);
    void setLocalAddress(const uni::ipv4::IpAddressPair& pair);
    // Appends the pair unless one with the same text and mask is known.
    void addAddress(const uni::ipv4::IpAddressPair& pair);
    std::vector<uni::ipv4::IpAddressPair> getAddresses() const;
    void setPorts(const ORVANetPorts& ports);
    ORVANetPorts getPorts() const;
    uint32_t getNetMaskValue() const;
    std::string getLocalAddress() const;
    // Dotted text.
    std::string getLocalNetMask() const;
    // Records the pair as known, then takes as local address the first of
    // the machine's addresses in the pair's network (the pair's mask, or
    // the local one when the pair has none), with the pair's mask; leaves
    // it as it was when none is.
    void guessLocalIpAddress(const uni::ipv4::IpAddressPair& remote);

    void setRemoved(bool removed) { m_removed.store(removed); }
    // Touched by the base client's thread only.
    int32_t getMissedScans() const { return m_missedScans; }
    void setMissedScans(int32_t count) { m_missedScans = count; }

    // The session value of the last handshake, 0 without one.
    uint64_t getSessionValue() const;
    void setSessionValue(uint64_t value);

    void setAnnouncement(const ORVANetNodeAnnouncement& announcement);
    ORVANetNodeAnnouncement getAnnouncement() const;
    // The name as announced: stored without telling the system.
    void setAnnouncedName(const std::string& name);
    void setHoldingClient(const ORVANetHoldingClient& holder);
    ORVANetHoldingClient getHoldingClient() const;

    // Copies of what the node announced; empty while nothing was.
    std::string getApiVersion() const;
    std::string getDriverVersion() const;
    std::string getFirmwareVersion() const;
    std::string getServerVersion() const;
    std::string getEnclosureDriverVersion() const;
    // Nonzero when the system takes its address by DHCP.
    int32_t getDhcpFlag() const;

    // The record, or null when the index is not below the count. Records
    // live as long as the node.
    ORVANetBoardInfo* getBoard(uint32_t index);
    // Empty when the index is out of range.
    std::string getBoardPropertiesXml(uint32_t index) const;
    // Fields of the enclosure record; an index out of range gives an
    // empty text or 0.
    std::string getEnclosureName(uint32_t index) const;
    std::string getEnclosureSerial(uint32_t index) const;
    uint32_t getEnclosureSlotCount(uint32_t index) const;
    // The record for the announcement reader, or null out of range.
    ORVANetEnclosureInfo* getEnclosure(uint32_t index);

    // In-use marker: claim answers whether the node was idle before.
    bool claim();
    void unclaim();
    bool isIdle() const { return m_idle.load(); }

private:
    ORVANetClient* const m_client;
    const uint32_t m_nodeId;
    const bool m_simulation;

    // Guards the addresses, ports, texts and the session value, which the
    // base client's thread writes while others read them.
    mutable std::mutex m_lock;
    uni::ipv4::IpAddressPair m_address;
    std::vector<uni::ipv4::IpAddressPair> m_knownAddresses;
    uni::ipv4::IpAddressPair m_localAddress;
    ORVANetPorts m_ports;
    uint32_t m_sessionLow = 0;
    uint32_t m_sessionHigh = 0;
    std::string m_name;
    bool m_recording = false;
    ORVANetNodeAnnouncement m_announcement;
    ORVANetHoldingClient m_holder;

    // Made once, with the first nonzero count.
    std::atomic<uint32_t> m_boardCount{0};
    std::atomic<uint32_t> m_enclosureCount{0};
    std::vector<ORVANetBoardInfo> m_boards;
    std::vector<ORVANetEnclosureInfo> m_enclosures;

    std::vector<uint8_t> m_requestBuffer;
    std::atomic<int32_t> m_state{kStateNew};
    int32_t m_missedScans = 0;
    std::atomic<bool> m_removed{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_idle{true};
};

} // namespace orvanet_api
