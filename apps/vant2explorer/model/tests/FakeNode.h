#pragma once
// A node of the explorer's tests: answers targets and items from a table and
// records every call in order, so a test asserts what was sent as well as
// what came back.
//
// Keys and records:
//   "get <target> <item>"         GetParamStruct_str / GetParamXML_str
//   "set <target> <item>"         SetParamStruct_str, recorded with " = <value>"
//   "xml <target> <item>"         SetParamXML_str, recorded with " = <value>"
//   "i32 <board> <command>"       SetParam_i32
//   "geti32 <board> <command>"    GetParam_i32 (the answer text is the value)
//   "restartServer", "rebootSystem", "setIpConfig <mode> <address> <mask>"
// A key without an entry answers `unknownGet` for reads and 0 for the rest.

#include "ORVANetIfClientNode.h"
#include "orvan_client_node_wrapper.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace v2e_test {

struct FakeAnswer {
    int result = 0;
    std::string text;
};

// Over the node interface, or over the local node (whose own device-API
// calls it replaces all the same).
template <class Base>
class FakeNodeOver : public Base {
public:
    template <class... Args>
    explicit FakeNodeOver(Args... args) : Base(args...)
    {
    }

    std::map<std::string, FakeAnswer> answers;
    std::vector<std::string> calls;
    int boardCount = 8;
    int enclosureCount = 1;
    bool simulation = false;
    bool connected = true;
    std::string address;
    std::string netMask;
    int unknownGet = 100011;

    void answer(const std::string& key, int result, const std::string& text = {}) { answers[key] = {result, text}; }

    uint32_t getNodeId() override { return 0; }
    int connect() override { return record("connect").result; }
    void disconnect() override { record("disconnect"); }
    bool isConnected() override { return connected; }
    bool isRemoved() override { return false; }
    bool isOnline() override { return true; }
    int getBoardCount() override { return boardCount; }
    bool isSimulation() override { return simulation; }
    bool isLocal() override { return true; }
    std::string getAddress() override { return address; }
    std::string getNetMask() override { return netMask; }
    std::string getEnclosureSerial() override { return {}; }
    int setName(const std::string&) override { return 0; }
    std::string getName() override { return "FakeNode"; }
    int setRecording(bool) override { return 0; }
    bool getRecording() override { return false; }
    int getEnclosureCount() override { return enclosureCount; }
    uint32_t getSyncState() override { return 0; }
    int restartServer() override { return record("restartServer").result; }
    int rebootSystem() override { return record("rebootSystem").result; }
    int setIpConfig(int mode, const std::string& address, const std::string& netmask) override
    {
        return record("setIpConfig " + std::to_string(mode) + " " + address + " " + netmask).result;
    }

    int SetParam_i32(int board, int command, int) override
    {
        return record("i32 " + std::to_string(board) + " " + std::to_string(command)).result;
    }
    int GetParam_i32(int board, int command, int* value) override
    {
        const FakeAnswer a = record("geti32 " + std::to_string(board) + " " + std::to_string(command), true);
        if (a.result <= 0 && value)
            *value = std::atoi(a.text.c_str());
        return a.result;
    }
    int SetParam_i64(int, int, int64_t) override { return record("i64").result; }
    int GetParam_i64(int, int, int64_t*) override { return record("geti64", true).result; }
    int SetParamStruct_str(const std::string& target, const std::string& item, const std::string& value) override
    {
        return record("set " + target + " " + item, false, value).result;
    }
    int GetParamStruct_str(const std::string& target, const std::string& item, std::string& value) override
    {
        return read("get " + target + " " + item, value);
    }
    int GetParamStruct_strLEN(const std::string&, const std::string&, int*) override { return unknownGet; }
    int SetParamXML_str(const std::string& target, const std::string& item, const std::string& document) override
    {
        return record("xml " + target + " " + item, false, document).result;
    }
    int GetParamXML_str(const std::string& target, const std::string& item, std::string& document) override
    {
        return read("get " + target + " " + item, document);
    }
    int GetParamXML_strLEN(const std::string&, const std::string&, int*) override { return unknownGet; }
    int ErrorConstantToString(int, std::string&) override { return 0; }

    int OpenCAN(int) override { return 0; }
    int CloseCAN(int) override { return 0; }
    int StartCAN(int, int) override { return 0; }
    int StopCAN(int, int) override { return 0; }
    int ReadCAN(int, BOARD_CAN_FRAME*, int*) override { return 0; }
    int ReadCANRawFrame(int, BOARD_CAN_RAW_FRAME**, int*) override { return 0; }
    int FreeFramesCAN(int, int) override { return 0; }
    int WriteCAN(int, const BOARD_CAN_FRAME*, int*) override { return 0; }
    int ErrorCntCAN(int, int, int*) override { return 0; }
    int OpenDmaUart(int) override { return 0; }
    int CloseDmaUart(int) override { return 0; }
    int StartDmaUart(int, int) override { return 0; }
    int StopDmaUart(int, int) override { return 0; }
    int ReadDmaUart(int, UartFrame*, int*) override { return 0; }
    int ReadDmaUartRawFrame(int, UartRawFrame**, int*) override { return 0; }
    int FreeDmaUartRawFrame(int, int) override { return 0; }
    int WriteDmaUart(int, const UartFrame*, int*) override { return 0; }

protected:
    FakeAnswer record(const std::string& key, bool isRead = false, const std::string* value = nullptr)
    {
        calls.push_back(value ? key + " = " + *value : key);
        const auto found = answers.find(key);
        if (found != answers.end())
            return found->second;
        return FakeAnswer{isRead ? unknownGet : 0, {}};
    }
    FakeAnswer record(const std::string& key, bool isRead, const std::string& value)
    {
        return record(key, isRead, &value);
    }
    int read(const std::string& key, std::string& value)
    {
        const FakeAnswer a = record(key, true);
        if (a.result <= 0)
            value = a.text;
        return a.result;
    }
};

using FakeNode = FakeNodeOver<orvanet_api::ORVANetIfClientNode>;

// A local node whose loading and driver starts are scripted and recorded
// ("load", "init", "deinit"): each start answers the next of initResults
// (0 when they are used up) with the board count, negated when simulated.
class FakeLocalNode : public FakeNodeOver<orvanet_api::ORVANetLocalClientNode> {
public:
    FakeLocalNode() : FakeNodeOver(0u, false) {}

    int loadLevel = 4;
    std::vector<int> initResults;

    int loadApi() override
    {
        record("load");
        return loadLevel;
    }
    int initDriver(int* count) override
    {
        record("init");
        int result = 0;
        if (!initResults.empty()) {
            result = initResults.front();
            initResults.erase(initResults.begin());
        }
        if (count)
            *count = simulation ? -boardCount : boardCount;
        return result;
    }
    int deinitDriver() override
    {
        record("deinit");
        return 0;
    }
};

} // namespace v2e_test
