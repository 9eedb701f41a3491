#pragma once
// Scan layout of the boards on the Avalon bus: values packed one after the
// other, digital inputs as bits after the last counter.

#include "scandescriptor.h"

class ScanDescriptorAvalon : public ScanDescriptorBase {
public:
    ScanDescriptorAvalon();
    ~ScanDescriptorAvalon() override;
    bool isAvalonLayout() const override { return true; }
    int32_t buildLayout(const ScanLayoutInputs& inputs, ScanDescriptorEntries& entries, uint32_t& scanBytes) override;
};
