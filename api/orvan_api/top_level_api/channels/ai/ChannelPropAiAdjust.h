#pragma once
// The checks of a setting against the property model (ChannelPropSupport.h).

#include "ChannelPropSupport.h"

#include <cstdint>
