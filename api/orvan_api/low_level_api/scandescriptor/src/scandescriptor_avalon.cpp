#include "scandescriptor_avalon.h"

#include "source_tag.h"

ORVAN_SOURCE_TAG();

// The channel entries of the layout are added with the acquisition set-up.
ScanDescriptorAvalon::ScanDescriptorAvalon() = default;
ScanDescriptorAvalon::~ScanDescriptorAvalon() = default;
