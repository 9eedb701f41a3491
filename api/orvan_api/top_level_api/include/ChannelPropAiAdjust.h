#pragma once
// Checks of a setting against a property of the board's property model:
// its programmable range ("ProgMin"/"ProgMax") and its list of allowed
// values. The routines store into the caller's field and raise the caller's
// change flag themselves.

#include "Property.h"

#include <cstdint>

// True when the property has both "ProgMin" and "ProgMax".
bool HasProgRange(const Prop::Property& property);

// With both limits: raises the flag (when given), stores the value or the
// exceeded limit and answers 0 inside, 10 above "ProgMax", 11 below
// "ProgMin". Without them: -99, flag and target untouched.
int ClampToProgRange(uint8_t* changeFlag, float* target, float value, const Prop::Property& property);

// Snap a value to the property's list: a value on the list is kept (0);
// otherwise the nearest value at or above it (the higher form; the largest
// when it exceeds all) or at or below it (the lower form; the smallest when
// none is, zero passed over unless allowed) is taken, answering 10 above
// the largest, 11 below the smallest, else -11. A target holding the
// not-used marker answers -10 and is not touched; no target 12; 100010 for
// a list without numbers (the value is then stored unchanged). The flag is
// raised when the stored value changes.
int AdjustFloatToHigherProp(uint8_t* changeFlag, float* target, float value, const Prop::Property& property);
int AdjustFloatToLower(uint8_t* changeFlag, float* target, float value, const Prop::Property& property,
                       uint32_t allowZero);

// The per-model updaters of the analog input channels.
namespace paramupdateai {
class IfChannelUpdate;
// The board model's updater: 0 and the updater, or 100010 with out left
// empty. No model has one on this build.
int32_t GetChannelUpdater(int board, int selector, IfChannelUpdate** out);
} // namespace paramupdateai
