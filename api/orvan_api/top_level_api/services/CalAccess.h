#pragma once
// The calibration-data access of a board: which hardware input range serves
// an analog input and which gain and offset calibrate its converter values.
// Every board object holds one, made for it by CreateCalAccess when the
// board is bound.
//
// The scaling combines three sources of the board's EEPROM documents: the
// base calibration per hardware range and sample rate (CalPoints.h), the
// connector panel's offsets and the board's self-calibration. Power boards
// take it instead from template 55 of the TEDS of the module in the
// channel, when the channel's extended TEDS holds one.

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
    // The hardware range serving the channel's amplifier range: of the
    // list's "ID<n>" elements (document order) the first whose value is not
    // below it, else the largest. 0 and {ID, volts}; 100010 for a board
    // outside 0..128 or without base-EEPROM document, a channel outside the
    // record, another source, a missing or empty list. out.ID is -1 when
    // nothing was found.
    virtual int32_t getHWRangeNode(int board, int channel, int32_t source, _sValNode& out) = 0;
    // The FPGA gain (factor) and offset (converter steps) of the channel: 0,
    // or the first failing step's code. The base access writes out only on
    // success, the power access starts it from {1, 0}. A gain or offset that
    // is not finite is refused with 100007.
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

    // The contributions (out starts as {1, 0}; offsets in millivolts):
    // the base calibration at the channel's hardware range and sample rate
    // (0 or the first failing step's code), the self-calibration of the
    // channel's range (100010 without self-calibration document) and the
    // connector offset (0 with {1, 0} when the panel has none for the
    // channel).
    int32_t getBaseBoardCal(int board, int channel, AmpParameters& out);
    int32_t getBaseBoardSelfCal(int board, int channel, AmpParameters& out);
    int32_t getConCal(int board, int channel, AmpParameters& out);
};

// Boards of the power family: each channel names its own method; a channel
// in ADC mode 1 always has the range {0, 10 V}; a module's template 55
// (its converter and displayed minimum and maximum) replaces the documents'
// calibration: 100007 when its converter values coincide or the scaling
// would divide by zero, 200010 when a value is missing or no number.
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
