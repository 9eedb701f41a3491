/*
 * Lays out one scan in 32-bit words: analog channels, counters, board counters and digital inputs
 * each start on a word boundary. Only used channels get an entry, but unused ones can still take
 * space, so a position does not follow from the number of entries before it. The byte count is
 * passed on as it came in.
 */
#include "scandescriptor_cyclone3.h"

#include "source_tag.h"

ORVAN_SOURCE_TAG();

ScanDescriptorCyclone3::ScanDescriptorCyclone3() = default;
ScanDescriptorCyclone3::~ScanDescriptorCyclone3() = default;

namespace {

// A position already on a boundary stays: 32 gives 32, 33 gives 64.
uint32_t RoundUpTo32(uint32_t position) { return (position + 31) / 32 * 32; }

} // namespace

int32_t ScanDescriptorCyclone3::buildLayout(const ScanLayoutInputs& inputs, ScanDescriptorEntries& entries,
                                            uint32_t& scanBytes)
{
    entries.clear();
    uint32_t position = 0;
    const uint32_t width = inputs.aiSampleWidth;
    // The bounds check is needed for an odd channel count, where the last pair asks for a channel
    // past the end.
    const auto used = [&](uint32_t i) { return i < inputs.aiUsed.size() && inputs.aiUsed[i]; };
    if (width == 16) {
        // Two channels to a 32-bit word; a pair without a used channel takes none.
        for (uint32_t first = 0; first < inputs.aiUsed.size(); first += 2) {
            if (!used(first) && !used(first + 1))
                continue;
            for (uint32_t i = first; i < first + 2; ++i) {
                if (used(i))
                    InsertScanEntry(entries, SCAN_ENTRY_ANALOG, "AI" + std::to_string(i), i, position, 16);
                // The unused half of a pair advances the position too: with only AI1 used, it sits
                // at bit 16.
                position += 16;
            }
        }
    } else {
        // One channel to a word; a 24-bit value in the upper three bytes.
        for (uint32_t i = 0; i < inputs.aiUsed.size(); ++i) {
            if (!used(i))
                continue;
            InsertScanEntry(entries, SCAN_ENTRY_ANALOG, "AI" + std::to_string(i), i,
                            width == 24 ? position + 8 : position, width);
            position += 32;
        }
    }
    position = RoundUpTo32(position);
    AddCounterEntries(entries, inputs.counters, false, position);
    position = RoundUpTo32(position);
    AddCounterEntries(entries, inputs.boardCounters, true, position);
    position = RoundUpTo32(position);
    // Input i is at bit i of this part, whether or not lower inputs are used.
    for (uint32_t i = 0; i < inputs.diUsed.size(); ++i)
        if (inputs.diUsed[i])
            InsertScanEntry(entries, SCAN_ENTRY_DISCRET, "Discret" + std::to_string(i), i, position + i, 1);
    scanBytes = inputs.scanBytes;
    return 0;
}
