// The CAN back end and its MCP2515 controllers against the simulated
// controllers: the register traffic of configuration and sending, mode
// switches, resets and the channel layer's checks and recovery; the CAN
// requests' own checks; a frame looped back into the asynchronous FIFO.
#include "serial_fixture.hpp"

#include "vtpxi_api.h"

namespace orvan::test {
namespace {

using Writes = std::vector<std::pair<uint8_t, uint8_t>>;

// Tests reach the back end through its ops table, as the channel layer does, or call the mcp2515
// functions on one controller directly to pass by the channel checks.
class CanBackend : public SerialTest {
protected:
    async_backend* Backend() { return &Can()->backend; }
    const async_backend_ops& Ops() { return *Backend()->ops; }
    mcp2515& Mcp(uint32_t channel) { return Can()->channel[channel].mcp; }
    // A failed ASSERT leaves this helper only; the calling test runs on with the failure recorded.
    void UseChannels(uint32_t count) { ASSERT_EQ(can_backend_set_channels(&Can()->backend, count), uint32_t{ApiSuccess}); }

    static async_can_config Config(uint8_t cnf1, uint8_t cnf2, uint8_t cnf3, uint8_t listenOnly, uint8_t mode)
    {
        return async_can_config{cnf1, cnf2, cnf3, listenOnly, mode};
    }
    // The status is returned and not checked here, so that tests can also expect a refusal, such
    // as configuring a channel that is running.
    uint32_t Configure(uint32_t channel, uint8_t mode = 0)
    {
        const async_can_config config = Config(0x00, 0x90, 0x02, 0, mode);
        return Ops().can_configure_channel(Backend(), channel, &config);
    }
    // The board's control register is shared by all channels: bits 0 to 3 switch channels on, one
    // bit each, and bits 10 and 11 hold the mode.
    uint32_t CanControl() { return t_bar_read32(Bar1(), MCP2515_CAN_CTRL_REG); }
};

// Two things are configured: the mode in the board's own register, and the timing in the
// controller over SPI. Configuring must not switch the channel on, and must not touch the other
// controller.
TEST_F(CanBackend, ConfigureWritesTheModeBitsAndTheControllersRegisters)
{
    UseChannels(2);
    async_backend* backend = Backend();
    const async_can_config config = Config(0x00, 0x90, 0x02, 0, 1);
    ASSERT_EQ(backend->ops->can_configure_channel(backend, 1, &config), uint32_t{ApiSuccess});
    EXPECT_EQ((CanControl() >> 10) & 3u, 1u);
    EXPECT_EQ(CanControl() & 0xFu, 0u) << "no channel switched on";
    // The order matters: the controller takes its timing registers only in configuration mode, so
    // 0x80 goes to register 0x0F first. The three timing values then go to 0x2A, 0x29 and 0x28,
    // descending from cnf1 to cnf3.
    const Writes writes{{0x0F, 0x80}, {0x60, 0x64}, {0x70, 0x60}, {0x2A, 0x00}, {0x29, 0x90}, {0x28, 0x02}};
    EXPECT_EQ(sim.can.RegisterWrites(1), writes);
    EXPECT_EQ(sim.can.Register(1, 0x60), 0x64);
    EXPECT_EQ(sim.can.Register(1, 0x70), 0x60);
    EXPECT_EQ(sim.can.Register(1, 0x2A), 0x00);
    EXPECT_EQ(sim.can.Register(1, 0x29), 0x90);
    EXPECT_EQ(sim.can.Register(1, 0x28), 0x02);
    EXPECT_EQ(Mcp(1).state, MCP2515_STATE_CONFIGURED);
    EXPECT_TRUE(sim.can.RegisterWrites(0).empty());

    async_can_config back{};
    ASSERT_EQ(backend->ops->can_get_channel_configuration(backend, 1, &back), uint32_t{ApiSuccess});
    EXPECT_EQ(back.cnf1, 0x00);
    EXPECT_EQ(back.cnf2, 0x90);
    EXPECT_EQ(back.cnf3, 0x02);
    EXPECT_EQ(back.listen_only, 0);
    EXPECT_EQ(back.mode, 1);
    EXPECT_TRUE(sim.can.ProtocolErrors().empty());
}

// One frame to send with the register writes it must cause. The status is that of the send call,
// and a refused frame still lists the writes made before the refusal.
struct SendRow {
    const char* name;
    uint32_t identifier;
    bool extended;
    bool remote;
    uint32_t length;
    std::vector<uint8_t> data;
    uint32_t status;
    Writes writes; // after the switch to normal mode
};

// GoogleTest finds this function by its name and prints the row's name with it; otherwise a
// failing row would be shown as raw bytes.
void PrintTo(const SendRow& row, std::ostream* os) { *os << row.name; }

class CanSend : public CanBackend, public ::testing::WithParamInterface<SendRow> {};

TEST_P(CanSend, WritesTransmitBufferZero)
{
    const SendRow& row = GetParam();
    // The frame is sent from the configured state, without starting the channel. The send itself
    // then has to switch the controller to normal mode, which is the 0x0F write put before each
    // row's own.
    ASSERT_EQ(Configure(0), uint32_t{ApiSuccess});
    t_can_frame frame;
    // The builder gets at most 8, the number of bytes the longest row supplies. The length wanted
    // is put into bits 24 to 27 of word 1 afterwards.
    t_can_frame_build(&frame, 0, row.extended, row.remote, row.identifier, std::min<uint32_t>(row.length, 8),
                      row.data.data());
    frame.word[1] = (frame.word[1] & ~0x0F000000u) | (row.length << 24); // a length of 9 as it stands
    sim.can.ClearLog();
    EXPECT_EQ(Ops().can_send_frame(Backend(), &frame), row.status);
    Writes expected{{0x0F, 0x00}};
    expected.insert(expected.end(), row.writes.begin(), row.writes.end());
    EXPECT_EQ(sim.can.RegisterWrites(0), expected);
    // This holds for the refused row as well: the mode switch comes before the length check, so
    // the controller ends up idle either way.
    EXPECT_EQ(Mcp(0).state, MCP2515_STATE_IDLE);
}

// A standard identifier is split into its upper eight bits and its lower three, shifted to the
// top: 0x123 gives 0x24 and 0x60. An extended one adds the 0x08 marker and two more bytes:
// 0x1ABCDEF1 gives D5, E8, DE, F1. A remote frame sets 0x40 in the length register and carries no
// data. The request, 0x08 to 0x30, comes last, when the buffer is complete. Length nine stops
// after the identifier.
INSTANTIATE_TEST_SUITE_P(
    Frames, CanSend,
    ::testing::Values(
        SendRow{"Standard", 0x123, false, false, 2, {0x11, 0x22}, ApiSuccess,
                {{0x30, 0}, {0x31, 0x24}, {0x32, 0x60}, {0x35, 0x02}, {0x36, 0x11}, {0x37, 0x22}, {0x30, 0x08}}},
        SendRow{"Extended", 0x1ABCDEF1, true, false, 1, {0x7E}, ApiSuccess,
                {{0x30, 0}, {0x31, 0xD5}, {0x32, 0xE8}, {0x33, 0xDE}, {0x34, 0xF1}, {0x35, 0x01}, {0x36, 0x7E},
                 {0x30, 0x08}}},
        SendRow{"RemoteOfLengthZero", 0x7FF, false, true, 0, {}, ApiSuccess,
                {{0x30, 0}, {0x31, 0xFF}, {0x32, 0xE0}, {0x35, 0x40}, {0x30, 0x08}}},
        SendRow{"LengthNine", 0x123, false, false, 9, {1, 2, 3, 4, 5, 6, 7, 8}, ApiCANBadDLC,
                {{0x30, 0}, {0x31, 0x24}, {0x32, 0x60}}}),
    [](const ::testing::TestParamInfo<SendRow>& info) { return std::string(info.param.name); });

TEST_F(CanBackend, ALengthOfNineIsLoggedAndNothingIsRequested)
{
    Configure(0);
    t_can_frame frame;
    t_can_frame_build(&frame, 0, 0, 0, 0x10, 8, nullptr);
    // ORing works here because the builder has put an 8 into the field: 8 | 9 is 9. With another
    // length the two would mix.
    frame.word[1] |= 9u << 24;
    EXPECT_EQ(Ops().can_send_frame(Backend(), &frame), uint32_t{ApiCANBadDLC});
    EXPECT_TRUE(host.Traced("MCP2515 #0: cannot send: DLC too large (9)"));
    EXPECT_TRUE(host.Traced("CAN #0: cannot send frame (ApiCANBadDLC)"));
    EXPECT_NE(sim.can.Register(0, 0x30), 0x08);
}

TEST_F(CanBackend, RegisterAddressesFrom0x80AreRefused)
{
    // The check comes before any SPI traffic, so the operation log stays empty. 0x7F is the last
    // address let through, and a value written there is read back.
    uint8_t value = 0xEE;
    sim.can.ClearLog();
    EXPECT_EQ(Ops().can_read_mcp2515_register(Backend(), 0, 0x80, &value), uint32_t{ApiCANBadMCP2515Address});
    EXPECT_EQ(Ops().can_write_mcp2515_register(Backend(), 0, 0xFF, 1), uint32_t{ApiCANBadMCP2515Address});
    EXPECT_TRUE(host.Traced("MCP2515 #0: bad register address: 0x80"));
    EXPECT_TRUE(sim.can.Operations().empty());
    EXPECT_EQ(Ops().can_write_mcp2515_register(Backend(), 3, 0x7F, 0xAB), uint32_t{ApiSuccess});
    EXPECT_EQ(Ops().can_read_mcp2515_register(Backend(), 3, 0x7F, &value), uint32_t{ApiSuccess});
    EXPECT_EQ(value, 0xAB);
}

TEST_F(CanBackend, AControllerThatNeverChangesModeGivesUpAfterTenAttempts)
{
    ASSERT_EQ(Configure(0), uint32_t{ApiSuccess});
    // The controller is stuck only after configuring, since configuring needs a mode switch of its
    // own.
    sim.can.SetModeStuck(0, true);
    sim.can.ClearLog();
    EXPECT_EQ(Ops().can_start_channel(Backend(), 0), uint32_t{ApiCANMCP2515SPITimeout});
    // Each of the ten attempts times out after 15000 us, but only nine are followed by a retry;
    // the tenth reports that it gives up.
    EXPECT_EQ(host.CountTraced("MCP2515 #0: opmod switch to 0(normal) failed; retrying"), 9u);
    EXPECT_EQ(host.CountTraced("MCP2515 #0: timeout (15000us) waiting for opmod 0(normal)"), 10u);
    EXPECT_TRUE(host.Traced("MCP2515 #0: fatal: opmod switch to 0(normal) failed after 10 retries: giving up"));
    EXPECT_TRUE(host.Traced("CAN #0: cannot start MCP"));
    // Counting the writes of 0x00 to register 0x0F shows that every attempt asks for the mode
    // again and does not merely wait longer.
    size_t canctrl = 0;
    for (const auto& [reg, value] : sim.can.RegisterWrites(0))
        canctrl += reg == 0x0F && value == 0x00;
    EXPECT_EQ(canctrl, 10u);
    EXPECT_EQ(CanControl() & 1u, 0u) << "the enable bit is cleared again";
}

TEST_F(CanBackend, AnSpiOperationThatStaysBusyTimesOut)
{
    // An operation that never finishes must end in a bounded wait. Each of the 9999 polls costs
    // 100 on the simulated clock, 999900 in all.
    sim.can.SetOperationMicroseconds(simpci::Mcp2515Set::kNever);
    sim.can.ClearLog();
    const uint64_t before = Now();
    uint8_t value = 0;
    EXPECT_EQ(Ops().can_read_mcp2515_register(Backend(), 2, 0x0E, &value), uint32_t{ApiCANMCP2515SPITimeout});
    EXPECT_TRUE(host.Traced("MCP2515 #2: MRF_OPADR timeout"));
    EXPECT_EQ(sim.can.Polls(), 9999u);
    EXPECT_EQ(Now() - before, 9999u * 100u);
}

TEST_F(CanBackend, AFailingSpiResetFallsBackToTheResetPin)
{
    ASSERT_EQ(Configure(0), uint32_t{ApiSuccess});
    ASSERT_EQ(Ops().can_start_channel(Backend(), 0), uint32_t{ApiSuccess}); // normal mode
    // From here on the controller ignores an SPI reset. The stop and the send that follow bring it
    // back to normal mode, which the test needs: in configuration mode the ignored reset would
    // look like a successful one, and the pin would never be tried.
    sim.can.SetSpiResetIgnored(0, true);
    ASSERT_EQ(Ops().can_stop_channel(Backend(), 0), uint32_t{ApiSuccess});
    t_can_frame frame;
    t_can_frame_build(&frame, 0, 0, 0, 1, 0, nullptr);
    ASSERT_EQ(Ops().can_send_frame(Backend(), &frame), uint32_t{ApiSuccess}); // idle, in normal mode again
    sim.can.ClearLog();
    EXPECT_EQ(mcp2515_reset(&Mcp(0)), uint32_t{ApiSuccess});
    EXPECT_TRUE(host.Traced("MCP2515 #0: SPI reset: timeout waiting for MCP to change to configuration mode"));
    EXPECT_TRUE(host.Traced("MCP2515 #0: SPI reset failed, trying via MCP's reset pin"));
    EXPECT_EQ(sim.can.PinResets(), 1u);
    const auto& writes = sim.can.OperationWrites();
    ASSERT_GE(writes.size(), 3u);
    // The size stands for "not found". The loop ends one entry early, so the write after the one
    // that sets bit 31 can be read without a further check.
    size_t pin = writes.size();
    for (size_t i = 0; i + 1 < writes.size(); ++i)
        if (writes[i].value & 0x80000000u)
            pin = i;
    ASSERT_LT(pin, writes.size());
    EXPECT_EQ(writes[pin + 1].value, writes[pin].value & ~0x80000000u) << "the old value back";
    // The reset bit is held for 20 on the simulated clock, then the register gets its earlier
    // value back.
    EXPECT_EQ(writes[pin + 1].at - writes[pin].at, 20u);
    // A reset forgets the configuration: the driver's state is back at init, and the chip is in
    // configuration mode, 4.
    EXPECT_EQ(Mcp(0).state, MCP2515_STATE_INIT);
    EXPECT_EQ(sim.can.Mode(0), 4);
}

// The limit is the number of channels configured, not the four that exist. With two in use,
// channel 2 is the first refused, and the refusal comes before any SPI operation. Asking for five
// leaves the earlier count of two in place.
TEST_F(CanBackend, ChannelsBeyondTheConfiguredCountAreRefused)
{
    UseChannels(2);
    can_backend* can = Can();
    EXPECT_EQ(can_backend_set_channels(&can->backend, 5), uint32_t{ApiCANBadChannel});
    EXPECT_TRUE(host.Traced("set #channels to 5: only have 4 channels"));
    EXPECT_EQ(can->configured, 2u);
    const async_can_config config = Config(1, 2, 3, 0, 0);
    EXPECT_EQ(can->backend.ops->can_configure_channel(&can->backend, 2, &config), uint32_t{ApiCANBadChannel});
    EXPECT_TRUE(host.Traced("invalid CAN channel: 2 (#configured channels: 2)"));
    t_can_frame frame;
    t_can_frame_build(&frame, 3, 0, 0, 1, 0, nullptr);
    EXPECT_EQ(can->backend.ops->can_send_frame(&can->backend, &frame), uint32_t{ApiCANBadChannel});
    EXPECT_TRUE(sim.can.Operations().empty());
}

TEST_F(CanBackend, StartAndStopFollowTheEnableBitAndRefuseTwice)
{
    ASSERT_EQ(Configure(1, 2), uint32_t{ApiSuccess});
    ASSERT_EQ(Ops().can_start_channel(Backend(), 1), uint32_t{ApiSuccess});
    // Channel 1 is bit 1. The mode chosen when configuring stays in bits 10 and 11 while the
    // enable bit changes.
    EXPECT_EQ(CanControl() & 0xFu, 0x2u);
    EXPECT_EQ((CanControl() >> 10) & 3u, 2u);
    EXPECT_EQ(sim.can.Register(1, 0x2B), 0x80);
    EXPECT_EQ(sim.can.Register(1, 0x0C), 0x0F);
    EXPECT_EQ(sim.can.Mode(1), 0) << "normal";
    // A running channel refuses a second start and a new configuration, whereas a second stop
    // succeeds, so callers may stop without knowing the state.
    EXPECT_EQ(Ops().can_start_channel(Backend(), 1), uint32_t{ApiCANChannelAlreadyRunning});
    EXPECT_EQ(Configure(1), uint32_t{ApiCANChannelAlreadyRunning});
    ASSERT_EQ(Ops().can_stop_channel(Backend(), 1), uint32_t{ApiSuccess});
    EXPECT_EQ(CanControl() & 0xFu, 0u);
    EXPECT_EQ(sim.can.Register(1, 0x2B), 0x00);
    EXPECT_EQ(sim.can.Register(1, 0x0C), 0x00);
    // After a stop the controller counts as configured, so it can be started again without a new
    // configuration.
    EXPECT_EQ(Mcp(1).state, MCP2515_STATE_CONFIGURED);
    EXPECT_EQ(Ops().can_stop_channel(Backend(), 1), uint32_t{ApiSuccess}) << "stopping a stopped channel";
}

TEST_F(CanBackend, AStopThatCannotLeaveReceptionResetsAndReconfigures)
{
    // The timing values differ from the fixture's usual ones, and listen-only is set, so the
    // checks after the recovery can tell that this very configuration was written again.
    const async_can_config config = Config(0x03, 0xB1, 0x05, 1, 0);
    ASSERT_EQ(Ops().can_configure_channel(Backend(), 0, &config), uint32_t{ApiSuccess});
    ASSERT_EQ(Ops().can_start_channel(Backend(), 0), uint32_t{ApiSuccess});
    EXPECT_EQ(sim.can.Mode(0), 3) << "listen-only";
    // The stop can no longer leave listen-only mode by a mode switch. It falls back to a reset,
    // which loses the timing registers, and so has to write the configuration once more. The
    // caller sees success.
    sim.can.SetModeStuck(0, true);
    sim.can.ClearLog();
    EXPECT_EQ(Ops().can_stop_channel(Backend(), 0), uint32_t{ApiSuccess});
    EXPECT_TRUE(host.Traced("CAN #0: stop_recv failed; trying to reset"));
    EXPECT_TRUE(host.Traced("CAN #0: controller has been reset and reconfigured"));
    EXPECT_EQ(sim.can.Register(0, 0x2A), 0x03);
    EXPECT_EQ(sim.can.Register(0, 0x29), 0xB1);
    EXPECT_EQ(sim.can.Register(0, 0x28), 0x05);
    EXPECT_EQ(Mcp(0).state, MCP2515_STATE_CONFIGURED);
    EXPECT_EQ(Mcp(0).listen_only, 1);
    EXPECT_EQ(CanControl() & 1u, 0u);
    EXPECT_FALSE(Can()->channel[0].running);
}

TEST_F(CanBackend, StopAcquisitionAndResetWalkTheChannelsInUse)
{
    // Stopping keeps the configuration, so channel 1 starts again without being configured. The
    // reset then meets one running and one stopped channel and has to return both to init with
    // their enable bits off.
    UseChannels(2);
    Configure(0);
    Configure(1);
    Ops().can_start_channel(Backend(), 0);
    Ops().can_start_channel(Backend(), 1);
    EXPECT_EQ(Ops().stop_acquisition(Backend()), uint32_t{ApiSuccess});
    EXPECT_EQ(CanControl() & 0xFu, 0u);
    Ops().can_start_channel(Backend(), 1);
    EXPECT_EQ(Ops().reset(Backend()), uint32_t{ApiSuccess});
    EXPECT_EQ(Mcp(0).state, MCP2515_STATE_INIT);
    EXPECT_EQ(Mcp(1).state, MCP2515_STATE_INIT);
    EXPECT_EQ(Mcp(2).state, MCP2515_STATE_INIT) << "never configured";
    EXPECT_EQ(CanControl() & 0xFu, 0u);
}

// These calls go to the controller directly and walk it from init through configured to receiving,
// with the calls each state refuses. Reading the configuration and starting need a configured
// controller, stopping needs a receiving one, and configuring is refused while receiving.
TEST_F(CanBackend, ControllerStatesRefuseWhatTheyDoNotAllow)
{
    mcp2515& mcp = Mcp(0);
    uint8_t c1, c2, c3;
    int lo;
    t_can_frame frame;
    t_can_frame_build(&frame, 0, 0, 0, 1, 0, nullptr);
    EXPECT_EQ(mcp2515_get_configuration(&mcp, &c1, &c2, &c3, &lo), uint32_t{ApiCANBadState});
    EXPECT_TRUE(host.Traced("MCP2515 #0: cannot get configuration - not yet configured"));
    EXPECT_EQ(mcp2515_start_recv(&mcp), uint32_t{ApiCANBadState});
    EXPECT_TRUE(host.Traced("MCP2515 #0: not yet configured"));
    EXPECT_EQ(mcp2515_send_frame(&mcp, &frame), uint32_t{ApiCANBadState});
    EXPECT_TRUE(host.Traced("MCP2515 #0: cannot send - bad state: init"));
    ASSERT_EQ(mcp2515_configure(&mcp, 1, 2, 3, 0), uint32_t{ApiSuccess});
    EXPECT_EQ(mcp2515_stop_recv(&mcp), uint32_t{ApiCANBadState});
    EXPECT_TRUE(host.Traced("MCP2515 #0: cannot stop receiving - bad state: configured"));
    ASSERT_EQ(mcp2515_start_recv(&mcp), uint32_t{ApiSuccess});
    EXPECT_EQ(mcp2515_start_recv(&mcp), uint32_t{ApiCANBadState});
    EXPECT_TRUE(host.Traced("MCP2515 #0: already receiving"));
    EXPECT_EQ(mcp2515_configure(&mcp, 1, 2, 3, 0), uint32_t{ApiCANBadState});
    EXPECT_TRUE(host.Traced("MCP2515 #0: cannot configure - bad state: receiving"));
    EXPECT_TRUE(host.Traced("MCP2515 #0: fatal: configure failed"));
    // Sending is allowed while receiving and must not change the state; a switch to idle here
    // would make the following stop fail.
    EXPECT_EQ(mcp2515_send_frame(&mcp, &frame), uint32_t{ApiSuccess}) << "a receiving controller sends";
    EXPECT_EQ(mcp.state, MCP2515_STATE_RECEIVING);
    EXPECT_EQ(mcp2515_stop_recv(&mcp), uint32_t{ApiSuccess});
}

// The test creates a back end of its own on the same BAR, since it has to destroy and free it
// while channels are running.
TEST_F(CanBackend, DestroyNamesTheChannelsStillRunning)
{
    can_backend* can = can_backend_create(Bar1(), Log());
    ASSERT_NE(can, nullptr);
    ASSERT_EQ(can_backend_set_channels(&can->backend, 4), uint32_t{ApiSuccess});
    const async_can_config config = Config(0, 0x90, 2, 0, 0);
    for (uint32_t channel : {0u, 3u}) {
        ASSERT_EQ(can->backend.ops->can_configure_channel(&can->backend, channel, &config), uint32_t{ApiSuccess});
        ASSERT_EQ(can->backend.ops->can_start_channel(&can->backend, channel), uint32_t{ApiSuccess});
    }
    // Destroy and free are separate steps, in this order: destroy still reads the channels, and
    // free releases the memory they are in.
    can->backend.ops->destroy(&can->backend);
    can->backend.ops->free(&can->backend);
    EXPECT_TRUE(host.Traced("CAN destroy: channel #0 still running"));
    EXPECT_TRUE(host.Traced("CAN destroy: channel #3 still running"));
    EXPECT_FALSE(host.TracedContaining("CAN destroy: channel #1"));
    // Exactly one line means that each controller is taken down once, even on a channel that was
    // still running.
    EXPECT_EQ(host.CountTraced("MCP2515 #0: destroy"), 1u);
}

// ---- The CAN requests' own checks, before the channel is looked up -----------------

struct CheckRow {
    // A check can fail in two ways. If served is false, the request itself fails and no packet is
    // copied back, so the row's status is not looked at. If it is true, the request succeeds and
    // the packet carries the error.
    const char* name;
    uint32_t code;
    orvan_ioctl_packet packet;
    bool served;
    uint32_t status; // the packet's status when served
    const char* line;
};

// The words fill the values from the front, and the rest stays as Packet made it. In a start
// request, for example, word 0 is the CAN channel and word 1 the asynchronous channel.
orvan_ioctl_packet CanValues(std::initializer_list<uint32_t> words)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
    size_t i = 0;
    for (uint32_t word : words)
        packet.data.values[i++] = word;
    return packet;
}

// The mode travels in the field named counter, which matches the status for an invalid mode,
// ApiCANBadCounter.
orvan_ioctl_packet CanConfigure(uint8_t mode)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_CAN_CONFIG);
    packet.data.canConfig.counter = mode;
    return packet;
}

// Channel and length are taken unchecked, so that values beyond the driver's limits can be sent.
orvan_ioctl_packet CanFrame(uint8_t channel, uint8_t length)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_CAN_FRAME);
    packet.data.canFrame.identifier = 0x123;
    packet.data.canFrame.canChannel = channel;
    packet.data.canFrame.length = length;
    return packet;
}

void PrintTo(const CheckRow& row, std::ostream* os) { *os << row.name; }

class CanRequestCheck : public SerialTest, public ::testing::WithParamInterface<CheckRow> {};

TEST_P(CanRequestCheck, AnswersBeforeTheChannelLookup)
{
    // The row is copied because the request writes its answer into the packet, and the test
    // parameter is constant.
    CheckRow row = GetParam();
    const host::IoctlResult result = Request(thread, row.code, row.packet);
    EXPECT_EQ(result.status == ORVAN_STATUS_SUCCESS, row.served);
    if (row.served)
        EXPECT_EQ(row.packet.status, row.status);
    else
        EXPECT_FALSE(result.copiedBack);
    EXPECT_TRUE(host.Traced(row.line)) << row.line;
    // A trace of the lookup would mean that the check came too late. The empty operation log shows
    // the same for the controllers.
    EXPECT_FALSE(host.TracedContaining("async channel")) << "no lookup";
    EXPECT_TRUE(sim.can.Operations().empty());
}

// Each row uses the first value beyond its range: modes end at 2, CAN channels at 3, lengths at 8.
// 256 would become 0 if it were cut to a byte before the check, and would then pass as a valid
// channel, address or value.
INSTANTIATE_TEST_SUITE_P(
    Checks, CanRequestCheck,
    ::testing::Values(
        CheckRow{"ReadChannel256", ORVAN_ASYNC_CAN_MCP2515_READ_REGISTER, CanValues({256, 0, 0}), false, 0,
                 "ioctl: MCP2515 read register: channel out of range"},
        CheckRow{"ReadAddress256", ORVAN_ASYNC_CAN_MCP2515_READ_REGISTER, CanValues({0, 256, 0}), false, 0,
                 "ioctl: MCP2515 read register: address out of range"},
        CheckRow{"WriteChannel256", ORVAN_ASYNC_CAN_MCP2515_WRITE_REGISTER, CanValues({256, 0, 0, 0}), false, 0,
                 "ioctl: MCP2515 write register: channel out of range"},
        CheckRow{"WriteAddress256", ORVAN_ASYNC_CAN_MCP2515_WRITE_REGISTER, CanValues({0, 256, 0, 0}), false, 0,
                 "ioctl: MCP2515 write register: address out of range"},
        CheckRow{"WriteValue256", ORVAN_ASYNC_CAN_MCP2515_WRITE_REGISTER, CanValues({0, 0, 256, 0}), false, 0,
                 "ioctl: MCP2515 write register: value out of range"},
        CheckRow{"ConfigureMode3", ORVAN_ASYNC_CAN_CONFIGURE_CHANNEL, CanConfigure(3), true, ApiCANBadCounter,
                 "ioctl: configure CAN channel: invalid mode 3"},
        CheckRow{"SendOnChannel4", ORVAN_ASYNC_CAN_SEND_FRAME, CanFrame(4, 1), true, ApiCANBadChannel,
                 "ioctl: CAN send frame: invalid CAN channel 4"},
        CheckRow{"SendLength9", ORVAN_ASYNC_CAN_SEND_FRAME, CanFrame(0, 9), true, ApiCANBadDLC,
                 "ioctl: CAN send frame: invalid length 9"}),
    [](const ::testing::TestParamInfo<CheckRow>& info) { return std::string(info.param.name); });

// Past the checks, the request reaches its asynchronous channel, whose back
// end is the empty one until a CAN back end is chosen (795, "(pure)"); a
// channel the table does not have answers 514.
TEST_F(CanBackend, RequestsPastTheirChecksReachTheChannelsBackEnd)
{
    const std::pair<uint32_t, orvan_ioctl_packet> requests[] = {
        {ORVAN_ASYNC_CAN_MCP2515_READ_REGISTER, CanValues({0, 0x0E, 0})},
        {ORVAN_ASYNC_CAN_MCP2515_WRITE_REGISTER, CanValues({0, 0x0E, 0, 0})},
        {ORVAN_ASYNC_CAN_START_CHANNEL, CanValues({0, 0})},
        {ORVAN_ASYNC_CAN_STOP_CHANNEL, CanValues({0, 0})}};
    // Each packet is a copy, so the request can write its status there. The request as a whole
    // succeeds although the back end refuses the function.
    for (auto [code, packet] : requests) {
        ASSERT_EQ(Request(thread, code, packet).status, ORVAN_STATUS_SUCCESS) << orvan_ioctl_name(code);
        EXPECT_EQ(packet.status, uint32_t{ApiAsyncFunctionInvalid}) << orvan_ioctl_name(code);
    }
    // Channel 3, length 8 and, below, mode 2 are the largest values the checks let through.
    orvan_ioctl_packet send = CanFrame(3, 8);
    Request(thread, ORVAN_ASYNC_CAN_SEND_FRAME, send);
    EXPECT_EQ(send.status, uint32_t{ApiAsyncFunctionInvalid});
    EXPECT_TRUE(host.Traced("can_send_frame (pure)"));
    orvan_ioctl_packet configure = CanConfigure(2);
    Request(thread, ORVAN_ASYNC_CAN_CONFIGURE_CHANNEL, configure);
    EXPECT_EQ(configure.status, uint32_t{ApiAsyncFunctionInvalid});
    EXPECT_TRUE(host.Traced("can_configure_channel (pure)"));
    orvan_ioctl_packet far = CanValues({0, 2});
    Request(thread, ORVAN_ASYNC_CAN_START_CHANNEL, far);
    EXPECT_EQ(far.status, uint32_t{ApiDmaChannelUnavailable});
    // A packet of plain values does not fit a request that expects a CAN frame, so the request
    // fails as a whole and not through the packet's status.
    orvan_ioctl_packet wrongKind = CanValues({0});
    EXPECT_NE(Request(thread, ORVAN_ASYNC_CAN_SEND_FRAME, wrongKind).status, ORVAN_STATUS_SUCCESS);
}

// ---- Loopback into the asynchronous FIFO ------------------------------------------------

TEST_F(CanBackend, AFrameSentOnAStartedChannelComesBackAsOneRawFrame)
{
    // The frame sent before the start leaves the board, but nothing enters the FIFO while the
    // channel's enable bit is off. That send leaves the controller idle, and the start has to work
    // from there too.
    ASSERT_EQ(Configure(2), uint32_t{ApiSuccess});
    t_can_frame unstarted;
    t_can_frame_build(&unstarted, 2, 0, 0, 0x42, 0, nullptr);
    ASSERT_EQ(Ops().can_send_frame(Backend(), &unstarted), uint32_t{ApiSuccess});
    EXPECT_EQ(sim.fifo.Size(), 0u) << "the channel is not on";
    ASSERT_EQ(Ops().can_start_channel(Backend(), 2), uint32_t{ApiSuccess});

    struct Sent {
        uint32_t identifier;
        bool extended;
        bool remote;
        std::vector<uint8_t> data;
    };
    const Sent frames[] = {{0x1ABCDEF1, true, false, {1, 2, 3, 4, 5, 6, 7, 8}},
                           {0x123, false, false, {0x11, 0x22}},
                           {0x7FF, false, true, {}}};
    for (const Sent& sent : frames) {
        t_can_frame frame;
        t_can_frame_build(&frame, 2, sent.extended, sent.remote, sent.identifier,
                          static_cast<uint32_t>(sent.data.size()), sent.data.data());
        ASSERT_EQ(Ops().can_send_frame(Backend(), &frame), uint32_t{ApiSuccess});
        // Each frame must produce exactly one entry. It is popped at once, so the next round
        // starts with an empty FIFO.
        ASSERT_EQ(sim.fifo.Size(), 1u);
        const simpci::FrameFifo::Frame bytes = sim.fifo.Pop();
        // The copy below reads the size of the struct from the FIFO entry, so a change of the
        // layout should fail at compile time.
        static_assert(sizeof(BOARD_CAN_RAW_FRAME) == 32);
        BOARD_CAN_RAW_FRAME raw;
        std::memcpy(&raw, bytes.data(), sizeof raw);
        // The top four bits of Ctrl hold one bit per channel, not a channel number: channel 2
        // shows as 4. The length is in the four bits below.
        EXPECT_EQ(raw.Ctrl >> 28, 1u << 2) << "channel 2's bit";
        const uint32_t length = (raw.Ctrl >> 24) & 0xF;
        EXPECT_EQ(length, sent.data.size());
        EXPECT_EQ((raw.Hdr & 0x40000000u) != 0, sent.extended);
        EXPECT_EQ((raw.Hdr & 0x20000000u) != 0, sent.remote);
        // An extended identifier fills the low 29 bits, while a standard one sits in bits 18 to
        // 28: 0x123 is stored as 0x048C0000.
        const uint32_t identifier = sent.extended ? raw.Hdr & 0x1FFFFFFFu : (raw.Hdr >> 18) & 0x7FFu;
        EXPECT_EQ(identifier, sent.identifier);
        // The data bytes come back in reverse order: of {0x11, 0x22}, Data[1] holds 0x11 and
        // Data[0] holds 0x22. The remote frame has length 0 and skips the loop.
        for (uint32_t i = 0; i < length; ++i)
            EXPECT_EQ(raw.Data[length - 1 - i], sent.data[i]) << i;
    }
}

} // namespace
} // namespace orvan::test
