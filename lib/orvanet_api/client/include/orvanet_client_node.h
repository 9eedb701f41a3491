#pragma once
// A remote system as the network client keeps it: the bookkeeping of the
// node list (state, removed mark, in-use marker, connected flag, missed
// scans, addresses and ports, session value, what the system announced,
// its board and enclosure records) and, once connected, its device API
// reached by control commands over one TCP connection. One request at a
// time goes out, under the request lock; the buffer and frame reads are
// answered from the data client's rings and the board records, without
// that lock.

#include "ORVANetIfClientNode.h"
#include "orvanet_base.h"
#include "orvanet_board_info.h"
#include "orvanet_ip_config.h"

#include "uni_ipv4.h"

#include "uni_socket.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvanet_api {

class ORVANetClient;
class ORVANetDataClient;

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

// The client keeps its nodes by shared pointer; a holder that must keep a
// node's object past its time in the list (the explorer's chosen node)
// shares it through weak_from_this, which is no claim: the sweep may still
// mark or drop the node.
class ORVANetClientNode : public ORVANetIfClientNode,
                          public ORVANetBase,
                          public std::enable_shared_from_this<ORVANetClientNode> {
public:
    // Node states: announced only, online and held by another client,
    // online and free.
    static constexpr int32_t kStateNew = 1;
    static constexpr int32_t kStateOccupied = 3;
    static constexpr int32_t kStateFree = 5;
    static constexpr int32_t kStateMax = 5;
    static constexpr uint32_t kDefaultBufferSize = 8192;
    static constexpr uint32_t kReceiveTimeoutMs = 1000;
    // What the handshake tells the system about this client.
    static constexpr uint32_t kCommandVersion = 0x10000;
    static constexpr uint32_t kSoftwareVersion = 0x10000001;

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

    // Decodes count raw frames lying from first to end and going on at
    // second (the ring's start), a frame across the end put together from
    // both runs, into frames: the number accepted. A CAN frame without a
    // channel bit or with header bit 31 is dropped (bit 31 still counts in
    // its channel's time stamp); every UART frame is accepted.
    static int decodeCanFrames(ORVANetBoardInfo& record, const uint8_t* first, const uint8_t* second,
                               const uint8_t* end, uint32_t count, BOARD_CAN_FRAME* frames);
    static int decodeUartFrames(ORVANetBoardInfo& record, const uint8_t* first, const uint8_t* second,
                                const uint8_t* end, uint32_t count, UartFrame* frames);

    // Gives the control socket its ends and its receive time-out; changes
    // nothing while connected.
    void startNode();

    // In-use marker, a count of claims: claim answers whether the node was
    // idle before; each claim is ended by its own unclaim (a disconnect ends
    // its caller's), and the node is idle only when none is left. An
    // unclaim of an idle node changes nothing.
    bool claim();
    void unclaim();
    bool isIdle() const { return m_claims.load() == 0; }

private:
    // The fields of the last answer, each checked against its length.
    class Answer;

    // With the request lock held: asks the system for the properties
    // documents of the boards first .. end - 1 and keeps them; 0, or
    // 700009 when a request failed (the documents read so far are kept).
    int readBoardDocuments(uint32_t first, uint32_t end);
    // Opens the control connection and runs the handshake.
    int connectControl();
    void disconnectControl();
    // The disconnect without the end of its caller's claim.
    void closeConnection();
    // With the request lock held: sends length bytes of the request
    // buffer as command, waits for the answer (reading past heartbeats).
    // The reader's positive count, or 0 / a negative code; a receive
    // error closes the socket.
    int sendRequest(uint16_t command, uint32_t length);
    // A text request: 0, or 700009.
    int sendXMLRequest(uint16_t command, const std::string& text);
    // A "Cmd" document of the named elements, raw, after its declaration.
    static std::string commandDocument(const std::vector<std::pair<std::string, std::string>>& elements);
    static std::string commandDocument(const std::string& below,
                                       const std::vector<std::pair<std::string, std::string>>& elements);
    // Zeroes the first length bytes of the request buffer, growing it.
    uint8_t* requestRegion(uint32_t length);
    // Sets the request buffer back to the packet buffer size.
    void restoreRequestBuffer();
    Answer answer() const;
    // 700002 / 700021 / 256 checks; 0 when the operation may go on.
    int checkRemote() const;
    int checkBoard(int board) const;
    // One board-and-word request (board index, then up to two 32-bit
    // words): the answer's code, or 700009.
    int boardRequest(uint16_t command, int board, int32_t word, int32_t* value = nullptr, bool* answered = nullptr);
    // The string and XML requests: answer code, the text or the length.
    int textRequest(uint16_t command, const std::vector<std::pair<std::string, std::string>>& elements,
                    std::string* text, int* length, bool textOnWarning);
    // The cached board items of GetParamStruct_str(LEN): true when they
    // answered (result set).
    bool cachedBoardItem(const std::string& target, const std::string& item, std::string* value, int* length,
                         int& result);
    int setParam(int board, int32_t command, int64_t value, bool wide);
    // value is written only where the operation answers one.
    int getParam(int board, int32_t command, int64_t& value, bool wide);
    // The numeric sets' follow-ups, with the request lock held.
    int afterSet(uint32_t board, int32_t command);
    // The command words answered from the data client and the board
    // record; answered false for the others.
    int localGet(uint32_t board, int32_t command, int64_t& value, bool wide, bool& answered);
    int nodeDocument(const std::vector<std::pair<std::string, std::string>>& elements);
    ORVANetDataClient* dataClient() const;
    size_t packetBufferSize() const;

    // The CAN and UART commands, one routine each for both kinds.
    struct ChannelKind;
    static const ChannelKind kCan;
    static const ChannelKind kUart;
    int checkRemoteBoard(int board) const;
    void tellDataClient(void (ORVANetDataClient::*event)(uint32_t, uint32_t), int board);
    int openChannels(const ChannelKind& kind, int board);
    int closeChannels(const ChannelKind& kind, int board);
    int startChannel(const ChannelKind& kind, int board, int channel);
    int stopChannel(const ChannelKind& kind, int board, int channel);
    // Board, count and one record per frame filled by fill(record, i).
    int writeFrames(const ChannelKind& kind, int board, const void* frames, int* count,
                    const std::function<void(uint8_t*, uint32_t)>& fill);
    // Takes up to *count raw frames of the ring, decodes them with decode
    // (the number accepted becomes *count) and frees every one taken.
    int readFrames(const ChannelKind& kind, int board, const void* frames, int* count,
                   const std::function<int(ORVANetBoardInfo&, const uint8_t*, const uint8_t*, const uint8_t*,
                                           uint32_t)>& decode);
    // The raw-frame loan and its return.
    int lendFrames(const ChannelKind& kind, int board, void** frames, int* count);
    int returnFrames(const ChannelKind& kind, int board, int count);

    ORVANetClient* const m_client;
    const uint32_t m_nodeId;
    const bool m_simulation;

    // Guards the addresses, ports, texts, the session value and the kept
    // board documents, which one thread writes while others read them.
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

    // Held for one whole request, its answer and a set's follow-up.
    std::mutex m_requestLock;
    std::vector<uint8_t> m_requestBuffer;
    uint32_t m_answerLength = 0;
    uni::TCPSocket m_socket{uni::Socket::kReceiveSide | uni::Socket::kSendSide | uni::Socket::kOwnLock};
    // The open connection's descriptor, -1 while closed: what disconnect
    // shuts down under a running request without touching the socket.
    std::atomic<int> m_liveDescriptor{-1};
    // Set when a receive error closed the socket of a connected node.
    std::atomic<bool> m_broken{false};
    std::atomic<int32_t> m_state{kStateNew};
    int32_t m_missedScans = 0;
    std::atomic<bool> m_removed{false};
    std::atomic<bool> m_connected{false};
    std::atomic<uint32_t> m_claims{0};
};

} // namespace orvanet_api
