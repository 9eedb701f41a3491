#pragma once
// The calibration points of a board's EEPROM documents and what is computed
// from them.
//
// Base-EEPROM document (below its root): "CalMethod/AI_ADC" (the channel's
// method, chosen by the board's calibration access) with "Range" and
// "SampleRate" lists ("Default" attribute, children "ID<n>" holding volts or
// hertz) and per sample-rate ID the gain polynomial "Gain/CoeffSR_ID<n>"
// ("ID0".."ID2"); "BaseCal/AI<c>/ADC/Range/ID<n>" ("Gain", "Offset",
// optional "OffsetAC") and "BaseCal/AI<c>/ADC/SampleRate/ID<n>" ("Gain",
// "Offset"). Gains are factors, offsets volts.
//
// Connector-EEPROM document: "ConCal/AI<c>" holding "Range" elements whose
// attributes (other than "Unit") name channel items and the values they
// apply to, each with a child "IDALL" (or "IDAILL") holding "Offset".

#include "orvan_board_prop.h"

#include <pugixml.hpp>

#include <cstdint>

namespace cal {

// One calibration point. Offsets of range and sample-rate points are in
// millivolts, the connector point's as stored.
struct CalPointInfo {
    bool valid = false;
    float value = 0.0f;
    int32_t ID = -1;
    double gain = 1.0;
    double offset = 0.0;
    double offsetAC = 0.0;
};

struct CalPointDefaults {
    int32_t rangeID = -1;
    float rangeValue = 0.0f;
    int32_t sampleRateID = -1;
    float sampleRateValue = 0.0f;
};

struct SampleRateCalPoints {
    int32_t lowerID = -1;
    float lowerValue = 0.0f;
    int32_t upperID = -1;
    float upperValue = 0.0f;
};

struct SRGainCoefficients {
    double c0 = 0.0;
    double c1 = 0.0;
    double c2 = 0.0;
};

// The point of range ID RID (sample-rate ID SRID) of the channel: 0 with the
// point (not valid when the channel has no entry for it); 100010 for an
// unknown board, a missing document, channel element, list entry, "Gain" or
// "Offset".
int32_t GetCalPointInfoRange(int board, int channel, int32_t RID, CalPointInfo& out);
int32_t GetCalPointInfoSR(int board, int channel, int32_t SRID, CalPointInfo& out);

// The default range and sample-rate points of the channel's method: 0, or
// 100010 when one of the four is missing.
int32_t GetCalPointDefaults(int board, int channel, CalPointDefaults& out);

// The sample-rate points around the board's real conversion rate: 0 when
// both were found, else 100010.
int32_t GetSampleRateCalPoints(int board, int channel, SampleRateCalPoints& out);

// The gain polynomial of a sample-rate ID: 0, or 100010.
int32_t GetPolCoefficients(int board, int channel, int32_t SRID, SRGainCoefficients& out);

// The gain factor at rate x: the polynomial 1 + c0 d + c1 d^2 + c2 d^3
// anchored at the lower point and bent to meet the upper point's gain.
// 100007 without an output; 100010 for no valid point, a lower gain 0 or
// equal point values.
int32_t CalcSRGain(const SRGainCoefficients& c, double x, const CalPointInfo& L, const CalPointInfo& H,
                   double* gain);

// The offset (millivolts) of the current range point R at rate x: the
// sample-rate drift between L and H against the default rate point D,
// scaled from the default range point Q, plus R's offset (its AC offset
// when ac). 100010 for an invalid D, R or Q, equal L and H values or a Q of
// value or gain 0.
int32_t CalcRangeSROffset(double x, bool ac, const CalPointInfo& D, const CalPointInfo& L, const CalPointInfo& H,
                          const CalPointInfo& R, const CalPointInfo& Q, float* out);

// The channel's element "ConCal/AI<c>" of the connector-EEPROM document, or
// an empty node.
pugi::xml_node GetConCalNode(int board, int channel);

// The connector point that best matches the channel's items: 0 with the
// point (not valid when the board has none for the channel); the result of
// reading the channel's "Mode".
int32_t GetCalPointInfoConnector(int board, int channel, CalPointInfo& out);

// The connector offset for the channel's mode: as it stands for
// "Calibration", "Voltage" and "IEPE", excitation current x offset x 1000
// for "Resistance" (121212 with a voltage excitation), 0 for the other
// modes up to "Frequency", 100010 above.
int32_t ConvertConOffset(const BOARD_AI_CHANNEL_PROP& channel, double dOffset, double& lfOffsetV);

// The channel's high-pass filter is on: its value is neither 0 nor one of
// the "Off" and "not used" markers.
bool IsACCoupled(const BOARD_PROP& board, int channel);

} // namespace cal
