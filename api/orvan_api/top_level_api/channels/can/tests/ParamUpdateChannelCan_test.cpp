// The CAN hardware update on a simulated board with its I2C traffic
// recorded: which ports are written, the port configuration the CAN back end
// receives, and the termination switch of each board family.

#include "../../../tests/board_traffic_fixture.h"

#include "ApiErrorCodes.h"
#include "ParamUpdateChannelCan.h"
#include "RTcan.h"
#include "orvan_board_mgr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// What the CAN back end received, and what it and the expander answer.
inline std::vector<std::pair<uint32_t, DevCanConfiguration>> configured;
// Answer of the simulated canConfigureChannel. A test sets it to a failure to have a port refused.
inline int32_t configureStatus = ApiSuccess;
inline uint8_t expanderByte = 0;

// Fixture for board 0 with two simulated calls replaced: the CAN configuration records its port
// and settings, and the register read answers a byte the test picks. Other I2C traffic goes
// through the recorder of the base fixture.
class CanUpdateTest : public BoardTrafficTest {
protected:
    void SetUp() override
    {
        BoardTrafficTest::SetUp();
        // The lambdas below capture nothing and work on variables at namespace scope. These
        // outlast a test, so without the reset one test's refusal or ports would carry over into
        // the next.
        configured.clear();
        configureStatus = ApiSuccess;
        expanderByte = 0;
        board_traffic::table.canConfigureChannel = [](uint32_t, uint32_t, uint32_t port,
                                                      const DevCanConfiguration& configuration) {
            // Recorded before the status is returned, so a refused port appears in the list too.
            configured.emplace_back(port, configuration);
            return configureStatus;
        };
        // Every one-byte register read answers the expander's byte.
        board_traffic::table.i2cReadByteNoStartStop = [](uint32_t handle, uint8_t* byte) {
            // Called for the entry it leaves in the traffic record. Its own answer is dropped and
            // the byte is replaced by the next statement.
            board_traffic::ReadByte(handle, true);
            *byte = expanderByte;
            return static_cast<int32_t>(ApiSuccess);
        };
        DevInstallSimulationBackend(&board_traffic::table);
        Describe("ORVAN-CAN", 0x03167409);
    }

    // Board 0, open, named and identified, with four ports of 500 kbit/s.
    static void Describe(const char* name, int32_t baseModelId)
    {
        BOARD_PROP& record = BoardProps[0];
        SetBoardName(record, name);
        record.identity.baseModelId = baseModelId;
        record.open = 1;
        record.propChannelCount[KIND_CAN] = 4;
        // The loop covers the whole port array, whatever the channel count says, so a case starts
        // without settings left by the one before.
        for (BOARD_CAN_CHANNEL_PROP& port : record.channels.can) {
            port = BOARD_CAN_CHANNEL_PROP{};
            port.Used = 1;
            port.BaudRate = 500000;
            port.SyncCounter = 1;
        }
        std::fill(std::begin(record.channelStates.canChanged), std::end(record.channelStates.canChanged), 0);
    }

    static BOARD_CAN_CHANNEL_PROP& Port(int port) { return BoardProps[0].channels.can[port]; }
    static uint8_t* Changed() { return BoardProps[0].channelStates.canChanged; }
    static orvan::CanBackend& Can() { return OrvanBoardMgr::Instance().getBoard(0)->getCanBackend(); }
    // Ports in the order of the calls, with repeats: a port that is tried twice is listed twice.
    static std::vector<uint32_t> ConfiguredPorts()
    {
        std::vector<uint32_t> ports;
        for (const auto& [port, configuration] : configured)
            ports.push_back(port);
        return ports;
    }
};

TEST_F(CanUpdateTest, OnlyChangedPortsOfTheSelectionAreWritten)
{
    // 100000 selects every port, yet only port 1 carries the flag. A successful write clears it.
    Changed()[1] = 1;
    EXPECT_EQ(ParamUpdateChannelCAN(0, 100000), ERR_NONE);
    EXPECT_THAT(ConfiguredPorts(), ElementsAre(1u));
    EXPECT_EQ(Changed()[1], 0);

    // Named, but unchanged; the group names no port.
    configured.clear();
    EXPECT_EQ(ParamUpdateChannelCAN(0, 2), ERR_NONE);
    // Port 3 is flagged before a group update and an update of port 2. Neither may write it, and
    // its flag has to last for the checks further down.
    Changed()[3] = 1;
    EXPECT_EQ(ParamUpdateChannelCAN(0, 100001), ERR_NONE);
    EXPECT_EQ(ParamUpdateChannelCAN(0, 2), ERR_NONE);
    EXPECT_THAT(configured, IsEmpty());

    // A running port keeps every port as it is.
    Changed()[0] = 1;
    // Port 2 runs while ports 0 and 3 wait with their flags set. The update is refused before the
    // first port is configured, so both flags stay.
    Can().portStarted[2] = 1;
    Can().started = 1;
    EXPECT_EQ(ParamUpdateChannelCAN(0, 100000), ERR_CAN_ALREADY_STARTED);
    EXPECT_THAT(configured, IsEmpty());
    EXPECT_EQ(Changed()[0], 1);
    EXPECT_EQ(Changed()[3], 1);
    // The direct call meets the same refusal, without the selection by flag in front of it.
    EXPECT_EQ(UpdateCANOrvan_CAN(0, 2), ERR_CAN_ALREADY_STARTED);
    Can().portStarted[2] = 0;
    Can().started = 0;

    // A refused port keeps its flag and is tried again by the next update.
    configureStatus = ApiCANBadCounter;
    EXPECT_EQ(ParamUpdateChannelCAN(0, 3), ERR_INVALID_IOCTL);
    EXPECT_EQ(Changed()[3], 1);
    configureStatus = ApiSuccess;
    EXPECT_EQ(ParamUpdateChannelCAN(0, 100000), ERR_NONE);
    // The first 3 is the refused attempt, then 0 and 3 come from the repeated update in ascending
    // order.
    EXPECT_THAT(ConfiguredPorts(), ElementsAre(3u, 0u, 3u));
    EXPECT_EQ(Changed()[0] + Changed()[3], 0);

    BoardProps[0].open = 0;
    EXPECT_EQ(UpdateCANOrvan_CAN(0, 1), ERR_BOARD_NOT_OPEN);
    EXPECT_EQ(ParamUpdateChannelCAN(129, 0), ERR_BOARD_NOT_FOUND);
}

TEST_F(CanUpdateTest, ThePortConfigurationCarriesTheSettingsAndTheBitTiming)
{
    BOARD_CAN_CHANNEL_PROP& port = Port(1);
    port.ListenOnly = 1;
    port.Termination = 1;
    port.PhyLayer = 0;
    port.SyncCounter = 2;
    port.Reserved = 0x44332211;
    // No change flag is set in this test: UpdateCANOrvan_CAN writes the port it is given, and only
    // ParamUpdateChannelCAN looks at the flags.
    ASSERT_EQ(UpdateCANOrvan_CAN(0, 1), ERR_NONE);
    ASSERT_EQ(configured.size(), 1u);
    const DevCanConfiguration& c = configured[0].second;
    uint8_t cnf[3] = {};
    // The expected timing comes from the same calculation for 500000. The test thus shows that the
    // three bytes and the achieved rate reach their fields, not that the formula is right.
    const uint32_t achieved = CalcCAN_MCP2515(500000, &cnf[0], &cnf[1], &cnf[2]);
    ASSERT_NE(achieved, 0u);
    EXPECT_EQ(c.first, 0);
    EXPECT_EQ(c.used, 1);
    EXPECT_EQ(c.baudRate, 500000u);
    EXPECT_EQ(c.listenOnly, 1);
    EXPECT_EQ(c.termination, 1u);
    EXPECT_EQ(c.phyLayer, 0u);
    EXPECT_EQ(c.counter, 2u);
    // The lowest byte of 0x44332211 comes first, so 0x11 is at index 0.
    EXPECT_THAT(c.reserved, ElementsAre(0x11, 0x22, 0x33, 0x44));
    EXPECT_EQ(std::vector<uint8_t>({c.cnf1, c.cnf2, c.cnf3}), std::vector<uint8_t>(cnf, cnf + 3));
    EXPECT_EQ(c.achievedBaudRate, achieved);

    // An unused port is configured as unused; a refusal is 773.
    port.Used = 0;
    configureStatus = ApiFailed;
    EXPECT_EQ(UpdateCANOrvan_CAN(0, 1), ERR_INVALID_IOCTL);
    // Two entries, because the refused call is recorded as well.
    ASSERT_EQ(configured.size(), 2u);
    EXPECT_EQ(configured[1].second.used, 0);
}

TEST_F(CanUpdateTest, TheTerminationOfEachBoardFamily)
{
    // Termination is switched on by clearing a bit and off by setting it, with the other bits
    // kept. Port 2 is bit 2: 0xA5 & ~0x04 gives 0xA1 for on, 0x5A | 0x04 gives 0x5E for off. On
    // the 7402-MULTI the mask is 0x08, hence 0xFF to 0xF7 and 0x00 to 0x08. Addresses 76 and 77
    // are one device: the lowest bit of an I2C address byte marks a read.
    const struct {
        const char* what;
        const char* name;
        int32_t baseModelId;
        int port;
        int32_t termination;
        uint8_t read;
        int32_t result;
        std::vector<std::string> traffic;
    } cases[] = {
        // Output register 1 of the PCA9554 at 0x76: the port's bit only.
        {"CAN board, on", "ORVAN-CAN", 0x03167409, 2, 1, 0xA5, ERR_NONE,
         {"bus 04000000", "W 76 01", "R 77 ??", "bus 04000000", "W 76 01 A1"}},
        {"CAN board, off", "ORVAN-CAN", 0x03167409, 2, 0, 0x5A, ERR_NONE,
         {"bus 04000000", "W 76 01", "R 77 ??", "bus 04000000", "W 76 01 5E"}},
        // The 7402-MULTI standard variants: bit 3 at 0x70 on channel 0's bus,
        // whatever the port.
        {"7402-MULTI, on", "ORVAN-7402-MULTI", 0x02000003, 1, 1, 0xFF, ERR_NONE,
         {"bus 00010000", "W 70 01", "R 71 ??", "bus 00010000", "W 70 01 F7"}},
        {"7402-MULTI, off", "ORVAN-7402-MULTI", 0x02000004, 0, 0, 0x00, ERR_NONE,
         {"bus 00010000", "W 70 01", "R 71 ??", "bus 00010000", "W 70 01 08"}},
        // The custom variant has no termination switch.
        {"7402-MULTI custom", "ORVAN-7402-MULTI", 0x02105202, 0, 1, 0x00, ERR_INTERNAL_ERROR, {}},
        {"none", "ORVAN-DI64", 0x03197464, 0, 1, 0x00, ERR_INTERNAL_ERROR, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Describe(c.name, c.baseModelId);
        Port(c.port).Termination = c.termination;
        expanderByte = c.read;
        configured.clear();
        // Drops what was recorded so far, so that the comparison sees the lines of this update
        // alone.
        BoardTraffic::Take();
        EXPECT_EQ(UpdateCANOrvan_CAN(0, c.port), c.result);
        EXPECT_THAT(BoardTraffic::Take(), ElementsAreArray(c.traffic));
        EXPECT_THAT(ConfiguredPorts(), ElementsAre(static_cast<uint32_t>(c.port))) << "configured all the same";
    }
    // The board is still the DI64 of the last case. The name set next shows that lower case and a
    // suffix are accepted and that the base model id plays no part.
    EXPECT_TRUE(IsOrvanCanBoard(0) == false);
    Describe("orvan-can-4", 0);
    EXPECT_TRUE(IsOrvanCanBoard(0));
}

TEST_F(CanUpdateTest, The5202FamilySwitchesBit20OfEveryAnalogChannelsWord)
{
    Describe("ORVAN-5202-dLV", 0x02205202);
    BOARD_PROP& record = BoardProps[0];
    record.propChannelCount[KIND_AI] = 3;
    // The second word already holds bit 20, so switching on must leave it as it is and switching
    // off must clear it. The low bits tell the words apart and must survive both.
    const uint32_t words[] = {0x000001, 0x100002, 0x000004};
    for (int on = 1; on >= 0; --on) {
        SCOPED_TRACE(on);
        // Restored in each pass, because the update changes the shadow words themselves.
        for (int i = 0; i < 3; ++i)
            record.channelStates.ai[i].HwShadow0 = words[i];
        record.channelStates.ai[3].HwShadow0 = 0x800000; // beyond the board's channels
        Port(0).Termination = on;
        BoardTraffic::Take();
        EXPECT_EQ(UpdateCANOrvan_CAN(0, 0), ERR_NONE);
        const uint32_t bit = on ? 0x100000 : 0;
        EXPECT_EQ(record.channelStates.ai[0].HwShadow0, 0x000001 | bit);
        EXPECT_EQ(record.channelStates.ai[1].HwShadow0, 0x000002 | bit);
        EXPECT_EQ(record.channelStates.ai[2].HwShadow0, 0x000004 | bit);
        EXPECT_EQ(record.channelStates.ai[3].HwShadow0, 0x800000u);
        // A single I2C write serves all three channels, and only its last byte differs between on
        // and off.
        EXPECT_THAT(BoardTraffic::Take(),
                    ElementsAre("bus 00010000", std::string("W 44 84 07 00 ") + (on ? "10" : "00")));
    }
}

TEST_F(CanUpdateTest, AFailedExpanderReadWritesNothing)
{
    // The read's address is not acknowledged: the other ports' bits are not
    // overwritten with a byte built from nothing.
    BoardTraffic::State().failAddressByte = 0x77;
    Port(1).Termination = 1;
    EXPECT_EQ(update_Termination_CAN(0, 1), ERR_GET_VALUE);
    // The trailing space separates two kinds of write: "W 76 01" just selects the register and may
    // occur, while "W 76 01 A1" would store a value.
    for (const std::string& line : BoardTraffic::Take())
        EXPECT_NE(line.rfind("W 76 01 ", 0), 0u) << line;
    // The port is configured all the same; its flag stays for the next update.
    Changed()[1] = 1;
    // The failed termination decides the answer although the configuration itself succeeded.
    EXPECT_EQ(ParamUpdateChannelCAN(0, 1), ERR_GET_VALUE);
    EXPECT_EQ(Changed()[1], 1);
    // One entry only: the direct call of update_Termination_CAN above configured nothing.
    EXPECT_THAT(ConfiguredPorts(), ElementsAre(1u));
}

} // namespace

namespace {

// Adds nothing to its base; it gives the test below a suite name of its own.
class CanUpdateSimulatorTest : public SimulatedBoardsTest {};

} // namespace

// Here canConfigureChannel is not replaced, so the settings are followed into the state of the
// simulated board.
TEST_F(CanUpdateSimulatorTest, TheSimulatedBoardTakesTheBitTimingAndMode)
{
    BOARD_PROP& record = BoardProps[0];
    std::strcpy(record.identity.boardName, "ORVAN-CAN");
    record.identity.baseModelId = 0x03167409;
    MarkOpen(0);
    record.propChannelCount[KIND_CAN] = 4;
    BOARD_CAN_CHANNEL_PROP& port = record.channels.can[1];
    port.Used = 1;
    port.BaudRate = 250000;
    port.ListenOnly = 1;
    port.SyncCounter = 2;
    record.channelStates.canChanged[1] = 1;
    ASSERT_EQ(ParamUpdateChannelCAN(0, 100000), ERR_NONE);
    uint8_t cnf[3] = {};
    ASSERT_NE(CalcCAN_MCP2515(250000, &cnf[0], &cnf[1], &cnf[2]), 0u);
    const orvan_api_sim::CanChannelSimConfig& simulated =
        orvan_api_sim::OrvanSystemSim::Instance().getBoard(0)->getCanChannel(1);
    // The simulation keeps two timing bytes in one word, cnf1 in the low byte and cnf2 in the high
    // byte.
    EXPECT_EQ(simulated.cnf12, cnf[0] | (cnf[1] << 8));
    EXPECT_EQ(simulated.cnf3, cnf[2]);
    EXPECT_EQ(simulated.listenOnly, 1);
    EXPECT_EQ(simulated.counter, 2u);
}
