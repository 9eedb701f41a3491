#pragma once
// The CAN back end of a board: owner of the board's CAN frame memory.

#include "orvan_dma_buffer.h"

namespace orvan {

class CanBackend {
public:
    // The memory the board's CAN frames are received into.
    Allocator& frameMemory() { return m_frames; }

private:
    Allocator m_frames;
};

} // namespace orvan
