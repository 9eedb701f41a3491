// The reset of a board's channels to the defaults of its property model
// and the logical reset's flag.

#include "../../tests/channel_model_fixture.h"
#include "../../tests/scripted_uart.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "BoardReset.h"
#include "CommandIds.h"
#include "GPSHWAccess.h"
#include "../../../tests/unit_support/memory_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Neither channel names a default mode; both offer "Voltage" and "Bridge".
constexpr char kAnalogModel[] = R"(<Board><ChannelProperties>
  <AI0>
    <Mode Mode="Voltage"><range Unit="V" Default="0"><ID0>-10..10</ID0></range></Mode>
    <Mode Mode="Bridge"><range Unit="mV/V" Default="0"><ID0>2</ID0></range></Mode>
    <Used><ID0>False</ID0><ID1>True</ID1></Used>
  </AI0>
  <AI1>
    <Mode Mode="Voltage"><range Unit="V" Default="0"><ID0>-10..10</ID0></range></Mode>
    <Mode Mode="Bridge"><range Unit="mV/V" Default="0"><ID0>2</ID0></range></Mode>
    <Used><ID0>False</ID0><ID1>True</ID1></Used>
  </AI1>
</ChannelProperties></Board>)";

constexpr char kDigitalModel[] = R"(<Board><ChannelProperties>
  <Discret0 Default="DI">
    <Mode Mode="DI"><filter Default="0"><ID0>0</ID0></filter></Mode>
    <Used><ID0>False</ID0><ID1>True</ID1></Used>
  </Discret0>
</ChannelProperties></Board>)";

class BoardResetTest : public ModelBoardTest {
protected:
    static std::string Read(const std::string& target, const std::string& item)
    {
        int32_t rc = -1;
        const std::string value = Get(target, item, rc);
        EXPECT_EQ(rc, ERR_NONE) << target << " " << item;
        return value;
    }
};

} // namespace

TEST_F(BoardResetTest, AChannelGetsItsDefaultOrItsFirstModeByName)
{
    GiveModel({{KIND_AI, 2}}, kAnalogModel);
    // A default written in lower case.
    Prop::ChannelProperties* second = GivenModel()->findChannel(1, 0);
    ASSERT_NE(second, nullptr);
    second->attributes.insert_or_assign("default", Prop::Attribute(std::string("Voltage")));
    const struct {
        int channel;
        const char* mode;
    } cases[] = {
        // Without "Default" the modes are taken in byte order: "Bridge" first.
        {0, "Bridge"},
        // The attribute is found whatever its letter case.
        {1, "Voltage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        BoardProps[0].channels.ai[c.channel].Used = 1;
        EXPECT_EQ(_ResetChannelAI(0, c.channel), ERR_NONE);
        const std::string target = "BoardId0/AI" + std::to_string(c.channel);
        EXPECT_EQ(Read(target, "Mode"), c.mode);
        EXPECT_EQ(Read(target, "Used"), "False");
    }
}

TEST_F(BoardResetTest, MissingChannelsAreUnusedAndAnErrorOnlyBelowTheDocumentCount)
{
    GiveModel({{KIND_AI, 2}}, kAnalogModel);
    BoardProps[0].hwChannelCount[KIND_AI] = 3;
    const struct {
        uint32_t documentCount;
        int32_t channelResult;
    } cases[] = {
        {2, ERR_NONE},                // the board has more channels than its document describes
        {3, ERR_INTERNAL_ERROR},      // the document counts a channel it does not describe
        {0xFFFFFFFFu, ERR_INTERNAL_ERROR},  // an unset count makes every missing channel an error
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.documentCount);
        BoardProps[0].propChannelCount[KIND_AI] = c.documentCount;
        BoardProps[0].channels.ai[2].Used = 1;
        EXPECT_EQ(_ResetChannelAI(0, 2), c.channelResult);
        EXPECT_EQ(BoardProps[0].channels.ai[2].Used, 0u);
    }
    BoardProps[0].propChannelCount[KIND_AI] = 2;
    BoardProps[0].channels.ai[2].Used = 1;
    EXPECT_EQ(_ResetChannelsBoard(0), ERR_NONE);
    EXPECT_EQ(BoardProps[0].channels.ai[2].Used, 0u);
    EXPECT_EQ(Read("BoardId0/AI0", "Mode"), "Bridge");
}

// The channel counts come from the EEPROM document: a count beyond what the
// record holds visits only the channels the record has.
TEST_F(BoardResetTest, CountsBeyondTheRecordVisitOnlyItsChannels)
{
    GiveModel({{KIND_AI, 2}}, kAnalogModel);
    const struct {
        BoardChannelKind kind;
        const char* record;  // written for each channel the model does not describe
        size_t visited;
    } cases[] = {
        {KIND_AI, "Channel Configuration AI not retrievable", kAiChannels - 2},
        {KIND_AREF, "Channel Configuration AREF not retrievable", kARefChannels},
        {KIND_CNT, "Channel Configuration CNT not retrievable", kCntChannels},
        {KIND_BOARDCNT, "Channel Configuration BoardCNT not retrievable", 1},
        {KIND_DI, "Channel Configuration DI not retrievable", kDiChannels},
        {KIND_CAN, "Channel Configuration CAN not retrievable", kCanChannels},
    };
    for (const auto& c : cases)
        BoardProps[0].hwChannelCount[c.kind] = 5000;
    DevLogCapture log(LOG_LEVEL_DEBUG);
    _ResetChannelsBoard(0);
    const std::string text = log.text();
    for (const auto& c : cases) {
        size_t found = 0;
        for (size_t at = text.find(c.record); at != std::string::npos; at = text.find(c.record, at + 1))
            ++found;
        EXPECT_EQ(found, c.visited) << c.record;
    }
}

TEST_F(BoardResetTest, TheLogicalResetSetsTheDefaultsLoadedFlagUnlessItFails)
{
    GiveModel({{KIND_DI, 1}}, kDigitalModel);
    BoardProps[0].hwChannelCount[KIND_DI] = 1;
    ASSERT_EQ(BoardProps[0].logicalResetDone, 0);
    EXPECT_LE(ResetBoardLogical(0), ERR_NONE);
    EXPECT_EQ(BoardProps[0].logicalResetDone, 1);
    EXPECT_EQ(Read("BoardId0/Discret0", "mode"), "DI");

    // A channel the document counts but does not describe fails the reset:
    // the flag is left as it was.
    BoardProps[0].logicalResetDone = 0;
    BoardProps[0].hwChannelCount[KIND_DI] = 2;
    BoardProps[0].propChannelCount[KIND_DI] = 2;
    EXPECT_EQ(ResetBoardLogical(0), ERR_INTERNAL_ERROR);
    EXPECT_EQ(BoardProps[0].logicalResetDone, 0);
}

namespace {

// A GPS board: its receiver is an NV08C, its reset sends three sentences.
constexpr char kGpsModel[] = R"(<Board><AcquisitionProperties><AcqProp><Timing>
  <OptionGPSUart><ID0>9600</ID0></OptionGPSUart>
  <GPSReceiverInit><ID0>$PORZA,1,9600,1</ID0><ID1>$PORZE!</ID1><ID2>$PORZX</ID2></GPSReceiverInit>
</Timing></AcqProp></AcquisitionProperties>
<ChannelProperties><UART0 Default="Raw"><Mode Mode="Raw"/><ReceiverType><ID0>nv08c</ID0></ReceiverType></UART0>
</ChannelProperties></Board>)";

class GpsReceiverInitTest : public BoardResetTest {
protected:
    void SetUp() override
    {
        BoardResetTest::SetUp();
        GiveModel({{KIND_UART, 1}}, kGpsModel);
        OrvanBoardMgr::Instance().getBoard(0)->bindGPSAccess();
        BoardProps[0].channels.uart[0].SyncCounter = 3;
    }
    // What the UART saw from the last time it was started in the driver on:
    // the initialisation's own open, after the UART update's.
    static std::vector<std::string> AfterLastOpen()
    {
        const std::vector<std::string> transcript = ScriptedUartScope::Take();
        const auto last = std::find(transcript.rbegin(), transcript.rend(), "open");
        return last == transcript.rend() ? std::vector<std::string>{}
                                         : std::vector<std::string>(last.base(), transcript.end());
    }
    static bool UartClosed()
    {
        const orvan::UartBackend& uart = OrvanBoardMgr::Instance().getBoard(0)->getUartBackend();
        return uart.open == 0 && uart.started == 0;
    }

    ScriptedUartScope uart;
};

} // namespace

TEST_F(GpsReceiverInitTest, TheSentencesAreFramedAndSentAndAFailedOneDoesNotStopTheOthers)
{
    // The device refuses the '!' of the second sentence.
    ScriptedUartScope::State().refusedByte = '!';
    EXPECT_EQ(InitGPSReceiver(0), ERROR_REGISTER_WRITE_FAILED);
    EXPECT_THAT(AfterLastOpen(),
                ::testing::ElementsAre("dmaStart",
                                       "write " + gps::FrameNMEASentence("$PORZA,1,9600,1") + "$PORZE" +
                                           gps::FrameNMEASentence("$PORZX"),
                                       "dmaStop"));
    EXPECT_TRUE(UartClosed());
}

TEST_F(GpsReceiverInitTest, TheSimulatorOpensAndClosesTheUartAndHearsNothing)
{
    SimulationActive = true;
    EXPECT_EQ(InitGPSReceiver(0), ERR_NONE);
    SimulationActive = false;
    EXPECT_THAT(AfterLastOpen(), ::testing::ElementsAre("dmaStart", "dmaStop"));
    EXPECT_TRUE(UartClosed());
}

TEST_F(GpsReceiverInitTest, NothingToDoWithoutUartOrSentencesAnErrorWithoutBuilder)
{
    BoardProps[0].propChannelCount[KIND_UART] = 0;
    EXPECT_EQ(InitGPSReceiver(0), ERR_NONE);
    GiveModel({{KIND_UART, 1}}, R"(<Board><ChannelProperties><UART0><Mode Mode="Raw"/>
      <ReceiverType><ID0>nv08c</ID0></ReceiverType></UART0></ChannelProperties></Board>)");
    EXPECT_EQ(InitGPSReceiver(0), ERR_NONE);
    // A receiver type no builder knows.
    std::string unknown = kGpsModel;
    unknown.replace(unknown.find("nv08c"), 5, "gps99");
    GiveModel({{KIND_UART, 1}}, unknown.c_str());
    OrvanBoardMgr::Instance().getBoard(0)->bindGPSAccess();
    ASSERT_EQ(OrvanBoardMgr::Instance().getBoard(0)->getGPSAccess(), nullptr);
    EXPECT_EQ(InitGPSReceiver(0), ERR_INTERNAL_ERROR);
    EXPECT_TRUE(ScriptedUartScope::Take().empty());
}
