#pragma once
// Boards of one kind read equal property models from their property
// documents, and a model costs a board more heap than anything else it
// holds. After reading, a board hands its model over here and gets back the
// live model identical to it, when one exists, or its own. Shared models are
// read-only: nothing changes a model once it is read, and every board holds
// it as const. A model carries the board it was read for (`boardId`); the
// reader alone uses it, so a shared model keeps the id of its first board
// and the comparison leaves the id out.
#include "Board.h"

#include <cstddef>
#include <memory>

namespace Prop {

// True when both models hold the same channels, modes, groups and default
// acquisition control, value for value: the same texts, the same numbers
// bit for bit, the same units, attributes and elements in the same order.
bool Identical(const Board& a, const Board& b);

// The live model identical to `model`, else `model` itself, registered for
// the boards that follow. Null gives null. Safe from several threads.
std::shared_ptr<const Board> ShareModel(std::shared_ptr<Board> model);

// The models registered and still held by some board.
size_t LiveSharedModels();

} // namespace Prop
