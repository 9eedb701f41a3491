// The CAN port items against a property model read from a small property
// document: text conversion, the list checks, the unused marks and the
// defaults a mode brings.

#include "../../../../tests/unit_support/board_model.h"
#include "../../../../tests/unit_support/board_records.h"

#include "ApiErrorCodes.h"
#include "ChannelPropCAN.h"
#include "ChannelPropSupport.h"
#include "orvan_board_mgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// The mark a field holds when the port's mode brings no value for it; the table of setter cases
// casts it to uint32_t to compare it with the other fields.
constexpr int32_t kNotUsed = KEYWORD_PARAM_NOT_USED;

// Port 0 and 1 have the mode; port 1's "Used" allows only False, port 0's
// mode gives no listen-only default.
constexpr char kModel[] = R"(<ChannelProperties>
  <CAN0 Default="HighSpeed">
    <Mode Mode="HighSpeed">
      <BaudRate Default="1"><ID0>125000</ID0><ID1>500000</ID1><ID2>1000000</ID2></BaudRate>
      <ListenOnly><ID0>False</ID0><ID1>True</ID1></ListenOnly>
      <Termination Default="0"><ID0>True</ID0></Termination>
      <PhyLayer Default="0"><ID0>HighSpeed</ID0></PhyLayer>
      <SyncCounter Default="1"><ID0>SampleCount</ID0><ID1>10 MHzCount</ID1></SyncCounter>
    </Mode>
    <Used><ID0>False</ID0><ID1>True</ID1></Used>
  </CAN0>
  <CAN1 Default="HighSpeed">
    <Mode Mode="HighSpeed">
      <BaudRate Default="0"><ID0>250000</ID0></BaudRate>
    </Mode>
    <Used><ID0>False</ID0></Used>
  </CAN1>
</ChannelProperties>)";

// Board 0 has three CAN ports, numbers 0 to 2, and a model describing the first two. In the model
// a Default names an ID: on port 0, BaudRate Default="1" picks ID1, which is 500000.
class CanPropertiesTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        OrvanBoardMgr::CreateInstance();
        SetBoards(1, {{KIND_CAN, 3}});
        GiveBoardModel(0, kModel);
    }
    void TearDown() override
    {
        OrvanBoardMgr::ReleaseInstance();
        BoardRecordsTest::TearDown();
    }
    // A reference into the board record, so tests can prepare or spoil fields without going
    // through the setters.
    static BOARD_CAN_CHANNEL_PROP& Port(int port) { return BoardProps[0].channels.can[port]; }
    static uint8_t& Changed(int port) { return BoardProps[0].channelStates.canChanged[port]; }
    // Both ports in their mode with its defaults, change flags down.
    static void Defaults()
    {
        ASSERT_EQ(Set("BoardId0/CAN0", "mode", "HighSpeed"), ERR_NONE);
        ASSERT_EQ(Set("BoardId0/CAN1", "mode", "HighSpeed"), ERR_NONE);
        // Setting the mode raises both flags; they are lowered here so that a test sees just its
        // own changes.
        Changed(0) = Changed(1) = 0;
    }
};

} // namespace

TEST_F(CanPropertiesTest, TheModeLoadsItsDefaultsAndRaisesTheChangeFlagEvenWhenNothingChanged)
{
    BOARD_CAN_CHANNEL_PROP& port = Port(0);
    // Fills the record with a pattern, so a field the mode does not touch shows up as 0x11111111.
    std::memset(&port, 0x11, sizeof port);
    ASSERT_EQ(Set("BoardId0/CAN0", "mode", "HighSpeed"), ERR_NONE);
    EXPECT_EQ(port.Mode, 0);
    EXPECT_EQ(port.BaudRate, 500000u);
    // The stored value is the code of the keyword and not its place in the list: ID1, "10
    // MHzCount", is stored as 2, and "SampleCount" as 1.
    EXPECT_EQ(port.SyncCounter, 2);
    EXPECT_EQ(port.Termination, 1);
    // No default element: not used.
    EXPECT_EQ(port.ListenOnly, kNotUsed);
    // "Used" is the port's own property, not one of the mode.
    EXPECT_EQ(port.Used, kNotUsed);
    // The physical layer and the reserved word keep their values.
    EXPECT_EQ(port.PhyLayer, 0x11111111);
    EXPECT_EQ(port.Reserved, 0x11111111);
    EXPECT_EQ(Changed(0), 1);

    Changed(0) = 0;
    ASSERT_EQ(Set("BoardId0/CAN0", "mode", "HighSpeed"), ERR_NONE);
    // The mode writes the same values again and the flag still goes up, unlike with the other
    // setters, which leave it down when the value stays the same.
    EXPECT_EQ(Changed(0), 1);
    EXPECT_EQ(port.BaudRate, 500000u);
}

TEST_F(CanPropertiesTest, AModeTheModelLacksIsRefusedAndChangesNothing)
{
    const struct {
        const char* target;
        const char* value;
    } cases[] = {
        {"BoardId0/CAN0", "LowSpeed"},   // no such CAN mode
        {"BoardId0/CAN0", "True"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.value);
        // Character 12 of "BoardId0/CAN0" is the port digit; this holds while board and port
        // numbers have one digit.
        const int port = c.target[12] - '0';
        std::memset(&Port(port), 0x22, sizeof(BOARD_CAN_CHANNEL_PROP));
        Changed(port) = 0;
        EXPECT_EQ(Set(c.target, "mode", c.value), ERROR_CAN_MODE_NOT_VALID);
        // The refused mode leaves the pattern in place, so neither the mode nor its defaults were
        // written before the check.
        EXPECT_EQ(Port(port).Mode, 0x22222222);
        EXPECT_EQ(Port(port).BaudRate, 0x22222222u);
        EXPECT_EQ(Changed(port), 0);
    }
}

TEST_F(CanPropertiesTest, SettersCheckTheirValuesAgainstTheModel)
{
    Defaults();
    // The rows run in order on one record, so each starts from what the rows before it stored:
    // 500000 raises the flag after 125000, and the same value again does not.
    const struct {
        const char* target;
        const char* item;
        const char* value;
        int32_t rc;
        // Called after the setter has run, so it reads the field as the setter left it.
        std::function<uint32_t()> field;
        uint32_t stored;  // what the field holds afterwards
        uint8_t changed;
    } cases[] = {
        {"BoardId0/CAN0", "baudrate", "125000", ERR_NONE, [] { return Port(0).BaudRate; }, 125000, 1},
        {"BoardId0/CAN0", "baudrate", "500000", ERR_NONE, [] { return Port(0).BaudRate; }, 500000, 1},
        {"BoardId0/CAN0", "baudrate", "500000", ERR_NONE, [] { return Port(0).BaudRate; }, 500000, 0},
        {"BoardId0/CAN0", "baudrate", "300000", ERROR_CAN_BAUDRATE_NOT_VALID, [] { return Port(0).BaudRate; },
         500000, 0},
        {"BoardId0/CAN0", "baudrate", "fast", ERROR_CAN_BAUDRATE_NOT_VALID, [] { return Port(0).BaudRate; }, 500000,
         0},
        {"BoardId0/CAN0", "baudrate", "-5", ERROR_CAN_BAUDRATE_NOT_VALID, [] { return Port(0).BaudRate; }, 500000,
         0},
        {"BoardId0/CAN1", "baudrate", "250000", ERR_NONE, [] { return Port(1).BaudRate; }, 250000, 0},
        {"BoardId0/CAN0", "synccounter", "SampleCount", ERR_NONE, [] { return uint32_t(Port(0).SyncCounter); }, 1, 1},
        {"BoardId0/CAN0", "synccounter", "10 mhzcount", ERR_NONE, [] { return uint32_t(Port(0).SyncCounter); }, 2,
         1},
        {"BoardId0/CAN0", "synccounter", "True", ERROR_CAN_SYNCCOUNTER_NOT_VALID,
         [] { return uint32_t(Port(0).SyncCounter); }, 2, 0},
        {"BoardId0/CAN0", "used", "True", ERR_NONE, [] { return uint32_t(Port(0).Used); }, 1, 1},
        // A text that is no CAN keyword is refused and keeps the setting.
        {"BoardId0/CAN0", "used", "xyz", ERROR_CAN_USED_NOT_VALID, [] { return uint32_t(Port(0).Used); }, 1, 0},
        {"BoardId0/CAN1", "used", "True", ERROR_CAN_USED_NOT_VALID, [] { return uint32_t(Port(1).Used); },
         uint32_t(kNotUsed), 0},
        {"BoardId0/CAN1", "used", "False", ERR_NONE, [] { return uint32_t(Port(1).Used); }, 0, 1},
        {"BoardId0/CAN0", "phylayer", "HighSpeed", ERR_NONE, [] { return uint32_t(Port(0).PhyLayer); }, 0, 0},
        {"BoardId0/CAN0", "phylayer", "SampleCount", ERROR_CAN_PHYLAYER_NOT_VALID,
         [] { return uint32_t(Port(0).PhyLayer); }, 0, 0},
        // The mode gave no default: the item is not used until the mode changes.
        {"BoardId0/CAN0", "listenonly", "True", ERROR_CAN_LISTENONLY_NOT_USED,
         [] { return uint32_t(Port(0).ListenOnly); }, uint32_t(kNotUsed), 0},
        {"BoardId0/CAN0", "termination", "False", ERROR_CAN_TERMINATION_NOT_VALID,
         [] { return uint32_t(Port(0).Termination); }, 1, 0},
        // The mode of port 1 has no such property.
        {"BoardId0/CAN1", "synccounter", "SampleCount", ERROR_CAN_SYNCCOUNTER_NOT_USED,
         [] { return uint32_t(Port(1).SyncCounter); }, uint32_t(kNotUsed), 0},
        {"BoardId0/CAN3", "baudrate", "500000", ERR_CAN_CHANNEL_NOT_VALID, [] { return Port(3).BaudRate; }, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.item + " " + c.value);
        // Lowered before each row, so the flag seen afterwards comes from that row's setter.
        Changed(0) = Changed(1) = 0;
        EXPECT_EQ(Set(c.target, c.item, c.value), c.rc);
        // Compared for refused values too: a setter that fails must leave the stored value as it
        // was.
        EXPECT_EQ(c.field(), c.stored);
        EXPECT_EQ(Changed(c.target[12] - '0'), c.changed);
    }
}

TEST_F(CanPropertiesTest, APropertyTheModeLacksIsAnInternalErrorOnceTheFieldIsInUse)
{
    Defaults();
    // Port 1's mode lists no listen-only values; the field is in use here.
    Port(1).ListenOnly = 0;
    // With the field still marked as not used the answer would be the listen-only "not used"
    // error, as for port 0. Set to 0 by hand, the field passes that check, and the missing value
    // list is what fails.
    EXPECT_EQ(Set("BoardId0/CAN1", "listenonly", "True"), ERR_INTERNAL_ERROR);
    EXPECT_EQ(Port(1).ListenOnly, 0);
    EXPECT_EQ(Changed(1), 0);
}

TEST_F(CanPropertiesTest, GettersNameTheStoredValues)
{
    Defaults();
    // Used is not among the defaults of a mode and would otherwise still carry the not-used mark.
    ASSERT_EQ(Set("BoardId0/CAN0", "used", "True"), ERR_NONE);
    const struct {
        const char* item;
        const char* text;
    } cases[] = {
        {"mode", "HighSpeed"},      {"used", "True"},         {"baudrate", "500000"},
        {"listenonly", "PARAM_NOT_USED"}, {"synccounter", "10 MHzCount"},
    };
    for (const auto& c : cases) {
        // Starts at a value that is not success, so the getter has to report its result itself.
        // Reading an unused item such as listenonly is no error and gives PARAM_NOT_USED.
        int32_t rc = -1;
        EXPECT_EQ(Get("BoardId0/CAN0", c.item, rc), c.text) << c.item;
        EXPECT_EQ(rc, ERR_NONE) << c.item;
    }
}

TEST_F(CanPropertiesTest, RecordSettersReadOnlyTheirOwnFieldAndCheckBoardAndPort)
{
    Defaults();
    BOARD_CAN_CHANNEL_PROP prop{};
    // Every field but the baud rate holds 0x33333333, which the model does not list; a setter that
    // looked at another field would fail or store it.
    std::memset(&prop, 0x33, sizeof prop);
    prop.BaudRate = 125000;
    EXPECT_EQ(SetChannelPropCANBaudRate(0, 0, prop), ERR_NONE);
    EXPECT_EQ(Port(0).BaudRate, 125000u);
    // Still the default of the mode, so the record's SyncCounter was not copied along with the
    // baud rate.
    EXPECT_EQ(Port(0).SyncCounter, 2);
    EXPECT_EQ(SetChannelPropCANBaudRate(129, 0, prop), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(SetChannelPropCANBaudRate(-1, 0, prop), ERR_BOARD_NOT_FOUND);
    // Port numbers end at 3, so 4 is refused before the record is touched.
    EXPECT_EQ(SetChannelPropCANBaudRate(0, 4, prop), ERR_CAN_CHANNEL_NOT_VALID);
    EXPECT_EQ(SetChannelPropCANMode(0, -1, prop), ERR_CAN_CHANNEL_NOT_VALID);
    // The defaults of a mode the model lacks: -1, the record untouched.
    prop.Mode = 5;
    EXPECT_EQ(SetChannelPropCANDefault(0, 0, prop), -1);
    EXPECT_EQ(Port(0).BaudRate, 125000u);
    // The mode in prop is still the unknown 5, yet the answer is the board error, so the board is
    // checked before the mode is looked up.
    EXPECT_EQ(SetChannelPropCANDefault(200, 0, prop), ERR_BOARD_NOT_FOUND);
}
