#pragma once
// The fake device API's acquisition rings: per board a ring of real memory
// inside the fake, scripted by the scenario (see fake_ring.cpp). Called by
// the fake with its lock held.

#include <pugixml.hpp>

#include <cstdint>

namespace fake_ring {

// Replaces every ring with those of the scenario's Ring elements.
void Load(const pugi::xml_node& scenario);

// A numeric read or write the ring of the board answers; false when the
// board has no ring or the command is not one of the ring's.
bool Read(int board, int command, int64_t& value, int& result);
bool Write(int board, int command, int64_t value, int& result);

} // namespace fake_ring
