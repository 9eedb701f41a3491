#pragma once
// Acquisition-level hardware updates: signal routing, timing, ADC control
// and the start counter.

#include <cstdint>

// Route selectors of the routing update.
constexpr int kRouteAcquisition = 0x8000;
constexpr int kRouteMuxGroup = 0x4000;
constexpr int kRouteMux = 128;
constexpr int kRouteIntSig0 = 129;
constexpr int kRouteIntSig1 = 130;

// Writes the routing registers the selector names from the board's routing
// settings; register null writes the hardware. 776 on a failed write.
int32_t ParamUpdateAcqSigRoute(int board, int selector, uint32_t* reg);

// Writes the timing registers.
int32_t ParamUpdateAcqTiming(int board);

// Writes the ADC control register per model family with the value the
// sample-rate update produced.
int32_t ParamUpdateAcqADC_Con(int board, int32_t value);

// Writes the start counter (times the oversampling factor, less one) to
// register 0x80. 0, 256 for a board outside 0..128, 100010 on a failed write.
int32_t ParamUpdateAcqStartCount(int board);

// Re-synchronises the board's acquisition timing.
int32_t AcqTimingResync(int board);
