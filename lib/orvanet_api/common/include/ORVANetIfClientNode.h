#pragma once
// The explorer's view of one system: the local machine or a remote one.
// The local node answers from the device API loaded into this process, a
// remote node by control commands to the server on its system, so the
// explorer runs the same code against local and remote hardware.
//
// The order of the operations is part of the interface: both node kinds and
// every caller share one table of operations, so a new operation goes at the
// end and none moves. Nodes are always held through std::shared_ptr
// (ORVANetIfClientNodePtr); the last holder destroys the node through the
// virtual destructor.
//
// Every int result is a device-API result code passed through unchanged (0
// success, positive an error, negative a warning), or one of the node
// result codes below. No operation throws. A string& argument is the input
// of the call and receives the answer only on 0 or a negative result.

#include "vtpxi_api.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvanet_api {

// Result codes the nodes add to those of the device API.
enum ORVANetNodeResult : int {
    // Local node: the device API is not loaded, or the export needed is not bound.
    ORVANET_NODE_API_NOT_BOUND = 2,
    // Remote node: the board index is not below the node's board count.
    ORVANET_NODE_BOARD_NOT_FOUND = 256,
    // Remote node: the node is not connected (ERR_UNI_OSAL_ECONNECTION).
    ORVANET_NODE_NOT_CONNECTED = 700002,
    // Remote node: a required frame pointer is missing (ERR_UNI_OSAL_EOBJECT).
    ORVANET_NODE_NO_FRAMES = 700004,
    // Remote node: a channel number outside -1 to 3 (ERR_UNI_OSAL_EARG).
    ORVANET_NODE_BAD_CHANNEL = 700005,
    // Remote node: the request was not sent or no answer came (ERR_UNI_OSAL_ERROR).
    ORVANET_NODE_NO_ANSWER = 700009,
    // Remote node: the node is no longer announced and will not come back.
    ORVANET_NODE_REMOVED = 700021,
};

// The synchronisation state a node announces (getSyncState); any other
// value means the node neither drives nor takes a sync signal.
enum ORVANetSyncState : uint32_t {
    ORVANET_SYNC_NONE = 0,
    // Drives its sync output and takes no sync input.
    ORVANET_SYNC_MASTER = 1,
    // Takes sync input and passes it on.
    ORVANET_SYNC_PASS_THROUGH = 2,
    // Takes sync input only.
    ORVANET_SYNC_SLAVE = 3,
};

class ORVANetIfClientNode {
public:
    virtual ~ORVANetIfClientNode() = default;

    // Slots 1-21: the node itself.
    virtual uint32_t getNodeId() = 0;
    // Makes the node usable: afterwards isConnected is true and the board
    // and enclosure counts and the simulation flag are valid.
    virtual int connect() = 0;
    // Ends the use of the node: isConnected false, board count 0.
    virtual void disconnect() = 0;
    virtual bool isConnected() = 0;
    virtual bool isRemoved() = 0;
    virtual bool isOnline() = 0;
    virtual int getBoardCount() = 0;
    virtual bool isSimulation() = 0;
    virtual bool isLocal() = 0;
    virtual std::string getAddress() = 0;
    virtual std::string getNetMask() = 0;
    virtual std::string getEnclosureSerial() = 0;
    virtual int setName(const std::string& name) = 0;
    virtual std::string getName() = 0;
    virtual int setRecording(bool recording) = 0;
    virtual bool getRecording() = 0;
    virtual int getEnclosureCount() = 0;
    virtual uint32_t getSyncState() = 0;
    virtual int restartServer() = 0;
    virtual int rebootSystem() = 0;
    virtual int setIpConfig(int mode, const std::string& address, const std::string& netmask) = 0;

    // Slots 22-31: numeric, structure and XML items, as the device API's
    // exports of the same names. The string reads hand the whole answer
    // back: the too-small-buffer result never reaches the caller.
    virtual int SetParam_i32(int board, int command, int value) = 0;
    virtual int GetParam_i32(int board, int command, int* value) = 0;
    virtual int SetParam_i64(int board, int command, int64_t value) = 0;
    virtual int GetParam_i64(int board, int command, int64_t* value) = 0;
    virtual int SetParamStruct_str(const std::string& target, const std::string& item, const std::string& value) = 0;
    virtual int GetParamStruct_str(const std::string& target, const std::string& item, std::string& value) = 0;
    virtual int GetParamStruct_strLEN(const std::string& target, const std::string& item, int* length) = 0;
    virtual int SetParamXML_str(const std::string& target, const std::string& item, const std::string& document) = 0;
    virtual int GetParamXML_str(const std::string& target, const std::string& item, std::string& document) = 0;
    virtual int GetParamXML_strLEN(const std::string& target, const std::string& item, int* length) = 0;

    // Slot 32: the text of a result code (its name and its value in parentheses).
    virtual int ErrorConstantToString(int code, std::string& text) = 0;

    // Slots 33-41: CAN. Channels are -1 (all) to 3. *count is the array's
    // capacity (read) or the number to send (write) on entry and the number
    // handled on return. A raw-frame read lends frames owned by the node
    // until FreeFramesCAN hands back the number consumed.
    virtual int OpenCAN(int board) = 0;
    virtual int CloseCAN(int board) = 0;
    virtual int StartCAN(int board, int channel) = 0;
    virtual int StopCAN(int board, int channel) = 0;
    virtual int ReadCAN(int board, BOARD_CAN_FRAME* frames, int* count) = 0;
    virtual int ReadCANRawFrame(int board, BOARD_CAN_RAW_FRAME** frames, int* count) = 0;
    virtual int FreeFramesCAN(int board, int count) = 0;
    virtual int WriteCAN(int board, const BOARD_CAN_FRAME* frames, int* count) = 0;
    virtual int ErrorCntCAN(int board, int channel, int* errorCount) = 0;

    // Slots 42-49: UART, with the same conventions as CAN.
    virtual int OpenDmaUart(int board) = 0;
    virtual int CloseDmaUart(int board) = 0;
    virtual int StartDmaUart(int board, int channel) = 0;
    virtual int StopDmaUart(int board, int channel) = 0;
    virtual int ReadDmaUart(int board, UartFrame* frames, int* count) = 0;
    virtual int ReadDmaUartRawFrame(int board, UartRawFrame** frames, int* count) = 0;
    virtual int FreeDmaUartRawFrame(int board, int count) = 0;
    virtual int WriteDmaUart(int board, const UartFrame* frames, int* count) = 0;
};

using ORVANetIfClientNodePtr = std::shared_ptr<ORVANetIfClientNode>;

} // namespace orvanet_api
