#pragma once
// The analog front end of a healthy simulated board, as both simulations
// show it: the offset a shorted input reads and the gain error of the
// calibration source, per board, channel and range. The device API's
// simulator and the driver's simulated PCI boards read the same values, so
// a board's checks measure alike on both. The values are listed in
// docs/catalogue.md.

#include <cstdint>

namespace orvan_api_sim::front_end {

// The offset of a shorted input as a fraction of its range's full scale:
// -0.7 % .. +0.7 % in steps of 0.1 %, by board number, channel and the
// range's position among the channel's ranges.
double ShortOffsetFraction(int boardNumber, uint32_t channel, int rangeIndex);

// The gain error of the calibration source in a range: -3e-4 .. +3e-4.
double CalSourceGainError(int rangeIndex);

// The 3120-LV family's channel front end as its expander words set it. The
// input relay latches: bit 0 of a channel's word puts the channel on the
// calibration bus, bit 1 back on its signal input, and a word with neither
// leaves the relay where it is. The answer is where the relay is after the
// word, from where it was before.
bool InputRelayOnBus(bool onBusBefore, uint32_t word);
// Channel 0's word with bits 22 and 23 both set puts the reference on the
// calibration bus; with any other word the bus is grounded.
bool ReferenceOnBus(uint32_t channelZeroWord);

// The ADC's code of a level (a fraction of full scale, -1 .. 1) at a sample
// width of 16, 24 or 32 bits: two's complement, rounded, held inside the
// width.
int32_t RawCode(double level, unsigned width);

} // namespace orvan_api_sim::front_end
