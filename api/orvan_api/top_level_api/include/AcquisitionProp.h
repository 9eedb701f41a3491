#pragma once
// Value names of the acquisition settings.

#include <cstdint>

// The code of an acquisition value name restricted to category's group
// (KEYWORD_FILTER_ALL_GROUPS for any); 0x7FFFF800 when unknown.
int32_t LookupAcqPropValueName(const char* valueName, int32_t category);
