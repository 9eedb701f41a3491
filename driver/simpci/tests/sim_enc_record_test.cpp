// The enclosure record a simulated enclosure bridge holds: a listing model
// built by the device API's record builder, at the record's first word.
#include "orvan_enc_bridge.h"
#include "sim_enc_bridge.hpp"
#include "sim_enc_record.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Time stands still, as loading and reading back a record here waits for nothing.
struct ManualClock : simpci::TickClock {
    uint64_t nowTicks() const override { return 0; }
};

TEST(SimEnclosureBridge, HoldsAListingModelsRecordAtTheRecordsFirstWord)
{
    std::optional<simpci::EnclosureModel> model = simpci::EnclosureModelFromListing(ORVAN_ENCLOSURE_LISTING, "01001710");
    ASSERT_TRUE(model.has_value());
    EXPECT_FALSE(simpci::EnclosureModelFromListing(ORVAN_ENCLOSURE_LISTING, "0BADBAD0").has_value());
    // These three are set by hand to values the parsed entry can be checked against below.
    model->encType = 2;
    model->encVersion = 1;
    model->serialNumber = 4711;
    // Both device IDs are run because their records differ in length: 256 bytes for 0xE110 and 152
    // for 0xE112.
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
        // The parser gets a full-size image, so the record is copied to its front and the rest
        // stays zero.
        std::vector<uint8_t> image(kEncImageSize);
        std::copy(record.begin(), record.end(), image.begin());
        // Fatal on failure, since the entry's fields mean nothing after a failed parse.
        ASSERT_EQ(EncRecordParse(image.data(), &entry), 0);
        // The listing's name "01001710" read as a hexadecimal number.
        EXPECT_EQ(entry.encName, 0x01001710u);
        EXPECT_EQ(entry.encType, 2);
        EXPECT_EQ(entry.serialNumber, 4711);
    }
}

} // namespace
