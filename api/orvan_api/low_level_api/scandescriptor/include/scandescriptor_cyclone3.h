#pragma once
// Scan layout of the other boards: values in 32-bit words, 16-bit analog
// values two to a word.

#include "scandescriptor.h"

class ScanDescriptorCyclone3 : public ScanDescriptorBase {
public:
    ScanDescriptorCyclone3();
    ~ScanDescriptorCyclone3() override;
    bool isAvalonLayout() const override { return false; }
    int32_t buildLayout(const ScanLayoutInputs& inputs, ScanDescriptorEntries& entries, uint32_t& scanBytes) override;
};
