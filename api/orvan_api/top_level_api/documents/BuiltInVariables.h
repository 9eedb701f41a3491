#pragma once
// The read-only facts the library itself knows about a board (number, name,
// firmware revisions, location, EEPROM states), kept as the board's "__API"
// document for the property documents that refer to them.

#include <pugixml.hpp>

// Appends "Board" with "board_id" below parent and, below it, one element
// per built-in variable of the board. Returns the "Board" element. Raises
// "Singleton not instantiated" for the name without a board manager and for
// the slot number without an enclosure manager.
pugi::xml_node BuildBuiltInVariables(pugi::xml_node parent, int board);
