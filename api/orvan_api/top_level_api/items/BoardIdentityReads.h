#pragma once
// A board's identity as library code reads it (the board items themselves
// belong to boards/).

#include <cstdint>
#include <string>

// Typed reads of a board's identity for library code that needs only the
// value: each answers what the string call on the target "BoardId<n>" with
// the item answers (the target check's code: 256 without boards, 100030 for
// a number outside them, 261 for a closed board, the channel check's code;
// 100008 for a negative number, which no target names), without a text to
// make and parse.
//
// The board name, item "BoardName" (cleared on failure).
int32_t ReadBoardNameItem(int board, std::string& name);
// The model or the version id of a board part, "Base" or "Con" (case
// ignored): the items "<part>Model" and "<part>Version" as numbers. 100010
// for any other part.
enum class BoardPartId { Model, Version };
int32_t ReadBoardPartId(int board, const std::string& part, BoardPartId which, uint32_t& value);
// False when the model of the board's base model id carries no
// connector-panel EEPROM.
bool HasConEEProm(int board);
