/*
 * Lays out one scan in bits: the used analog channels first, then the two groups of counters, then
 * the digital inputs. One running position passes through these steps, so changing their order
 * moves the entries that follow.
 */
#include "scandescriptor_avalon.h"

#include "source_tag.h"

ORVAN_SOURCE_TAG();

ScanDescriptorAvalon::ScanDescriptorAvalon() = default;
ScanDescriptorAvalon::~ScanDescriptorAvalon() = default;

int32_t ScanDescriptorAvalon::buildLayout(const ScanLayoutInputs& inputs, ScanDescriptorEntries& entries,
                                          uint32_t& scanBytes)
{
    entries.clear();
    uint32_t position = 0;
    const uint32_t width = inputs.aiSampleWidth;
    const bool packedWidth = width == 16 || width == 24 || width == 32;
    for (uint32_t i = 0; i < inputs.aiUsed.size(); ++i) {
        if (!inputs.aiUsed[i])
            continue;
        InsertScanEntry(entries, SCAN_ENTRY_ANALOG, "AI" + std::to_string(i), i, position, width);
        if (packedWidth)
            position += width;
    }
    AddCounterEntries(entries, inputs.counters, false, position);
    AddCounterEntries(entries, inputs.boardCounters, true, position);

    // One bit per input; a group of eight takes a byte only when one of the
    // group before it was used.
    uint32_t groupBase = 0;
    uint32_t usedInGroup = 0;
    for (uint32_t i = 0; i < inputs.diUsed.size(); ++i) {
        // With inputs 3 and 17 used, group 0 takes bits 0 to 7, group 1 takes nothing, and input
        // 17 lands at bit 8 + 1 = 9 of the digital part.
        if (i % 8 == 0) {
            if (usedInGroup != 0)
                groupBase += 8;
            usedInGroup = 0;
        }
        if (!inputs.diUsed[i])
            continue;
        ++usedInGroup;
        InsertScanEntry(entries, SCAN_ENTRY_DISCRET, "Discret" + std::to_string(i), i,
                        position + groupBase + i % 8, 1);
    }
    // Rounds up to a multiple of four bytes, so 10 gives 12 and 12 stays; the sum is 64-bit so
    // that adding 3 cannot wrap.
    scanBytes = static_cast<uint32_t>((uint64_t{inputs.scanBytes} + 3) / 4 * 4);
    return 0;
}
