// The UART update against a UART with a scripted GPS receiver behind it:
// the channel loop, the baud search and switch of standard boards, the
// stored rate of dLV boards, the receiver's texts, the sync counter, and
// the UART left closed by every path.

#include "../../../../tests/unit_support/memory_log.h"
#include "../../../tests/channel_model_fixture.h"
#include "../../../tests/scripted_uart.h"

#include "ApiErrorCodes.h"
#include "ApiMainUart.h"
#include "GPSHWAccess.h"
#include "ParamUpdateChannelUart.h"
#include "UartFrames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

const std::string kQuery = gps::FrameNMEASentence("$POVER");
const std::string kSwitchTo115200 = "$PORZA,1,115200,1*7D\r\n";

// Channel 0 with its receiver type; the board's GPS rates 9600, 19200 and
// 115200.
std::string Model(const char* receiverType)
{
    return std::string(R"(<Board><AcquisitionProperties><AcqProp><Timing>
  <OptionGPSUart><ID0>9600</ID0><ID1>19200</ID1><ID2>115200</ID2></OptionGPSUart>
</Timing></AcqProp></AcquisitionProperties>
<ChannelProperties><UART0 Default="NMEA"><Mode Mode="NMEA"/><Mode Mode="Raw"/>
  <ReceiverType><ID0>)") +
           receiverType + "</ID0></ReceiverType></UART0></ChannelProperties></Board>";
}

class UartUpdateTest : public ModelBoardTest {
protected:
    void SetUp() override
    {
        ModelBoardTest::SetUp();
        Give("nv08c", "ORVAN-VGPS");
    }

    // Board 0 with one UART channel and the receiver type's command builder.
    void Give(const char* receiverType, const char* boardName, uint32_t uartChannels = 1)
    {
        GiveModel({{KIND_UART, uartChannels}}, Model(receiverType).c_str());
        std::strcpy(BoardProps[0].identity.boardName, boardName);
        OrvanBoardMgr::Instance().getBoard(0)->bindGPSAccess();
        BoardProps[0].AcqProp.Timing.OptionGPSUart = 115200;
        Record().Mode = 1; // "Raw": no texts unless a test wants them
        Record().SyncCounter = kSyncMHzCount;
        Record().ReceiverDynamic = 0xFFFF;
        for (int32_t BOARD_UART_CHANNEL_PROP::*message :
             {&BOARD_UART_CHANNEL_PROP::ZdaMsg, &BOARD_UART_CHANNEL_PROP::GgaMsg, &BOARD_UART_CHANNEL_PROP::GllMsg,
              &BOARD_UART_CHANNEL_PROP::GsaMsg, &BOARD_UART_CHANNEL_PROP::GsvMsg, &BOARD_UART_CHANNEL_PROP::RmcMsg,
              &BOARD_UART_CHANNEL_PROP::VtgMsg})
            Record().*message = 0xFFFF; // "noconfig"
    }

    // An NV08C receiver listening at the rate that knows its query and the
    // switch to 115200.
    static void ReceiverAt(uint32_t rate)
    {
        scripted_uart::Receiver& receiver = ScriptedUartScope::State().receiver;
        receiver.rate = rate;
        receiver.query = kQuery;
        receiver.reply = "$ALVER,NV08C-CSM,4.1\r\n";
        receiver.switches = {{kSwitchTo115200, 115200}};
    }

    static BOARD_UART_CHANNEL_PROP& Record() { return BoardProps[0].channels.uart[0]; }
    static orvan::UartBackend& Uart() { return OrvanBoardMgr::Instance().getBoard(0)->getUartBackend(); }
    static bool UartClosed() { return Uart().open == 0 && Uart().started == 0 && Uart().running == 0; }

    // The "total_to_ms" of every receiver test, in order, from the records
    // that begin the tests.
    static std::vector<std::string> Tests(const DevLogCapture& log)
    {
        std::vector<std::string> tests;
        for (const auto& record : log.records()) {
            if (record.head.rfind("testBaudrate( ", 0) != 0 || record.message != "Call")
                continue;
            const size_t rate = record.head.find("baud_rate = ");
            const size_t time = record.head.find("total_to_ms = ");
            tests.push_back(record.head.substr(rate + 12, record.head.find(',', rate) - rate - 12) + "/" +
                            record.head.substr(time + 14, record.head.find(',', time) - time - 14));
        }
        return tests;
    }

    ScriptedUartScope uart;
};

TEST_F(UartUpdateTest, AKnownRateIsTestedOnceAndNotSearched)
{
    ReceiverAt(115200);
    Record().LastBaudRate = 115200;
    DevLogCapture log(LOG_FUNC_CALLS);
    EXPECT_EQ(setGPSUARTBaudRate(0, 0, 115200, &Record().LastBaudRate), ERR_NONE);
    EXPECT_EQ(Record().LastBaudRate, 115200u);
    EXPECT_THAT(Tests(log), ElementsAre("115200/250"));
    EXPECT_THAT(ScriptedUartScope::Take(),
                ElementsAre("baud 4", "counter 0", "open", "dmaStart", "write " + kQuery, "dmaStop"));
    EXPECT_TRUE(UartClosed());
}

TEST_F(UartUpdateTest, AReceiverFoundAtAnotherRateIsSwitchedToTheWantedOne)
{
    ReceiverAt(9600);
    ScriptedUartScope::State().queriedCode = 4; // the UART runs at 115200
    Record().LastBaudRate = 0;
    DevLogCapture log(LOG_FUNC_CALLS);
    EXPECT_EQ(setGPSUARTBaudRate(0, 0, 115200, &Record().LastBaudRate), ERR_NONE);
    EXPECT_EQ(Record().LastBaudRate, 115200u);
    EXPECT_EQ(ScriptedUartScope::State().receiver.rate, 115200u);
    // The UART's rate and the wanted one are the same: tested once; then
    // 9600 answers; the switch is tested for a second.
    EXPECT_THAT(Tests(log), ElementsAre("115200/2000", "9600/2000", "115200/1000"));
    const std::vector<std::string> transcript = ScriptedUartScope::Take();
    const auto switched = std::find(transcript.begin(), transcript.end(), "write " + kSwitchTo115200);
    ASSERT_NE(switched, transcript.end());
    ASSERT_GE(switched - transcript.begin(), 4);
    EXPECT_THAT(std::vector<std::string>(switched - 4, switched + 5),
                ElementsAre("baud 0", "counter 0", "open", "dmaStart", "write " + kSwitchTo115200, "dmaStop", "baud 4",
                            "counter 0", "open"));
    EXPECT_TRUE(UartClosed());
}

TEST_F(UartUpdateTest, TheSearchTestsEachRateOnceAndGivesUpWithoutAnswer)
{
    // No receiver: every distinct candidate is tested once.
    DevLogCapture log(LOG_FUNC_CALLS);
    uint32_t found = 77;
    EXPECT_EQ(doAutoBaud(0, 0, {19200, 9600, 19200, 115200, 9600}, found), ERR_NONE);
    EXPECT_EQ(found, 0u);
    EXPECT_THAT(Tests(log), ElementsAre("19200/2000", "9600/2000", "115200/2000"));
    EXPECT_TRUE(UartClosed());

    // The whole step: the known rate fails, the search finds nothing.
    Record().LastBaudRate = 115200;
    EXPECT_EQ(setGPSUARTBaudRate(0, 0, 115200, &Record().LastBaudRate), ERR_INTERNAL_ERROR);
    EXPECT_EQ(Record().LastBaudRate, 0u);
    EXPECT_TRUE(UartClosed());
}

TEST_F(UartUpdateTest, AnNmeaSentenceAnswersForEveryReceiverFamily)
{
    // A Topcon builder: its own answer would need "RE00"; a GGA sentence
    // of any receiver counts.
    Give("tc20", "ORVAN-VGPS");
    scripted_uart::Receiver& receiver = ScriptedUartScope::State().receiver;
    receiver.rate = 19200;
    receiver.query = gps::GPSHWAccess_Topcon(gps::kReceiverTopcon20).getQueryCommand(0, 0);
    receiver.reply = "\n$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    uint32_t found = 0;
    EXPECT_EQ(doAutoBaud(0, 0, {9600, 19200}, found), ERR_NONE);
    EXPECT_EQ(found, 19200u);
    EXPECT_TRUE(UartClosed());

    // A caller that started the UART keeps it started.
    ASSERT_EQ(InternalOpenDmaUart(0), ERR_NONE);
    ASSERT_EQ(InternalStartDmaUart(0, 0), ERR_NONE);
    EXPECT_EQ(testBaudrate(OrvanBoardMgr::Instance().getBoard(0)->getGPSAccess(), 0, 0, 19200, 2000, true), ERR_NONE);
    EXPECT_EQ(Uart().started, 1);
    EXPECT_EQ(InternalCloseDmaUart(0), ERR_NONE);
}

TEST_F(UartUpdateTest, TheChannelLoop)
{
    // dLV boards take the stored rate: one rate and one counter per channel.
    Give("nv08c", "ORVAN-5202-dLV", 6);
    for (BOARD_UART_CHANNEL_PROP& channel : BoardProps[0].channels.uart) {
        channel.BaudRate = 9600;
        channel.SyncCounter = kSyncNone;
        channel.Mode = 1;
    }
    EXPECT_EQ(ParamUpdateChannelUART(0, 100000), ERR_NONE);
    EXPECT_THAT(ScriptedUartScope::Take(),
                ElementsAre("baud 0", "counter 0", "baud 0", "counter 0", "baud 0", "counter 0", "baud 0", "counter 0"))
        << "channels 0 to 3 of six";
    BoardProps[0].propChannelCount[KIND_UART] = 2;
    EXPECT_EQ(ParamUpdateChannelUART(0, 2), ERR_NONE);
    EXPECT_EQ(ParamUpdateChannelUART(0, 1), ERR_NONE);
    EXPECT_THAT(ScriptedUartScope::Take(), ElementsAre("baud 0", "counter 0")) << "channel 1 alone";
    EXPECT_EQ(ParamUpdateChannelUART(129, 100000), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(ParamUpdateChannelUART(-1, 100000), ERR_BOARD_NOT_FOUND);
}

TEST_F(UartUpdateTest, ADlvRateOutsideTheTableFailsAndTheOtherStepsRun)
{
    Give("ns", "ORVAN-5202-dLV");
    Record().BaudRate = 4800;
    Record().Mode = 2;            // "NMEA"
    Record().ReceiverDynamic = 1; // "stationary"
    Record().GgaMsg = 1;
    Record().SyncCounter = kSync10MHzCount;
    EXPECT_EQ(UpdateUart(0, 0), ERR_INTERNAL_ERROR);
    const std::vector<std::string> transcript = ScriptedUartScope::Take();
    EXPECT_EQ(ScriptedUartScope::Written(transcript), "\n\r$PRTHS,U1OP,GGA=1\n\r\n\r$PRTHS,DYNA,0");
    ASSERT_FALSE(transcript.empty());
    EXPECT_EQ(transcript.back(), "counter 3") << "the dLV code of the 10 MHz counter";
    EXPECT_EQ(std::count_if(transcript.begin(), transcript.end(),
                            [](const std::string& entry) { return entry.rfind("baud", 0) == 0; }),
              0);
    EXPECT_TRUE(UartClosed());
}

TEST_F(UartUpdateTest, TheReceiverTexts)
{
    // NV08C in NMEA mode: GGA at 10 per second, ZDA once.
    Record().Mode = 2;
    Record().GgaMsg = 1;
    Record().GgaUpdateRate = 10;
    Record().ZdaMsg = 1;
    Record().ZdaUpdateRate = 1;
    Record().ReceiverDynamic = 3;
    EXPECT_EQ(UpdateNMEAMessages(0, 0), ERR_NONE);
    EXPECT_EQ(ScriptedUartScope::Written(ScriptedUartScope::Take()), "$PORZB*55\r\n$PORZB,GGA,1,ZDA,10*7B\r\n");
    // The NV08C's dynamics text is empty: nothing is sent, the UART is not opened.
    EXPECT_EQ(UpdateReceiverDynamics(0, 0), ERR_NONE);
    EXPECT_TRUE(ScriptedUartScope::Take().empty());
    // "noconfig" sends nothing, whatever the builder.
    Give("ns", "ORVAN-VGPS");
    Record().ReceiverDynamic = 0xFFFF;
    EXPECT_EQ(UpdateReceiverDynamics(0, 0), ERR_NONE);
    EXPECT_TRUE(ScriptedUartScope::Take().empty());
    // Raw mode: the baud and counter steps only (in simulation the baud step
    // does nothing).
    Record().Mode = 1;
    Record().GgaMsg = 1;
    Record().ReceiverDynamic = 1;
    SimulationActive = true;
    DevSelectBackend(true);
    Record().LastBaudRate = 4711;
    EXPECT_EQ(UpdateUart(0, 0), ERR_NONE);
    SimulationActive = false;
    DevSelectBackend(true);
    EXPECT_THAT(ScriptedUartScope::Take(), ElementsAre("counter 2"));
    EXPECT_EQ(Record().LastBaudRate, 4711u) << "untouched in simulation";
    EXPECT_TRUE(UartClosed());
}

TEST_F(UartUpdateTest, WithoutCommandBuilderTheReceiverStepsFail)
{
    Give("unknown", "ORVAN-VGPS");
    uint32_t last = 9600;
    EXPECT_EQ(setGPSUARTBaudRate(0, 0, 9600, &last), ERR_INTERNAL_ERROR);
    EXPECT_EQ(UpdateNMEAMessages(0, 0), ERR_INTERNAL_ERROR);
    Record().ReceiverDynamic = 1;
    EXPECT_EQ(UpdateReceiverDynamics(0, 0), ERR_INTERNAL_ERROR);
    EXPECT_TRUE(ScriptedUartScope::Take().empty());
}

TEST_F(UartUpdateTest, TheUartsRateSnapsDownToTheGpsRates)
{
    const struct {
        uint32_t code;
        uint32_t rate;
    } cases[] = {{0, 9600}, {3, 19200}, {4, 115200}};
    for (const auto& c : cases) {
        ScriptedUartScope::State().queriedCode = c.code;
        EXPECT_EQ(QueryUartBaudRate(0), c.rate) << c.code;
    }
    // Above the fastest GPS rate, and no rate of the UART.
    for (const uint32_t code : {5u, 9u}) {
        ScriptedUartScope::State().queriedCode = code;
        EXPECT_THROW(QueryUartBaudRate(0), std::exception) << code;
    }
    ScriptedUartScope::State().queriedCode = 0;
    ScriptedUartScope::State().queryStatus = ApiFailed;
    EXPECT_THROW(QueryUartBaudRate(0), std::exception);
    // A query that fails leaves the UART's rate out of the search.
    ReceiverAt(9600);
    uint32_t last = 0;
    DevLogCapture log(LOG_FUNC_CALLS);
    EXPECT_EQ(setGPSUARTBaudRate(0, 0, 115200, &last), ERR_NONE);
    EXPECT_THAT(Tests(log), ElementsAre("115200/2000", "9600/2000", "115200/1000"));
}

} // namespace
