// The UART channel items against a board's property model: the allowed
// values of each item, the defaults a mode change loads, the unused marks
// and the item and channel checks.

#include "../../../../tests/unit_support/board_records.h"
#include "ApiErrorCodes.h"
#include "Board.h"
#include "ChannelPropSupport.h"
#include "ChannelPropUART.h"
#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Channel 0 has both modes; NMEA lists every setting with its defaults but
// no receiver dynamics, Raw only a sync counter. Channel 1 has Raw alone.
constexpr char kModel[] = R"(<Board><ChannelProperties>
  <UART0 Default="NMEA">
    <Used><ID0>False</ID0><ID1>True</ID1></Used>
    <Mode Mode="NMEA">
      <BaudRate Default="1"><ID0>9600</ID0><ID1>115200</ID1></BaudRate>
      <SyncCounter Default="0"><ID0>1 MHzcount</ID0><ID1>none</ID1></SyncCounter>
      <zda_msg Default="0"><ID0>enabled</ID0><ID1>disabled</ID1></zda_msg>
      <zda_updaterate Default="0"><ID0>1</ID0><ID1>10</ID1></zda_updaterate>
      <gga_msg Default="1"><ID0>enabled</ID0><ID1>disabled</ID1><ID2>noconfig</ID2></gga_msg>
      <gga_updaterate Default="1"><ID0>1</ID0><ID1>10</ID1></gga_updaterate>
      <rmc_msg><ID0>enabled</ID0></rmc_msg>
    </Mode>
    <Mode Mode="Raw">
      <SyncCounter Default="0"><ID0>samplecount</ID0></SyncCounter>
      <receiverdynamic Default="0"><ID0>stationary</ID0><ID1>noconfig</ID1></receiverdynamic>
    </Mode>
  </UART0>
  <UART1 Default="Raw"><Mode Mode="Raw"><SyncCounter Default="0"><ID0>none</ID0></SyncCounter></Mode></UART1>
</ChannelProperties></Board>)";

class UartItemsTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        OrvanBoardMgr::CreateInstance();
        SetBoards(1, {});
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(kModel));
        auto model = std::make_shared<Prop::Board>(0);
        ASSERT_EQ(ProcessBoardPropertyXML(document.document_element(), model.get()), 0);
        OrvanBoardMgr::Instance().getBoard(0)->setPropBoard(model);
        BoardProps[0].propChannelCount[KIND_UART] = 2;
    }
    void TearDown() override
    {
        OrvanBoardMgr::ReleaseInstance();
        BoardRecordsTest::TearDown();
    }
    static BOARD_UART_CHANNEL_PROP& Uart(int channel) { return BoardProps[0].channels.uart[channel]; }
};

TEST_F(UartItemsTest, ModeLoadsItsDefaultsAndKeepsUsed)
{
    BOARD_UART_CHANNEL_PROP& uart = Uart(0);
    uart.Used = 1;
    uart.LastBaudRate = 4711;
    uart.ReceiverDynamic = 3;
    ASSERT_EQ(Set("BoardId0/uart0", "mode", "NMEA"), 0);
    EXPECT_EQ(uart.Mode, 2);
    EXPECT_EQ(uart.BaudRate, 115200u);
    EXPECT_EQ(uart.SyncCounter, 2);                               // "1 MHzcount"
    EXPECT_EQ(uart.ZdaMsg, 1);                                    // enabled
    EXPECT_EQ(uart.ZdaUpdateRate, 1u);
    EXPECT_EQ(uart.GgaMsg, 0);                                    // disabled
    EXPECT_EQ(uart.GgaUpdateRate, 10u);
    EXPECT_EQ(static_cast<uint32_t>(uart.RmcMsg), kParamNotUsed); // no "Default"
    EXPECT_EQ(static_cast<uint32_t>(uart.ReceiverDynamic), kParamNotUsed);
    EXPECT_EQ(uart.VtgUpdateRate, kParamNotUsed);
    EXPECT_EQ(uart.Used, 1);
    EXPECT_EQ(uart.LastBaudRate, 4711u);

    // A mode the channel does not have changes nothing.
    EXPECT_EQ(Set("BoardId0/uart1", "Mode", "NMEA"), ERROR_UART_MODE_NOT_VALID);
    EXPECT_EQ(Uart(1).Mode, 0);
    EXPECT_EQ(Set("BoardId0/uart0", "Mode", "Text"), ERROR_UART_MODE_NOT_VALID);
    EXPECT_EQ(uart.Mode, 2);

    ASSERT_EQ(Set("BoardId0/uart0", "Mode", "raw"), 0);
    EXPECT_EQ(uart.Mode, 1);
    EXPECT_EQ(uart.SyncCounter, 1);
    EXPECT_EQ(uart.ReceiverDynamic, 1);
    EXPECT_EQ(uart.BaudRate, kParamNotUsed);
    int32_t rc = 0;
    EXPECT_EQ(Get("BoardId0/uart0", "zda_updaterate", rc), "PARAM_NOT_USED");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Get("BoardId0/uart0", "Mode", rc), "Raw");
}

TEST_F(UartItemsTest, SettersStoreOnlyListedValues)
{
    ASSERT_EQ(Set("BoardId0/uart0", "Mode", "NMEA"), 0);
    const struct {
        const char* item;
        const char* value;
        int32_t rc;
        const char* readBack;
    } cases[] = {
        {"BaudRate", "9600", 0, "9600"},
        {"BaudRate", "19200", ERROR_UART_BAUD_RATE_NOT_VALID, "9600"},
        {"BaudRate", "fast", ERR_PARAM_INVALID, "9600"},
        {"Used", "True", 0, "True"},
        {"Used", "maybe", ERROR_UART_USED_NOT_VALID, "True"},
        {"SyncCounter", "none", 0, "none"},
        {"SyncCounter", "10 MHzcount", ERROR_UART_SYNCCOUNTER_NOT_VALID, "none"},
        {"GGA_MSG", "Enabled", 0, "enabled"},
        {"gga_msg", "noconfig", 0, "noconfig"},
        {"zda_msg", "noconfig", ERROR_UART_NMEAMSG_NOT_VALID, "enabled"},
        {"gga_updaterate", "1", 0, "1"},
        {"gga_updaterate", "2", ERROR_UART_NMEAUPDATERATE_NOT_VALID, "1"},
        {"gga_updaterate", "x", ERR_PARAM_INVALID, "1"},
        // Listed nowhere in the mode: the field holds its unused mark.
        {"receiverdynamic", "normal", WARNING_UART_RECEIVERDYNAMICS_NOT_USED, "PARAM_NOT_USED"},
        {"vtg_msg", "enabled", WARNING_UART_NMEAMSG_NOT_USED, "PARAM_NOT_USED"},
        {"vtg_updaterate", "1", WARNING_UART_NMEAUPDATERATE_NOT_USED, "PARAM_NOT_USED"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Set("BoardId0/uart0", c.item, c.value), c.rc) << c.item << " = " << c.value;
        int32_t rc = -1;
        EXPECT_EQ(Get("BoardId0/uart0", c.item, rc), c.readBack) << c.item;
        EXPECT_EQ(rc, 0) << c.item;
    }
}

TEST_F(UartItemsTest, MissingPropertiesAndBadIndices)
{
    ASSERT_EQ(Set("BoardId0/uart0", "Mode", "NMEA"), 0);
    // rmc_msg has no default, so the mode leaves it unused; once the field
    // holds a value, the property's list decides.
    Uart(0).RmcMsg = 0;
    EXPECT_EQ(Set("BoardId0/uart0", "rmc_msg", "enabled"), 0);
    EXPECT_EQ(Uart(0).RmcMsg, 1);
    // A field in use whose property the mode lacks: the property is missing.
    Uart(0).GsvMsg = 0;
    EXPECT_EQ(Set("BoardId0/uart0", "gsv_msg", "enabled"), ERR_INTERNAL_ERROR);
    EXPECT_EQ(Uart(0).GsvMsg, 0);

    EXPECT_EQ(Set("BoardId0/uart1", "BaudRate", "9600"), ERR_INVALID_CHANNEL_NO);

    // The channel list of the items.
    const struct {
        int board, channel;
        int32_t rc;
        std::vector<int> list;
    } lists[] = {
        {0, 100000, 0, {0, 1}},
        {0, 1, 0, {1}},
        {0, 2, ERR_CAN_CHANNEL_NOT_VALID, {}},
        {0, -1, ERR_CAN_CHANNEL_NOT_VALID, {}},
        {0, 100001, ERR_FUNCTION_NOT_IMPLEMENTED, {}},
        {129, 0, ERR_BOARD_NOT_FOUND, {}},
    };
    for (const auto& l : lists) {
        std::vector<int> list{7};
        EXPECT_EQ(ExpandChannelListUART(&list, l.board, l.channel), l.rc) << l.board << " " << l.channel;
        EXPECT_EQ(list, l.list) << l.board << " " << l.channel;
    }
}

TEST_F(UartItemsTest, RecordSettersAndTheDefaultWithoutMode)
{
    BOARD_UART_CHANNEL_PROP record{};
    record.Mode = 2;
    EXPECT_EQ(SetChannelPropUARTMode(129, 0, record), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(SetChannelPropUARTDefault(129, 0, record), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(SetChannelPropUARTBaudRate(129, 0, 9600), ERR_BOARD_NOT_FOUND);
    // Channel 1 has no NMEA mode: the default assignment says so and leaves
    // the record alone.
    Uart(1).BaudRate = 1234;
    EXPECT_EQ(SetChannelPropUARTDefault(0, 1, record), -1);
    EXPECT_EQ(Uart(1).BaudRate, 1234u);
    EXPECT_EQ(SetChannelPropUARTNMEMsg(0, 0, "xyz_msg", record), ERR_TARGET_UNKNOWN);
    EXPECT_EQ(SetChannelPropUARTNMEMsgUpdateRate(0, 0, "gga_msg", record), ERR_TARGET_UNKNOWN);
    // Without a property model no mode is listed.
    OrvanBoardMgr::Instance().getBoard(0)->setPropBoard(nullptr);
    EXPECT_EQ(SetChannelPropUARTMode(0, 0, record), ERROR_UART_MODE_NOT_VALID);
    EXPECT_EQ(SetChannelPropUARTDefault(0, 0, record), -1);
    EXPECT_EQ(SetChannelPropUARTSyncCounter(0, 0, 1), ERR_INTERNAL_ERROR);
}

} // namespace
