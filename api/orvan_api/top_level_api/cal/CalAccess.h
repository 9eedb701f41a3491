#pragma once
// The calibration-data access of a board: which hardware input range serves
// an analog input and which gain and offset calibrate its converter values.
// Every board object holds one, made for it by CreateCalAccess when the
// board is bound.
//
// Built: the choice of the access by board family and the look-up of a
// channel's calibration method. The range look-up and the calibration data
// (getHWRangeNode, determineCalData) are not built yet and answer 100011
// ERR_FUNCTION_NOT_IMPLEMENTED.

#include "ChannelPropSupport.h"

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <memory>

namespace cal {

// Gain (a plain factor) and offset (converter steps) of a channel.
struct AmpParameters {
    double gain = 1.0;
    double offset = 0.0;
};

// Range sources of getHWRangeNode: 1 the range definitions of the board's
// property document ("Variable/RangeDef"), 2 the "Range" list of the
// channel's calibration method in the base-EEPROM document.
constexpr int32_t eHWRPROPERTIES = 1;
constexpr int32_t eHWRBASECAL = 2;
constexpr int32_t kHWRangeSourceRangeDef = eHWRPROPERTIES;
constexpr int32_t kHWRangeSourceBaseCal = eHWRBASECAL;

class IfCalAccess {
public:
    virtual ~IfCalAccess() = default;
    virtual int32_t getHWRangeNode(int board, int channel, int32_t source, _sValNode& out) = 0;
    virtual int32_t determineCalData(int board, int channel, AmpParameters& out) = 0;
    // The calibration-method element of the channel below the root of a
    // base-EEPROM document; empty when there is none.
    virtual pugi::xml_node getCalMethodNode(int channel, pugi::xml_node baseRoot) = 0;
};

class CalAccessBase : public IfCalAccess {
public:
    int32_t getHWRangeNode(int board, int channel, int32_t source, _sValNode& out) override;
    int32_t determineCalData(int board, int channel, AmpParameters& out) override;
    // "CalMethod/AI_ADC": one method for every channel.
    pugi::xml_node getCalMethodNode(int channel, pugi::xml_node baseRoot) override;
};

// Boards of the power family: each channel names its own method.
class CalAccess_52xxPower : public CalAccessBase {
public:
    int32_t getHWRangeNode(int board, int channel, int32_t source, _sValNode& out) override;
    int32_t determineCalData(int board, int channel, AmpParameters& out) override;
    // "CalMethod/AI_ADC" whose "Tag" is that of "BaseCal/AI<channel>/ADC".
    pugi::xml_node getCalMethodNode(int channel, pugi::xml_node baseRoot) override;
};

// A new CalAccess_52xxPower for a board whose base model id is one of a
// model with the power family's calibration access, else a new
// CalAccessBase. Raises std::runtime_error "Singleton not
// instantiated" without the board manager and std::out_of_range beyond its
// 129 board objects.
std::shared_ptr<IfCalAccess> CreateCalAccess(int board);

using CalAccessPtr = std::shared_ptr<IfCalAccess>;

// The access of the board's services (never null: a board without one, or
// outside the board objects, gets the family's base access).
CalAccessPtr GetCalAccess(int board);

// Replaces the board's access in GetCalAccess (tests); null puts the
// board's own back.
using CalAccessFactory = std::function<CalAccessPtr(int board)>;
void SetCalAccessFactory(CalAccessFactory factory);

} // namespace cal
