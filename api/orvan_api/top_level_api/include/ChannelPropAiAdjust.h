#pragma once
// The per-model updaters of the analog input channels; the checks of a
// setting against the property model (ChannelPropSupport.h) come with it.

#include "ChannelPropSupport.h"

#include <cstdint>

// The per-model updaters of the analog input channels.
namespace paramupdateai {
class IfChannelUpdate;
// The board model's updater: 0 and the updater, or 100010 with out left
// empty. No model has one on this build.
int32_t GetChannelUpdater(int board, int selector, IfChannelUpdate** out);
} // namespace paramupdateai
