#pragma once
// Characteristic tables of thermocouple and RTD channels: reading a
// channel's table from the board's property document
// ("Variable/LinearizationTables/..."), the table operations of the
// amplifier-range conversion (fit, cut, resample), the RTD helpers and the
// write of a 128-point table into the FPGA linearisation block.

#include "Scalar.h"
#include "orvan_board_prop.h"

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct LinTablePoint {
    VALUEUNIT PhyVal;  // physical value (temperature, ...)
    VALUEUNIT Val;     // measured value (volts, ohms)
};

// A table: its points in table order and the table node's attributes
// (name -> trimmed text).
struct lintable_t {
    std::vector<LinTablePoint> points;
    std::map<std::string, std::string> namedValues;
};

// Number of points of an FPGA table, and the code of the range ends.
constexpr int kLinTablePoints = 128;
constexpr double kLinTableFullScale = 2147483392.0;

// The FPGA code of a value on a channel range whose half width is half and
// whose upper end is rangeMax (the upper end codes to +full scale, the lower
// to -full scale): truncated toward zero and saturated to the int32 range.
// half must not be 0; a value that is not a number codes to 0.
int32_t LinTableCode(double value, double half, double rangeMax);

// The table node's path for a LinearisationTable index: 0, or 100008 and an
// empty path for an index without a table.
int32_t LinTablePath(uint32_t linearisationTable, std::string& path);

namespace OrvanLinearization {
class TableBaseLinearization {
public:
    // Clears the points and reads the channel's table from the board's
    // property document; the node's attributes overwrite the named values.
    // 100008 without a table or with an entry attribute that is missing or
    // no number, 100010 for missing or unknown units, no children, or an
    // entry without attributes. Points read before an error stay.
    static int32_t FillLinTableFromXML(const BOARD_AI_CHANNEL_PROP& AiChnProp, int boardno, lintable_t& lintable);
};
} // namespace OrvanLinearization

// Rescales the Val axis linearly onto {newRange[0] minimum, newRange[1]
// maximum}; 100010 for fewer than two points or all values equal.
int32_t FitLinTableValRange(lintable_t& table, const VALUEUNIT newRange[2]);

// The part of in between range[0] and range[1] (physical quantity), with
// interpolated end points; 100010 for fewer than two points or a pair of
// points with equal physical values where a line is needed.
int32_t CutLinTable(lintable_t& out, const lintable_t& in, const VALUEUNIT range[2]);

// n + 1 points equidistant in Val from the smallest to the largest; 100007
// for fewer than two points, 100010 for two points with equal Val.
int32_t ResampleLinTable(lintable_t& out, const lintable_t& in, uint32_t n);

// The resistances of the channel's temperature range (RangeMin/RangeMax plus
// InputOffset) from its RTD table, and the table's "Res0".
int32_t GetRTDResistanceRange(const BOARD_AI_CHANNEL_PROP& AiChnProp, int board, double* rLow, double* rHigh,
                              VALUEUNIT* res0);

// The temperatures of two resistances of the channel's sensor (scaled from
// SensorRes0 to the table's "Res0"), rounded to 0.001, minus InputOffset.
int32_t RTDResistanceToTemperature(const BOARD_AI_CHANNEL_PROP& AiChnProp, int board, double rHigh, double rLow,
                                   double* tHigh, double* tLow);

// The 128-point FPGA table of the resistance grid rLow .. rHigh: the
// temperature of each grid point coded against RangeMin .. RangeMax, stored
// rotated by 64.
int32_t BuildRTDLinTable(const BOARD_AI_CHANNEL_PROP& AiChnProp, int board, double rLow, double rHigh,
                         int32_t points[kLinTablePoints]);

// Writes the table of a channel (0..7) into the FPGA linearisation block and
// enables its linearisation; 776 for a failed write.
int32_t WriteLinTable(const BOARD_AI_CHANNEL_PROP& AiChnProp, int boardno, int channelno,
                      const int32_t interpolation_points[kLinTablePoints]);
