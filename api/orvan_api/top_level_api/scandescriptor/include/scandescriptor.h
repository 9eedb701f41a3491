#pragma once
// The scan layout of a board: how one scan of the acquisition is laid out in
// the ring buffer. A board object holds one, chosen by the board's hardware
// generation when the board is rebuilt.

class IfScanDescriptor {
public:
    virtual ~IfScanDescriptor() = default;

protected:
    IfScanDescriptor() = default;
};
