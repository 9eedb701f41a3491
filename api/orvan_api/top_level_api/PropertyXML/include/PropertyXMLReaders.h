#pragma once
// The readers of a board's property document: they fill the board's
// property model (groups, channels, modes, allowed values and defaults) from
// the sections "AcquisitionProperties", "BoardFeatures" and
// "ChannelProperties", and write the channel counts of the board's record
// (the record of the model's board id) and of its features record.
//
// Every reader answers 0 or -1 (or the first non-zero answer of a reader
// below it), never a result code, and lets no exception out. Element names
// match without regard to case; keys keep the document's spelling unless a
// reader's table spells them.

#include "Board.h"

#include <pugixml.hpp>

// The walk of the root element's children; -1 for a null model.
int ProcessBoardPropertyXML(pugi::xml_node root, Prop::Board* pBd);

// "PropertyTemplate" below the board listing's root; empty without listing.
pugi::xml_node GetPropertyTemplateRoot();
// The "BoardProperty/Properties" element whose Version is the version
// written as five upper-case hexadecimal digits (0xFFFFFFFF: the greatest
// version present); empty when there is none.
pugi::xml_node GetBoardPropertyTemplate(uint32_t version);

// The section readers (handlers of the root's children). pBd is the
// Prop::Board being filled; the context pointer is not used.
int ProcessAcquisitionProperties(pugi::xml_node pNode, void* pBd, int nIndex, void* context);
int ProcessBoardFeatures(pugi::xml_node pNode, void* pBd, int nIndex, void* context);
// Sets the record's document channel counts of every channel type but the
// digital I/O count to 0 before the walk.
int ProcessChannelProperties(pugi::xml_node pNode, void* pBd, int nIndex, void* context);

// Board roles of the default acquisition control.
constexpr int32_t kBoardRoleMaster = 0x10001;
constexpr int32_t kBoardRoleSlave = 0x10002;
constexpr int32_t kBoardRoleTiming = 0x10003;
