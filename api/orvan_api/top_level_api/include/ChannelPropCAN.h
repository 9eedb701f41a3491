#pragma once
// Value names of the CAN channels.

#include <cstdint>

// The code of a value name restricted to category's group
// (KEYWORD_FILTER_ALL_GROUPS for any); 0x7FFFF800 when unknown.
int32_t ChannelPropCANValueId(const char* valueName, int32_t category);
