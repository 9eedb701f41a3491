#pragma once
// The sample clock: the oversampling decision, the CY22150 clock
// synthesiser's setting for a wanted rate and its programming, the
// sample-rate update, and the lookups of the "ADCFeatures" table of a
// board's property model (converter delay, usable band, converter mode and
// overclocking per range of sample rates).

#include "Element.h"

#include <cstdint>

// The synthesiser setting: output = 12.8 MHz x P / Q / PDiv.
struct PLL_VALUES {
    uint32_t P;     // feedback multiplier, 8..1023
    uint32_t Q;     // reference divider, 2..129
    uint32_t PDiv;  // post divider
    double PllClk;  // output frequency in Hz
};
using PllValues = PLL_VALUES;

// What the converter's clock chain runs at for a rate: the converter mode
// and the two overclocking factors of the "ADCFeatures" element.
struct ADC_CLOCK_INFO {
    int32_t ADCMode;
    int32_t AcqOverClock;
    int32_t PLLOverClock;
};

// --- ADC feature lookups

// The first "ADCFeatures" element whose value is a float not below the rate;
// an empty element when none is or the board's model has no such table.
Prop::Element GetADCFeatureElement(int board, float rate);
// "Delay" (0 when absent) of that element; 256 for a board outside 0..128.
int32_t GetADCDelayForRate(int board, float rate, int32_t* delay);
// "AFSpan" (0.8 when absent); 256 for a board outside 0..128.
int32_t GetADCAFSpan(int board, float rate, float* span);
// "ADCMode", "AcqOverClock", "PLLOverClock" in this order: 100007 without
// an output, 256 for a bad board, 100010 at the first that is absent (the
// ones read before keep their values; ADCMode and PLLOverClock are 0 first).
int32_t GetADCClockInfo(int board, float rate, ADC_CLOCK_INFO* info);
// The ADC delay for the board's current sample rate in samples of the
// wanted rate (divided by the oversampling factor). 100010 before the
// sample-rate update has given the board an oversampling factor.
int32_t GetBoardADCDelay(int board, int32_t* out);

// --- Oversampling

// The largest oversampling factor of the board by its name (1 for other
// boards and numbers outside 0..128).
uint32_t getMaxSkipper(int board);
// True, with the board's highest ADC rate ("ProgMax" of its "SampleRate"),
// when the board's "OverSampling" is "Auto".
bool supports_oversampling(int board, double* maxsr);
// The ADC rate (wanted x factor) and the factor for a wanted rate; always 0.
int32_t calc_oversampling(int board, double wanted, double* rate, int* factor);

// --- Clock synthesiser

// The synthesiser search (SearchSynthesiser): of every plldivider n (2048
// down to 2), post divider, Q and P within the chip's limits, the output
// nearest at or above n x AcqOverClock x rate; ties go to the first in the
// order of the settings (higher n, higher PDiv, lower Q, the rounded-up P).
// On success the setting, the divider n and the ADC rate the board then
// runs at; 190212 when no setting fits (nothing is written then).
// candidates, when given, counts the settings whose output was worked out.
int32_t calcPLL_CY22150(int board, double rate, double* realRate, PLL_VALUES* pll, int* plldivider,
                        uint64_t* candidates = nullptr);
// The search for a rate as the rate setter and the queries use it; a
// warning of the search is logged and becomes 0. 100007 without plldivider.
int32_t ParamUpdateAcq_CalcPLL(int board, float wanted, double* realRate, PLL_VALUES* pll, int* plldivider);
// Programs the synthesiser (I2C bus 0x1000000, address 0xD2): 100010 for a
// P above 1023 (nothing is sent), 776 when the last register failed, else
// the bus selection's result.
int32_t setSampleRate_CY22150(int board, const PLL_VALUES* pll);

// Recomputes the oversampling factor and the synthesiser setting for the
// board's sample rate, stores them and programs the synthesiser; plldivider
// receives the divider the ADC control update takes.
int32_t ParamUpdateAcqSampleRate(int board, int32_t* plldivider);

// The analog inputs' part of a sample-rate update of a board with AI
// channels: their digital filters follow the new rate through the board
// model's channel updater (updateai/, above this folder, which installs it
// when the library's services are installed; the first call holds). It
// receives the result so far and answers it merged with its steps'; before
// the install the result stays as it is.
using SampleRateFollower = int32_t (*)(int board, int32_t result);
void InstallSampleRateFollowerAI(SampleRateFollower follower);
