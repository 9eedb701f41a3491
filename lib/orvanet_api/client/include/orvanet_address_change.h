#pragma once
// The changes between two lists of local address pairs, as the data client
// (and the network client) apply them to their listeners.

#include "uni_ipv4.h"

#include <string>
#include <vector>

namespace orvanet_api {

enum AddressChangeKind : int { ADDR_ADD = 0, ADDR_REMOVE = 1, ADDR_UNCHANGED = 2 };

struct AddressChange {
    int kind = ADDR_ADD;
    uni::ipv4::IpAddressPair address;
};

// "ADDR_ADD", "ADDR_REMOVE", "ADDR_UNCHANGED"; "ADDR_UNKNOWN" for another
// kind.
const char* addressChangeName(int kind);

// For each old pair in order: one ADDR_UNCHANGED entry for every equal
// pair of the new list (address and mask alike), or one ADDR_REMOVE when
// there is none; then ADDR_ADD for each new pair equal to no old one, in
// the new list's order.
std::vector<AddressChange> makeAddressChanges(const std::vector<uni::ipv4::IpAddressPair>& oldList,
                                              const std::vector<uni::ipv4::IpAddressPair>& newList);

// "<kind name>:<address>;" for each entry (the mask is not shown).
std::string formatAddressChanges(const std::vector<AddressChange>& changes);

} // namespace orvanet_api
