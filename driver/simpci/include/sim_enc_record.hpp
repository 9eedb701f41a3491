// The enclosure record a simulated enclosure bridge holds: a model of the
// enclosure listing ("EnclosureListing.xml", its KEY of that EncName) with the
// identity the enclosure's EEPROM carries, built into the record image with
// the device API's own record builder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simpci {

struct EnclosureModel {
    uint32_t encName = 0;   // the KEY's EncName
    uint32_t encOption = 0; // the KEY's EncOption
    int32_t encType = 1;
    int32_t encVersion = 1;
    int32_t serialNumber = 0;
    std::string userData; // hexadecimal text
};

// The model of the KEY whose EncName reads encNameKey (hexadecimal text) in
// the listing file; none when the file or the KEY is missing.
std::optional<EnclosureModel> EnclosureModelFromListing(const std::string& listingPath, const std::string& encNameKey);

// The record of the model for a bridge of that device ID (record length 256
// on 0xE110, 152 on 0xE112): the record's bytes, empty when the model cannot
// be built.
std::vector<uint8_t> BuildEnclosureRecord(const EnclosureModel& model, uint16_t deviceId);

} // namespace simpci
