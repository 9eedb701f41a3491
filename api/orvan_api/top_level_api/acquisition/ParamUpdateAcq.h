#pragma once
// Acquisition-level hardware updates: signal routing, timing, ADC control
// and the start counter.

#include <cstdint>

// Route selectors of the routing update: a selector with bit 0x4000 or
// 0x8000 set writes the whole group (both bits: both groups); any other
// value is one line id.
constexpr int kRouteAcquisition = 0x8000;
constexpr int kRouteMuxGroup = 0x4000;
constexpr int kRouteMux = 128;
constexpr int kRouteIntSig0 = 129;
constexpr int kRouteIntSig1 = 130;
constexpr int kRouteAcqStart = 96;
constexpr int kRouteAcqSync = 112;

// A composed routing register: offset, value and the mask of the field.
struct SIG_REGISTER {
    int32_t RegOffset;
    uint32_t Value;
    uint32_t Mask;
};

// Writes the routing registers the selector names from the board's routing
// and internal-signal records. In single mode a caller's record receives
// the composed register instead of a write. 256 for a board outside 0..128;
// 100010 for a source without hardware route or an unreadable register
// (that row is not written); single mode: 100010 when a write fails (the
// walk stops); group mode: 776 when a write fails (the walk goes on).
int32_t ParamUpdateAcqSigRoute(int nBoardNo, int nSigrouteID, SIG_REGISTER* pRegister);

// Programs the trigger-line multiplexer (port expander 0x78 on bus
// 0x4000000) from the TRIG records: bit k set when TRIG k is disabled.
// 0 for a board without one; 776 after ten failed attempts.
int32_t ParamUpdateACQTRGMux(int nBoardNo);

// True when the board's name (whole, case ignored) and base version say it
// drives its TRIG lines through the multiplexer.
bool hasTrgMux(int board);

// The 5-bit hardware route code of a source code; 100010 for a source the
// hardware cannot route, 100007 without an output.
int32_t sourceToRouteCode(uint32_t source, uint32_t* code);

// Writes the timing registers of a board with a timing engine: 0, 100010
// for missing correction-limit properties, 100101 when a write failed.
int32_t ParamUpdateAcqTiming(int nBoardNo);

// Re-synchronises the board's timing engine (bit 0 of register 0xBC):
// 0, 256, 100101 or 100102.
int32_t AcqTimingResync(int nBoardNo);

// True when a routed line, the IRIG line or a board counter input takes PPS.
bool isPpsUsed(int board);
// Packed BCD of the four low decimal digits.
uint32_t toBcd(uint32_t value);

// Writes the acquisition control word, the converter register with the
// skipper, the source divider with the start delay, and the front-end
// converter mode of the boards that have one; plldivider is the divider the
// sample-rate update produced.
int32_t ParamUpdateAcqADC_Con(int nBoardNo, int plldivider);
// The source divider and start delay (register 0x84): 0 or 100010.
int32_t SetAcqSrcDiv(int boardno, int plldivider);
// The converter-mode field of each channel's front end, for the models
// whose row names one (shift register or expander; 0 for other boards).
int32_t Update_AdcMode_HV(int boardno, uint32_t adcMode);

// Writes the start counter (times the oversampling factor, less one) to
// register 0x80. 0, 256 for a board outside 0..128, 100010 on a failed write
// or a product that does not fit the register.
int32_t ParamUpdateAcqStartCount(int nBoardNo);
