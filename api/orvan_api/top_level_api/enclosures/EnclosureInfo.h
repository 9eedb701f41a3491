#pragma once
// The enclosure targets: EnclosureId<n> (11 items: the property document,
// identity, options text and the memory record) and EnclosureId<n>/options
// (every item text is an option name). The handlers work on the records of
// the enclosure manager; they answer 256 for an enclosure it does not hold.

#include "ApiStrCommands.h"
#include "KeywordTable.h"

#include <cstdint>
#include <vector>

extern const ItemTableEntry EnclosureItemTable[];
extern const ItemTableEntry EnclosureOptionsItemTable[];

// The synchronisation kinds of an enclosure (group 12).
extern const KeywordTableEntry EnclosureSyncKeywords[];

// The one-element list of an enclosure number; none and 100023 for a number
// at or beyond the number of enclosures (or without an enclosure manager).
int32_t ExpandEnclosureList(std::vector<int>* list, int index, int ignored);
