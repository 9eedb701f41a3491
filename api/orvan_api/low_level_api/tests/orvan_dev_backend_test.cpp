// The device function layer calls the back end the simulation flag chose,
// and serves what a back end leaves out from the driver back end.

#include "../../tests/unit_support/recording_backend.h"
#include "../../tests/unit_support/scratch_env.h"

#include "ApiErrorCodes.h"
#include "orvan_board_mgr.h"
#include "orvan_dev_sim.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

class DeviceBackendTest : public ScratchEnvTest {
protected:
    void SetUp() override
    {
        ScratchEnvTest::SetUp();
        OrvanBoardMgr::CreateInstance();
        BoardCount = 1;
        BoardProps[0].handle = 7;
    }
    void TearDown() override
    {
        for (auto& record : BoardProps)
            InitBoardProp(record);
        BoardCount = 0;
        LastDeviceError = 0;
        SimulationActive = false;
        OrvanBoardMgr::ReleaseInstance();
        ScratchEnvTest::TearDown();
    }
};

TEST(DeviceBackendSelection, TheSimulatorIsTheBackEndOfTheFlagAndTheDriverServesItOff)
{
    EXPECT_EQ(DevSimulationBackend(), &sim::SimulatorBackend());
    SimulationActive = false;
    EXPECT_STREQ(DevActiveBackend().name, "driver");
    EXPECT_TRUE(DevActiveBackend().usesDeviceFiles);
    uint32_t value = 1;
    // Handle 1 is no device the transport opened: refused without a system call.
    EXPECT_EQ(DevRegRead(1, 1, 0, &value), ApiIoctlError);
    SimulationActive = true;
    EXPECT_STREQ(DevActiveBackend().name, "simulator");
    EXPECT_FALSE(DevActiveBackend().usesDeviceFiles);
    EXPECT_EQ(DevBoardReset(1), ApiSuccess);
    SimulationActive = false;
    EXPECT_STREQ(DevActiveBackend().name, "driver");
}

TEST_F(DeviceBackendTest, OperationsReachTheChosenTableWithTheirArguments)
{
    RecordingBackend backend;
    uint32_t value = 0;
    EXPECT_EQ(DevRegRead(7, 1, 0x20, &value), ApiSuccess);
    EXPECT_EQ(value, 0xA5u);
    uint8_t byte = 0;
    EXPECT_EQ(DevReadByteI2C(7, &byte, false, true), ApiSuccess);
    EXPECT_EQ(byte, 0x42);
    EXPECT_EQ(DevReadByteI2C(7, &byte, false, false), ApiSuccess);
    EXPECT_EQ(byte, 0x43);
    int32_t narrow = 0;
    EXPECT_EQ(DevGetParam(7, PARAM_BUFFER_BLOCK_SIZE, &narrow), ApiSuccess);
    EXPECT_EQ(narrow, 7);  // the low 32 bits of the back end's answer
    uint64_t address = 5;
    EXPECT_EQ(DevGetParamPtr(7, PARAM_BUFFER_START_POS, &address), ApiSuccess);
    EXPECT_EQ(address, 0x1'0000'0000ull);  // an address beyond 32 bits is not cut
    EXPECT_EQ(DevSetParam(7, PARAM_DRIVER_PARAM0, -3), ApiSuccess);
    int32_t count = 0;
    EXPECT_EQ(DevBufferGetAvailSamples(0, &count), ApiSuccess);
    EXPECT_EQ(count, 11);
    EXPECT_EQ(DevBufferGetAvailSamples(129, &count), ApiFailed);  // not a record: nothing is asked
    EXPECT_EQ(DevAcqStart(7), ApiSuccess);
    EXPECT_THAT(RecordingBackend::Calls(),
                ElementsAre("regRead 7 1 0x20", "i2cReadByteNoStartStop 7", "i2cReadByteNoStartNoStop 7",
                            "paramGet 7 258", "paramGetPtr 7 1296", "paramSet 7 2308 18446744073709551613",
                            "bufferGetAvailSamples 7", "acqStart 7"));
}

TEST_F(DeviceBackendTest, RefusalsOfTheLayerAskNoBackEnd)
{
    RecordingBackend backend;
    uint8_t byte = 0;
    EXPECT_EQ(DevReadByteI2C(7, &byte, true, false), ApiInvalidValue);
    EXPECT_EQ(DevWriteByteI2C(7, 1, true, true), ApiInvalidValue);
    EXPECT_TRUE(RecordingBackend::Calls().empty());
}

TEST_F(DeviceBackendTest, WhatABackEndLeavesOutReachesTheDriver)
{
    RecordingBackend backend;
    EXPECT_EQ(DevRegWrite(7, 1, 0, 1), ApiIoctlError);
    EXPECT_EQ(DevWriteByteI2C(7, 1, true, false), ApiIoctlError);
    EXPECT_EQ(DevDmaOpen(7), ApiIoctlError);
    EXPECT_TRUE(RecordingBackend::Calls().empty());
    RecordingBackend::Answer(ApiInvalidParamId);
    int32_t value = 0;
    EXPECT_FALSE(GetDriverParam(0, PARAM_DRIVER_PARAM0, &value));
    EXPECT_EQ(LastDeviceError, ERR_INVALID_PARAM_ID);
}

TEST_F(DeviceBackendTest, DeviceFilesAreOpenedOnlyForABackEndThatUsesThem)
{
    BoardProps[0].deviceNumber = 3;  // no such device file
    {
        RecordingBackend backend;
        EXPECT_TRUE(OpenBoardDevice(0));
        EXPECT_EQ(BoardProps[0].handle, 7u);  // the record's handle is kept
        EXPECT_TRUE(CloseBoardDevice(0));
        EXPECT_EQ(BoardProps[0].handle, 7u);
    }
    EXPECT_FALSE(OpenBoardDevice(0));
    EXPECT_EQ(LastDeviceError, ERR_BOARD_NOT_OPEN);
    std::filesystem::create_directories(devices);
    WriteFile(devices / "orvan3", "");
    EXPECT_TRUE(OpenBoardDevice(0));
    EXPECT_NE(BoardProps[0].handle, 7u);
    EXPECT_TRUE(CloseBoardDevice(0));
    EXPECT_EQ(BoardProps[0].handle, 0u);
}

} // namespace
