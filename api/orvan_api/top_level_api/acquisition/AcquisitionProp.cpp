/*
 * Turns the text items of a board's acquisition, timing, system time and signal routing into
 * checked writes to the shared BoardProps record, and back into text. The tables at the end bind
 * item names to handlers, and many items share one setter and one getter driven by a constant
 * descriptor. A setter typically converts the text, refuses a field marked not used, skips an
 * equal value, and only then asks the property model and stores. Storing raises a change flag,
 * except for the system time. The sample rate has a path of its own, because synthesiser and ADC
 * delay depend on it.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "AcquisitionProp.h"

#include "AcqPropDefaults.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ChannelPropSupport.h"
#include "ParamUpdateAcqSampleRate.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "orvan_dev_enc.h"

#include "Board.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <strings.h>

namespace {

// Packs the group into the upper half and the field value into the lower: Code(5, 16) is 0x50010.
constexpr int32_t Code(int32_t group, int32_t value) { return (group << 16) | value; }

} // namespace

// The same name may stand for different values, for example "False" is 15 in group 2 but 0 in
// groups 3, 4 and 6, so a lookup needs the group. In group 5 the TRIG and LBL names share the
// codes 0 to 7; once stored, a code no longer tells which of the two was given. The row with the
// empty name ends the table and must stay last.
const KeywordTableEntry AcqPropValueTable[] = {
    {Code(1, 1), "Master"}, {Code(1, 0), "Slave"}, {Code(1, 3), "Timing"},
    {Code(2, 15), "False"}, {Code(2, 1), "PosEdge"}, {Code(2, 2), "NegEdge"},
    {Code(3, 0), "False"}, {Code(3, 1), "PosEdge"}, {Code(3, 2), "NegEdge"},
    {Code(4, 0), "False"}, {Code(4, 1), "IntSig0"}, {Code(4, 2), "IntSig1"}, {Code(4, 3), "Auto"},
    {Code(5, 0), "TRIG0"}, {Code(5, 1), "TRIG1"}, {Code(5, 2), "TRIG2"}, {Code(5, 3), "TRIG3"},
    {Code(5, 4), "TRIG4"}, {Code(5, 5), "TRIG5"}, {Code(5, 6), "TRIG6"}, {Code(5, 7), "TRIG7"},
    {Code(5, 0), "LBL0"}, {Code(5, 1), "LBL1"}, {Code(5, 2), "LBL2"}, {Code(5, 3), "LBL3"},
    {Code(5, 4), "LBL4"}, {Code(5, 5), "LBL5"}, {Code(5, 6), "LBL6"}, {Code(5, 7), "LBL7"},
    {Code(5, 8), "STAR_HUB"}, {Code(5, 9), "ACQ_SYNC"}, {Code(5, 10), "AUX"}, {Code(5, 11), "ACQ_Start"},
    {Code(5, 13), "PLL_CLK"}, {Code(5, 14), "ACQ_CLK"}, {Code(5, 15), "MCLK"}, {Code(5, 16), "IntSig0"},
    {Code(5, 17), "IntSig1"}, {Code(5, 18), "CLK10"}, {Code(5, 19), "80MHz"}, {Code(5, 20), "12.8MHz"},
    {Code(5, 21), "IRIG_GEN"}, {Code(5, 22), "IRIG_IO"}, {Code(5, 23), "PPS"},
    {Code(5, 24), "ExtSync00"}, {Code(5, 25), "ExtSync01"}, {Code(5, 26), "ExtSync02"}, {Code(5, 27), "ExtSync03"},
    {Code(5, 28), "ExtSync10"}, {Code(5, 29), "ExtSync11"}, {Code(5, 30), "ExtSync12"}, {Code(5, 31), "ExtSync13"},
    {Code(5, 32), "IRIG_CLK"}, {Code(5, 33), "IRIG_DAT"}, {Code(5, 34), "INA_CNT0"}, {Code(5, 35), "INB_CNT0"},
    {Code(5, 36), "INZ_CNT0"}, {Code(5, 240), "Low"}, {Code(5, 241), "High"}, {Code(5, 255), "Disable"},
    {Code(5, 37), "VCXO_CLK"},
    {Code(6, 0), "False"}, {Code(6, 1), "True"},
    {Code(7, 0), "IRIG"}, {Code(7, 1), "GPS"}, {Code(7, 2), "System"}, {Code(7, 3), "PPS"},
    {Code(8, 0), "CodeA_AC"}, {Code(8, 1), "CodeA_DC"}, {Code(8, 4), "CodeA_TTL"}, {Code(8, 2), "CodeB_AC"},
    {Code(8, 3), "CodeB_DC"}, {Code(8, 5), "CodeB_TTL"},
    {Code(10, 0), "ExtSync01"},
    {Code(12, 1), "Auto"}, {Code(12, 0), "Off"},
    {KEYWORD_PARAM_NOT_USED, "PARAM_NOT_USED"},
    {KEYWORD_PARAM_NOT_KNOWN, ""},
};

int32_t LookupAcqPropValueName(const char* name, int32_t group)
{
    // The group must be passed already shifted, as 0x50000 and not 5. The callers compare the
    // result with bare field values, such as 3 for the timing role.
    return FieldValueOfKeyword(GetTableKeywordId(name, group, AcqPropValueTable));
}

bool HasBoardTiming(int board)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_FUNC_CALLS))
        args.AppendFormat(" int nBoardNo = %d,", board);
    ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, "HasBoardTiming", args.c_str(), "Call");
    // The range test stands first, so that the model is not asked for an index outside the
    // records.
    return IsBoardRecordIndex(board) && Prop::findAcqProperty(GetBoardModel(board), "Timing") != nullptr;
}

namespace {

// Groups 5 and 6 of the name table in shifted form, ready for the lookups.
constexpr int32_t kGroupSource = 0x50000;
constexpr int32_t kGroupFlag = 0x60000;
// The field value of "Timing" in group 1.
constexpr uint32_t kTimingRole = 3;

int32_t CheckBoard(int board) { return board < 0 || board >= kBoardRecordCount ? ERR_BOARD_NOT_FOUND : ERR_NONE; }

// Gives a reference into the shared record without testing the index, so CheckBoard has to come
// first.
BOARD_ACQUISITION_PROP& Acq(int board) { return BoardProps[board].AcqProp; }

// ---------------------------------------------------------------------------
// Acquisition and timing items

enum class AcqValue {
    Name,      // a name of the item's group
    Whole,     // "%ld", not negative
    Integer,   // "%d"
    Float,     // "%f", not negative
    FloatAny,  // "%f"
    WithUnit,  // a number, a blank and a unit name
};

// How a value is checked against the item's property.
enum class AcqCheck {
    List,      // equal to an element's value
    Range,     // inside "ProgMin".."ProgMax"
    SnapDown,  // the nearest element at or below it
    Unit,      // a value with unit, rounded up to the resolution, inside the range
};

using CodeField = uint32_t* (*)(BOARD_ACQUISITION_PROP&);
using IntField = int32_t* (*)(BOARD_ACQUISITION_PROP&);
using FloatField = float* (*)(BOARD_ACQUISITION_PROP&);
using UnitField = VALUEUNIT* (*)(BOARD_ACQUISITION_PROP&);

// Describes one item for SetAcqItem and GetAcqItem. The accessor has to fit the value kind: code
// for Name and Whole, integer for Integer, number for both float kinds, scalar for WithUnit. The
// others stay null and are not tested before use. The check must fit as well: List takes names and
// integers, Range whole numbers and floats, SnapDown floats, and Unit values with a unit.
struct AcqItem {
    const char* setter;
    AcqValue value;
    int32_t group = 0;
    CodeField code = nullptr;
    IntField integer = nullptr;
    FloatField number = nullptr;
    UnitField scalar = nullptr;
    // Returned when the stored field holds the not-used marker, which means the item does not
    // apply to this board.
    int32_t notUsed = 0;
    int32_t notValid = ERR_PARAM_INVALID;  // a text that does not convert
    const char* missing = "Property not found";
    bool timingRoleRule = false;  // the timing role only in the timing slot
    const char* key = nullptr;    // the property of the model
    bool timing = false;          // a child of the "Timing" property
    AcqCheck check = AcqCheck::List;
    int32_t tooHigh = 0;
    int32_t tooLow = 0;
    int32_t adjusted = 0;         // a value with unit rounded to the resolution
};

// A lambda without captures converts to a plain function pointer and can stand in a constexpr
// descriptor. It also reaches nested fields such as Timing.Enable, which a pointer to a direct
// member could not name.
#define ACQ_FIELD(field) [](BOARD_ACQUISITION_PROP& a) { return &a.field; }

// The descriptors are single named objects on purpose: Row takes them as template arguments by
// reference, and SetAcqItem recognises three of them by their address. A copy would not be
// recognised.
constexpr AcqItem kOverSampling{.setter = "SetOversampling", .value = AcqValue::Name, .group = 12,
                                .code = ACQ_FIELD(Oversampling), .notUsed = WARNING_OVERSAMPLING_NOT_USED,
                                .notValid = ERROR_OVERSAMPLING_NOT_VALID, .missing = "Oversampling not found",
    .key = "OverSampling", .check = AcqCheck::List};
constexpr AcqItem kSampleRateDivider{.setter = "SetAcqSampleRateDivider", .value = AcqValue::Whole,
                                     .code = ACQ_FIELD(SampleRateDivider),
                                     .notUsed = WARNING_SAMPLERATEDIVIDER_NOT_USED,
    .key = "SampleRateDivider", .check = AcqCheck::Range, .tooHigh = ERROR_SAMPLERATEDIVIDER_TOO_HIGH, .tooLow = ERROR_SAMPLERATEDIVIDER_TOO_LOW};
constexpr AcqItem kStartCounter{.setter = "SetAcqStartCounter", .value = AcqValue::Whole,
                                .code = ACQ_FIELD(StartCounter), .notUsed = WARNING_STARTCOUNTER_NOT_USED,
    .key = "StartCounter", .check = AcqCheck::Range, .tooHigh = ERROR_STARTCOUNTER_TOO_HIGH, .tooLow = ERROR_STARTCOUNTER_TOO_LOW};
constexpr AcqItem kStartDelay{.setter = "SetAcqStartDelay", .value = AcqValue::WithUnit,
                              .scalar = ACQ_FIELD(StartDelay), .notUsed = WARNING_STARTDELAY_NOT_USED,
                              .notValid = ERROR_STARTDELAY_NOT_VALID,
    .key = "StartDelay", .check = AcqCheck::Unit, .tooHigh = ERROR_STARTDELAY_TOO_HIGH, .tooLow = ERROR_STARTDELAY_TOO_LOW, .adjusted = WARNING_STARTDELAY_ADJUSTED};
constexpr AcqItem kResolutionAI{.setter = "SetBoardResolutionAI", .value = AcqValue::Integer,
                                .integer = ACQ_FIELD(ResolutionAI), .notUsed = WARNING_RESOLUTIONAI_NOT_USED,
                                .notValid = ERROR_RESOLUTIONAI_NOT_VALID, .missing = "ResolutionAI not found",
    .key = "ResolutionAI", .check = AcqCheck::List};
constexpr AcqItem kOperationMode{.setter = "SetBoardOperationMode", .value = AcqValue::Name, .group = 1,
                                 .code = ACQ_FIELD(OperationMode), .notUsed = WARNING_OPERATIONMODE_NOT_USED,
                                 .notValid = ERROR_OPERATIONMODE_NOT_VALID, .missing = "OperationMode not found",
                                 .timingRoleRule = true,
    .key = "OperationMode", .check = AcqCheck::List};
constexpr AcqItem kExtTrigger{.setter = "SetBoardExtTrig", .value = AcqValue::Name, .group = 2,
                              .code = ACQ_FIELD(ExtTrigger), .notUsed = WARNING_EXTTRIGGER_NOT_USED,
                              .notValid = ERROR_EXTTRIGGER_NOT_VALID, .missing = "ExtTrigger not found",
    .key = "ExtTrigger", .check = AcqCheck::List};
constexpr AcqItem kExtClk{.setter = "SetBoardExtClk", .value = AcqValue::Name, .group = 3,
                          .code = ACQ_FIELD(ExtClk), .notUsed = WARNING_EXTCLK_NOT_USED,
                          .notValid = ERROR_EXTCLK_NOT_VALID, .missing = "ExtClk not found",
    .key = "ExtClk", .check = AcqCheck::List};
constexpr AcqItem kStartCondition{.setter = "SetBoardStartCond", .value = AcqValue::Name, .group = 4,
                                  .code = ACQ_FIELD(StartCondition), .notUsed = WARNING_STARTCONDITION_NOT_USED,
                                  .notValid = ERROR_STARTCONDITION_NOT_VALID, .missing = "StartCondition not found",
    .key = "StartCondition", .check = AcqCheck::List};

constexpr AcqItem kTimeSource{.setter = "SetTimingTimeSource", .value = AcqValue::Name, .group = 7,
                              .code = ACQ_FIELD(Timing.TimeSource), .notUsed = WARNING_TIMESOURCE_NOT_USED,
                              .notValid = ERROR_TIMESOURCE_NOT_VALID, .missing = "Timing.TimeSource not found",
    .key = "TimeSource", .timing = true, .check = AcqCheck::List};
constexpr AcqItem kOptionIrig{.setter = "SetTimingOptionIrig", .value = AcqValue::Name, .group = 8,
                              .code = ACQ_FIELD(Timing.OptionIrig), .notUsed = WARNING_OPTIONIRIG_NOT_USED,
                              .notValid = ERROR_OPTIONIRIG_NOT_VALID, .missing = "Timing.OptionIrig not found",
    .key = "OptionIrig", .timing = true, .check = AcqCheck::List};
constexpr AcqItem kOptionGPS{.setter = "SetTimingOptionGPS", .value = AcqValue::Name, .group = 9,
                             .code = ACQ_FIELD(Timing.OptionGPS), .notUsed = WARNING_OPTIONGPS_NOT_USED,
                             .notValid = ERROR_OPTIONGPS_NOT_VALID, .missing = "Timing.OptionGPS not found",
    .key = "OptionGPS", .timing = true, .check = AcqCheck::List};
// The only item that snaps to a list: by the SnapDown rule, with 9600 and 19200 on the list, a
// wanted 12000 is stored as 9600.
constexpr AcqItem kOptionGPSUart{.setter = "SetTimingOptionGPSUart", .value = AcqValue::Float,
                                 .number = ACQ_FIELD(Timing.OptionGPSUart), .notUsed = WARNING_OPTIONGPSUART_NOT_USED,
                                 .missing = "Timing.OptionGPSUart not found",
    .key = "OptionGPSUart", .timing = true, .check = AcqCheck::SnapDown, .tooHigh = ERROR_OPTIONGPSUART_TOO_HIGH, .tooLow = ERROR_OPTIONGPSUART_TOO_LOW};
constexpr AcqItem kOptionExtClkDiv{.setter = "SetTimingExtClkDiv", .value = AcqValue::Float,
                                   .number = ACQ_FIELD(Timing.OptionExtClkDiv), .notUsed = WARNING_EXTCLKDIV_NOT_USED,
                                   .missing = "Timing.OptionExtClkDiv not found",
    .key = "OptionExtClkDiv", .timing = true, .check = AcqCheck::Range, .tooHigh = ERROR_EXTCLKDIV_TOO_HIGH, .tooLow = ERROR_EXTCLKDIV_TOO_LOW};
constexpr AcqItem kOptionExtClkSrc{.setter = "SetTimingExtClkSrc", .value = AcqValue::Name, .group = 10,
                                   .code = ACQ_FIELD(Timing.OptionExtClkSrc), .notUsed = WARNING_EXTCLKSRC_NOT_USED,
                                   .notValid = ERROR_EXTCLKSRC_NOT_VALID,
                                   .missing = "Timing.OptionExtClkSrc not found",
    .key = "OptionExtClkSrc", .timing = true, .check = AcqCheck::List};
constexpr AcqItem kIrigOut{.setter = "SetTimingIrigOut", .value = AcqValue::Name, .group = 6,
                           .code = ACQ_FIELD(Timing.IrigOut), .notUsed = WARNING_IRIGOUT_NOT_USED,
                           .notValid = ERROR_IRIGOUT_NOT_VALID, .missing = "Timing.IrigOut not found",
    .key = "IrigOut", .timing = true, .check = AcqCheck::List};
constexpr AcqItem kEnable{.setter = "SetTimingEnable", .value = AcqValue::Name, .group = 6,
                          .code = ACQ_FIELD(Timing.Enable), .notUsed = WARNING_TIMINGENABLE_NOT_USED,
                          .notValid = ERROR_TIMINGENABLE_NOT_VALID, .missing = "Timing.Enable not found",
    .key = "Enable", .timing = true, .check = AcqCheck::List};
constexpr AcqItem kPropCoeff{.setter = "SetTimingPropCoef", .value = AcqValue::Float,
                             .number = ACQ_FIELD(Timing.PropCoef), .notUsed = WARNING_PROPCOEF_NOT_USED,
                             .missing = "Timing.PropCoef not found",
    .key = "PropCoeff", .timing = true, .check = AcqCheck::Range, .tooHigh = ERROR_PROPCOEF_TOO_HIGH, .tooLow = ERROR_PROPCOEF_TOO_LOW};
constexpr AcqItem kIntCoeff{.setter = "SetTimingIntCoef", .value = AcqValue::Float,
                            .number = ACQ_FIELD(Timing.IntCoef), .notUsed = WARNING_INTCOEF_NOT_USED,
                            .missing = "Timing.IntCoef not found",
    .key = "IntCoeff", .timing = true, .check = AcqCheck::Range, .tooHigh = ERROR_INTCOEF_TOO_HIGH, .tooLow = ERROR_INTCOEF_TOO_LOW};
constexpr AcqItem kControlValue{.setter = "SetTimingControlValue", .value = AcqValue::Float,
                                .number = ACQ_FIELD(Timing.ControlValue), .notUsed = WARNING_CONTROLVALUE_NOT_USED,
                                .missing = "Timing.ControlValue not found",
    .key = "ControlValue", .timing = true, .check = AcqCheck::Range, .tooHigh = ERROR_CONTROLVALUE_TOO_HIGH, .tooLow = ERROR_CONTROLVALUE_TOO_LOW};
// Unlike the start delay, this item takes the unit of its rounding step from "ResolutionUnit";
// SetWithUnit tells the two apart by the adjusted code.
constexpr AcqItem kCorrLimit{.setter = "SetTimingCorrLimitValue", .value = AcqValue::WithUnit,
                             .scalar = ACQ_FIELD(Timing.CorrLimit), .notUsed = WARNING_CORRLIMIT_NOT_USED,
                             .notValid = ERROR_CORRLIMIT_NOT_VALID,
    .key = "CorrLimit", .timing = true, .check = AcqCheck::Unit, .tooHigh = ERROR_CORRLIMIT_TOO_HIGH, .tooLow = ERROR_CORRLIMIT_TOO_LOW, .adjusted = WARNING_CORRLIMIT_ADJUSTED};
// FloatAny lets negative compensations through the text check; the programmable range then
// decides.
constexpr AcqItem kDelayComp{.setter = "SetTimingDelayCompValue", .value = AcqValue::FloatAny,
                             .number = ACQ_FIELD(Timing.DelayComp), .notUsed = WARNING_DELAYCOMP_NOT_USED,
                             .missing = "Timing.DelayComp not found",
    .key = "DelayComp", .timing = true, .check = AcqCheck::Range, .tooHigh = ERROR_DELAYCOMP_TOO_HIGH, .tooLow = ERROR_DELAYCOMP_TOO_LOW};

#undef ACQ_FIELD

// The timing role is for the board in the timing slot of its enclosure: the
// star-hub slot less the slot-number offset, or slot 2 for a board outside
// the known enclosures.
bool InTimingSlot(int board)
{
    int expected = 2;
    const int enclosure = BoardProps[board].enclosure;
    // Exists is asked before Instance, so without an enclosure manager the default slot 2 applies.
    if (enclosure >= 0 && OrvanEnclosureMgr::Exists()) {
        OrvanEnclosureMgr& manager = OrvanEnclosureMgr::Instance();
        if (enclosure < manager.getEnclosureCount()) {
            const EnclosureRecord& record = manager.getEnclosure(enclosure);
            // A star-hub slot of 10 with an offset of 8 gives slot 2 in the numbering of the board
            // records.
            expected = record.starHubSlot - record.slotNoOffset;
        }
    }
    return BoardProps[board].slot == expected;
}

// The stored field's unused test and the comparison with the new value.
struct Comparison {
    bool notUsed;
    bool equal;
};

// The value a setter was given, converted.
struct NewValue {
    uint32_t code = 0;     // names and whole numbers
    int32_t integer = 0;   // "ResolutionAI"
    float number = 0.0f;   // floats
    Scalar scalar;         // values with unit
};

const Prop::Property* ItemProperty(const AcqItem& item, int board)
{
    const Prop::Board* model = GetBoardModel(board);
    // Timing items are looked up one level deeper, among the children of the "Timing" property.
    // The result is null when the model does not know the item.
    return item.timing ? Prop::findAcqTimingProperty(model, item.key) : Prop::findAcqProperty(model, item.key);
}

bool OnList(const Prop::Property& property, uint32_t value)
{
    return Prop::indexOfElement(property.elements, Prop::Attribute(value)) >= 0;
}

// Marks the acquisition settings as changed. Call it only after the field has been written.
void Changed(int board) { BoardProps[board].AcqPropChanged = 1; }

int32_t RangeResult(const AcqItem& item, int clamp)
{
    // 10 stands for above and 11 for below the range. Other codes give ERR_NONE, so for a property
    // without a programmable range (-99) the Range check stores nothing and still reports success.
    return clamp == 10 ? item.tooHigh : clamp == 11 ? item.tooLow : ERR_NONE;
}

// A value with unit: converted into the property's unit, kept when it is an
// element of the list, else rounded up to the resolution and held to the
// programmable range.
int32_t SetWithUnit(const AcqItem& item, int board, const Prop::Property& property, const Scalar& value)
{
    const Prop::Attribute* unitName = Prop::findAttributeNoCase(property.attributes, "Unit");
    const UnitCode unit = unitName ? UnitCodeFromName(unitName->toString()) : UNIT_NONE;
    // The list and the range are compared in the property's unit. A value whose unit does not
    // convert to it, or whose number is not finite, is refused before anything is stored.
    const Scalar converted = value.ConvertTo(unit);
    if (unit == UNIT_NONE || !converted.IsValid() || !std::isfinite(converted.Val))
        return item.notValid;
    VALUEUNIT& stored = *item.scalar(Acq(board));
    for (const Prop::Element& element : property.elements) {
        if ((element.value.type() == Prop::Attribute::Float || element.value.type() == Prop::Attribute::UInt32) &&
            element.value.toFloat() == converted.Val) {
            // The value is kept in the unit the caller gave, although it was matched in the
            // property's unit. The match is an exact comparison of floats.
            stored = value;
            Changed(board);
            return ERR_NONE;
        }
    }
    // The rounding works in the resolution's unit: the property's own unit,
    // or for the correction limit the unit "ResolutionUnit" names.
    const bool ownUnit = item.adjusted == WARNING_STARTDELAY_ADJUSTED;
    // Without this attribute the start delay is not rounded at all, while the correction limit is
    // refused further down.
    const Prop::Attribute* resolutionAttr = Prop::findAttributeNoCase(property.attributes, "Resolution");
    UnitCode workUnit = unit;
    if (!ownUnit) {
        const Prop::Attribute* resolutionUnit = Prop::findAttributeNoCase(property.attributes, "ResolutionUnit");
        // The step may be given in another unit than the limits, so the value must convert to that
        // unit too.
        workUnit = resolutionUnit ? UnitCodeFromName(resolutionUnit->toString()) : UNIT_NONE;
        if (!resolutionAttr || workUnit == UNIT_NONE || !value.IsConvertibleTo(workUnit))
            return item.notValid;
    }
    float work = value.ConvertTo(workUnit).Val;
    bool adjusted = false;
    if (resolutionAttr) {
        const float resolution = resolutionAttr->toFloat();
        // A resolution of 0 (or one that is no number) would divide by zero.
        if (!(resolution > 0.0f) || !std::isfinite(resolution))
            return item.notValid;
        // With a step of 8, a value of 20 leaves a remainder of 4 and becomes ceil(2.5) * 8 = 24,
        // reported as adjusted; 24 itself passes unchanged.
        if (std::fmod(work, resolution) != 0.0f) {
            work = std::ceil(work / resolution) * resolution;
            adjusted = true;
        }
    }
    float inUnit = Scalar(work, workUnit).ConvertTo(unit).Val;
    // The range is tested after the rounding, so a value that lies inside the range but is rounded
    // up past its end is refused: with a step of 8 and a maximum of 20, 18 becomes 24 and is too
    // high.
    const int clamp = ClampToProgRange(nullptr, &inUnit, inUnit, property);
    if (clamp == 10 || clamp == 11)
        return RangeResult(item, clamp);
    // Back into the caller's unit, so that reading the item shows the unit that was set.
    const VALUEUNIT result = Scalar(inUnit, unit).ConvertTo(value.Unit);
    if (ownUnit) {
        // The start delay is written only when the range check returned 0. The correction limit is
        // written whenever the result differs from the stored value, and the change flag is left
        // alone when it does not.
        if (clamp == 0) {
            stored = result;
            Changed(board);
        }
    } else if (stored.Val != result.Val || stored.Unit != result.Unit) {
        stored = result;
        Changed(board);
    }
    return adjusted ? item.adjusted : ERR_NONE;
}

// Expects that the field is in use and that the value differs from the stored one. The field is
// written only after its check has passed, so a refused value leaves the old setting.
int32_t CheckAndStore(const AcqItem& item, int board, const Prop::Property& property, const NewValue& value)
{
    BOARD_ACQUISITION_PROP& acq = Acq(board);
    switch (item.check) {
    case AcqCheck::List:
        if (item.value == AcqValue::Integer) {
            // The elements are compared as unsigned numbers, so a negative value must be refused
            // before the cast would turn it into a large one.
            if (value.integer < 0 || !OnList(property, static_cast<uint32_t>(value.integer)))
                return item.notValid;
            *item.integer(acq) = value.integer;
        } else {
            if (!OnList(property, value.code))
                return item.notValid;
            *item.code(acq) = value.code;
        }
        Changed(board);
        return ERR_NONE;
    case AcqCheck::Range: {
        const bool whole = item.value == AcqValue::Whole;
        // The range is checked in float, but the given number is stored and not the clamped copy.
        // Above 2^24 the check is coarser than the value: 16777217 is checked as 16777216 and
        // still stored as 16777217.
        float clamped = whole ? static_cast<float>(value.code) : value.number;
        const int clamp = ClampToProgRange(nullptr, &clamped, clamped, property);
        if (clamp != 0)
            return RangeResult(item, clamp);
        if (whole)
            *item.code(acq) = value.code;
        else
            *item.number(acq) = value.number;
        Changed(board);
        return ERR_NONE;
    }
    case AcqCheck::SnapDown: {
        // The adjustment works on a copy, so that the record is untouched when one of the codes
        // below refuses the value.
        float snapped = *item.number(acq);
        const int rc = AdjustFloatToLower(nullptr, &snapped, value.number, property, 0);
        switch (rc) {
        case 10: return item.tooHigh;
        case 11: return item.tooLow;
        case 12: return item.notValid;
        case -10: return item.notUsed;
        default: break;
        }
        // Further positive codes are errors and passed on; the remaining results, warnings
        // included, store the snapped value and return ERR_NONE.
        if (rc > 0)
            return rc;
        *item.number(acq) = snapped;
        Changed(board);
        return ERR_NONE;
    }
    case AcqCheck::Unit:
        return SetWithUnit(item, board, property, value.scalar);
    }
    return ERR_INTERNAL_ERROR;
}

// The common setter. The first switch converts the text by the item's kind and compares it with
// the stored field; what follows is the same for all kinds. Names check the board before the text,
// the other kinds the text first, so a bad text for a bad board reports the text.
int32_t SetAcqItem(const AcqItem& item, int board, const char* text)
{
    int32_t rc = ERR_NONE;
    Comparison compared{false, false};
    NewValue value;
    switch (item.value) {
    case AcqValue::Name: {
        if ((rc = CheckBoard(board)) != ERR_NONE)
            return rc;
        // The descriptor holds the bare group number, so it is shifted here. A text the group does
        // not know is not refused at this point; its code goes on to the list check.
        value.code = static_cast<uint32_t>(LookupAcqPropValueName(text, item.group << 16));
        // Tested before the comparison with the stored role, so a board in another slot gets the
        // error even if the timing role is already stored.
        if (item.timingRoleRule && value.code == kTimingRole && !InTimingSlot(board))
            return ERROR_OPERATIONMODE_NOT_VALID;
        const uint32_t stored = *item.code(Acq(board));
        compared = {IsParamNotUsed(stored), stored == value.code};
        break;
    }
    case AcqValue::Whole: {
        // The fields hold 32-bit counts: a number beyond the int32 range is
        // refused like one that is negative.
        const auto parsed = ScanLongPrefix(text);
        // The upper bound also keeps the cast to the 32-bit field from cutting digits off.
        if (!parsed || *parsed < 0 || *parsed > INT32_MAX)
            return item.notValid;
        if ((rc = CheckBoard(board)) != ERR_NONE)
            return rc;
        value.code = static_cast<uint32_t>(*parsed);
        const uint32_t stored = *item.code(Acq(board));
        compared = {IsParamNotUsed(stored), stored == value.code};
        break;
    }
    case AcqValue::Integer: {
        const auto parsed = ScanIntPrefix(text);
        if (!parsed)
            return item.notValid;
        if ((rc = CheckBoard(board)) != ERR_NONE)
            return rc;
        value.integer = *parsed;
        const int32_t stored = *item.integer(Acq(board));
        compared = {IsParamNotUsed(static_cast<uint32_t>(stored)), stored == value.integer};
        break;
    }
    case AcqValue::Float:
    case AcqValue::FloatAny: {
        const auto parsed = ScanFloatPrefix(text);
        // Infinity and NaN are refused here, since they would pass through the comparisons and
        // range checks below in unclear ways.
        if (!parsed || !std::isfinite(*parsed) || (item.value == AcqValue::Float && *parsed < 0.0f))
            return item.notValid;
        if ((rc = CheckBoard(board)) != ERR_NONE)
            return rc;
        value.number = *parsed;
        const float stored = *item.number(Acq(board));
        compared = {IsParamNotUsed(stored), stored == value.number};
        break;
    }
    case AcqValue::WithUnit: {
        value.scalar = ParseScalar(text, KeywordLookup());
        if (!value.scalar.IsValid())
            return item.notValid;
        if ((rc = CheckBoard(board)) != ERR_NONE)
            return rc;
        const Scalar stored(*item.scalar(Acq(board)));
        // The two values are compared only when both are valid and their units convert into each
        // other; otherwise they count as different and the model decides.
        compared = {IsParamNotUsed(stored.Val),
                    stored.IsValid() && value.scalar.IsConvertibleTo(stored.Unit) && value.scalar == stored};
        break;
    }
    }
    // Has to come before the test for equality: an item that is not in use gives its warning even
    // when the given value happens to equal the marker.
    if (compared.notUsed)
        return item.notUsed;
    // An equal value ends here, without a change flag and, for role, trigger and clock, without
    // loading the default routing again.
    if (compared.equal)
        return ERR_NONE;
    const Prop::Property* property = ItemProperty(item, board);
    if (!property)
        return ReportMissingProperty(s_SourceTag, item.setter, item.missing);
    // For role, trigger and clock the result of the default control becomes the result of the
    // setter. The new value is already stored then, which matters because SetDefaultAcqCtrl reads
    // all three back.
    const int32_t stored = CheckAndStore(item, board, *property, value);
    // A new role or edge brings the default routing of its combination.
    if (stored == ERR_NONE && (&item == &kOperationMode || &item == &kExtTrigger || &item == &kExtClk))
        return SetDefaultAcqCtrl(board);
    return stored;
}

std::string FormatWithUnit(const VALUEUNIT& value)
{
    // A number that stands for a marker is given by the marker's name alone, without a unit.
    if (const char* name = MarkerName(value.Val))
        return name;
    std::ostringstream text;
    Scalar(value).Print(text);
    return text.str();
}

// The counterpart of SetAcqItem: it picks the accessor by the same value kind and does not ask the
// model. The result is written only for a valid board.
int32_t GetAcqItem(const AcqItem& item, int board, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    BOARD_ACQUISITION_PROP& acq = Acq(board);
    switch (item.value) {
    case AcqValue::Name:
        result = GetTableKeywordName(static_cast<int32_t>(*item.code(acq)), item.group << 16, AcqPropValueTable);
        break;
    case AcqValue::Whole:
        // Printed as it stands, without a marker name, so an unused field reads as 2147482624.
        result = std::to_string(*item.code(acq));
        break;
    case AcqValue::Integer: {
        const int32_t value = *item.integer(acq);
        // Only numbers from 0 up are looked up as markers; a negative resolution is printed as a
        // number.
        const char* name = value >= 0 ? MarkerName(value) : nullptr;
        result = name ? std::string(name) : std::to_string(value);
        break;
    }
    case AcqValue::Float:
    case AcqValue::FloatAny:
        result = FormatChannelFloat(*item.number(acq));
        break;
    case AcqValue::WithUnit:
        result = FormatWithUnit(*item.scalar(acq));
        break;
    }
    return ERR_NONE;
}

// Makes a plain function of one descriptor, with the signature that OperationByIndex takes. The
// unnamed second index has no meaning for a board item.
template <const AcqItem& Item>
int32_t SetAcqItem_Str(int board, int, const char* text)
{
    return SetAcqItem(Item, board, text);
}

template <const AcqItem& Item>
int32_t GetAcqItem_Str(int board, int, std::string& result)
{
    return GetAcqItem(Item, board, result);
}

// The rate the board runs at for a wanted rate: the oversampled converter
// rate held to the model's "SampleRate" (its limits, else its list), the
// synthesiser setting for it, and the ADC delay of the new rate.
int32_t SetSampleRate_Str(int board, int, const char* text)
{
    // The text is tested for null here, before the scan.
    if (!text)
        return ERR_PARAM_INVALID;
    const auto wanted = ScanFloatPrefix(text);
    // Only a finite rate above 0 can be divided into and waited for.
    if (!wanted || !std::isfinite(*wanted) || !(*wanted > 0.0f))
        return ERROR_SAMPLERATE_NOT_VALID;
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    // The rate cannot be changed under a running acquisition. The test stands before the first
    // write to the record.
    if (BoardProps[board].acqRunning)
        return ERR_DAQ_ALREADY_STARTED;
    const Prop::Property* property = Prop::findAcqProperty(GetBoardModel(board), "SampleRate");
    if (!property)
        return ReportMissingProperty(s_SourceTag, "SetSampleRate", "SampleRate not found");
    double adcRate = 0.0;
    int factor = 1;
    // Yields the rate the converter must run at and the factor between it and the wanted rate.
    // Positive codes are errors, and nothing has been changed when they are returned.
    int32_t result = calc_oversampling(board, *wanted, &adcRate, &factor);
    if (result > 0)
        return result;
    BOARD_ACQUISITION_PROP& acq = Acq(board);
    uint8_t changed = 0;
    // The record's own field is the target, so from here until the division below SampleRate holds
    // the converter rate and not the rate the user asked for.
    const int clamp = ClampToProgRange(&changed, &acq.SampleRate, static_cast<float>(adcRate), *property);
    // A rate beyond the limits is a warning here, whereas the query SampleRateCheck answers the
    // same case with an error.
    if (clamp == 10 || clamp == 11) {
        result = WARNING_SAMPLERATE_ADJUSTED;
    } else if (clamp == -99) {
        // -99 means that the model gives no limits; the rate is then matched against the model's
        // list. Of the codes, 10 to 12 refuse the rate, while -11 and -10 are warnings and let the
        // calculation go on.
        switch (const int snap = AdjustFloatToHigherProp(&changed, &acq.SampleRate, static_cast<float>(adcRate), *property)) {
        case 10: result = ERROR_SAMPLERATE_TO_HIGH; break;
        case 11: result = ERROR_SAMPLERATE_TO_LOW; break;
        case 12: result = ERROR_SAMPLERATE_NOT_VALID; break;
        case -11: result = WARNING_SAMPLERATE_ADJUSTED; break;
        case -10: result = WARNING_SAMPLERATE_NOT_USED; break;
        default: result = snap; break;
        }
    }
    if (changed)
        Changed(board);
    int divider = 1;
    double achieved = 0.0;
    // Uses the field just adjusted and returns the converter rate the synthesiser really reaches,
    // which can differ from the one requested.
    const int32_t pll = ParamUpdateAcq_CalcPLL(board, acq.SampleRate, &achieved, nullptr, &divider);
    LogResultCode(pll, s_SourceTag, "SetSampleRate");
    // Joins the two results, so that a later success does not hide an earlier warning or error.
    result = CombineResults(result, pll);
    // Without a synthesiser setting the rate stays as held to the model.
    if (pll <= 0)
        acq.SampleRate = static_cast<float>(achieved / factor);
    if (result <= 0) {
        // The delay depends on the final rate, so it is looked up after the division: an achieved
        // converter rate of 100000 with a factor of 2 is looked up as 50000.
        result = CombineResults(result, GetADCDelayForRate(board, acq.SampleRate, &acq.ADCDelay));
        if (result <= 0) {
            BOARD_PROP& record = BoardProps[board];
            // The hardware's count is held to the size of the channel array before it is used as a
            // loop bound.
            const uint32_t channels = std::min<uint32_t>(record.hwChannelCount[KIND_AI], kAiChannels);
            // The analog inputs are marked as changed too, because the converter's rate and delay
            // behind them are new.
            for (uint32_t c = 0; c < channels; ++c)
                record.channelStates.ai[c].Changed = 1;
        }
    }
    return result;
}

int32_t GetSampleRate_Str(int board, int, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    // Reads the stored rate, which after a successful set is the achieved one and may differ
    // slightly from the text given.
    result = FormatGeneral(Acq(board).SampleRate, 6);
    return ERR_NONE;
}

// ---------------------------------------------------------------------------
// Queries

void LogDebug(const char* message, const char* function, const std::string& text)
{
    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, "", (std::string(message) + text).c_str());
}

// The whole caller's text as a rate.
bool ReadQueryRate(const std::string& text, float& rate)
{
    // A null return means that the text is neither a number nor a known keyword.
    return ParseFloatOrKeyword(&rate, text.c_str(), KeywordLookup()) != nullptr;
}

// The rate a board would run at for a wanted rate; nothing is stored.
int32_t SampleRateCheck(int board, float wanted, std::string& result)
{
    // Takes the same steps as SetSampleRate_Str but on local variables, and without the test for a
    // running acquisition, so it can be asked at any time. A change to the order or the rounding
    // there has to be made here as well.
    double adcRate = 0.0;
    int factor = 1;
    int32_t rc = calc_oversampling(board, wanted, &adcRate, &factor);
    if (rc > 0)
        return rc;
    const Prop::Property* property = Prop::findAcqProperty(GetBoardModel(board), "SampleRate");
    if (!property)
        return ReportMissingProperty(s_SourceTag, "GetSampleRateCheck_Str", "SampleRate not found");
    float rate = static_cast<float>(adcRate);
    // The rate is both input and output of the check, and the null pointer says that no change
    // flag is wanted.
    const int clamp = ClampToProgRange(nullptr, &rate, rate, *property);
    if (clamp == 10)
        return ERROR_SAMPLERATE_TO_HIGH;
    if (clamp == 11)
        return ERROR_SAMPLERATE_TO_LOW;
    if (clamp == -99) {
        switch (const int snap = AdjustFloatToHigherProp(nullptr, &rate, rate, *property)) {
        case 10: return ERROR_SAMPLERATE_TO_HIGH;
        case 11: return ERROR_SAMPLERATE_TO_LOW;
        case 12: return ERROR_SAMPLERATE_NOT_VALID;
        default:
            // Negative codes report an adjusted rate and do not end the query; the answer then
            // shows the rate that would be used.
            if (snap > 0)
                return snap;
        }
    }
    int divider = 1;
    double achieved = 0.0;
    rc = ParamUpdateAcq_CalcPLL(board, rate, &achieved, nullptr, &divider);
    LogResultCode(rc, s_SourceTag, "GetSampleRateCheck_Str");
    if (rc > 0)
        return rc;
    // Back from the converter rate to the rate the user sees, as in the setter.
    const double answer = achieved / factor;
    result = FormatFixed(answer, 6);
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" float SR = %f,", answer);
    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "GetSampleRateCheck_Str", args.c_str(), "");
    // May be a negative warning; the result is filled in that case too.
    return rc;
}

// The string works in both directions: it brings the wanted rate in and takes the answer out.
int32_t GetSampleRateCheck_Str(int board, int, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    float wanted = 0.0f;
    if (!ReadQueryRate(result, wanted))
        return ERR_PARAM_INVALID;
    // Cleared once the rate has been read, so that a failure below does not leave the question
    // standing as if it were the answer.
    result.clear();
    const int32_t answer = SampleRateCheck(board, wanted, result);
    LogDebug("Resulting SampleRate: ", "GetSampleRateCheck_Str", result);
    return answer;
}

// The usable band of the "ADCFeatures" element for the rate.
int32_t GetAFSpanCheck_Str(int board, int, std::string& result)
{
    int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    float rate = 0.0f;
    if (!ReadQueryRate(result, rate))
        return ERR_PARAM_INVALID;
    // The same two-way use of the string as in the sample rate query: after this point a failure
    // returns an empty text.
    result.clear();
    float span = 0.0f;
    if ((rc = GetADCAFSpan(board, rate, &span)) != ERR_NONE)
        return rc;
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" float fResultingAFSpan = %f,", span);
    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "GetAFSpanCheck_Str", args.c_str(), "");
    result = FormatGeneral(span, 6);
    LogDebug("Resulting AFSpan: ", "GetAFSpanCheck_Str", result);
    return ERR_NONE;
}

// The clock information of the "ADCFeatures" element for the stored rate.
int32_t ReadClockInfo(int board, const char* function, ADC_CLOCK_INFO& info)
{
    // Takes the stored rate, so the answers change with the last rate set. A failure is logged
    // under the name of the calling item.
    const int32_t rc = GetADCClockInfo(board, Acq(board).SampleRate, &info);
    LogResultCode(rc, s_SourceTag, function);
    return rc;
}

// The member pointer picks the field, so the items that show a single number of the clock
// information share one body.
template <int32_t ADC_CLOCK_INFO::*Field>
int32_t GetClockInfoField(int board, const char* function, std::string& result)
{
    int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    ADC_CLOCK_INFO info{};
    // Only a positive code ends the query; with a warning the field is still answered.
    if ((rc = ReadClockInfo(board, function, info)) > 0)
        return rc;
    result = std::to_string(info.*Field);
    return ERR_NONE;
}

int32_t GetADCMode_Str(int board, int, std::string& result)
{
    return GetClockInfoField<&ADC_CLOCK_INFO::ADCMode>(board, "GetADCMode_Str", result);
}

int32_t GetACQOverclock_Str(int board, int, std::string& result)
{
    return GetClockInfoField<&ADC_CLOCK_INFO::AcqOverClock>(board, "GetACQOverclock_Str", result);
}

// The synthesiser divider times the acquisition overclock; answered even
// when neither can be computed (both failures are only logged).
int32_t GetPLLOverclock_Str(int board, int, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    // The factor starts at 1 and the structure at zero, so the product is defined even when a
    // calculation leaves its output untouched.
    int factor = 1;
    LogResultCode(ParamUpdateAcq_CalcPLL(board, Acq(board).SampleRate, nullptr, nullptr, &factor), s_SourceTag,
                  "GetPLLOverclock_Str");
    ADC_CLOCK_INFO info{};
    ReadClockInfo(board, "GetPLLOverclock_Str", info);
    // Widened to 64 bits before the multiplication, so that the product of two 32-bit numbers
    // cannot overflow.
    result = std::to_string(static_cast<int64_t>(factor) * info.AcqOverClock);
    return ERR_NONE;
}

int32_t GetAcqClkChainInfo_Str(int board, int, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    const BOARD_ACQUISITION_PROP& acq = Acq(board);
    // The clock is padded on the left to 11 characters to keep the columns of the line aligned:
    // "98.3040" gets four blanks. Longer numbers are not cut.
    std::string clock = FormatFixed(acq.PllClk, 4);
    if (clock.size() < 11)
        clock.insert(0, 11 - clock.size(), ' ');
    result = "PllClk: " + clock + " [P: " + std::to_string(acq.PllP) + "; Q: " + std::to_string(acq.PllQ) +
             "; PDiv: " + std::to_string(acq.PllPDiv) + "]; ACQ_SRC_DIV: " + std::to_string(acq.AcqSrcDiv) +
             "; Skipper: " + std::to_string(acq.Skipper);
    return ERR_NONE;
}

// ---------------------------------------------------------------------------
// System time

struct TimeItem {
    float BOARD_SYSTEM_TIME::*field;
    int32_t notUsed;
    int32_t notValid;
    double min, max;
};

constexpr TimeItem kYear{&BOARD_SYSTEM_TIME::Year, WARNING_SYSTIME_YEAR_NOT_USED, ERROR_SYSTIME_YEAR_NOT_VALID,
                         2000.0, 4294967295.0};
constexpr TimeItem kDay{&BOARD_SYSTEM_TIME::Day, WARNING_SYSTIME_DAY_NOT_USED, ERROR_SYSTIME_DAY_NOT_VALID, 0.0,
                        366.0};
constexpr TimeItem kSec{&BOARD_SYSTEM_TIME::Sec, WARNING_SYSTIME_SECOND_NOT_USED, ERROR_SYSTIME_SECOND_NOT_VALID,
                        0.0, 24.0 * 3600.0};

// The board's time is stored as given; it raises no change flag.
template <const TimeItem& Item>
int32_t SetSystemTime_Str(int board, int, const char* text)
{
    // The text is checked before the board, so an unreadable text is reported first even for a
    // board that does not exist.
    const auto value = ScanFloatPrefix(text);
    if (!value)
        return ERR_PARAM_INVALID;
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    float& stored = Acq(board).Timing.SystemTime.*Item.field;
    // Refused while the field holds the marker; the defaults fill these fields from the local
    // time.
    if (IsParamNotUsed(stored))
        return Item.notUsed;
    if (stored == *value)
        return ERR_NONE;
    // Only the whole part is held against the limits, while the value is stored with its fraction:
    // 12.75 is checked as 12 and stored as 12.75.
    const double whole = std::trunc(static_cast<double>(*value));
    // Written as a negated condition so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(whole >= Item.min && whole <= Item.max))
        return Item.notValid;
    stored = *value;
    return ERR_NONE;
}

// Serves the fraction of a second as well, which can be read but has no setter.
template <float BOARD_SYSTEM_TIME::*Field>
int32_t GetSystemTime_Str(int board, int, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    result = FormatChannelFloat(Acq(board).Timing.SystemTime.*Field);
    return ERR_NONE;
}

// ---------------------------------------------------------------------------
// Signal items

// The routed lines by the base name of their target.
struct RouteLine {
    const char* name;
    int count;  // 0: the line takes no number
    BOARD_SIG_ROUTE_PROP* (*record)(BoardSignalRoutes&, int);
    // False for lines that offer no glitch filter; both the setter and the getter of "GlitchFilt"
    // then refuse the target as unknown.
    bool glitchFilt;
};

// The index is ignored but stays in the signature, so that single lines and line arrays share one
// function pointer type.
#define ROUTE(member) [](BoardSignalRoutes& r, int) { return &r.member; }
#define ROUTES(member) [](BoardSignalRoutes& r, int i) { return &r.member[i]; }

// The names serve twice: they are compared with the target without regard to case, and they form
// the model's group names as written here. They must therefore match the groups that
// LoadAcqPropDefaults reads.
constexpr RouteLine kRouteLines[] = {
    {"TRIG", 8, ROUTES(Trig), true},       {"Star", 13, ROUTES(Star), true},
    {"StarHub", 0, ROUTE(StarHub), true},  {"AUX", 0, ROUTE(Aux), true},
    {"LBR", 8, ROUTES(Lbr), true},         {"AcqSync", 0, ROUTE(AcqSync), true},
    {"AcqStart", 0, ROUTE(AcqStart), true}, {"AcqClk", 0, ROUTE(AcqClk), true},
    {"ExtSync", 32, ROUTES(ExtSync), false}, {"IRIG_IO", 0, ROUTE(IrigIO), false},
};

#undef ROUTE
#undef ROUTES

// The outcome of SelectSignal. After a success exactly one of the two pointers is set, and the
// handlers tell a routed line from an internal signal by testing route. Both point into the shared
// board record, so a write through them takes effect at once.
struct Signal {
    BOARD_SIG_ROUTE_PROP* route = nullptr;
    BOARD_INT_SIG_PROP* intSig = nullptr;
    int index = 0;
    bool glitchFilt = true;
    std::string group;  // the line's group of the property model
};

// The line's group: its name, followed by the index where it takes one
// (two digits for the external-sync lines).
std::string GroupName(const char* name, int count, int index)
{
    // A line without a number is its own group, for example "StarHub".
    if (!count)
        return name;
    char number[16];
    // Only the 32 external-sync lines are written with two digits: index 3 gives "ExtSync03" there
    // but "TRIG3" for a trigger line.
    std::snprintf(number, sizeof number, count == 32 ? "%02d" : "%d", index);
    return std::string(name) + number;
}

const Prop::Property* SignalProperty(int board, const Signal& signal, const char* item)
{
    return Prop::findGroupProperty(GetBoardModel(board), signal.group, item);
}

bool OnSignalList(const Prop::Property& property, uint32_t value)
{
    return Prop::indexOfElement(property.elements, Prop::Attribute(value)) >= 0;
}

// The routed lines share one flag per board, while each of the two internal signals has its own,
// chosen by the index.
void SignalChanged(int board, const Signal& signal)
{
    if (signal.route)
        BoardProps[board].SigRouteChanged = 1;
    else
        BoardProps[board].IntSigChanged[signal.index] = 1;
}

// The list check of a routed line's or internal signal's item, then the
// value is stored.
template <class T>
int32_t StoreSignalValue(int board, const Signal& signal, const Prop::Property& property, T& field, T value)
{
    // Flags are compared as 0 or 1, so the model's list decides whether a signal can be inverted
    // at all: a list with 0 alone refuses true.
    if (!OnSignalList(property, static_cast<uint32_t>(value)))
        return signal.route ? ERR_SIGROUTE_ITEM_NOT_VALID : ERR_INTSIG_ITEM_NOT_VALID;
    // The field is a reference into the board record. It is written after the check, so a refused
    // value leaves the routing as it was.
    field = value;
    SignalChanged(board, signal);
    return ERR_NONE;
}

bool IsIntSig(const TARGETINFO& signal)
{
    // The length is compared as well, so a longer keyword that merely begins with these six
    // letters is not taken for an internal signal.
    return signal.keyword.size() == 6 && strncasecmp(signal.keyword.data(), "IntSig", 6) == 0;
}

// The record a signal target names: 100008 for a target that names no
// signal (the acquisition target itself), 170012 or 180012 for an index
// beyond the line's records.
int32_t SelectSignal(int board, const TARGETINFO& signal, Signal& out)
{
    if (IsIntSig(signal)) {
        // The internal signals are 0 and 1; the test keeps the access to the two-element arrays in
        // bounds.
        if (signal.index < 0 || signal.index > 1)
            return ERR_INTSIG_CHANNEL_NOT_VALID;
        out.intSig = &BoardProps[board].IntSig[signal.index];
        out.index = signal.index;
        out.group = GroupName("IntSig", 2, signal.index);
        return ERR_NONE;
    }
    for (const RouteLine& line : kRouteLines) {
        // The whole name is compared, so "StarHub" is not caught by the earlier row "Star".
        if (strcasecmp(signal.keyword.data(), line.name) != 0)
            continue;
        // A line that takes no number ignores the index of the target.
        const int index = line.count ? signal.index : 0;
        // With a count of 8 the indexes 0 to 7 are valid, and TRIG8 is refused.
        if (index < 0 || (line.count && index >= line.count))
            return ERR_SIGROUTE_CHANNEL_NOT_VALID;
        out.route = line.record(BoardProps[board].SigRoute, index);
        out.index = index;
        out.glitchFilt = line.glitchFilt;
        out.group = GroupName(line.name, line.count, index);
        return ERR_NONE;
    }
    return ERR_TARGET_UNKNOWN;
}

int32_t BoardAndSignal(const TARGETINFO& target, const TARGETINFO& signal, Signal& out)
{
    // The board comes first, because SelectSignal takes addresses inside its record.
    const int32_t rc = CheckBoard(target.index);
    return rc != ERR_NONE ? rc : SelectSignal(target.index, signal, out);
}

int32_t SetSource_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, const char* text)
{
    // An unknown name is not refused here; its code goes on to the list of the model, which has to
    // contain it.
    const uint32_t code = static_cast<uint32_t>(LookupAcqPropValueName(text, kGroupSource));
    Signal selected;
    const int32_t rc = BoardAndSignal(target, signal, selected);
    if (rc != ERR_NONE)
        return rc;
    const uint32_t stored = selected.route ? selected.route->Source : selected.intSig->Source;
    // Tells by the kind of signal which warning fits. A line marked not used is not written,
    // whatever source is named.
    if (IsParamNotUsed(stored))
        return selected.route ? WARNING_SIGROUTE_SOURCE_NOT_USED : WARNING_INTSIG_SOURCE_NOT_USED;
    if (stored == code)
        return ERR_NONE;
    const Prop::Property* property = SignalProperty(target.index, selected, "Source");
    // The two kinds answer a missing property differently: an internal signal returns the code of
    // the report, a routed line reports it too but returns that the item is not valid.
    if (!property) {
        if (!selected.route)
            return ReportMissingProperty(s_SourceTag, "SetAcqIntSigSource", "Property not found");
        ReportMissingProperty(s_SourceTag, "SetAcqSigRouteSource", "Item not found");
        return ERR_SIGROUTE_ITEM_NOT_VALID;
    }
    return StoreSignalValue(target.index, selected, *property, selected.route ? selected.route->Source : selected.intSig->Source, code);
}

int32_t SetInverted_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, const char* text)
{
    int32_t rc = CheckBoard(target.index);
    if (rc != ERR_NONE)
        return rc;
    // Reduces the code of the name to a flag by its low byte, in the same way as the defaults are
    // read.
    const bool inverted = (LookupAcqPropValueName(text, kGroupFlag) & 0xFF) != 0;
    Signal selected;
    if ((rc = SelectSignal(target.index, signal, selected)) != ERR_NONE)
        return rc;
    // There is no test for the marker here: the field is a bool and cannot hold it, and
    // LoadAcqPropDefaults has already turned a missing default into false.
    const bool stored = selected.route ? selected.route->Inverted : selected.intSig->Inverted;
    if (stored == inverted)
        return ERR_NONE;
    const Prop::Property* property = SignalProperty(target.index, selected, "Inverted");
    if (!property)
        return selected.route ? ReportMissingProperty(s_SourceTag, "SetAcqSigRouteInverted", "Property not found")
                              : ReportMissingProperty(s_SourceTag, "SetAcqIntSigInverted", "Inverted Mode not found");
    return StoreSignalValue(target.index, selected, *property,
                            selected.route ? selected.route->Inverted : selected.intSig->Inverted, inverted);
}

int32_t SetGlitchFilt_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, const char* text)
{
    int32_t rc = CheckBoard(target.index);
    if (rc != ERR_NONE)
        return rc;
    const uint32_t code = static_cast<uint32_t>(LookupAcqPropValueName(text, kGroupFlag));
    Signal selected;
    if ((rc = SelectSignal(target.index, signal, selected)) != ERR_NONE)
        return rc;
    // Lines without a glitch filter are refused before their record is read.
    if (!selected.glitchFilt)
        return ERR_TARGET_UNKNOWN;
    const uint32_t stored = selected.route ? selected.route->GlitchFilt : selected.intSig->GlitchFilt;
    if (IsParamNotUsed(stored))
        return selected.route ? WARNING_SIGROUTE_GLITCHFILT_NOT_USED : WARNING_INTSIG_GLITCHFILT_NOT_USED;
    if (stored == code)
        return ERR_NONE;
    // The model is asked only when the setting would really change.
    const Prop::Property* property = SignalProperty(target.index, selected, "GlitchFilt");
    if (!property)
        return selected.route ? ReportMissingProperty(s_SourceTag, "SetAcqSigRouteGlitchFilt", "Property not found")
                              : ReportMissingProperty(s_SourceTag, "SetAcqIntSigGlitchFilt", "Mode not found");
    return StoreSignalValue(target.index, selected, *property,
                            selected.route ? selected.route->GlitchFilt : selected.intSig->GlitchFilt, code);
}

// The items of the internal signals only.
struct IntSigNumber {
    const char* setter;
    const char* key;
    uint32_t BOARD_INT_SIG_PROP::*field;
    int32_t notUsed;
    int32_t notValid;
    int32_t tooHigh;
    int32_t tooLow;
};

// A text that is no number gives the general parameter code here, while DivHigh has a code of its
// own.
constexpr IntSigNumber kDivider{"SetAcqIntSigDivider", "Divider", &BOARD_INT_SIG_PROP::Divider,
                                WARNING_INTSIG_DIVIDER_NOT_USED, ERR_PARAM_INVALID, ERROR_INTSIG_DIVIDER_TOO_HIGH,
                                ERROR_INTSIG_DIVIDER_TOO_LOW};
constexpr IntSigNumber kDivHigh{"SetAcqIntSigDivHigh", "DivHigh", &BOARD_INT_SIG_PROP::DivHigh,
                                WARNING_INTSIG_DIVHIGH_NOT_USED, ERROR_INTSIG_DIVHIGH_NOT_VALID,
                                ERROR_INTSIG_DIVHIGH_TOO_HIGH, ERROR_INTSIG_DIVHIGH_TOO_LOW};

template <const IntSigNumber& Item>
int32_t SetIntSigNumber_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, const char* text)
{
    // Routed lines have no counters. The test comes before the text is read, and after it intSig
    // is certain to be set once the selection succeeds.
    if (!IsIntSig(signal))
        return ERR_TARGET_UNKNOWN;
    // The dividers are 32-bit counts: beyond the int32 range is refused.
    const auto value = ScanLongPrefix(text);
    if (!value || *value < 0 || *value > INT32_MAX)
        return Item.notValid;
    Signal selected;
    const int32_t rc = BoardAndSignal(target, signal, selected);
    if (rc != ERR_NONE)
        return rc;
    const uint32_t stored = selected.intSig->*Item.field;
    if (IsParamNotUsed(stored))
        return Item.notUsed;
    if (stored == static_cast<uint32_t>(*value))
        return ERR_NONE;
    const Prop::Property* property = SignalProperty(target.index, selected, Item.key);
    if (!property)
        return ReportMissingProperty(s_SourceTag, Item.setter, "Property not found");
    // As with the board's whole numbers, the float copy serves only the range check and the exact
    // integer is stored.
    float clamped = static_cast<float>(*value);
    switch (ClampToProgRange(nullptr, &clamped, clamped, *property)) {
    case 10: return Item.tooHigh;
    case 11: return Item.tooLow;
    case 0:
        selected.intSig->*Item.field = static_cast<uint32_t>(*value);
        SignalChanged(target.index, selected);
        return ERR_NONE;
    default: return ERR_NONE;  // no programmable range: nothing to store
    }
}

// A bool of the internal signals. It needs no not-used code, since a bool has no room for the
// marker.
struct IntSigFlag {
    const char* setter;
    const char* key;
    bool BOARD_INT_SIG_PROP::*field;
};

constexpr IntSigFlag kInvertedInput{"SetAcqIntSigInvertedInput", "Inverted_Input", &BOARD_INT_SIG_PROP::InvertedInput};
constexpr IntSigFlag kStartSync{"SetAcqIntSigStartSync", "StartSync", &BOARD_INT_SIG_PROP::StartSync};

template <const IntSigFlag& Item>
int32_t SetIntSigFlag_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, const char* text)
{
    if (!IsIntSig(signal))
        return ERR_TARGET_UNKNOWN;
    const int32_t code = LookupAcqPropValueName(text, kGroupFlag);
    // Here, unlike with "Inverted", a name that is not in the flag group is refused at once.
    if (code == KEYWORD_PARAM_NOT_KNOWN || code == -1)
        return ERR_PARAM_INVALID;
    Signal selected;
    const int32_t rc = BoardAndSignal(target, signal, selected);
    if (rc != ERR_NONE)
        return rc;
    const bool flag = code != 0;
    // An equal flag returns before the model is asked, so it succeeds even where the model has no
    // such property.
    if (selected.intSig->*Item.field == flag)
        return ERR_NONE;
    const Prop::Property* property = SignalProperty(target.index, selected, Item.key);
    if (!property)
        return ReportMissingProperty(s_SourceTag, Item.setter, "Property not found");
    // The flag must be on the property's list as 0 or 1 before it is written.
    return StoreSignalValue(target.index, selected, *property, selected.intSig->*Item.field, flag);
}

// Gives "False" for 0 and "True" for 1, the two names of group 6. A bool passed in is converted to
// one of these numbers.
std::string FlagName(uint32_t value) { return GetTableKeywordName(static_cast<int32_t>(value), kGroupFlag, AcqPropValueTable); }

int32_t GetSource_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, std::string& result)
{
    Signal selected;
    const int32_t rc = BoardAndSignal(target, signal, selected);
    if (rc != ERR_NONE)
        return rc;
    const uint32_t code = selected.route ? selected.route->Source : selected.intSig->Source;
    // Needs the source group, because the bare code is stored: 16 alone does not say which group
    // it belongs to, 0x50010 is "IntSig0".
    result = GetTableKeywordName(static_cast<int32_t>(code), kGroupSource, AcqPropValueTable);
    return ERR_NONE;
}

int32_t GetInverted_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, std::string& result)
{
    Signal selected;
    const int32_t rc = BoardAndSignal(target, signal, selected);
    if (rc != ERR_NONE)
        return rc;
    result = FlagName(selected.route ? selected.route->Inverted : selected.intSig->Inverted);
    return ERR_NONE;
}

// Follows the setter in refusing lines without a glitch filter, although the defaults fill that
// field for them as well.
int32_t GetGlitchFilt_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, std::string& result)
{
    Signal selected;
    const int32_t rc = BoardAndSignal(target, signal, selected);
    if (rc != ERR_NONE)
        return rc;
    if (!selected.glitchFilt)
        return ERR_TARGET_UNKNOWN;
    result = FlagName(selected.route ? selected.route->GlitchFilt : selected.intSig->GlitchFilt);
    return ERR_NONE;
}

// Answers with the stored number as it is, without asking the model whether the signal has this
// counter.
template <const IntSigNumber& Item>
int32_t GetIntSigNumber_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, std::string& result)
{
    if (!IsIntSig(signal))
        return ERR_TARGET_UNKNOWN;
    Signal selected;
    const int32_t rc = BoardAndSignal(target, signal, selected);
    if (rc != ERR_NONE)
        return rc;
    result = std::to_string(selected.intSig->*Item.field);
    return ERR_NONE;
}

// The same target rule as for the setter, so a routed line is reported as unknown and its null
// intSig is not touched.
template <const IntSigFlag& Item>
int32_t GetIntSigFlag_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, std::string& result)
{
    if (!IsIntSig(signal))
        return ERR_TARGET_UNKNOWN;
    Signal selected;
    const int32_t rc = BoardAndSignal(target, signal, selected);
    if (rc != ERR_NONE)
        return rc;
    result = FlagName(selected.intSig->*Item.field);
    return ERR_NONE;
}

// ---------------------------------------------------------------------------
// Tables

constexpr ItemModes kBoardModes{EXPAND_LIST, ExpandIndexList, EXPAND_REFUSE, nullptr};

// Builds the table entry of a descriptor item, setter and getter from the same descriptor, so that
// the two cannot drift apart.
template <const AcqItem& Item>
constexpr ItemTableEntry Row(const char* name)
{
    return ItemRow(OperationByIndex<const char*>(SetAcqItem_Str<Item>, kBoardModes),
                   OperationByIndex<std::string&>(GetAcqItem_Str<Item>, kBoardModes), name);
}

// The signal handlers work on the records of one board: an all-boards
// target reaches them as parsed and they run once per board.
template <int32_t (*Setter)(const TARGETINFO&, const TARGETINFO&, const char*, const char*),
          int32_t (*Getter)(const TARGETINFO&, const TARGETINFO&, const char*, std::string&)>
constexpr ItemTableEntry SignalRow(const char* name)
{
    return ForEachTargetRow<Setter, Getter, kBoardModes>(name);
}

// For items with handlers of their own. The first argument is a refusing function for items that
// can only be read, but a real setter for the sample rate and the system time.
constexpr ItemTableEntry QueryRow(int32_t (*refusal)(int, int, const char*), int32_t (*getter)(int, int, std::string&),
                                  const char* name)
{
    return ItemRow(OperationByIndex<const char*>(refusal, kBoardModes),
                   OperationByIndex<std::string&>(getter, kBoardModes), name);
}

} // namespace

// Signal items and board items share this table. A signal item sent to the acquisition target
// itself is still found here, and SelectSignal then answers that the target is unknown. The end
// entry must stay last.
const ItemTableEntry AcqPropItemTable[] = {
    SignalRow<SetSource_Str, GetSource_Str>("Source"),
    SignalRow<SetInverted_Str, GetInverted_Str>("Inverted"),
    SignalRow<SetGlitchFilt_Str, GetGlitchFilt_Str>("GlitchFilt"),
    SignalRow<SetIntSigNumber_Str<kDivider>, GetIntSigNumber_Str<kDivider>>("Divider"),
    SignalRow<SetIntSigNumber_Str<kDivHigh>, GetIntSigNumber_Str<kDivHigh>>("DivHigh"),
    SignalRow<SetIntSigFlag_Str<kInvertedInput>, GetIntSigFlag_Str<kInvertedInput>>("Inverted_Input"),
    SignalRow<SetIntSigFlag_Str<kStartSync>, GetIntSigFlag_Str<kStartSync>>("StartSync"),
    Row<kOverSampling>("OverSampling"),
    QueryRow(SetCommandInvalid_Str, GetSampleRateCheck_Str, "sampleratecheck"),
    QueryRow(SetCommandInvalid_Str, GetAFSpanCheck_Str, "afspancheck"),
    QueryRow(SetCommandInvalid_Str, GetADCMode_Str, "adcmode"),
    QueryRow(SetCommandInvalid_Str, GetACQOverclock_Str, "acqoverclock"),
    QueryRow(SetCommandInvalid_Str, GetPLLOverclock_Str, "plloverclock"),
    QueryRow(SetSampleRate_Str, GetSampleRate_Str, "SampleRate"),
    Row<kSampleRateDivider>("SampleRateDivider"),
    Row<kStartCounter>("StartCounter"),
    Row<kStartDelay>("StartDelay"),
    Row<kResolutionAI>("ResolutionAI"),
    Row<kOperationMode>("OperationMode"),
    Row<kExtTrigger>("ExtTrigger"),
    Row<kExtClk>("ExtClk"),
    Row<kStartCondition>("StartCondition"),
    QueryRow(SetCommandNotAllowed_Str, GetAcqClkChainInfo_Str, "acqclkchaininfo"),
    kItemTableEnd,
};

// Kept apart from the table above because these names belong to the timing target; the descriptors
// behind them have the timing flag set and write into the Timing part of the record.
const ItemTableEntry AcqTimingItemTable[] = {
    Row<kTimeSource>("TimeSource"),
    Row<kOptionIrig>("OptionIrig"),
    Row<kOptionGPS>("OptionGPS"),
    Row<kOptionGPSUart>("OptionGPSUart"),
    Row<kOptionExtClkDiv>("OptionExtClkDiv"),
    Row<kOptionExtClkSrc>("OptionExtClkSrc"),
    Row<kIrigOut>("IrigOut"),
    Row<kEnable>("Enable"),
    Row<kPropCoeff>("PropCoeff"),
    Row<kIntCoeff>("IntCoeff"),
    Row<kControlValue>("ControlValue"),
    Row<kCorrLimit>("CorrLimit"),
    Row<kDelayComp>("DelayComp"),
    kItemTableEnd,
};

// The year, day and second can be set and read, the fraction of a second only read. Writes here go
// straight to the record without the property model.
const ItemTableEntry AcqSystemTimeItemTable[] = {
    QueryRow(SetSystemTime_Str<kYear>, GetSystemTime_Str<&BOARD_SYSTEM_TIME::Year>, "Year"),
    QueryRow(SetSystemTime_Str<kDay>, GetSystemTime_Str<&BOARD_SYSTEM_TIME::Day>, "Day"),
    QueryRow(SetSystemTime_Str<kSec>, GetSystemTime_Str<&BOARD_SYSTEM_TIME::Sec>, "Sec"),
    QueryRow(SetCommandNotAllowed_Str, GetSystemTime_Str<&BOARD_SYSTEM_TIME::SubSec>, "SubSec"),
    kItemTableEnd,
};
