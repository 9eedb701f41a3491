// The enclosure bridges' stacks with the bridge filter: each enclosure
// bridge of the topology is a simulated bridge (its IDs, its bus numbers,
// an enclosure record of an enclosure-listing model in its table) that lives
// as long as the host, and every Build puts a new device stack on it (the
// filter attached when the filter list names it) and starts it.
#pragma once

#include "bridge_stack.hpp"

#include <string>

namespace orvand {

// listingPath: the enclosure listing ("EnclosureListing.xml") whose model
// of the topology's EncName gives the record its option word.
std::unique_ptr<BridgeStackFactory> MakeFilterBridgeStackFactory(const std::string& listingPath);

} // namespace orvand
