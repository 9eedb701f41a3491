// The enclosure record of a simulated enclosure bridge.
#include "sim_enc_record.hpp"

#include "orvan_enc_bridge.h"

#include <pugixml.hpp>

#include <cstdlib>

namespace simpci {

// Compares names as hexadecimal numbers, so "0x1A" and "1a" are equal, and text without hex digits
// counts as 0. The first match wins; a file that does not load or has no match gives nullopt.
std::optional<EnclosureModel> EnclosureModelFromListing(const std::string& listingPath, const std::string& encNameKey)
{
    pugi::xml_document listing;
    if (!listing.load_file(listingPath.c_str()))
        return std::nullopt;
    const uint32_t wanted = static_cast<uint32_t>(std::strtoul(encNameKey.c_str(), nullptr, 16));
    for (const pugi::xml_node key : listing.child("EnclosureListing").child("Key2Name").children("KEY")) {
        const char* name = key.attribute("EncName").value();
        if (static_cast<uint32_t>(std::strtoul(name, nullptr, 16)) != wanted)
            continue;
        EnclosureModel model;
        model.encName = wanted;
        model.encOption = static_cast<uint32_t>(std::strtoul(key.attribute("EncOption").value(), nullptr, 16));
        return model;
    }
    return std::nullopt;
}

std::vector<uint8_t> BuildEnclosureRecord(const EnclosureModel& model, uint16_t deviceId)
{
    EnclosureBridgeEntry entry;
    entry.encName = model.encName;
    entry.encOption = model.encOption;
    entry.encType = model.encType;
    entry.encVersion = model.encVersion;
    entry.serialNumber = model.serialNumber;
    entry.userData = model.userData;
    // Length and offset add up to 256 for both kinds: 152 + 104 or 256 + 0. Offset 104 is the word
    // index 52 at which EnclosureBridge::LoadRecord places this device's record.
    entry.recordLength = deviceId == kEncBridgeE112 ? 152u : 256u;
    entry.recordOffset = deviceId == kEncBridgeE112 ? 104u : 0u;
    std::vector<uint8_t> image(kEncImageSize);
    // The record is built in a buffer of kEncImageSize bytes and then set to the record's own
    // length; a failed build gives an empty vector.
    if (EncRecordBuild(&entry, image.data()) != 0)
        return {};
    image.resize(entry.recordLength);
    return image;
}

} // namespace simpci
