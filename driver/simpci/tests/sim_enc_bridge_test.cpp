// The simulated enclosure bridge: its configuration space, the word-access
// state machine with its latency, and the enclosure record it holds.
#include "orvan_enc_bridge.h"
#include "sim_enc_bridge.hpp"
#include "sim_enc_record.hpp"

#include <gtest/gtest.h>

namespace {

simpci::EnclosureBridge::Faults Stuck()
{
    simpci::EnclosureBridge::Faults faults;
    faults.goBitStuck = true;
    return faults;
}

simpci::EnclosureBridge::Faults ShortAt(uint32_t offset)
{
    simpci::EnclosureBridge::Faults faults;
    faults.shortReadAt = offset;
    return faults;
}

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
    EXPECT_EQ(Read32(bridge, 0x00), 0xE11012D8u);
    Write32(bridge, 0x00, 0);
    EXPECT_EQ(Read32(bridge, 0x00), 0xE11012D8u);
    bridge.SetBusNumbers(2, 7, 9);
    EXPECT_EQ(Read32(bridge, 0x18) & 0xFFFFFFu, 0x090702u);
    EXPECT_EQ(bridge.SecondaryBus(), 7);
    uint32_t value = 0;
    bridge.SetFaults(ShortAt(0x18));
    EXPECT_EQ(bridge.ReadConfig(0x18, &value, 4), 2u);
}

TEST(SimEnclosureBridge, TheGoBitClearsAfterTheLatencyAndCompletesTheAccess)
{
    ManualClock clock;
    simpci::EnclosureBridge bridge(0xE112, clock);
    bridge.SetWord(9, 0x4321);
    bridge.SetGoLatency(50);
    Write32(bridge, 0x70, (9u << 9) | 0x20 | 1);
    EXPECT_EQ(Read32(bridge, 0x70) & 1u, 1u);
    clock.now = 49;
    EXPECT_EQ(Read32(bridge, 0x70) & 1u, 1u);
    clock.now = 50;
    EXPECT_EQ(Read32(bridge, 0x70), 0x43210000u | (9u << 9) | 0x20);

    Write32(bridge, 0x70, (0x5555u << 16) | (100u << 9) | 0x20 | 3);
    clock.now = 100;
    EXPECT_EQ(Read32(bridge, 0x70) & 1u, 0u);
    EXPECT_EQ(bridge.Word(100), 0x5555);
    EXPECT_EQ(bridge.Commands().size(), 2u);

    bridge.SetFaults(Stuck());
    Write32(bridge, 0x70, (1u << 9) | 1);
    clock.now = 1000000;
    EXPECT_EQ(Read32(bridge, 0x70) & 1u, 1u);
}

TEST(SimEnclosureBridge, HoldsAListingModelsRecordAtTheRecordsFirstWord)
{
    std::optional<simpci::EnclosureModel> model = simpci::EnclosureModelFromListing(ORVAN_ENCLOSURE_LISTING, "01001711");
    ASSERT_TRUE(model.has_value());
    EXPECT_FALSE(simpci::EnclosureModelFromListing(ORVAN_ENCLOSURE_LISTING, "0BADBAD0").has_value());
    model->encType = 2;
    model->encVersion = 1;
    model->serialNumber = 4711;
    for (const uint16_t deviceId : {uint16_t{0xE110}, uint16_t{0xE112}}) {
        ManualClock clock;
        simpci::EnclosureBridge bridge(deviceId, clock);
        const std::vector<uint8_t> record = simpci::BuildEnclosureRecord(*model, deviceId);
        ASSERT_EQ(record.size(), deviceId == 0xE112 ? 152u : 256u);
        bridge.LoadRecord(record);
        EXPECT_EQ(bridge.RecordBytes(), record);
        EXPECT_EQ(bridge.Word(bridge.RecordFirstWord() + 1), 0x0100);

        EnclosureBridgeEntry entry;
        entry.recordLength = static_cast<uint32_t>(record.size());
        std::vector<uint8_t> image(kEncImageSize);
        std::copy(record.begin(), record.end(), image.begin());
        ASSERT_EQ(EncRecordParse(image.data(), &entry), 0);
        EXPECT_EQ(entry.encName, 0x01001710u);
        EXPECT_EQ(entry.encType, 2);
        EXPECT_EQ(entry.serialNumber, 4711);
    }
}

} // namespace
