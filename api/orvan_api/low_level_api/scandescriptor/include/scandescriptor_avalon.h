#pragma once
// Scan layout of the first hardware generation.

#include "scandescriptor.h"

class ScanDescriptorAvalon : public IfScanDescriptor {
public:
    ScanDescriptorAvalon();
    ~ScanDescriptorAvalon() override;
};
