#include "front_end_values_sim.h"

#include <algorithm>
#include <cmath>

namespace orvan_api_sim::front_end {

double ShortOffsetFraction(int boardNumber, uint32_t channel, int rangeIndex)
{
    const int step = (boardNumber * 5 + static_cast<int>(channel) * 3 + rangeIndex * 7) % 15 - 7;
    return step * 0.001;
}

double CalSourceGainError(int rangeIndex) { return ((rangeIndex * 3) % 7 - 3) * 1e-4; }

bool InputRelayOnBus(bool onBusBefore, uint32_t word)
{
    if (word & 0x1u)
        return true;
    if (word & 0x2u)
        return false;
    return onBusBefore;
}

bool ReferenceOnBus(uint32_t channelZeroWord) { return (channelZeroWord & 0xC00000u) == 0xC00000u; }

int32_t RawCode(double level, unsigned width)
{
    const double top = width == 16 ? 32767.0 : width == 24 ? 8388607.0 : 2147483647.0;
    const double code = std::round(std::clamp(level, -1.0, 1.0) * top);
    return static_cast<int32_t>(std::clamp(code, -top - 1.0, top));
}

} // namespace orvan_api_sim::front_end
