#pragma once
// The threshold DACs of the counter inputs.

#include <cstdint>

// Writes the threshold DACs of all counter inputs.
int32_t SetThresholdTriggerALLDAC(int board);
