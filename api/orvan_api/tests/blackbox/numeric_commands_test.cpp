// The numeric commands as a client sees them, on two simulated boards that
// a configuration file forces. The lock rule of the polling commands needs a
// call held inside the API mutex, which only an in-process test can arrange
// (top_level_api/commands/tests/CMDFunctions_lock_test.cpp).

#include "api_process.h"
#include "client_codes.h"

#include <cstdint>
#include <fstream>

namespace {

// The two entries become boards 0 and 1, so 2 is the first invalid board number below. The XML
// declaration has to be the very first text of the document, so the raw string opens with it and
// not with a line break.
constexpr const char* kConfiguration = R"(<?xml version="1.0"?>
<vtpxi_api_config>
  <Configuration>
    <Simulation>
      <SimulationMode>SIMMODE_FORCE</SimulationMode>
      <SimulatedBoards>
        <ID0><KEY BaseModel="0x1000001" BaseVersion="1" ConModel="0x2000001" ConVersion="1" FeatureSet="0"/><SerialNumber>1001</SerialNumber></ID0>
        <ID1><KEY BaseModel="0x1000001" BaseVersion="1" ConModel="0x2000001" ConVersion="1" FeatureSet="0"/><SerialNumber>1002</SerialNumber></ID1>
      </SimulatedBoards>
    </Simulation>
  </Configuration>
</vtpxi_api_config>
)";

class NumericCommandsTest : public ApiProcessTest {
protected:
    void SetUp() override
    {
        ApiProcessTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked for here before the library is called.
        if (HasFatalFailure())
            return;
        const std::filesystem::path folder = documents / "Vantelis" / "Orvan";
        std::filesystem::create_directories(folder);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the library starts and reads it.
        std::ofstream(folder / "vtpxi_api_config.xml") << kConfiguration;
        int count = 0;
        api.VantDriverInit(&count);
        // Two boards, counted negative because they are simulated.
        ASSERT_EQ(count, -2) << "the library did not set up the configuration's two simulated boards";
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after a failed SetUp, when the function pointer may still
        // be null.
        if (api.VantDriverDeInit)
            api.VantDriverDeInit();
        ApiProcessTest::TearDown();
    }

    int Set(int board, int command, int value = 0) { return api.VantSetParam_i32(board, command, value); }

    int Get(int board, int command, int& out) { return api.VantGetParam_i32(board, command, &out); }

    // Open means a command that needs an open board gets past the open check.
    bool IsOpen(int board)
    {
        // Any answer other than kBoardNotOpen counts as open, an invalid board number included, so
        // ask only about boards 0 and 1.
        int count = 0;
        return Get(board, kBlockCount, count) != kBoardNotOpen;
    }
};

} // namespace

TEST_F(NumericCommandsTest, BoardGuards)
{
    // The marker value shows that a refused read leaves the caller's variable untouched.
    int out = 12345;
    EXPECT_EQ(Set(2, kResetBoard), kInvalidBoardNo);
    EXPECT_EQ(Set(-1, kOpenBoard), kInvalidBoardNo);
    EXPECT_EQ(Get(2, kAcqState, out), kInvalidBoardNo);
    EXPECT_EQ(out, 12345);

    // 999 is no known command, yet a closed board answers kBoardNotOpen: the open check comes
    // before the command lookup.
    for (int command : {kResetBoard, kStartAcquisition, kBlockCount, 999})
        EXPECT_EQ(Set(0, command, 1), kBoardNotOpen) << command;
    for (int command : {kAcqState, kAvailableSamples, 999})
        EXPECT_EQ(Get(0, command, out), kBoardNotOpen) << command;
    EXPECT_EQ(out, 12345);

    Set(0, kOpenBoard);
    EXPECT_EQ(Set(0, 999), kInvalidParamId);
    EXPECT_EQ(Get(0, 999, out), kInvalidParamId);
    // Opening can be set but not read, so even on an open board the read answers as for an unknown
    // command.
    EXPECT_EQ(Get(0, kOpenBoard, out), kInvalidParamId);
    EXPECT_EQ(Get(1, 999, out), kBoardNotOpen) << "the other board stays closed";
}

TEST_F(NumericCommandsTest, OpenAndClose)
{
    EXPECT_EQ(Set(0, kCloseBoard), kWarningBoardNotOpen);
    Set(0, kOpenBoard);
    EXPECT_TRUE(IsOpen(0));
    EXPECT_FALSE(IsOpen(1));
    EXPECT_NE(Set(0, kCloseBoard), kWarningBoardNotOpen);
    EXPECT_FALSE(IsOpen(0));
    EXPECT_EQ(Set(0, kCloseBoard), kWarningBoardNotOpen);

    // No board 7 exists, but the all-boards commands still act on both boards instead of answering
    // kInvalidBoardNo.
    Set(7, kOpenAllBoards);
    EXPECT_TRUE(IsOpen(0));
    EXPECT_TRUE(IsOpen(1));
    Set(7, kCloseAllBoards);
    EXPECT_FALSE(IsOpen(0));
    EXPECT_FALSE(IsOpen(1));
}

TEST_F(NumericCommandsTest, StartAndStop)
{
    Set(1, kOpenBoard);
    ASSERT_TRUE(IsOpen(1));
    // Zero or a negative code passes and a positive one ends the test, since the steps below need
    // a running acquisition.
    ASSERT_LE(Set(1, kStartAcquisition), 0);
    EXPECT_EQ(Set(1, kStartAcquisition), kDaqAlreadyStarted);
    EXPECT_EQ(Set(1, kUpdateAcquisition), kCommandNotAllowed);
    EXPECT_LE(Set(1, kStopAcquisition), 0);
    EXPECT_EQ(Set(1, kStopAcquisition), kWarningDaqNotStarted);
}

TEST_F(NumericCommandsTest, BuffersBeforeAnyRingAndTheFixedAnswers)
{
    Set(0, kOpenBoard);
    ASSERT_TRUE(IsOpen(0));
    int out = 12345;
    EXPECT_EQ(Get(0, kStartPointer, out), kDmaNotAssigned);
    // Unlike the refusals in BoardGuards, this error does overwrite the output, with 0.
    EXPECT_EQ(out, 0);
    int64_t wide = 12345;
    EXPECT_EQ(api.VantGetParam_i64(0, kStartPointer, &wide), kDmaNotAssigned);
    EXPECT_EQ(wide, 0);
    // Set back to the marker, so that the 0 expected next must come from this call and not from
    // the one before.
    out = 12345;
    EXPECT_EQ(Get(0, kAvailableSamples, out), 0);
    EXPECT_EQ(out, 0);

    EXPECT_EQ(Set(0, kBlockCount, 0), kSetValue);
    EXPECT_EQ(Set(0, kBlockCount, 4), 0);
    EXPECT_EQ(Get(0, kBlockCount, out), 0);
    EXPECT_EQ(out, 4);
    // The count keeps only the low 32 bits: 4294967296 + 5 is accepted without an error and reads
    // back as 5.
    EXPECT_EQ(api.VantSetParam_i64(0, kBlockCount, (int64_t{1} << 32) + 5), 0);
    EXPECT_EQ(Get(0, kBlockCount, out), 0);
    EXPECT_EQ(out, 5);

    EXPECT_EQ(Get(0, kBoardSampleCount, out), kI32CalledInsteadOfI64);
    EXPECT_EQ(api.VantGetParam_i64(0, kBoardSampleCount, &wide), 0);
    EXPECT_EQ(wide, 0);
    EXPECT_EQ(Set(0, kAsyncPollingTime, 10), kWarningPollingTime);
    EXPECT_EQ(Set(0, kAsyncFrameSize, 10), kWarningFrameSize);
    EXPECT_EQ(Get(0, kAsyncFrameSize, out), kInvalidParamId);
}
