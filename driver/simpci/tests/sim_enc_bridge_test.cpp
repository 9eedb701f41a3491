// The simulated enclosure bridge: its configuration space and the
// word-access state machine with its latency.
#include "sim_enc_bridge.hpp"

#include <gtest/gtest.h>

namespace {

// Time moves only when a test sets it, so the latency can be checked to the tick.
struct ManualClock : simpci::TickClock {
    uint64_t now = 0;
    uint64_t nowTicks() const override { return now; }
};

uint32_t Read32(simpci::EnclosureBridge& bridge, uint32_t offset)
{
    uint32_t value = 0;
    EXPECT_EQ(bridge.ReadConfig(offset, &value, 4), 4u);
    return value;
}

void Write32(simpci::EnclosureBridge& bridge, uint32_t offset, uint32_t value)
{
    EXPECT_EQ(bridge.WriteConfig(offset, &value, 4), 4u);
}

TEST(SimEnclosureBridge, ConfigurationSpaceHoldsReadOnlyIdsAndTheBusNumbers)
{
    ManualClock clock;
    simpci::EnclosureBridge bridge(0xE110, clock);
    // The first configuration word has the device ID in its upper half and the vendor ID in its
    // lower.
    EXPECT_EQ(Read32(bridge, 0x00), 0xE11012D8u);
    Write32(bridge, 0x00, 0);
    EXPECT_EQ(Read32(bridge, 0x00), 0xE11012D8u);
    bridge.SetBusNumbers(2, 7, 9);
    // Primary, secondary and subordinate bus fill the bytes from the lowest up: 2, 7, 9 read as
    // 0x090702. The mask drops the fourth byte, which is no bus number.
    EXPECT_EQ(Read32(bridge, 0x18) & 0xFFFFFFu, 0x090702u);
    EXPECT_EQ(bridge.SecondaryBus(), 7);
    uint32_t value = 0;
    bridge.SetFaults(simpci::EnclosureBridge::Faults::ShortReadAt(0x18));
    // Called directly, since Read32 expects all four bytes.
    EXPECT_EQ(bridge.ReadConfig(0x18, &value, 4), 2u);
}

TEST(SimEnclosureBridge, TheGoBitClearsAfterTheLatencyAndCompletesTheAccess)
{
    ManualClock clock;
    simpci::EnclosureBridge bridge(0xE112, clock);
    bridge.SetWord(9, 0x4321);
    bridge.SetGoLatency(50);
    // The word address goes in from bit 9 and bit 0 starts the access; the word read comes back in
    // the upper 16 bits.
    Write32(bridge, 0x70, (9u << 9) | 0x20 | 1);
    EXPECT_EQ(Read32(bridge, 0x70) & 1u, 1u);
    clock.now = 49;
    EXPECT_EQ(Read32(bridge, 0x70) & 1u, 1u);
    clock.now = 50;
    EXPECT_EQ(Read32(bridge, 0x70), 0x43210000u | (9u << 9) | 0x20);

    // Bit 1 makes this a write of the upper half. Started at tick 50, it is due at 100.
    Write32(bridge, 0x70, (0x5555u << 16) | (100u << 9) | 0x20 | 3);
    clock.now = 100;
    EXPECT_EQ(Read32(bridge, 0x70) & 1u, 0u);
    EXPECT_EQ(bridge.Word(100), 0x5555);
    EXPECT_EQ(bridge.Commands().size(), 2u);

    bridge.SetFaults(simpci::EnclosureBridge::Faults::GoBitStuck());
    Write32(bridge, 0x70, (1u << 9) | 1);
    clock.now = 1000000;
    EXPECT_EQ(Read32(bridge, 0x70) & 1u, 1u);
}

} // namespace
