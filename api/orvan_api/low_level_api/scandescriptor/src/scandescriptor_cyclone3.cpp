#include "scandescriptor_cyclone3.h"

#include "source_tag.h"

ORVAN_SOURCE_TAG();

// The channel entries of the layout are added with the acquisition set-up.
ScanDescriptorCyclone3::ScanDescriptorCyclone3() = default;
ScanDescriptorCyclone3::~ScanDescriptorCyclone3() = default;
