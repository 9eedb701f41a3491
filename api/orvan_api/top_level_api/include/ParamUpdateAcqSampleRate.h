#pragma once
// The sample-rate update: clock chain, oversampling factor and ADC delay.

#include <cstdint>

// Recomputes the clock chain and the oversampling factor for the board's
// sample rate, stores the factor and writes the clock; value receives what
// the ADC control update takes.
int32_t ParamUpdateAcqSampleRate(int board, int32_t* value);

// The ADC delay for the current sample rate.
int32_t GetBoardADCDelay(int board, int32_t* out);
