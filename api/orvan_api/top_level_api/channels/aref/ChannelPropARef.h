#pragma once
// The analog reference channels (BoardId<n>/ARef<c>, items "mode" and
// "value"). A mode must be one of the channel's modes in the board's
// property model; changing it loads the mode's default value and unit. A
// value is checked against the mode's "Value" property for its unit: within
// the property's programmable range, or at or above a calibrated internal
// reference of the base EEPROM (ARefReferences.h: the voltages of the PWM
// table on the PWM boards, "BaseCal/IntRef" on the others) and snapped up to
// an allowed value. Accepted changes raise the channel's change state; the
// hardware follows with the reference update.

#include "ApiStrCommands.h"
#include "KeywordTable.h"
#include "Scalar.h"

#include <cstdint>
#include <string>
#include <vector>

extern const ItemTableEntry ARefItemTable[];

extern const KeywordTableEntry ARefValueTable[];

const char* ChannelPropARefValueName(uint32_t value, int32_t category);
int32_t ChannelPropARefValueId(const char* name, int32_t category);
std::string FormatARefValue(double value);

// 256 for a board outside 0..128; 100000 every reference channel, 100001
// the stored reference group, an index beyond the board's count 300012.
int32_t ExpandChannelListARef(std::vector<int>* list, int board, int channel);

// A calibrated internal-reference value: the index of its node among the
// children of its list (-1 when none was selected), the value and its unit.
struct ARefCalValue {
    int32_t ID = -1;
    float value = 0.0f;
    UnitCode unit = UNIT_NONE;
};

// The record operations of a reference channel. Each answers 256 for a
// board outside 0..128 and 300012 for a channel outside 0..15 (the default
// answers -1 first when the board's model has no such mode for the
// channel).
int32_t SetARefMode(int board, int channel, uint32_t mode);
int32_t SetChannelPropARefDefault(int board, int channel, uint32_t mode);
int32_t SetARefUnit(int board, int channel, UnitCode unit);
int32_t SetARefUnitByName(int board, int channel, const char* unitName);
int32_t SetARefValue(int board, int channel, Scalar value);
// The largest calibrated reference not above the value (converted to the
// unit of the mode's "Value" property); 100010 with ID -1 when there is none.
int32_t FindARefCalValue(int board, int channel, Scalar value, ARefCalValue* found);

// Reference channel 0 of the board through the string interface: item
// "Mode" to the mode's name, item "Value" to the calibrated reference of
// step 1..8 (node "ID0" .. "ID7" of the references); 210112 for another step.
int32_t SetARef0Mode(int board, int32_t mode);
int32_t SetARef0Val(int board, int32_t step);
