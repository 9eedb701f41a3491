#pragma once
// How the host program tells whether a channel's samples ran on without a
// gap across the data calls of an acquisition.

#include <cstdint>
#include <vector>

namespace vantsoft {

// Whether the values repeat exactly with a period of at most a third of
// their count (a waveform of the simulator that resets, as a sawtooth or an
// impulse train does; a gap that is not a whole number of periods breaks the
// repetition). Linear in the number of values.
bool Periodic(const std::vector<double>& s);

// Whether a channel's values run on across the data calls as they do
// inside them: a gap of samples between two calls shows as a step larger
// than any inside a call (but for a sawtooth's return), or breaks the period
// of a repeating waveform.
// boundaries: the index of each call's first value, ascending.
bool Continuous(const std::vector<double>& s, const std::vector<int64_t>& boundaries);

} // namespace vantsoft
