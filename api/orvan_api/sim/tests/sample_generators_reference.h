#pragma once
// The analog generators' writing as it was before the waveforms were
// generated ahead and in runs: one scan at a time through the cursor, each
// sample asked of the generator's sampleAt. Kept to compare the faster
// writing with.

#include "acq_sim.h"
#include "sample_generators_sim.h"

#include <cstring>

namespace reference {

inline void StoreMasked(uint8_t* at, uint32_t bytes, uint32_t value, uint32_t mask)
{
    if (bytes == 3) {
        const uint8_t b[3] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16)};
        std::memcpy(at, b, 3);
        return;
    }
    if (bytes == 2) {
        uint16_t old;
        std::memcpy(&old, at, 2);
        const uint16_t merged = static_cast<uint16_t>((old & ~mask) | (value & mask));
        std::memcpy(at, &merged, 2);
        return;
    }
    uint32_t old;
    std::memcpy(&old, at, 4);
    const uint32_t merged = (old & ~mask) | (value & mask);
    std::memcpy(at, &merged, 4);
}

// What AnalogGeneratorBase::generate wrote for count scans from the
// buffer's write cursor, the first being sample `first`.
inline void Generate(const orvan_api_sim::AnalogGeneratorBase& generator, orvan_api_sim::MeasurementBuffer& buffer,
                     uint64_t first, uint64_t count)
{
    const SampleField& field = generator.field();
    const uint32_t bytes = field.width == 16 ? 2 : field.width == 24 ? 3 : 4;
    const uint32_t mask = field.width == 16 ? 0xFFFF : field.width == 24 ? 0xFFFFFF : 0xFFFFFFFF;
    const uint32_t offset = field.bitPosition / 8;
    if (!buffer.isValid() || uint64_t{offset} + bytes > buffer.scanSize())
        return;
    orvan_api_sim::BufferCursor cursor = buffer.writeCursor();
    for (uint64_t k = 0; k < count; ++k) {
        StoreMasked(cursor.pointer() + offset, bytes, static_cast<uint32_t>(generator.sampleAt(first + k)), mask);
        cursor.advance(buffer.scanSize());
    }
}

} // namespace reference
