#pragma once
// A board's property document in two steps: the board's entry of the board
// listing, found by its EEPROM identity, is merged into the board's merged
// listing document; the property template is then copied and resolved
// against that document, the board's EEPROM documents, its enclosure's
// property document and its built-in variables.

#include "BoardNameParts.h"
#include "XMLSupport.h"

#include <cstdint>

// The board's "General" node and its three sub-types (base version,
// connector variant, connector version) of the board listing; 1 when the
// board entry and its General node were found, else 0. A sub-type output
// for which no node qualifies is left as it was.
int BoardFromName(pugi::xml_node& general, pugi::xml_node& baseSubType, pugi::xml_node& conSubType,
                  pugi::xml_node& conVersionSubType, PBOARDNAMEPARTS parts, uint32_t baseVersion,
                  uint32_t conVersion, uint32_t baseModel, uint32_t featureSet);

// The board's merged listing document (the one the board holds when it has
// one), also written to "Board<n>_MergeResult.XML" in the SystemXML folder;
// null when the board has no listing entry. Merges of different boards are
// serialised.
xpugi::shared_document ProcessBoardListing_Merge(int nBoardNo);

// The board's property document of the template version (0xFFFFFFFF the
// newest); null without merged listing document or template.
xpugi::shared_document GenerateBoardPropertyXML(int nBoardNo, uint32_t dwDesiredVersion);
