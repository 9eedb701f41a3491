// The I2C byte primitives: board guards, the start and stop flags each one
// hands to the device layer, and what a failed transfer answers and logs.

#include "../../tests/unit_support/i2c_bus_backend.h"
#include "../../tests/unit_support/memory_log.h"

#include "ApiErrorCodes.h"
#include "orvan_board_prop.h"
#include "orvan_i2c.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using ::testing::IsEmpty;

namespace {

struct Primitive {
    const char* name;
    bool read;
    int (*call)(int board, uint32_t data, int* out);
    const char* transfer;   // the device-layer operation it is served by
    const char* signature;  // the writes that log their data once more
};

const Primitive kPrimitives[] = {
    {"VantI2C_ReadNoStartNoStop", true, [](int b, uint32_t, int* out) { return VantI2C_ReadNoStartNoStop(b, out); },
     "RN", nullptr},
    {"VantI2C_ReadNoStartStop", true, [](int b, uint32_t, int* out) { return VantI2C_ReadNoStartStop(b, out); }, "RP",
     nullptr},
    {"VantI2C_WriteNoStartNoStop", false, [](int b, uint32_t d, int*) { return VantI2C_WriteNoStartNoStop(b, d); },
     "WN", nullptr},
    {"VantI2C_WriteNoStartStop", false, [](int b, uint32_t d, int*) { return VantI2C_WriteNoStartStop(b, d); }, "WP",
     "int __stdcall VantI2C_WriteNoStartStop(int,int)"},
    {"VantI2C_WriteStartNoStop", false, [](int b, uint32_t d, int*) { return VantI2C_WriteStartNoStop(b, d); }, "WS",
     "int __stdcall VantI2C_WriteStartNoStop(int,int)"},
};

// Two detected boards: board 0 open (handle 7), board 1 closed.
class I2CPrimitivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BoardCount = 2;
        BoardProps[0].open = 1;
        BoardProps[0].handle = 7;
        BoardProps[1].handle = 8;
    }
    void TearDown() override
    {
        for (auto& record : BoardProps)
            InitBoardProp(record);
        BoardCount = 0;
    }

    I2CBusBackend backend;
};

TEST_F(I2CPrimitivesTest, BoardGuardsAnswerBeforeAnyTransfer)
{
    const struct {
        int boards;
        int board;
        bool nullOut;
        int32_t result;
    } cases[] = {
        {0, 0, false, ERR_BOARD_NOT_FOUND},   {2, 2, false, ERR_INVALID_BOARD_NO}, {2, -1, false, ERR_INVALID_BOARD_NO},
        {2, 1, false, ERR_BOARD_NOT_OPEN},    {0, 0, true, ERR_BOARD_NOT_FOUND},   {2, 1, true, ERR_BOARD_NOT_OPEN},
    };
    for (const Primitive& p : kPrimitives) {
        for (const auto& c : cases) {
            BoardCount = c.boards;
            int out = -5;
            EXPECT_EQ(p.call(c.board, 0x12, c.nullOut ? nullptr : &out), c.result)
                << p.name << " board " << c.board << " of " << c.boards;
            EXPECT_EQ(out, -5) << p.name;
        }
    }
    // A read into nothing on an open board.
    BoardCount = 2;
    for (const Primitive& p : kPrimitives) {
        if (p.read) {
            EXPECT_EQ(p.call(0, 0, nullptr), ERR_PARAM_INVALID) << p.name;
        }
    }
    EXPECT_THAT(I2CBusBackend::Bus().transfers, IsEmpty());
}

TEST_F(I2CPrimitivesTest, EachPrimitiveUsesItsOwnStartAndStopFlagsAndLogsNothingOnSuccess)
{
    DevLogCapture log(LOG_FUNC_CALLS);
    std::vector<std::string> expected;
    for (const Primitive& p : kPrimitives) {
        int out = -5;
        EXPECT_EQ(p.call(0, 0x1A5, &out), ERR_NONE) << p.name;
        // A read stores the byte zero-extended: the idle bus reads 0xFF.
        EXPECT_EQ(out, p.read ? 0xFF : -5) << p.name;
        expected.push_back(std::string(p.transfer) + (p.read ? " 7" : " 7 A5"));
    }
    EXPECT_EQ(I2CBusBackend::Bus().transfers, expected);
    EXPECT_EQ(log.text(), "");
}

TEST_F(I2CPrimitivesTest, AFailedTransferAnswers776AndLogsItUnderThePrimitivesName)
{
    // The argument texts are collected only at the lowest threshold; the
    // writes with a signature name log their data in a record of its own
    // whenever that record is written.
    for (const int32_t threshold : {LOG_FUNC_CALLS, LOG_DEVELOPER_DEBUG, LOG_COMMAND}) {
        for (const Primitive& p : kPrimitives) {
            DevLogCapture log(threshold);
            I2CBusBackend::Bus().status = ApiFailed;
            int out = -5;
            EXPECT_EQ(p.call(0, 0x1A5, &out), ERR_SET_VALUE) << p.name;
            EXPECT_EQ(out, -5) << p.name;

            const auto records = log.records();
            if (threshold == LOG_COMMAND) {
                EXPECT_THAT(records, IsEmpty()) << p.name;
                continue;
            }
            ASSERT_EQ(records.size(), p.signature ? 2u : 1u) << p.name << " at " << threshold;
            EXPECT_EQ(records[0].tag, "orvan_api.cpp");
            EXPECT_EQ(records[0].level, "*E*");
            EXPECT_EQ(records[0].message, ErrorConstantToString(ERR_SET_VALUE));
            std::string head = std::string(p.name) + "(";
            if (threshold == LOG_FUNC_CALLS)
                head += p.read ? " int nBoardNo = 0, int* pData =  (0x" : " int nBoardNo = 0, uint32 nData = 0x000001A5,)";
            EXPECT_EQ(records[0].head.substr(0, head.size()), head) << p.name << " at " << threshold;
            if (threshold != LOG_FUNC_CALLS) {
                EXPECT_EQ(records[0].head, std::string(p.name) + "()");
            }
            if (p.signature) {
                EXPECT_EQ(records[1].tag, "orvan_api.cpp");
                EXPECT_EQ(records[1].level, "Dbg");
                EXPECT_EQ(records[1].head, std::string(p.signature) + "()");
                EXPECT_EQ(records[1].message, " uint32 nData = 0x000001A5,") << p.name << " at " << threshold;
            }
        }
    }
}

} // namespace

// Another client took the clock source between this thread's selection
// and its start (786): the start takes the clock source again and goes
// through; without a selection of its own on that handle, or when it is
// taken every time, the 786 stays the answer.
TEST_F(I2CPrimitivesTest, AStartWhoseClockSourceWasTakenTakesItAgain)
{
    constexpr uint32_t kBus10 = 0x4000000u;
    const struct {
        const char* name;
        uint32_t selectedOn; // the handle of this thread's selection
        int taken;
        int32_t answer;
        size_t selections; // bus entries of the transcript
        size_t starts;
    } cases[] = {
        {"taken twice", 7, 2, ApiSuccess, 3, 3},
        {"selected on another handle", 8, 2, 786, 1, 1},
        {"taken every time", 7, 1000, 786, 201, 201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.Bus() = i2c_bus::Bus{};
        ASSERT_EQ(DevRegWrite(c.selectedOn, 1, 0x50, kBus10), ApiSuccess);
        backend.Bus().takenStarts = c.taken;
        EXPECT_EQ(DevWriteByteI2C(7, 0xA0, true, false), c.answer);
        const auto& transcript = I2CBusBackend::Transcript();
        EXPECT_EQ(static_cast<size_t>(std::count(transcript.begin(), transcript.end(), "bus 04000000")), c.selections);
        const auto& transfers = backend.Bus().transfers;
        EXPECT_EQ(static_cast<size_t>(std::count(transfers.begin(), transfers.end(), "WS 7 A0")), c.starts);
    }
}
