#pragma once
// The process-wide ISAAC generator (the published 32-bit generator),
// initialised without a seed on its first use: every run of the program
// draws the same sequence. Safe to call from any thread.

#include <cstdint>

namespace uni {

uint32_t isaacRandom();

} // namespace uni
