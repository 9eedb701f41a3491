#pragma once
// The local node, and the node operations the explorer's system model uses
// to address boards and enclosures of any node by target strings.

#include "ORVANetIfClientNode.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanet_api {

// The machine the explorer runs on, answered from the device API loaded into
// this process through the device-API loader (libvtpxi_api.so, or the file
// VTPXI_API_LIBRARY names). Every device-API operation calls the bound export
// of the same name while holding the loader's call lock shared, and answers 2
// while the export is not bound.
//
// The loaded library and its bound functions are process-wide. Each
// connected local node is one user of the loader: `connect` adds the node as
// a user (once, however often it is called) and `disconnect` removes it, so
// the library is unloaded when the last connected node disconnects, after
// every call in flight has returned. From then on the operations of every
// local node answer 2 until one of them connects again.
class ORVANetLocalClientNode : public ORVANetIfClientNode {
public:
    ORVANetLocalClientNode(uint32_t nodeId, bool simulation);
    // Frees the answer buffer; the library stays loaded for as long as this
    // node was connected (disconnect releases it).
    ~ORVANetLocalClientNode() override;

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

    // The steps of connect one by one, for the explorer's local start-up,
    // which sets the device API's start options between loading and
    // starting it, and starts it twice. Virtual so a test can record them.
    //
    // Loads the library with this node as one of its users (once, however
    // often it is called); the loader's level, 0 when the library could not
    // be loaded or bound.
    virtual int loadApi();
    // VantDriverInit with connect's retries and its handling of the answer;
    // count receives the board count the device API answered (negative for
    // simulated boards). A positive answer unloads this node's share.
    virtual int initDriver(int* count);
    // VantDriverDeInit when the library is loaded; 0. The library stays
    // loaded for this node.
    virtual int deinitDriver();

private:
    enum class ReadKind { Struct, Xml };
    int startDriver(int* count);
    int readEnclosureCount();
    void release();
    int readString(ReadKind kind, const std::string& target, const std::string& item, std::string& value);

    const uint32_t m_nodeId;
    bool m_connected = false;
    int m_boardCount = 0;
    int m_enclosureCount = 0;
    bool m_simulation;
    std::string m_name = "LocalNode";
    bool m_recording = false;
    std::mutex m_answerLock;
    std::vector<char> m_answer;
    // This node counts as one user of the loader.
    bool m_holdsLibrary = false;
};

namespace util {

// "BoardID<board>", followed by "/<sub>" when sub is given and not empty.
std::string makeBoardTarget(uint32_t board, std::optional<std::string_view> sub = std::nullopt);
// "EnclosureId<enclosure>", followed by "/<sub>" when sub is given and not empty.
std::string makeEnclosureTarget(uint32_t enclosure, std::optional<std::string_view> sub = std::nullopt);

// Empties answer, then reads the item of the board's (or enclosure's) target.
int getBoardStruct(ORVANetIfClientNode& node, uint32_t board, std::optional<std::string_view> sub,
                   const std::string& item, std::string& answer);
int getEnclosureStruct(ORVANetIfClientNode& node, uint32_t enclosure, std::optional<std::string_view> sub,
                       const std::string& item, std::string& answer);
// 700009 (ERR_UNI_OSAL_ERROR) without asking the node when the board is not
// below the node's board count.
int setBoardStruct(ORVANetIfClientNode& node, uint32_t board, std::optional<std::string_view> sub,
                   const std::string& item, const std::string& value);

// Plain forwarders: arguments and result pass unchanged.
int getParamStruct(ORVANetIfClientNode& node, const std::string& target, const std::string& item,
                   std::string& answer);
int setParamStruct(ORVANetIfClientNode& node, const std::string& target, const std::string& item,
                   const std::string& value);
int setParamXml(ORVANetIfClientNode& node, const std::string& target, const std::string& item,
                const std::string& document);
int getParamI32(ORVANetIfClientNode& node, int board, int command, int* value);
int setParamI32(ORVANetIfClientNode& node, int board, int command, int value);
int restartServer(ORVANetIfClientNode& node);
int rebootSystem(ORVANetIfClientNode& node);
int setIpConfig(ORVANetIfClientNode& node, int mode, const std::string& address, const std::string& netmask);

} // namespace util
} // namespace orvanet_api
