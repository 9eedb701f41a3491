#pragma once
// The clock synthesiser's search: for the frequency X the converter's clock
// chain needs per plldivider step (AcqOverClock x rate), the setting
// 12.8 MHz x P / Q / PDiv and the divider n whose output is nearest at or
// above n x X.

#include <cstdint>

struct SynthesiserChoice {
    bool found = false;
    uint32_t p = 0;
    uint32_t q = 0;
    uint32_t pdiv = 0;
    int divider = 0;
    uint64_t tried = 0;  // settings whose output was worked out
};

// Of every plldivider n (2048 down to 2), post divider, Q and P within the
// chip's limits, the output nearest at or above n x X; ties go to the first
// in the order of the chip's settings: higher n, higher PDiv, lower Q, the
// rounded-up P before the rounded-down one. Per (n, PDiv) the best Q and P
// come from the continued fraction of the needed ratio; only where a setting
// lies within rounding distance of a limit or of an exact hit are the
// settings of that (n, PDiv) worked out one by one.
SynthesiserChoice SearchSynthesiser(double x);
