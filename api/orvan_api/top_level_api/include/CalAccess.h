#pragma once
// The board's calibration-data access: which hardware range serves an
// analog channel's setting, and the gain and offset its FPGA scaling needs.

#include "ChannelPropSupport.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace cal {

// Range sources of getHWRangeNode.
constexpr int kHWRangeSourceRangeDef = 1;   // "Variable/RangeDef" of the property document
constexpr int kHWRangeSourceBaseCal = 2;    // the "Range" list of the channel's calibration method

struct AmpParameters {
    double gain = 1.0;     // plain factor
    double offset = 0.0;   // converter steps
};

class IfCalAccess {
public:
    virtual ~IfCalAccess() = default;
    // The node of the channel's current hardware range: 0 and {ID, value};
    // a positive result when no usable node was found (ID stays -1).
    virtual int32_t getHWRangeNode(int board, int channel, int source, _sValNode& node) = 0;
    // The channel's calibration gain and offset for its current range; out
    // is written only on success.
    virtual int32_t determineCalData(int board, int channel, AmpParameters& out) = 0;
};

using CalAccessPtr = std::shared_ptr<IfCalAccess>;

// The board's access object.
CalAccessPtr GetCalAccess(int board);

// Replaces the maker of access objects (tests); null puts the built-in back.
using CalAccessFactory = std::function<CalAccessPtr(int board)>;
void SetCalAccessFactory(CalAccessFactory factory);

} // namespace cal
