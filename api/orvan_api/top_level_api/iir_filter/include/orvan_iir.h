#pragma once
// The FPGA's digital low-pass filter of the analog inputs: a decimator by a
// power of two followed by four second-order IIR stages. This file chooses
// a channel's effective corner, designs the filter from analog prototypes
// with the bilinear transform and writes the coefficient block.

#include <array>
#include <cstdint>
#include <vector>

// The effective filter of one channel. A caller that fills it through
// orvan_iir::GetEffectiveIIRFilter starts from these defaults.
struct IIRFilterSettings {
    uint8_t active = 0;         // 1 once filled; 0 = no filter information
    uint8_t bypass = 1;         // 1 = pass-through coefficients
    double samplingrate = 0.0;  // Hz, before decimation
    struct {
        double f_low = 0.0;     // corner, Hz
        double f_high = 0.0;    // upper corner of a band filter (unused)
    } freq;
    uint32_t type = 0;          // 0 Bessel, 1 Butterworth, 2 Chebyshev
    int32_t order = 2;
};

namespace orvan_iir {

// BAR 1 offsets: the channel select register and the coefficient block.
struct IIRRegisterPair {
    uint32_t selectRegister;
    uint32_t coefficientBase;
};

constexpr uint32_t kSelectRegister = 0x2F0;

// One second-order stage as written: denominator 1 + a1 z^-1 + a2 z^-2,
// numerator 1 + b1 z^-1 + z^-2, scaled by gain.
struct IIRStage {
    double gain;
    double a1;
    double a2;
    double b1;
};

constexpr int kStageCount = 4;
using IIRStageTable = std::array<IIRStage, kStageCount>;
constexpr IIRStage kPassThroughStage{1.0, 0.0, 0.0, 0.0};

constexpr uint32_t kMaxDecimationExponent = 15;

// Fills the channel's effective filter for the board's current sample rate;
// always 0 (the record says whether to filter). Throws std::runtime_error
// without a board manager.
int32_t GetEffectiveIIRFilter(int board, int channel, IIRFilterSettings* out);

// Designs the filter (characteristic 0 low-pass, 1 high-pass) and writes it;
// a refused design writes the pass-through coefficients instead.
int32_t UpdateIIRFilter(int BrdNo, int ChNo, uint32_t filter_characteristic, const IIRFilterSettings* settings,
                        const IIRRegisterPair& registers);

// Writes the pass-through coefficients with decimation exponent 0.
int32_t UpdateIIRFilter_Bypass(int brdno, int chnno, const IIRRegisterPair& registers);

// The decimation for a corner f at sample rate fs: the smallest exponent
// with (fs / 2^i) / f <= 500 (0 when fs / f <= 500 already); 100010 when it
// would exceed 15.
int32_t CalculateDecimation(double fs, double f, uint32_t* exponent, double* decimatedRate);

using Triple = std::array<double, 3>;

// The pole-placement design: one denominator triple {1, a1, a2} and one gain
// per stage (first-order stages have a2 = 0), and the numerator shared by
// all stages. 1 for the Chebyshev type (no ripple is supplied).
int32_t calculatefilterparams(uint32_t type, uint32_t characteristic, int order, const double* freq,
                              double samplingrate, std::vector<Triple>& denominators, Triple& numerator,
                              std::vector<double>& gains);

// The stage table of a design: its stages in order, then pass-through
// stages up to four. 100010 for a design of more than four stages.
int32_t BuildStageTable(const std::vector<Triple>& denominators, const Triple& numerator,
                        const std::vector<double>& gains, IIRStageTable* table);

// The 17 words of the coefficient block, in writing order: a2, a1, b1, gain
// of stages 0..3, then the decimation exponent. 100010 when a value does
// not fit its fixed-point format.
int32_t EncodeIIRRegisters(const IIRStageTable& stages, uint32_t exponent, std::array<uint32_t, 17>* words);

// Selects the channel, writes the block and deselects: 0, or 100010 when a
// write failed (every write is still tried).
int32_t setIIRRegister(int board_no, int chn_no, const IIRStageTable& stages, uint32_t exponent,
                       const IIRRegisterPair& registers);

} // namespace orvan_iir
