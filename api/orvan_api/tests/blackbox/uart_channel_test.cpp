// A simulated board with a UART (the GPS board of the catalogue) as a client
// sees it: the default configuration applies to its UART channel, the
// channel's items answer through the string interface, the UART update
// answers, and the DMA-UART functions open, start, send, read, stop and
// close its UART.

#include "simulated_system.h"

#include <string>

namespace {

constexpr char kGpsBoardConfig[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vtpxi_api_config><Configuration>"
    "<Logger><LogLevel>LogOnError</LogLevel><LogType>Normal</LogType><LogAppend>Append</LogAppend>"
    "<LogFile>VantOrvan_Dev.log</LogFile><CmdLogFile>VantOrvan.log</CmdLogFile></Logger>"
    "<Misc><ResultType>Verbose</ResultType></Misc>"
    "<Simulation><SimulationMode>SIMMODE_FORCE</SimulationMode><SimulatedBoards>"
    "<ID0><KEY BaseModel=\"0x03187405\" BaseVersion=\"0x00100\" ConModel=\"0x04187410\" ConVersion=\"0x00100\"/>"
    "<SerialNumber>0x10000021</SerialNumber></ID0>"
    "</SimulatedBoards></Simulation></Configuration></vtpxi_api_config>\n";

class UartChannelTest : public SimulatedSystemTest {
protected:
    void SetUp() override
    {
        SimulatedSystemTest::SetUp();
        WriteConfig(kGpsBoardConfig);
        int count = 0;
        ASSERT_EQ(api.VantDriverInit(&count), 0);
        ASSERT_EQ(count, -1);
        // The open applies the default configuration to every channel family
        // of the board; only the UART's part is looked at here.
        api.VantSetParam_i32(0, kOpenBoard, 0);
        int rc = -1;
        ASSERT_EQ(Get("BoardId0", "boardname", rc), "ORVAN-VGPS");
    }
    void TearDown() override
    {
        api.VantDriverDeInit();
        SimulatedSystemTest::TearDown();
    }
};

TEST_F(UartChannelTest, TheDefaultConfigurationAppliesToTheUart)
{
    int rc = -1;
    const std::string results = Get("BoardId0", "configresult", rc);
    ASSERT_EQ(rc, 0);
    const size_t begin = results.find("<UART0>");
    const size_t end = results.find("</UART0>");
    ASSERT_NE(begin, std::string::npos) << results;
    ASSERT_NE(end, std::string::npos) << results;
    const std::string uart = results.substr(begin, end - begin);
    EXPECT_NE(uart.find("<Mode>OK</Mode>"), std::string::npos) << uart;
    EXPECT_NE(uart.find("<Used>OK</Used>"), std::string::npos) << uart;
    EXPECT_EQ(uart.find("Error"), std::string::npos) << uart;
    EXPECT_EQ(uart.find("Warning"), std::string::npos) << uart;
    EXPECT_EQ(Get("BoardId0/uart0", "Mode", rc), "NMEA");
    EXPECT_EQ(rc, 0);
}

TEST_F(UartChannelTest, ItemsCheckAgainstTheBoardsModes)
{
    const struct {
        const char* item;
        const char* value;
        int rc;
        const char* readBack;
    } cases[] = {
        {"Mode", "Raw", 0, "Raw"},
        {"Mode", "Text", 281112, "Raw"},
        {"Used", "True", 0, "True"},
        {"Used", "Sometimes", 282012, "True"},
        // The raw mode's defaults; its rates and counters; it selects no
        // sentences.
        {"BaudRate", "115200", 0, "115200"},
        {"SyncCounter", "1 MHzcount", 0, "1 MHzcount"},
        {"BaudRate", "9600", 0, "9600"},
        {"BaudRate", "4800", 283012, "9600"},
        {"SyncCounter", "none", 0, "none"},
        {"SyncCounter", "10 MHzcount", 282312, "none"},
        {"gga_updaterate", "1", -282210, "PARAM_NOT_USED"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(api.VantSetParamStruct_str("BoardId0/uart0", c.item, c.value), c.rc) << c.item << " " << c.value;
        int rc = -1;
        EXPECT_EQ(Get("BoardId0/uart0", c.item, rc), c.readBack) << c.item;
        EXPECT_EQ(rc, 0);
    }
}

// The board has one UART channel: a channel at or beyond the count and the
// group answer their codes for setters and getters and change nothing.
TEST_F(UartChannelTest, ChannelsTheBoardDoesNotHaveAreRefused)
{
    const struct {
        const char* target;
        const char* item;
        const char* value;
        int rc;
    } cases[] = {
        {"BoardId0/UART0", "Used", "True", 0},
        {"BoardId0/UART1", "Used", "False", 140012},
        {"BoardId0/UART1", "BaudRate", "fast", 140012},
        {"BoardId0/UART5", "Used", "False", 140012},
        {"BoardId0/UART100001", "Used", "False", 140012},
        {"BoardId0/UARTGrp", "Mode", "Raw", 100011},
        {"BoardId0/UARTGrp", "Used", "False", 100011},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.item);
        EXPECT_EQ(api.VantSetParamStruct_str(c.target, c.item, c.value), c.rc);
        int rc = -1;
        const std::string text = Get(c.target, c.item, rc);
        EXPECT_EQ(rc, c.rc);
        if (c.rc != 0)
            EXPECT_EQ(text, "");
    }
    int rc = -1;
    EXPECT_EQ(Get("BoardId0/UART0", "Used", rc), "True") << "no refused call reached channel 0";
    EXPECT_EQ(Get("BoardId0/UART0", "Mode", rc), "NMEA");
    EXPECT_EQ(api.VantSetParamStruct_str("BoardId0/UARTall", "Used", "False"), 0);
    EXPECT_EQ(Get("BoardId0/UART0", "Used", rc), "False");
}

TEST_F(UartChannelTest, TheUpdateAnswers0AndLeavesTheUartClosed)
{
    // NMEA mode with the board's receiver: the sentence selection is sent
    // (the simulator takes every byte), the bit rate is not searched.
    int rc = -1;
    ASSERT_EQ(Get("BoardId0/uart0", "Mode", rc), "NMEA");
    EXPECT_EQ(api.VantSetParam_i32(0, kUpdateUart, 100000), 0);
    EXPECT_EQ(api.VantStartDmaUart(0, 0), 1031) << "closed again";
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/uart0", "Mode", "Raw"), 0);
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/uart0", "SyncCounter", "none"), 0);
    EXPECT_EQ(api.VantSetParam_i32(0, kUpdateUart, 0), 0);
    EXPECT_EQ(api.VantSetParam_i32(0, kUpdateUart, 1), 0) << "no channel 1: nothing to do";
    EXPECT_EQ(api.VantStartDmaUart(0, 0), 1031);
    // A board reset updates the UART as well.
    EXPECT_EQ(api.VantSetParam_i32(0, kResetBoard, 0), api.VantSetParam_i32(0, kUpdateAref, 100000));
}

TEST_F(UartChannelTest, DmaUartRoundTrip)
{
    UartFrame frames[4] = {};
    int count = -1;
    EXPECT_EQ(api.VantStartDmaUart(0, 0), 1031);
    EXPECT_EQ(api.VantReadDmaUart(0, frames, 4, &count), 1034);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(api.VantOpenDmaUart(0), 0);
    EXPECT_EQ(api.VantOpenDmaUart(0), 0);
    EXPECT_EQ(api.VantStartDmaUart(0, 1), 769);
    EXPECT_EQ(api.VantWriteDmaUart(0, frames, 4, &count), 1034);
    // The board's "WriteUart" item sends through the same UART.
    EXPECT_EQ(api.VantSetParamStruct_str("BoardId0", "WriteUart", "$PORZD"), 1034);
    ASSERT_EQ(api.VantStartDmaUart(0, 0), 0);
    EXPECT_EQ(api.VantSetParamStruct_str("BoardId0", "WriteUart", "$PORZD"), 0);

    frames[0].Data = '$';
    frames[1].Data = 'G';
    EXPECT_EQ(api.VantWriteDmaUart(0, frames, 2, &count), 0);
    EXPECT_EQ(count, 2);
    // The simulated UART receives nothing.
    EXPECT_EQ(api.VantReadDmaUart(0, frames, 4, &count), 0);
    EXPECT_EQ(count, 0);
    UartRawFrame* raw = reinterpret_cast<UartRawFrame*>(frames);
    EXPECT_EQ(api.VantReadDmaUartRawFrame(0, &raw, &count), 0);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(api.VantFreeDmaUartRawFrame(0, 0), 0);

    BOARD_UART_CHANNEL_PROP settings{};
    settings.BaudRate = 115200;
    settings.SyncCounter = 2; // "1 MHzcount"
    settings.Used = 1;
    EXPECT_EQ(api.VantSetChannelPropDmaUart(0, 0, settings), 1033);
    ASSERT_EQ(api.VantStopDmaUart(0, -1), 0);
    EXPECT_EQ(api.VantSetChannelPropDmaUart(0, 0, settings), 0);
    settings.BaudRate = 4800;
    EXPECT_EQ(api.VantSetChannelPropDmaUart(0, 0, settings), 283012);
    settings.BaudRate = 9600;
    settings.SyncCounter = 4; // "10 MHzcount": not on this board's layout
    EXPECT_EQ(api.VantSetChannelPropDmaUart(0, 0, settings), 282312);

    BOARD_UART_CHANNEL_PROP got{};
    got.ZdaUpdateRate = 33;
    ASSERT_EQ(api.VantGetChannelPropDmaUart(0, 0, &got), 0);
    EXPECT_EQ(got.BaudRate, 9600u);
    EXPECT_EQ(got.SyncCounter, 4);
    EXPECT_EQ(got.Used, 1);
    EXPECT_EQ(got.ZdaUpdateRate, 33u);
    int rc = -1;
    EXPECT_EQ(Get("BoardId0/uart0", "BaudRate", rc), "9600");
    EXPECT_EQ(api.VantGetChannelPropDmaUart(0, 1, &got), 769);

    ASSERT_EQ(api.VantCloseDmaUart(0), 0);
    EXPECT_EQ(api.VantGetChannelPropDmaUart(0, 0, &got), 1031);
    EXPECT_EQ(api.VantOpenDmaUart(1), 768);
}

} // namespace
