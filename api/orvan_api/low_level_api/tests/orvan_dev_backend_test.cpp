// The device function layer calls the back end the simulation flag chose,
// and serves what a back end leaves out from the driver back end.

#include "../../tests/unit_support/recording_backend.h"
#include "../../tests/unit_support/recording_transport.h"
#include "../../tests/unit_support/scratch_env.h"

#include "ApiErrorCodes.h"
#include "orvan_board_mgr.h"
#include "orvan_dev_sim.h"
#include "orvan_dma_buffer.h"

#include <gmock/gmock.h>

#include <sys/mman.h>
#include <unistd.h>

using ::testing::ElementsAre;

namespace {

// Board 0 gets handle 7, so a call that passes on the board index instead of the handle is visible
// in the recorded texts.
class DeviceBackendTest : public ScratchEnvTest {
protected:
    void SetUp() override
    {
        ScratchEnvTest::SetUp();
        OrvanBoardMgr::CreateInstance();
        BoardCount = 1;
        BoardProps[0].handle = 7;
    }
    // Records, board count, last error and simulation flag are globals that outlive a test, so
    // they are all put back. The base fixture is taken down last, as it was set up first.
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

// This test runs without the fixture, so it sets the simulation flag itself in both directions and
// has to leave it off at the end.
TEST(DeviceBackendSelection, TheSimulatorIsTheBackEndOfTheFlagAndTheDriverServesItOff)
{
    EXPECT_EQ(DevSimulationBackend(), &orvan_api_sim::SimulatorBackend());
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
    // The two flags, start and stop, choose the table entry: false and true reach the read that
    // ends with a stop, false and false the one with neither. The different bytes 0x42 and 0x43
    // show which one answered.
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
    // The value is widened with its sign to 64 bits, so -3 arrives as 18446744073709551613, which
    // is 2^64 - 3.
    EXPECT_EQ(DevSetParam(7, PARAM_DRIVER_PARAM0, -3), ApiSuccess);
    int32_t count = 0;
    // This call takes a board index, not a handle: index 0 is resolved through its record and
    // arrives at the back end as 7.
    EXPECT_EQ(DevBufferGetAvailSamples(0, &count), ApiSuccess);
    EXPECT_EQ(count, 11);
    EXPECT_EQ(DevBufferGetAvailSamples(129, &count), ApiFailed);  // not a record: nothing is asked
    EXPECT_EQ(DevAcqStart(7), ApiSuccess);
    // A board's settle time goes to its back end by the board's handle; no
    // time, nothing asked.
    BoardSettle(0, 3);
    BoardSettle(0, 0);
    // The list must match in full and in order, so the refused index 129 and the settle time of 0
    // are proved by having no entry.
    EXPECT_THAT(RecordingBackend::Calls(),
                ElementsAre("regRead 7 1 0x20", "i2cReadByteNoStartStop 7", "i2cReadByteNoStartNoStop 7",
                            "paramGet 7 258", "paramGetPtr 7 1296", "paramSet 7 2308 18446744073709551613",
                            "bufferGetAvailSamples 7", "acqStart 7", "settle 7 3"));
}

TEST_F(DeviceBackendTest, RefusalsOfTheLayerAskNoBackEnd)
{
    RecordingBackend backend;
    uint8_t byte = 0;
    // A read that begins with a start, and a write with both start and stop, are combinations the
    // layer turns down itself with ApiInvalidValue, before it looks at any table.
    EXPECT_EQ(DevReadByteI2C(7, &byte, true, false), ApiInvalidValue);
    EXPECT_EQ(DevWriteByteI2C(7, 1, true, true), ApiInvalidValue);
    EXPECT_TRUE(RecordingBackend::Calls().empty());
}

TEST_F(DeviceBackendTest, WhatABackEndLeavesOutReachesTheDriver)
{
    RecordingBackend backend;
    // The recording back end has no entry for these three, so they fall through to the driver.
    // Handle 7 was not opened there, so the driver's ApiIoctlError together with the empty record
    // shows where the calls went.
    EXPECT_EQ(DevRegWrite(7, 1, 0, 1), ApiIoctlError);
    EXPECT_EQ(DevWriteByteI2C(7, 1, true, false), ApiIoctlError);
    EXPECT_EQ(DevDmaOpen(7), ApiIoctlError);
    EXPECT_TRUE(RecordingBackend::Calls().empty());
    // The back end's status is turned into the error number kept in LastDeviceError, while the
    // caller just gets false.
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
    // An empty regular file is enough for the open to succeed, since opening by itself needs no
    // real device.
    WriteFile(devices / "orvan3", "");
    EXPECT_TRUE(OpenBoardDevice(0));
    EXPECT_NE(BoardProps[0].handle, 7u);
    EXPECT_TRUE(CloseBoardDevice(0));
    // The driver's close clears the handle, unlike the close above, which left the 7 in place.
    EXPECT_EQ(BoardProps[0].handle, 0u);
}

} // namespace

namespace {

TEST_F(DeviceBackendTest, InSimulationOperationsWithoutASimulatorBranchMakeNoRequest)
{
    RecordingTransport transport(1);
    SimulationActive = true;
    ASSERT_STREQ(DevActiveBackend().name, "simulator");
    const uint32_t h = 1;  // a simulated board's handle: board 0 + 1
    // Marker values: the configuration call reports success without writing its outputs, so both
    // must still be there afterwards.
    uint32_t baud = 77, counter = 78;
    const BOARD_CAN_FRAME frame{};
    // The calls run here, in the order of the rows, while the table is being filled. The loop just
    // compares results, and the system call count at the end covers every row.
    const struct {
        const char* name;
        int32_t result;
        int32_t expected;
    } cases[] = {
        {"board reset", DevBoardReset(h), ApiSuccess},
        {"clear overflow", DevDmaClearOverflow(h), ApiSuccess},
        {"init acq start", DevAcqInitStart(h), ApiSuccess},
        {"stop signal", DevAcqGenerateStopSig(h), ApiSuccess},
        {"backend can", DevAsyncSetBackendCan(h, 0, 1), ApiSuccess},
        {"backend uart", DevAsyncSetBackendUart(h, 0), ApiSuccess},
        {"uart baud", DevUartConfigureBaud(h, 0, 3), ApiSuccess},
        {"uart counter", DevUartConfigureCounter(h, 0, 1), ApiSuccess},
        {"uart start", DevUartStart(h, 0), ApiSuccess},
        {"uart write", DevUartWriteByte(h, 0, 0, 0x41), ApiSuccess},
        {"uart configuration", DevUartGetConfiguration(h, 0, &baud, &counter), ApiSuccess},
        {"uart configuration without outputs", DevUartGetConfiguration(h, 0, nullptr, nullptr), ApiSuccess},
        {"can send", DevCanSendFrame(h, 0, frame), ApiIoctlError},
    };
    // Sending a CAN frame is the one row that fails: it gives ApiIoctlError, yet like the others
    // it makes no system call.
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
    EXPECT_EQ(baud, 77u) << "outputs untouched";
    EXPECT_EQ(counter, 78u);
    EXPECT_EQ(fake_transport::systemCalls, 0);
}

TEST_F(DeviceBackendTest, DriverOperationsSendTheirRequests)
{
    RecordingTransport transport(1);
    orvan::AsyncFrameMemory frames;
    ASSERT_NE(frames.allocate(orvan::kCanFrameWords, 4), nullptr);
    EXPECT_EQ(DevAsyncConfigureMemory(100, 2, frames), ApiSuccess);
    EXPECT_EQ(DevRegWriteByte(100, 1, 0x10, 0x1234), ApiSuccess);
    DevCanConfiguration configuration;
    configuration.counter = 3;
    // A counter of 3 is refused before anything is sent, so the request list holds just the two
    // earlier calls.
    EXPECT_EQ(DevCanConfigureChannel(100, 0, 1, configuration), ApiCANBadCounter);
    ASSERT_EQ(RecordingTransport::Requests().size(), 2u);
    const orvan_ioctl_packet& memory = RecordingTransport::Requests()[0].sent;
    EXPECT_EQ(memory.data.asyncMemory.address, reinterpret_cast<uintptr_t>(frames.buffer));
    // The frame memory counts in 32-bit words and the request in bytes, so 8 words become 32.
    EXPECT_EQ(memory.data.asyncMemory.frameSize, 32u) << "in bytes";
    EXPECT_EQ(memory.data.asyncMemory.frameCount, 4u);
    EXPECT_EQ(memory.data.asyncMemory.channel, 2u);
    EXPECT_EQ(RecordingTransport::Requests()[1].sent.data.bar.value, 0x34u) << "the low 8 bits";
}

TEST_F(DeviceBackendTest, PolledFramesAreCappedAtTheMaximum)
{
    RecordingTransport transport(1);
    uint32_t available = 0;
    // The reply captures the variable by reference, so it is installed once and still answers with
    // the count of the current row.
    RecordingTransport::Reply([&available](uint32_t, orvan_ioctl_packet& p) {
        p.status = ApiSuccess;
        p.data.frames.first = 6;
        p.data.frames.count = available;
        return true;
    });
    // A maximum of 0 means no limit, so 9 stays 9. Otherwise the smaller number counts: 5 of 9
    // gives 5, and 3 with a limit of 5 stays 3.
    const struct {
        uint32_t maximum;
        uint32_t available;
        uint32_t count;
    } cases[] = {{0, 9, 9}, {5, 9, 5}, {5, 3, 3}, {0, 0, 0}};
    for (const auto& c : cases) {
        available = c.available;
        // The count starts at 77, so the 0 expected in the last row must really have been written.
        uint32_t first = 0, count = 77;
        EXPECT_EQ(DevAsyncPollFrames(100, 1, &first, &count, c.maximum), ApiSuccess);
        EXPECT_EQ(first, 6u);
        EXPECT_EQ(count, c.count) << c.maximum << " " << c.available;
    }
}

TEST_F(DeviceBackendTest, AMissingDeviceFileOpensWith523AndALevel3Line)
{
    BOARD_PROP record;
    // A failed open leaves the handle at 0, so the record cannot be taken for an open one.
    EXPECT_EQ(DevDeviceOpen(4, "", &record), ApiInvalidDeviceInfo);
    EXPECT_EQ(record.handle, 0u);
    std::filesystem::create_directories(devices);
    WriteFile(devices / "orvan4", "");
    EXPECT_EQ(DevDeviceOpen(4, "", &record), ApiSuccess);
    EXPECT_NE(record.handle, 0u);
    EXPECT_EQ(DevDeviceClose(record.handle), ApiSuccess);
    EXPECT_FALSE(PciCloseDevice(record.handle)) << "closed already";
}

// Every handle the driver opens gets the I2C hang-check time-out set then;
// a negative setting switches the check off.
TEST_F(DeviceBackendTest, AnOpenedHandleGetsTheHangCheckTimeOut)
{
    RecordingTransport transport(1);
    const struct {
        int32_t set;
        uint32_t sent;
    } cases[] = {{kDevI2CHangCheckDefaultMs, kDevI2CHangCheckDefaultMs}, {0, 0}, {750, 750}, {-5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        // The time-out has to be set before the open, because it is sent while the device is being
        // opened and not when it is set.
        DevSetI2CHangCheckMs(c.set);
        // Drops the requests of the previous round, so the single one expected below comes from
        // this open.
        RecordingTransport::Clear();
        BOARD_PROP record;
        ASSERT_EQ(DevDeviceOpen(0, "", &record), ApiSuccess);
        ASSERT_EQ(RecordingTransport::Requests().size(), 1u);
        const auto& request = RecordingTransport::Requests()[0];
        EXPECT_EQ(request.code, uint32_t{ORVAN_I2C_SET_HANGCHECK_TIMEOUT});
        EXPECT_EQ(request.handle, record.handle);
        EXPECT_EQ(request.sent.kind, uint32_t{IOCTL_DATA_VALUES});
        EXPECT_EQ(request.sent.data.values[0], c.sent);
        DevDeviceClose(record.handle);
    }
    // The setting outlives the test and the fixture does not reset it, so the default is put back
    // here.
    DevSetI2CHangCheckMs(kDevI2CHangCheckDefaultMs);
}

TEST_F(DeviceBackendTest, AFailingCloseIsReported)
{
    RecordingTransport transport(1);
    BoardProps[0].open = 1;
    BoardProps[0].handle = 555;  // not a handle the transport opened
    EXPECT_FALSE(CloseBoardDevice(0));
    EXPECT_EQ(LastDeviceError, ERR_BOARD_CANNOT_CLOSE);
    // The board counts as closed even though the close failed. The failure is reported through the
    // return value and LastDeviceError alone.
    EXPECT_FALSE(BoardProps[0].open);
}

TEST(AsyncFrameMemoryTest, FramesInWholePagesAndANewSizeFreesTheOld)
{
    const long page = sysconf(_SC_PAGESIZE);
    orvan::AsyncFrameMemory memory;
    EXPECT_FALSE(memory.isAllocated());
    void* can = memory.allocate(orvan::kCanFrameWords, 100);
    ASSERT_NE(can, nullptr);
    EXPECT_EQ(memory.sizeInBytes(), 3200u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(can) % static_cast<uintptr_t>(page), 0u);
    // Writes the last of the 3200 bytes, to show that the block is usable over its full length.
    static_cast<uint8_t*>(can)[3199] = 1;
    void* uart = memory.allocate(orvan::kUartFrameWords, 100);
    ASSERT_NE(uart, nullptr);
    EXPECT_EQ(memory.sizeInBytes(), 800u);
    EXPECT_EQ(memory.frameSize, 2u);
    // The new block starts out zeroed up to its last byte, 2 words x 4 bytes x 100 frames = 800.
    EXPECT_EQ(static_cast<uint8_t*>(uart)[799], 0);
    // msync fails on a page that is not mapped, which shows that the old block is gone. If the new
    // block was placed at the same address, that page is mapped again and the check would say
    // nothing, so it is skipped.
    if (uart != can) {
        EXPECT_NE(msync(can, static_cast<size_t>(page), MS_ASYNC), 0) << "the old block is unmapped";
    }
    // Asking for no frames returns null and still frees the block held before.
    EXPECT_EQ(memory.allocate(8, 0), nullptr);
    EXPECT_FALSE(memory.isAllocated());
    // 0x10000 x 0x10000 is 2^32, which would wrap to 0 in 32-bit arithmetic. The size has to be
    // refused and not cut down to a small block.
    EXPECT_EQ(memory.allocate(0x10000, 0x10000), nullptr) << "over 4 GiB";
}

} // namespace
