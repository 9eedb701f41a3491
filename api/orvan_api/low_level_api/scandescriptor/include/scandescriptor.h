#pragma once
// The scan layout of a board: how one scan of the acquisition is laid out in
// the ring buffer. A board object holds one, chosen by the board's hardware
// generation when the board is rebuilt.

#include <cstdint>

class IfScanDescriptor {
public:
    virtual ~IfScanDescriptor() = default;

    // Bytes of one scan: the sum of the layout's channel entries, 0 while
    // the acquisition set-up has added none.
    virtual uint32_t getScanSize() const { return 0; }

protected:
    IfScanDescriptor() = default;
};
