// The exported functions as a client sees them, before and around the
// library's start.

#include "api_process.h"
#include "client_codes.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

TEST_F(ApiProcessTest, OnlyTheExportsAreVisible)
{
    // SetUp resolved all 34; internal functions are not reachable.
    for (const char* name : {"ErrorConstantToString", "InternalSetParam_i32", "VantI2C_ReadNoStartStop",
                             "LogWrite", "BoardCount"})
        EXPECT_EQ(Symbol(name), nullptr) << name;
}

// The expected strings pin three layouts: small codes add four hex digits, so 261 gives 0x0105;
// negative codes print the minus, a space and the digits; large positive ones print plain decimal.
// A code without a name gets a fixed text that leaves the number out.
TEST_F(ApiProcessTest, ErrorTextsThroughTheExport)
{
    EXPECT_STREQ(api.VantErrorConstantToString(261), "ERR_BOARD_NOT_OPEN (0x0105)");
    EXPECT_STREQ(api.VantErrorConstantToString(-400000), "WARNING_LAST_CONFIG_NOT_FOUND (- 400000)");
    EXPECT_STREQ(api.VantErrorConstantToString(230001), "ERROR_BUFFER_TOO_SMALL (230001)");
    EXPECT_STREQ(api.VantErrorConstantToString(12345), "ERROR_NOT_KNOWN");
    // EXPECT_EQ on two const char pointers compares addresses, not characters. Asking twice for
    // one code must therefore return the same stored string; text built anew for each call would
    // fail here.
    EXPECT_EQ(api.VantErrorConstantToString(768), api.VantErrorConstantToString(768));
}

TEST_F(ApiProcessTest, ErrorTextsFromManyThreadsOnFirstUse)
{
    // Sized before the threads start and not resized afterwards, so each thread writes its own
    // element without a lock.
    std::vector<const char*> seen(12);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing i while earlier threads
    // run. Even slots ask for 0 and odd ones for 100007, so two different texts are requested
    // concurrently.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = api.VantErrorConstantToString(i % 2 ? 100007 : 0); });
    // Joining first makes the threads' writes visible to the checks below.
    for (auto& t : threads)
        t.join();
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_STREQ(seen[i], i % 2 ? "ERR_PARAM_INVALID (100007)" : "ERR_NONE (0)");
}

TEST_F(ApiProcessTest, BoardCallsBeforeStartAnswer256AndLeaveOutputsAlone)
{
    // Several calls below share this variable as their output, so a single write by one of them
    // shows up in the check for 4711.
    int value = 4711;
    int64_t wide = 4711;
    BOARD_CAN_FRAME frames[2];
    std::memset(frames, 0xAB, sizeof frames);
    // Only a recognisable non-null pointer value, compared later and not dereferenced by the test.
    BOARD_CAN_RAW_FRAME* raw = reinterpret_cast<BOARD_CAN_RAW_FRAME*>(&value);
    BOARD_UART_CHANNEL_PROP uart;
    std::memset(&uart, 0xCD, sizeof uart);
    const BOARD_UART_CHANNEL_PROP uartBefore = uart;
    UartFrame uartFrames[2] = {};

    // The calls run while this array is initialised, in the order listed. All of them are finished
    // before the first result or output is checked.
    const struct {
        const char* call;
        int rc;
    } cases[] = {
        {"VantSetParam_i32", api.VantSetParam_i32(0, kOpenBoard, 0)},
        {"VantSetParam_i32 reset", api.VantSetParam_i32(0, kResetBoard, 0)},
        {"VantGetParam_i32", api.VantGetParam_i32(0, kAvailableSamples, &value)},
        {"VantSetParam_i64", api.VantSetParam_i64(0, kStartAcquisition, 1)},
        {"VantGetParam_i64", api.VantGetParam_i64(0, kSampleCount, &wide)},
        {"VantOpenCAN", api.VantOpenCAN(0)},
        {"VantStartCAN", api.VantStartCAN(0, 0)},
        {"VantReadCAN", api.VantReadCAN(0, frames, 2, &value)},
        {"VantReadCANRawFrame", api.VantReadCANRawFrame(0, &raw, &value)},
        {"VantErrorCntCAN", api.VantErrorCntCAN(0, 0, &value)},
        {"VantOpenDmaUart", api.VantOpenDmaUart(0)},
        {"VantReadDmaUart", api.VantReadDmaUart(0, uartFrames, 2, &value)},
        {"VantGetChannelPropDmaUart", api.VantGetChannelPropDmaUart(0, 0, &uart)},
        {"VantWriteDmaUart", api.VantWriteDmaUart(0, uartFrames, 1, &value)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rc, 256) << c.call;
    EXPECT_EQ(value, 4711);
    EXPECT_EQ(wide, 4711);
    EXPECT_EQ(raw, reinterpret_cast<BOARD_CAN_RAW_FRAME*>(&value));
    EXPECT_EQ(frames[0].Port, 0xAB);
    EXPECT_EQ(std::memcmp(&uart, &uartBefore, sizeof uart), 0);
}

TEST_F(ApiProcessTest, CanChannelRecordsAreNotOffered)
{
    BOARD_CAN_CHANNEL_PROP prop;
    std::memset(&prop, 0x5A, sizeof prop);
    const BOARD_CAN_CHANNEL_PROP before = prop;
    // The library has not been started here, yet the answer is 100011 and not 256, for negative,
    // ordinary and large board numbers alike. The refusal depends on neither the start nor the
    // board.
    for (int board : {-1, 0, 5, 200}) {
        EXPECT_EQ(api.VantGetChannelPropCAN(board, 0, &prop), 100011);
        EXPECT_EQ(api.VantSetChannelPropCAN(board, 1, prop), 100011);
    }
    // A null record gets the same refusal, not the 100007 that other getters give for a null
    // output.
    EXPECT_EQ(api.VantGetChannelPropCAN(0, 0, nullptr), 100011);
    EXPECT_EQ(std::memcmp(&prop, &before, sizeof prop), 0);
}

TEST_F(ApiProcessTest, StartedWithoutBoardsBoardNumbersAreChecked)
{
    // Starts at a value no board count can have, so the 0 below must have been written by the
    // start.
    int count = -99;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    EXPECT_EQ(count, 0);
    int value = 7;
    // With no boards, both ends of the int range are out of range and answer 256, the same code as
    // before a start.
    EXPECT_EQ(api.VantGetParam_i32(-1, kAvailableSamples, &value), 256);
    EXPECT_EQ(api.VantSetParam_i32(2147483647, kResetBoard, 0), 256);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

TEST_F(ApiProcessTest, DeInitAnswersZeroAlsoTwice)
{
    // The first stop comes before any start; the start further down shows that these extra stops
    // do not prevent a later one.
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    int count = 0;
    EXPECT_EQ(api.VantDriverInit(&count), 0);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

TEST_F(ApiProcessTest, NullOutputPointersAnswer100007)
{
    char target[] = "driver/api";
    char item[] = "version";
    char var[] = "x";
    // No start has succeeded here, so 100007 also shows that pointers are checked before the
    // library's state: the same VantGetParam_i32 call with a valid pointer answers 256 before a
    // start. Two entries pass a null target instead, which puts input strings under the same rule.
    const struct {
        const char* call;
        int rc;
    } cases[] = {
        {"VantDriverInit", api.VantDriverInit(nullptr)},
        {"VantGetParam_i32", api.VantGetParam_i32(0, kAvailableSamples, nullptr)},
        {"VantGetParam_i64", api.VantGetParam_i64(0, kSampleCount, nullptr)},
        {"VantGetParamStruct_strLEN", api.VantGetParamStruct_strLEN(target, item, nullptr)},
        {"VantGetParamXML_strLEN", api.VantGetParamXML_strLEN(target, item, nullptr)},
        {"VantGetParamStruct_str", api.VantGetParamStruct_str(target, item, nullptr, 10)},
        {"VantGetParamXML_str", api.VantGetParamXML_str(target, item, nullptr, 10)},
        {"VantGetParamStruct_str target", api.VantGetParamStruct_str(nullptr, item, var, sizeof var)},
        {"VantSetParamStruct_str", api.VantSetParamStruct_str(target, item, nullptr)},
        {"VantSetParamXML_str", api.VantSetParamXML_str(nullptr, item, var)},
        {"VantReadCAN", api.VantReadCAN(0, nullptr, 4, nullptr)},
        {"VantReadCANRawFrame", api.VantReadCANRawFrame(0, nullptr, nullptr)},
        {"VantErrorCntCAN", api.VantErrorCntCAN(0, 0, nullptr)},
        {"VantWriteCAN", api.VantWriteCAN(0, nullptr, 3, nullptr)},
        {"VantReadDmaUart", api.VantReadDmaUart(0, nullptr, 4, nullptr)},
        {"VantReadDmaUartRawFrame", api.VantReadDmaUartRawFrame(0, nullptr, nullptr)},
        {"VantGetChannelPropDmaUart", api.VantGetChannelPropDmaUart(0, 0, nullptr)},
        {"VantWriteDmaUart", api.VantWriteDmaUart(0, nullptr, 2, nullptr)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rc, 100007) << c.call;
}

TEST_F(ApiProcessTest, CopyRuleOfTheStringGetters)
{
    char target[] = "no/such/target";
    char item[] = "anything";
    // num 0: always too small, the buffer is not touched.
    char untouched[8] = "abcdefg";
    // The target does not exist, but the size code wins over the 100008 that the same request
    // gives once there is room.
    EXPECT_EQ(api.VantGetParamStruct_str(target, item, untouched, 0), 230001);
    EXPECT_EQ(api.VantGetParamXML_str(target, item, untouched, 0), 230001);
    EXPECT_STREQ(untouched, "abcdefg");
    // A failing worker's short result is still copied back (the string
    // worker empties its result on an error), and its own code is returned.
    char buffer[8] = "abcdefg";
    EXPECT_EQ(api.VantGetParamStruct_str(target, item, buffer, 4), 100008);
    EXPECT_STREQ(buffer, "");
    char xml[8] = "abcdefg";
    // One byte is the smallest size that works, since the empty result still needs its terminator.
    EXPECT_EQ(api.VantGetParamXML_str(target, item, xml, 1), 100008);
    EXPECT_STREQ(xml, "");
}
