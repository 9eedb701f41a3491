#pragma once
// Scan layout of the second hardware generation.

#include "scandescriptor.h"

class ScanDescriptorCyclone3 : public IfScanDescriptor {
public:
    ScanDescriptorCyclone3();
    ~ScanDescriptorCyclone3() override;
};
