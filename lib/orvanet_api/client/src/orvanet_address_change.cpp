#include "orvanet_address_change.h"

#include <algorithm>

namespace orvanet_api {

const char* addressChangeName(int kind)
{
    switch (kind) {
    case ADDR_ADD:
        return "ADDR_ADD";
    case ADDR_REMOVE:
        return "ADDR_REMOVE";
    case ADDR_UNCHANGED:
        return "ADDR_UNCHANGED";
    default:
        return "ADDR_UNKNOWN";
    }
}

std::vector<AddressChange> makeAddressChanges(const std::vector<uni::ipv4::IpAddressPair>& oldList,
                                              const std::vector<uni::ipv4::IpAddressPair>& newList)
{
    std::vector<AddressChange> changes;
    for (const uni::ipv4::IpAddressPair& old : oldList) {
        bool kept = false;
        for (const uni::ipv4::IpAddressPair& now : newList) {
            if (now == old) {
                changes.push_back({ADDR_UNCHANGED, now});
                kept = true;
            }
        }
        if (!kept)
            changes.push_back({ADDR_REMOVE, old});
    }
    for (const uni::ipv4::IpAddressPair& now : newList) {
        if (std::find(oldList.begin(), oldList.end(), now) == oldList.end())
            changes.push_back({ADDR_ADD, now});
    }
    return changes;
}

std::string formatAddressChanges(const std::vector<AddressChange>& changes)
{
    std::string text;
    for (const AddressChange& change : changes) {
        text += addressChangeName(change.kind);
        text += ':';
        text += change.address.address();
        text += ';';
    }
    return text;
}

} // namespace orvanet_api
