#pragma once
// Acquisition settings as the string interface reaches them: the items of
// BoardId<n>/AcqProp, shared with the signal targets (TRIG<i>, Star<i>,
// StarHub, AUX, LBR<i>, IntSig<i>, AcqSync, AcqStart, AcqClk, ExtSync<i>,
// IRIG_IO), of BoardId<n>/AcqProp/Timing and of
// BoardId<n>/AcqProp/Timing/SystemTime, with the acquisition value names.
//
// A setter converts and checks what it is given and compares it with the
// stored value; a different value is then checked against the item's
// property in the board's property model (list, programmable range,
// resolution). Without the property the setter writes its "... not found"
// record and answers 100010 (a routed line's "Source" 170112), and nothing
// is stored. The system time needs no property model.

#include "ApiStrCommands.h"
#include "KeywordTable.h"

#include <cstdint>

extern const ItemTableEntry AcqPropItemTable[];
extern const ItemTableEntry AcqTimingItemTable[];
extern const ItemTableEntry AcqSystemTimeItemTable[];

// The acquisition value names: 77 rows of {group << 16 | value, name}, then
// the end row.
extern const KeywordTableEntry AcqPropValueTable[];

// The code of a name in a group (0xFFFF0000: any group): markers and the
// not-found code 0x7FFFF800 whole, else the value (low 16 bits).
int32_t LookupAcqPropValueName(const char* name, int32_t group);

// True when the board's property model has the "Timing" property of the
// group "AcqProp"; never without a property model.
bool HasBoardTiming(int board);
