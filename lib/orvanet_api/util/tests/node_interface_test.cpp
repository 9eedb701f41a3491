// The node interface: a test double compiles against it, its operations sit
// in their slots in the order every implementation shares, and the node
// operations of the system model build their targets and forward as they
// should.

#include "orvan_client_node_wrapper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace orvanet_api;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgPointee;
using ::testing::SetArgReferee;
using ::testing::StrictMock;

// The override on each mock makes the build fail when a signature no longer matches a virtual
// operation of the interface. The class is also instantiated below, so a pure virtual operation
// added to the interface without a mock here stops the build as well. The order of the mocks does
// not affect the slots, which the interface's own declarations fix.
class MockNode : public ORVANetIfClientNode {
public:
    MOCK_METHOD(uint32_t, getNodeId, (), (override));
    MOCK_METHOD(int, connect, (), (override));
    MOCK_METHOD(void, disconnect, (), (override));
    MOCK_METHOD(bool, isConnected, (), (override));
    MOCK_METHOD(bool, isRemoved, (), (override));
    MOCK_METHOD(bool, isOnline, (), (override));
    MOCK_METHOD(int, getBoardCount, (), (override));
    MOCK_METHOD(bool, isSimulation, (), (override));
    MOCK_METHOD(bool, isLocal, (), (override));
    MOCK_METHOD(std::string, getAddress, (), (override));
    MOCK_METHOD(std::string, getNetMask, (), (override));
    MOCK_METHOD(std::string, getEnclosureSerial, (), (override));
    MOCK_METHOD(int, setName, (const std::string&), (override));
    MOCK_METHOD(std::string, getName, (), (override));
    MOCK_METHOD(int, setRecording, (bool), (override));
    MOCK_METHOD(bool, getRecording, (), (override));
    MOCK_METHOD(int, getEnclosureCount, (), (override));
    MOCK_METHOD(uint32_t, getSyncState, (), (override));
    MOCK_METHOD(int, restartServer, (), (override));
    MOCK_METHOD(int, rebootSystem, (), (override));
    MOCK_METHOD(int, setIpConfig, (int, const std::string&, const std::string&), (override));
    MOCK_METHOD(int, SetParam_i32, (int, int, int), (override));
    MOCK_METHOD(int, GetParam_i32, (int, int, int*), (override));
    MOCK_METHOD(int, SetParam_i64, (int, int, int64_t), (override));
    MOCK_METHOD(int, GetParam_i64, (int, int, int64_t*), (override));
    MOCK_METHOD(int, SetParamStruct_str, (const std::string&, const std::string&, const std::string&), (override));
    // The answer travels through a non-const reference, so a test can match the text it holds on
    // entry and fill it with SetArgReferee. GetParam_i32 above takes a pointer instead and is
    // filled with SetArgPointee.
    MOCK_METHOD(int, GetParamStruct_str, (const std::string&, const std::string&, std::string&), (override));
    MOCK_METHOD(int, GetParamStruct_strLEN, (const std::string&, const std::string&, int*), (override));
    MOCK_METHOD(int, SetParamXML_str, (const std::string&, const std::string&, const std::string&), (override));
    MOCK_METHOD(int, GetParamXML_str, (const std::string&, const std::string&, std::string&), (override));
    MOCK_METHOD(int, GetParamXML_strLEN, (const std::string&, const std::string&, int*), (override));
    MOCK_METHOD(int, ErrorConstantToString, (int, std::string&), (override));
    MOCK_METHOD(int, OpenCAN, (int), (override));
    MOCK_METHOD(int, CloseCAN, (int), (override));
    MOCK_METHOD(int, StartCAN, (int, int), (override));
    MOCK_METHOD(int, StopCAN, (int, int), (override));
    MOCK_METHOD(int, ReadCAN, (int, BOARD_CAN_FRAME*, int*), (override));
    MOCK_METHOD(int, ReadCANRawFrame, (int, BOARD_CAN_RAW_FRAME**, int*), (override));
    MOCK_METHOD(int, FreeFramesCAN, (int, int), (override));
    MOCK_METHOD(int, WriteCAN, (int, const BOARD_CAN_FRAME*, int*), (override));
    MOCK_METHOD(int, ErrorCntCAN, (int, int, int*), (override));
    MOCK_METHOD(int, OpenDmaUart, (int), (override));
    MOCK_METHOD(int, CloseDmaUart, (int), (override));
    MOCK_METHOD(int, StartDmaUart, (int, int), (override));
    MOCK_METHOD(int, StopDmaUart, (int, int), (override));
    MOCK_METHOD(int, ReadDmaUart, (int, UartFrame*, int*), (override));
    MOCK_METHOD(int, ReadDmaUartRawFrame, (int, UartRawFrame**, int*), (override));
    MOCK_METHOD(int, FreeDmaUartRawFrame, (int, int), (override));
    MOCK_METHOD(int, WriteDmaUart, (int, const UartFrame*, int*), (override));
};

#if !defined(__GNUC__)
#error "the slot check reads pointers to virtual members as the Itanium C++ ABI lays them out"
#endif

// The virtual slot of an operation: with the Itanium C++ ABI a pointer to a
// virtual member holds 1 + the byte offset of its entry in the table of
// operations; the destructor takes the first two entries.
template <class F>
std::ptrdiff_t Slot(F member)
{
    // Mirrors the two words of a pointer to a virtual member. Only the first is used; the second
    // is there so that the sizes agree.
    struct Raw {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjust;
    } raw;
    static_assert(sizeof(member) == sizeof(raw));
    // A member pointer cannot be cast to an integer, so its bytes are copied out.
    std::memcpy(&raw, &member, sizeof raw);
    // With 8-byte pointers the two destructor entries sit at offsets 0 and 8, so the first
    // operation is at offset 16 and its member pointer holds 17: (17 - 1) / 8 - 1 = 1. The next
    // one holds 25 and gives 2. The result is right only while the destructor is declared ahead of
    // the operations.
    return (raw.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)) - 1;
}

// Compares two lists: the agreed order written out as names, and the slots read from the interface
// as it is compiled now. Moving, inserting or removing a virtual operation in the interface shifts
// the slots behind it and shows up here by name. A deliberate change of the interface has to be
// made in both lists and both counts.
TEST(NodeInterface, OperationsInSlotOrder)
{
    // The order every implementation and caller shares, slot 1 first.
    const char* const order[] = {
        "getNodeId", "connect", "disconnect", "isConnected", "isRemoved", "isOnline", "getBoardCount",
        "isSimulation", "isLocal", "getAddress", "getNetMask", "getEnclosureSerial", "setName", "getName",
        "setRecording", "getRecording", "getEnclosureCount", "getSyncState", "restartServer", "rebootSystem",
        "setIpConfig", "SetParam_i32", "GetParam_i32", "SetParam_i64", "GetParam_i64", "SetParamStruct_str",
        "GetParamStruct_str", "GetParamStruct_strLEN", "SetParamXML_str", "GetParamXML_str",
        "GetParamXML_strLEN", "ErrorConstantToString", "OpenCAN", "CloseCAN", "StartCAN", "StopCAN", "ReadCAN",
        "ReadCANRawFrame", "FreeFramesCAN", "WriteCAN", "ErrorCntCAN", "OpenDmaUart", "CloseDmaUart",
        "StartDmaUart", "StopDmaUart", "ReadDmaUart", "ReadDmaUartRawFrame", "FreeDmaUartRawFrame",
        "WriteDmaUart",
    };
    // An entry dropped from or added to the list stops the build here, before any slot is
    // compared.
    static_assert(sizeof(order) / sizeof(order[0]) == 49);

    struct Operation {
        const char* name;
        std::ptrdiff_t slot;
    };
// The name and the member pointer come from the same token, so a label cannot drift away from the
// slot it describes. An overloaded operation would not compile here, because the template could
// not tell which member is meant.
#define OPERATION(name) Operation{#name, Slot(&ORVANetIfClientNode::name)}
    // The sequence of this table does not matter, as the loop below looks its entries up by name.
    const Operation header[] = {
        OPERATION(getNodeId), OPERATION(connect), OPERATION(disconnect), OPERATION(isConnected),
        OPERATION(isRemoved), OPERATION(isOnline), OPERATION(getBoardCount), OPERATION(isSimulation),
        OPERATION(isLocal), OPERATION(getAddress), OPERATION(getNetMask), OPERATION(getEnclosureSerial),
        OPERATION(setName), OPERATION(getName), OPERATION(setRecording), OPERATION(getRecording),
        OPERATION(getEnclosureCount), OPERATION(getSyncState), OPERATION(restartServer),
        OPERATION(rebootSystem), OPERATION(setIpConfig), OPERATION(SetParam_i32), OPERATION(GetParam_i32),
        OPERATION(SetParam_i64), OPERATION(GetParam_i64), OPERATION(SetParamStruct_str),
        OPERATION(GetParamStruct_str), OPERATION(GetParamStruct_strLEN), OPERATION(SetParamXML_str),
        OPERATION(GetParamXML_str), OPERATION(GetParamXML_strLEN), OPERATION(ErrorConstantToString),
        OPERATION(OpenCAN), OPERATION(CloseCAN), OPERATION(StartCAN), OPERATION(StopCAN), OPERATION(ReadCAN),
        OPERATION(ReadCANRawFrame), OPERATION(FreeFramesCAN), OPERATION(WriteCAN), OPERATION(ErrorCntCAN),
        OPERATION(OpenDmaUart), OPERATION(CloseDmaUart), OPERATION(StartDmaUart), OPERATION(StopDmaUart),
        OPERATION(ReadDmaUart), OPERATION(ReadDmaUartRawFrame), OPERATION(FreeDmaUartRawFrame),
        OPERATION(WriteDmaUart),
    };
#undef OPERATION
    ASSERT_EQ(sizeof(header) / sizeof(header[0]), 49u);
    for (const Operation& op : header) {
        // The text is compared rather than the pointers, since equal string literals need not
        // share an address.
        const auto position = std::find_if(std::begin(order), std::end(order),
                                           [&](const char* name) { return std::strcmp(name, op.name) == 0; });
        ASSERT_NE(position, std::end(order)) << op.name;
        // Indexes start at 0 and slots at 1: getNodeId at index 0 must be in slot 1, and
        // WriteDmaUart at index 48 in slot 49.
        EXPECT_EQ(op.slot, position - std::begin(order) + 1) << op.name;
    }

    // A double held the way nodes always are, destroyed through the interface.
    const ORVANetIfClientNodePtr node = std::make_shared<StrictMock<MockNode>>();
    // Expectations can be set only on the mock type, hence the cast down from the interface. The
    // call that follows goes through the interface pointer and reaches the mock by virtual
    // dispatch.
    EXPECT_CALL(static_cast<MockNode&>(*node), getNodeId()).WillOnce(Return(7u));
    EXPECT_EQ(node->getNodeId(), 7u);
}

TEST(NodeTargets, BoardAndEnclosureTargets)
{
    // An empty name and an omitted one must both leave out the slash. The id 4294967295 is the
    // largest 32-bit unsigned value; formatted as a signed number it would come out as -1.
    const struct {
        std::string target;
        const char* expected;
    } cases[] = {
        {util::makeBoardTarget(3, "AI0"), "BoardID3/AI0"},
        {util::makeBoardTarget(3, ""), "BoardID3"},
        {util::makeBoardTarget(3), "BoardID3"},
        {util::makeBoardTarget(4294967295u, "AcqProp"), "BoardID4294967295/AcqProp"},
        {util::makeEnclosureTarget(2), "EnclosureId2"},
        {util::makeEnclosureTarget(2, "Slot1"), "EnclosureId2/Slot1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.target, c.expected);
}

// Runs the free functions of util against one mock and checks three things: the target string they
// build, the arguments that reach the node, and the return code that comes back. The return codes
// are arbitrary markers, mostly different from call to call, so a forwarder that swallows or
// replaces a code is noticed.
TEST(NodeOperations, BuildTargetsAndForwardUnchanged)
{
    // A strict mock fails the test on a call that has no matching expectation, which is what
    // proves below that a rejected board id does not reach the node.
    StrictMock<MockNode> node;

    // Board and enclosure reads start from an empty answer.
    EXPECT_CALL(node, GetParamStruct_str("BoardID1/AI2", "range", ::testing::Eq(std::string())))
        .WillOnce(DoAll(SetArgReferee<2>("10 V"), Return(-5)));
    // The expectation above matches only an empty string, so the function has to clear this text
    // before it calls the node, not afterwards.
    std::string answer = "stale";
    // The code -5 comes back unchanged, and the text the node supplied is kept even though the
    // code is not 0.
    EXPECT_EQ(util::getBoardStruct(node, 1, "AI2", "range", answer), -5);
    EXPECT_EQ(answer, "10 V");
    EXPECT_CALL(node, GetParamStruct_str("EnclosureId0", "Serial", ::testing::Eq(std::string()))).WillOnce(Return(256));
    answer = "stale";
    // Without a name the target is just EnclosureId0. The mock only returns a code here and leaves
    // the answer alone, so the empty string checked next comes from the clearing done before the
    // call.
    EXPECT_EQ(util::getEnclosureStruct(node, 0, std::nullopt, "Serial", answer), 256);
    EXPECT_EQ(answer, "");

    // A board not below the count never reaches the node.
    EXPECT_CALL(node, getBoardCount()).WillRepeatedly(Return(2));
    // With a count of 2 the valid ids are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(util::setBoardStruct(node, 2, "AI0", "Used", "1"), 700009);
    // Taken as a signed int this id would be -1 and would pass a test for being below 2; the
    // comparison has to be unsigned.
    EXPECT_EQ(util::setBoardStruct(node, 4294967295u, "AI0", "Used", "1"), 700009);
    EXPECT_CALL(node, SetParamStruct_str("BoardID1/AI0", "Used", "1")).WillOnce(Return(0));
    EXPECT_EQ(util::setBoardStruct(node, 1, "AI0", "Used", "1"), 0);

    // The plain forwarders.
    EXPECT_CALL(node, GetParamStruct_str("System", "EnclosureCount", ::testing::Eq(std::string("in"))))
        .WillOnce(DoAll(SetArgReferee<2>("1"), Return(0)));
    // Unlike the board and enclosure reads, this forwarder must not clear the answer: the
    // expectation matches only if "in" arrives at the node.
    answer = "in";
    EXPECT_EQ(util::getParamStruct(node, "System", "EnclosureCount", answer), 0);
    EXPECT_EQ(answer, "1");
    EXPECT_CALL(node, SetParamStruct_str("t", "i", "v")).WillOnce(Return(-7));
    EXPECT_EQ(util::setParamStruct(node, "t", "i", "v"), -7);
    EXPECT_CALL(node, SetParamXML_str("t", "i", "<d/>")).WillOnce(Return(11));
    EXPECT_EQ(util::setParamXml(node, "t", "i", "<d/>"), 11);
    int value = 0;
    // The matcher compares the address, so the forwarder must hand on the caller's own pointer and
    // not that of a local copy. Argument indexes start at 0, so SetArgPointee<2> writes 3 through
    // the third argument.
    EXPECT_CALL(node, GetParam_i32(1, 50, &value)).WillOnce(DoAll(SetArgPointee<2>(3), Return(0)));
    EXPECT_EQ(util::getParamI32(node, 1, 50, &value), 0);
    EXPECT_EQ(value, 3);
    EXPECT_CALL(node, SetParam_i32(1, 258, -4)).WillOnce(Return(12));
    EXPECT_EQ(util::setParamI32(node, 1, 258, -4), 12);
    EXPECT_CALL(node, restartServer()).WillOnce(Return(13));
    EXPECT_EQ(util::restartServer(node), 13);
    EXPECT_CALL(node, rebootSystem()).WillOnce(Return(14));
    EXPECT_EQ(util::rebootSystem(node), 14);
    // The two strings differ, so swapping address and mask in the forwarder would miss this
    // expectation.
    EXPECT_CALL(node, setIpConfig(2, "10.0.0.2", "255.0.0.0")).WillOnce(Return(15));
    EXPECT_EQ(util::setIpConfig(node, 2, "10.0.0.2", "255.0.0.0"), 15);
}

} // namespace
