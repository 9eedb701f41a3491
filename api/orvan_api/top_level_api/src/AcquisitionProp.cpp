/*
 * Answers text commands that set or read a board's acquisition, timing, system time and signal
 * properties. Three exported tables tie each item name to a setter and a getter; most of these are
 * templates over a constant description of the item, so one shared routine serves many names. A
 * call checks the board number before it touches the shared BoardProps records, then converts
 * between text and the stored field. A setter compares the new value with the stored one: a field
 * marked unused gives the item's warning, an equal value succeeds, and a different one ends in a
 * missing-property report. Only the system time setter writes its field.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "AcquisitionProp.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ChannelPropSupport.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "orvan_dev_enc.h"

#include <cmath>
#include <sstream>
#include <strings.h>

namespace {

// The group sits above bit 16 and the value below it: Code(5, 240) is 0x500F0. A value must stay
// below 0x10000, or it would run into the group.
constexpr int32_t Code(int32_t group, int32_t value) { return (group << 16) | value; }

} // namespace

// The group keeps equal names apart: "Auto" is 3 in group 4 but 1 in group 12, and "False" is 15
// in group 2 but 0 in group 3. Within group 5 two names can share a code, as TRIG0 and LBL0 do, so
// both texts set the same source while reading it back can give only one of them.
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

// The group comes already shifted, for example 0x10000 for group 1. There "Timing" has the keyword
// id 0x10003, and the callers compare the result with a field that holds the bare value 3.
int32_t LookupAcqPropValueName(const char* name, int32_t group)
{
    return FieldValueOfKeyword(GetTableKeywordId(name, group, AcqPropValueTable));
}

// Gives the group filter that fits an item's value names. The item name is compared without regard
// to case; a null or another name leaves the search open to all groups.
int32_t GetIntSigItemType(const char* item)
{
    if (!item)
        return KEYWORD_FILTER_ALL_GROUPS;
    if (strcasecmp(item, "Source") == 0)
        return 0x50000;
    // "Divider" and "DivHigh" stand in this list too, although their setters read numbers and look
    // up no name.
    for (const char* flag : {"Inverted", "GlitchFilt", "Divider", "DivHigh", "Inverted_Input", "StartSync"})
        if (strcasecmp(item, flag) == 0)
            return 0x60000;
    return KEYWORD_FILTER_ALL_GROUPS;
}

// The answer is false for every number, even one outside the board records; the number serves the
// log only.
bool HasBoardTiming(int board)
{
    LogArgBuffer args;
    // The argument text is formatted only when call logging asks for it, which keeps the usual
    // call cheap.
    if (LogArgsWanted(LOG_FUNC_CALLS))
        args.AppendFormat(" int nBoardNo = %d,", board);
    ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, "HasBoardTiming", args.c_str(), "Call");
    return false;
}

namespace {

// These are groups 5 and 6 of the value table, already shifted as LookupAcqPropValueName wants
// them. They must agree with the table and with the numbers that GetIntSigItemType returns.
constexpr int32_t kGroupSource = 0x50000;
constexpr int32_t kGroupFlag = 0x60000;
// The value of "Timing" in group 1 of the table; SetAcqItem compares the looked-up operation mode
// with it.
constexpr uint32_t kTimingRole = 3;

// Accepted are 0 to kBoardRecordCount - 1. The handlers call this before they index BoardProps,
// because neither Acq nor SelectSignal checks the number.
int32_t CheckBoard(int board) { return board < 0 || board >= kBoardRecordCount ? ERR_BOARD_NOT_FOUND : ERR_NONE; }

// Returns the live record and not a copy, so a write through it changes the board's properties.
// The number must have passed CheckBoard.
BOARD_ACQUISITION_PROP& Acq(int board) { return BoardProps[board].AcqProp; }

// ---------------------------------------------------------------------------
// Acquisition and timing items

enum class AcqValue {
    Name,      // a name of the item's group
    // Held in an unsigned 32-bit field, so 4294967295 is the largest text value accepted.
    Whole,     // "%ld", not negative
    Integer,   // "%d"
    Float,     // "%f", not negative
    FloatAny,  // "%f"
    WithUnit,  // a number, a blank and a unit name
};

using CodeField = uint32_t* (*)(BOARD_ACQUISITION_PROP&);
using IntField = int32_t* (*)(BOARD_ACQUISITION_PROP&);
using FloatField = float* (*)(BOARD_ACQUISITION_PROP&);
using UnitField = VALUEUNIT* (*)(BOARD_ACQUISITION_PROP&);

// The value kind decides which accessor is used: Name and Whole go through code, Integer through
// integer, both float kinds through number and WithUnit through scalar. The other accessors stay
// null, so a kind that does not match the accessor given would call a null pointer. A new kind
// needs a case in both SetAcqItem and GetAcqItem.
struct AcqItem {
    const char* setter;
    AcqValue value;
    // Written unshifted, as in the value table; the set and get routines shift it by 16. It has a
    // meaning for Name items only.
    int32_t group = 0;
    CodeField code = nullptr;
    IntField integer = nullptr;
    FloatField number = nullptr;
    UnitField scalar = nullptr;
    // Returned when the stored field carries the unused mark, whatever value the caller wants to
    // set.
    int32_t notUsed = 0;
    int32_t notValid = ERR_PARAM_INVALID;  // a text that does not convert
    const char* missing = "Property not found";
    bool timingRoleRule = false;  // the timing role only in the timing slot
};

// A lambda without captures converts to the plain function pointers above and can reach a nested
// member such as Timing.TimeSource, which a single pointer to member cannot. The field's type must
// match the accessor's exactly, since a pointer to it is returned.
#define ACQ_FIELD(field) [](BOARD_ACQUISITION_PROP& a) { return &a.field; }

constexpr AcqItem kOverSampling{.setter = "SetOversampling", .value = AcqValue::Name, .group = 12,
                                .code = ACQ_FIELD(Oversampling), .notUsed = WARNING_OVERSAMPLING_NOT_USED,
                                .notValid = ERROR_OVERSAMPLING_NOT_VALID, .missing = "Oversampling not found"};
// No error code of its own is given, so a negative or unreadable text is answered with the default
// ERR_PARAM_INVALID.
constexpr AcqItem kSampleRateDivider{.setter = "SetAcqSampleRateDivider", .value = AcqValue::Whole,
                                     .code = ACQ_FIELD(SampleRateDivider),
                                     .notUsed = WARNING_SAMPLERATEDIVIDER_NOT_USED};
constexpr AcqItem kStartCounter{.setter = "SetAcqStartCounter", .value = AcqValue::Whole,
                                .code = ACQ_FIELD(StartCounter), .notUsed = WARNING_STARTCOUNTER_NOT_USED};
constexpr AcqItem kStartDelay{.setter = "SetAcqStartDelay", .value = AcqValue::WithUnit,
                              .scalar = ACQ_FIELD(StartDelay), .notUsed = WARNING_STARTDELAY_NOT_USED,
                              .notValid = ERROR_STARTDELAY_NOT_VALID};
// The one Integer item: unlike the Whole items it lets a negative number through to the
// comparison.
constexpr AcqItem kResolutionAI{.setter = "SetBoardResolutionAI", .value = AcqValue::Integer,
                                .integer = ACQ_FIELD(ResolutionAI), .notUsed = WARNING_RESOLUTIONAI_NOT_USED,
                                .notValid = ERROR_RESOLUTIONAI_NOT_VALID, .missing = "ResolutionAI not found"};
// The only item with the slot rule: "Timing" is refused for a board that InTimingSlot does not
// find in the right slot.
constexpr AcqItem kOperationMode{.setter = "SetBoardOperationMode", .value = AcqValue::Name, .group = 1,
                                 .code = ACQ_FIELD(OperationMode), .notUsed = WARNING_OPERATIONMODE_NOT_USED,
                                 .notValid = ERROR_OPERATIONMODE_NOT_VALID, .missing = "OperationMode not found",
                                 .timingRoleRule = true};
constexpr AcqItem kExtTrigger{.setter = "SetBoardExtTrig", .value = AcqValue::Name, .group = 2,
                              .code = ACQ_FIELD(ExtTrigger), .notUsed = WARNING_EXTTRIGGER_NOT_USED,
                              .notValid = ERROR_EXTTRIGGER_NOT_VALID, .missing = "ExtTrigger not found"};
// Groups 2 and 3 have the same three names but cannot be merged: "False" is 15 for the trigger and
// 0 for the clock.
constexpr AcqItem kExtClk{.setter = "SetBoardExtClk", .value = AcqValue::Name, .group = 3,
                          .code = ACQ_FIELD(ExtClk), .notUsed = WARNING_EXTCLK_NOT_USED,
                          .notValid = ERROR_EXTCLK_NOT_VALID, .missing = "ExtClk not found"};
constexpr AcqItem kStartCondition{.setter = "SetBoardStartCond", .value = AcqValue::Name, .group = 4,
                                  .code = ACQ_FIELD(StartCondition), .notUsed = WARNING_STARTCONDITION_NOT_USED,
                                  .notValid = ERROR_STARTCONDITION_NOT_VALID, .missing = "StartCondition not found"};

// From here on the fields lie in the nested Timing record, and the items are listed in
// AcqTimingItemTable.
constexpr AcqItem kTimeSource{.setter = "SetTimingTimeSource", .value = AcqValue::Name, .group = 7,
                              .code = ACQ_FIELD(Timing.TimeSource), .notUsed = WARNING_TIMESOURCE_NOT_USED,
                              .notValid = ERROR_TIMESOURCE_NOT_VALID, .missing = "Timing.TimeSource not found"};
constexpr AcqItem kOptionIrig{.setter = "SetTimingOptionIrig", .value = AcqValue::Name, .group = 8,
                              .code = ACQ_FIELD(Timing.OptionIrig), .notUsed = WARNING_OPTIONIRIG_NOT_USED,
                              .notValid = ERROR_OPTIONIRIG_NOT_VALID, .missing = "Timing.OptionIrig not found"};
constexpr AcqItem kOptionGPS{.setter = "SetTimingOptionGPS", .value = AcqValue::Name, .group = 9,
                             .code = ACQ_FIELD(Timing.OptionGPS), .notUsed = WARNING_OPTIONGPS_NOT_USED,
                             .notValid = ERROR_OPTIONGPS_NOT_VALID, .missing = "Timing.OptionGPS not found"};
constexpr AcqItem kOptionGPSUart{.setter = "SetTimingOptionGPSUart", .value = AcqValue::Float,
                                 .number = ACQ_FIELD(Timing.OptionGPSUart), .notUsed = WARNING_OPTIONGPSUART_NOT_USED,
                                 .missing = "Timing.OptionGPSUart not found"};
constexpr AcqItem kOptionExtClkDiv{.setter = "SetTimingExtClkDiv", .value = AcqValue::Float,
                                   .number = ACQ_FIELD(Timing.OptionExtClkDiv), .notUsed = WARNING_EXTCLKDIV_NOT_USED,
                                   .missing = "Timing.OptionExtClkDiv not found"};
// Group 10 has the single name "ExtSync01" with value 0. The same name in group 5 has the value
// 25, so the group must not be swapped for the general source group.
constexpr AcqItem kOptionExtClkSrc{.setter = "SetTimingExtClkSrc", .value = AcqValue::Name, .group = 10,
                                   .code = ACQ_FIELD(Timing.OptionExtClkSrc), .notUsed = WARNING_EXTCLKSRC_NOT_USED,
                                   .notValid = ERROR_EXTCLKSRC_NOT_VALID,
                                   .missing = "Timing.OptionExtClkSrc not found"};
// Shares group 6 with kEnable and the signal flags: "False" is 0 and "True" is 1.
constexpr AcqItem kIrigOut{.setter = "SetTimingIrigOut", .value = AcqValue::Name, .group = 6,
                           .code = ACQ_FIELD(Timing.IrigOut), .notUsed = WARNING_IRIGOUT_NOT_USED,
                           .notValid = ERROR_IRIGOUT_NOT_VALID, .missing = "Timing.IrigOut not found"};
constexpr AcqItem kEnable{.setter = "SetTimingEnable", .value = AcqValue::Name, .group = 6,
                          .code = ACQ_FIELD(Timing.Enable), .notUsed = WARNING_TIMINGENABLE_NOT_USED,
                          .notValid = ERROR_TIMINGENABLE_NOT_VALID, .missing = "Timing.Enable not found"};
constexpr AcqItem kPropCoeff{.setter = "SetTimingPropCoef", .value = AcqValue::Float,
                             .number = ACQ_FIELD(Timing.PropCoef), .notUsed = WARNING_PROPCOEF_NOT_USED,
                             .missing = "Timing.PropCoef not found"};
constexpr AcqItem kIntCoeff{.setter = "SetTimingIntCoef", .value = AcqValue::Float,
                            .number = ACQ_FIELD(Timing.IntCoef), .notUsed = WARNING_INTCOEF_NOT_USED,
                            .missing = "Timing.IntCoef not found"};
constexpr AcqItem kControlValue{.setter = "SetTimingControlValue", .value = AcqValue::Float,
                                .number = ACQ_FIELD(Timing.ControlValue), .notUsed = WARNING_CONTROLVALUE_NOT_USED,
                                .missing = "Timing.ControlValue not found"};
constexpr AcqItem kCorrLimit{.setter = "SetTimingCorrLimitValue", .value = AcqValue::WithUnit,
                             .scalar = ACQ_FIELD(Timing.CorrLimit), .notUsed = WARNING_CORRLIMIT_NOT_USED,
                             .notValid = ERROR_CORRLIMIT_NOT_VALID};
// The only item whose number may be negative: "-1.5" is compared here, while the Float items
// refuse it.
constexpr AcqItem kDelayComp{.setter = "SetTimingDelayCompValue", .value = AcqValue::FloatAny,
                             .number = ACQ_FIELD(Timing.DelayComp), .notUsed = WARNING_DELAYCOMP_NOT_USED,
                             .missing = "Timing.DelayComp not found"};

#undef ACQ_FIELD

// The timing role is for the board in the timing slot of its enclosure: the
// star-hub slot less the slot-number offset, or slot 2 for a board outside
// the known enclosures.
bool InTimingSlot(int board)
{
    // Slot 2 stays the expectation when the enclosure number is negative, when no enclosure
    // manager exists or when the number is beyond the manager's count.
    int expected = 2;
    const int enclosure = BoardProps[board].enclosure;
    // Existence is asked before Instance(), and the count before getEnclosure, so neither is
    // called without its ground.
    if (enclosure >= 0 && OrvanEnclosureMgr::Exists()) {
        OrvanEnclosureMgr& manager = OrvanEnclosureMgr::Instance();
        if (enclosure < manager.getEnclosureCount()) {
            const EnclosureRecord& record = manager.getEnclosure(enclosure);
            // With a star-hub slot of 10 and an offset of 1 the board must sit in slot 9.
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

// Each case parses the text, fetches the stored field and fills in the comparison; the common end
// turns that into the return code. With an oversampling of 1 stored, "Auto" gives 0, while "Off"
// ends in the missing-property report. The field itself is not written.
int32_t SetAcqItem(const AcqItem& item, int board, const char* text)
{
    int32_t rc = ERR_NONE;
    Comparison compared{false, false};
    switch (item.value) {
    case AcqValue::Name: {
        // Names check the board before the text, the other kinds the text before the board. With
        // both wrong, a number item therefore reports its text error and a name item the unknown
        // board.
        if ((rc = CheckBoard(board)) != ERR_NONE)
            return rc;
        const int32_t code = LookupAcqPropValueName(text, item.group << 16);
        // The slot rule comes before the comparison, so a board that already holds the timing role
        // but sits in another slot is refused as well.
        if (item.timingRoleRule && static_cast<uint32_t>(code) == kTimingRole && !InTimingSlot(board))
            return ERROR_OPERATIONMODE_NOT_VALID;
        const uint32_t stored = *item.code(Acq(board));
        compared = {IsParamNotUsed(stored), stored == static_cast<uint32_t>(code)};
        break;
    }
    case AcqValue::Whole: {
        const auto value = ScanLongPrefix(text);
        // The range test must come before the cast below: 4294967296 would shrink to 0 and could
        // pass as equal to a stored 0.
        if (!value || *value < 0 || *value > UINT32_MAX)
            return item.notValid;
        if ((rc = CheckBoard(board)) != ERR_NONE)
            return rc;
        const uint32_t stored = *item.code(Acq(board));
        compared = {IsParamNotUsed(stored), stored == static_cast<uint32_t>(*value)};
        break;
    }
    case AcqValue::Integer: {
        const auto value = ScanIntPrefix(text);
        if (!value)
            return item.notValid;
        if ((rc = CheckBoard(board)) != ERR_NONE)
            return rc;
        const int32_t stored = *item.integer(Acq(board));
        // The unused mark is tested on the unsigned form of the field, while the comparison stays
        // signed so that negative values compare correctly.
        compared = {IsParamNotUsed(static_cast<uint32_t>(stored)), stored == *value};
        break;
    }
    case AcqValue::Float:
    case AcqValue::FloatAny: {
        const auto value = ScanFloatPrefix(text);
        // The sign is tested for Float only; FloatAny shares the rest of the case.
        if (!value || (item.value == AcqValue::Float && *value < 0.0f))
            return item.notValid;
        if ((rc = CheckBoard(board)) != ERR_NONE)
            return rc;
        const float stored = *item.number(Acq(board));
        // Exact equality is right here because the text is read into a float too: "0.1" gives the
        // same float as a stored 0.1f, though neither is exactly a tenth.
        compared = {IsParamNotUsed(stored), stored == *value};
        break;
    }
    case AcqValue::WithUnit: {
        const Scalar value = ParseScalar(text, KeywordLookup());
        if (!value.IsValid())
            return item.notValid;
        if ((rc = CheckBoard(board)) != ERR_NONE)
            return rc;
        const Scalar stored(*item.scalar(Acq(board)));
        // A stored value that is invalid or of another quantity counts as different. The
        // convertibility test stands before the comparison, so a voltage is not compared with a
        // time.
        compared = {IsParamNotUsed(stored.Val), stored.IsValid() && value.IsConvertibleTo(stored.Unit) && value == stored};
        break;
    }
    }
    // The unused mark wins over equality, so a caller gets the warning even when the value given
    // matches the stored mark.
    if (compared.notUsed)
        return item.notUsed;
    if (compared.equal)
        return ERR_NONE;
    return ReportMissingProperty(s_SourceTag, item.setter, item.missing);
}

std::string FormatWithUnit(const VALUEUNIT& value)
{
    // A marked field is shown by the mark's name; only an ordinary value is printed with its unit.
    if (const char* name = MarkerName(value.Val))
        return name;
    std::ostringstream text;
    Scalar(value).Print(text);
    return text.str();
}

// Reads the field that SetAcqItem compares with, through the same accessor. On an unknown board
// the result text stays as the caller left it.
int32_t GetAcqItem(const AcqItem& item, int board, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    BOARD_ACQUISITION_PROP& acq = Acq(board);
    switch (item.value) {
    case AcqValue::Name:
        // The field holds the bare value, so the group is passed beside it: a stored 3 reads as
        // "Timing" in group 1 and as "Auto" in group 4.
        result = GetTableKeywordName(static_cast<int32_t>(*item.code(acq)), item.group << 16, AcqPropValueTable);
        break;
    case AcqValue::Whole:
        result = std::to_string(*item.code(acq));
        break;
    case AcqValue::Integer: {
        const int32_t value = *item.integer(acq);
        // Marks are looked up for values from 0 on only, so a negative number is printed as it is.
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

// The item can be a template argument because it is a constant with static storage. Each instance
// is thus an ordinary function without extra data, which fits the signature of the tables; the
// unnamed index is there for that signature and is not used.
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

// The sample rate is computed into the oversampling factor and the clock
// chain, which need the board's property model.
int32_t SetSampleRate_Str(int board, int, const char* text)
{
    // A null text and an unreadable one give different codes, and both come before the board
    // check. The number read is not used further.
    if (!text)
        return ERR_PARAM_INVALID;
    if (!ScanFloatPrefix(text))
        return ERROR_SAMPLERATE_NOT_VALID;
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    // While the board is acquiring, the rate is refused with its own code, ahead of the
    // missing-property report.
    if (BoardProps[board].acqRunning)
        return ERR_DAQ_ALREADY_STARTED;
    return ReportMissingProperty(s_SourceTag, "SetSampleRate", "SampleRate not found");
}

int32_t GetSampleRate_Str(int board, int, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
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
    // Accepts a keyword as well as a number; the parser signals a text it cannot read by returning
    // null, and the queries then give ERR_PARAM_INVALID.
    return ParseFloatOrKeyword(&rate, text.c_str(), KeywordLookup()) != nullptr;
}

// Without a property model a board runs without oversampling at the wanted
// rate; the model's "SampleRate" property then decides the rate.
int32_t GetSampleRateCheck_Str(int board, int, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    // The result string carries the question in and the answer out: the caller puts the wanted
    // rate into it, so it must be read before it is cleared.
    float wanted = 0.0f;
    if (!ReadQueryRate(result, wanted))
        return ERR_PARAM_INVALID;
    // Cleared so that the caller does not take its own rate for the answer when the call returns
    // an error.
    result.clear();
    const int32_t missing = ReportMissingProperty(s_SourceTag, "GetSampleRateCheck_Str", "SampleRate not found");
    LogDebug("Resulting SampleRate: ", "GetSampleRateCheck_Str", result);
    return missing;
}

// The span of the "ADCFeatures" element for the rate; 0.8 where the model
// gives none.
int32_t GetAFSpanCheck_Str(int board, int, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    float rate = 0.0f;
    // The rate has to be readable although the span given back is the same for each rate; a text
    // that is not is refused before the result is overwritten.
    if (!ReadQueryRate(result, rate))
        return ERR_PARAM_INVALID;
    const float span = 0.8f;
    result = FormatGeneral(span, 6);
    LogDebug("Resulting AFSpan: ", "GetAFSpanCheck_Str", result);
    return ERR_NONE;
}

// The clock information of the "ADCFeatures" element for the stored rate;
// without the element its "ADCMode" is missing.
int32_t ReadClockInfo(const char* function)
{
    // The caller passes its own name so that the log shows which query failed. The code is
    // returned as well, and each caller decides whether to pass it on.
    const int32_t rc = ERR_INTERNAL_ERROR;
    LogResultCode(rc, s_SourceTag, function);
    return rc;
}

// The result parameter has no name because it is not written: the caller's text stays and only the
// code tells the outcome.
int32_t GetADCMode_Str(int board, int, std::string&)
{
    const int32_t rc = CheckBoard(board);
    return rc != ERR_NONE ? rc : ReadClockInfo("GetADCMode_Str");
}

int32_t GetACQOverclock_Str(int board, int, std::string&)
{
    const int32_t rc = CheckBoard(board);
    return rc != ERR_NONE ? rc : ReadClockInfo("GetACQOverclock_Str");
}

// The synthesiser factor times the acquisition overclock; answered even
// when neither can be computed (both failures are only logged).
int32_t GetPLLOverclock_Str(int board, int, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    // The factor 1 times the overclock 0 gives the text "0" for each valid board.
    const uint32_t factor = 1;
    LogResultCode(ERR_FUNCTION_NOT_IMPLEMENTED, s_SourceTag, "GetPLLOverclock_Str");  // no synthesiser model
    const uint32_t acqOverClock = 0;
    // The returned code is dropped on purpose: the failure goes into the log, and the query still
    // ends with success.
    ReadClockInfo("GetPLLOverclock_Str");
    result = std::to_string(factor * acqOverClock);
    return ERR_NONE;
}

int32_t GetAcqClkChainInfo_Str(int board, int, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    const BOARD_ACQUISITION_PROP& acq = Acq(board);
    // Four decimals, then filled with blanks on the left to 11 characters so that the numbers line
    // up: "12.5000" has 7 characters and gets 4 blanks. A longer text is kept whole. The size test
    // is needed because 11 less a larger unsigned size would wrap to a huge count.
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
    // Describes one settable part of the time by its field, its two codes and its limits, both of
    // which are allowed values. The limits are doubles because a float cannot hold 4294967295 and
    // would round it up to 4294967296.
    float BOARD_SYSTEM_TIME::*field;
    int32_t notUsed;
    int32_t notValid;
    double min, max;
};

constexpr TimeItem kYear{&BOARD_SYSTEM_TIME::Year, WARNING_SYSTIME_YEAR_NOT_USED, ERROR_SYSTIME_YEAR_NOT_VALID,
                         2000.0, 4294967295.0};
constexpr TimeItem kDay{&BOARD_SYSTEM_TIME::Day, WARNING_SYSTIME_DAY_NOT_USED, ERROR_SYSTIME_DAY_NOT_VALID, 0.0,
                        366.0};
// The upper limit is 86400 and is itself accepted.
constexpr TimeItem kSec{&BOARD_SYSTEM_TIME::Sec, WARNING_SYSTIME_SECOND_NOT_USED, ERROR_SYSTIME_SECOND_NOT_VALID,
                        0.0, 24.0 * 3600.0};

// The board's time is stored as given; it raises no change flag.
template <const TimeItem& Item>
int32_t SetSystemTime_Str(int board, int, const char* text)
{
    // An unreadable text gives the general parameter error; the item's own code is kept for a
    // number outside the limits.
    const auto value = ScanFloatPrefix(text);
    if (!value)
        return ERR_PARAM_INVALID;
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    float& stored = Acq(board).Timing.SystemTime.*Item.field;
    // A field marked unused cannot be set at all: the warning is returned before the new value is
    // looked at further.
    if (IsParamNotUsed(stored))
        return Item.notUsed;
    // Equality is tested before the limits, so repeating the stored value succeeds even if it lies
    // outside them.
    if (stored == *value)
        return ERR_NONE;
    // The limits apply to the whole part: a day of 366.9 is cut to 366 and passes, and -0.5 is cut
    // to zero and passes too.
    const double whole = std::trunc(static_cast<double>(*value));
    // Written as a negated "inside" test so that a NaN, for which both comparisons are false, is
    // refused.
    if (!(whole >= Item.min && whole <= Item.max))
        return Item.notValid;
    // The value goes in with its fraction; the cut number served only the limit test.
    stored = *value;
    return ERR_NONE;
}

// Takes the field directly and not a TimeItem, so SubSec, which has no limits and cannot be set,
// can be read by the same function.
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
    // Compared in full and without regard to case, so "Star" does not match "StarHub" and the
    // order of the rows is free.
    const char* name;
    int count;  // 0: the line takes no number
    // Fetches the record without a check of its own; SelectSignal has to hold the index below
    // count first.
    BOARD_SIG_ROUTE_PROP* (*record)(BoardSignalRoutes&, int);
    // False for a line whose GlitchFilt item is refused with ERR_TARGET_UNKNOWN, both when setting
    // and when reading.
    bool glitchFilt;
};

// The index is left out of the lambda's body because these lines have one record; the parameter
// only keeps the signature equal to that of ROUTES.
#define ROUTE(member) [](BoardSignalRoutes& r, int) { return &r.member; }
#define ROUTES(member) [](BoardSignalRoutes& r, int i) { return &r.member[i]; }

constexpr RouteLine kRouteLines[] = {
    {"TRIG", 8, ROUTES(Trig), true},       {"Star", 13, ROUTES(Star), true},
    {"StarHub", 0, ROUTE(StarHub), true},  {"AUX", 0, ROUTE(Aux), true},
    {"LBR", 8, ROUTES(Lbr), true},         {"AcqSync", 0, ROUTE(AcqSync), true},
    {"AcqStart", 0, ROUTE(AcqStart), true}, {"AcqClk", 0, ROUTE(AcqClk), true},
    {"ExtSync", 32, ROUTES(ExtSync), false}, {"IRIG_IO", 0, ROUTE(IrigIO), false},
};

#undef ROUTE
#undef ROUTES

// After a successful SelectSignal exactly one of the two pointers is set, and the handlers tell
// the kinds apart by testing route. Both point into BoardProps and own nothing. For an internal
// signal glitchFilt keeps its default, true.
struct Signal {
    BOARD_SIG_ROUTE_PROP* route = nullptr;
    BOARD_INT_SIG_PROP* intSig = nullptr;
    int index = 0;
    bool glitchFilt = true;
};

bool IsIntSig(const TARGETINFO& signal) { return strcasecmp(signal.keyword.data(), "IntSig") == 0; }

// The record a signal target names: 100008 for a target that names no
// signal (the acquisition target itself), 170012 or 180012 for an index
// beyond the line's records.
int32_t SelectSignal(int board, const TARGETINFO& signal, Signal& out)
{
    // The board number is used unchecked here, so the caller must have run CheckBoard. Internal
    // signals are handled apart because their record type differs from that of the routed lines.
    if (IsIntSig(signal)) {
        if (signal.index < 0 || signal.index > 1)
            return ERR_INTSIG_CHANNEL_NOT_VALID;
        out.intSig = &BoardProps[board].IntSig[signal.index];
        out.index = signal.index;
        return ERR_NONE;
    }
    for (const RouteLine& line : kRouteLines) {
        if (strcasecmp(signal.keyword.data(), line.name) != 0)
            continue;
        // A line without numbers has its index set to 0, so a number given with "AUX" is ignored
        // and not refused.
        const int index = line.count ? signal.index : 0;
        // For a numbered line count is the first index refused: TRIG takes 0 to 7, and 8 gives the
        // route's channel error.
        if (index < 0 || (line.count && index >= line.count))
            return ERR_SIGROUTE_CHANNEL_NOT_VALID;
        out.route = line.record(BoardProps[board].SigRoute, index);
        out.index = index;
        out.glitchFilt = line.glitchFilt;
        return ERR_NONE;
    }
    return ERR_TARGET_UNKNOWN;
}

// The target's index is the board and the signal names the record on it. The board goes first
// because SelectSignal indexes BoardProps with it.
int32_t BoardAndSignal(const TARGETINFO& target, const TARGETINFO& signal, Signal& out)
{
    const int32_t rc = CheckBoard(target.index);
    return rc != ERR_NONE ? rc : SelectSignal(target.index, signal, out);
}

// Serves routed lines and internal signals alike; which pointer SelectSignal has set decides the
// field as well as the code returned.
int32_t SetSource_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, const char* text)
{
    const uint32_t code = static_cast<uint32_t>(LookupAcqPropValueName(text, kGroupSource));
    Signal selected;
    const int32_t rc = BoardAndSignal(target, signal, selected);
    if (rc != ERR_NONE)
        return rc;
    const uint32_t stored = selected.route ? selected.route->Source : selected.intSig->Source;
    if (IsParamNotUsed(stored))
        return selected.route ? WARNING_SIGROUTE_SOURCE_NOT_USED : WARNING_INTSIG_SOURCE_NOT_USED;
    if (stored == code)
        return ERR_NONE;
    // For a routed line the report is made for its log entry only, and the caller gets the item
    // error in place of the report's code. An internal signal passes the report's code on.
    if (selected.route) {
        ReportMissingProperty(s_SourceTag, "SetAcqSigRouteSource", "Item not found");
        return ERR_SIGROUTE_ITEM_NOT_VALID;
    }
    return ReportMissingProperty(s_SourceTag, "SetAcqIntSigSource", "Property not found");
}

int32_t SetInverted_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, const char* text)
{
    int32_t rc = CheckBoard(target.index);
    if (rc != ERR_NONE)
        return rc;
    // The low byte of the looked-up value decides: "True" is 1 and inverts, "False" is 0 and does
    // not.
    const bool inverted = (LookupAcqPropValueName(text, kGroupFlag) & 0xFF) != 0;
    Signal selected;
    if ((rc = SelectSignal(target.index, signal, selected)) != ERR_NONE)
        return rc;
    // The field is a bool and cannot carry an unused mark, so the step with the unused warning
    // that the other signal setters have is absent here.
    const bool stored = selected.route ? selected.route->Inverted : selected.intSig->Inverted;
    if (stored == inverted)
        return ERR_NONE;
    if (selected.route)
        return ReportMissingProperty(s_SourceTag, "SetAcqSigRouteInverted", "Property not found");
    return ReportMissingProperty(s_SourceTag, "SetAcqIntSigInverted", "Inverted Mode not found");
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
    // Asked after the signal is selected, so an ExtSync index of 40 is reported as a bad index and
    // only a valid one as an unknown target.
    if (!selected.glitchFilt)
        return ERR_TARGET_UNKNOWN;
    const uint32_t stored = selected.route ? selected.route->GlitchFilt : selected.intSig->GlitchFilt;
    if (IsParamNotUsed(stored))
        return selected.route ? WARNING_SIGROUTE_GLITCHFILT_NOT_USED : WARNING_INTSIG_GLITCHFILT_NOT_USED;
    if (stored == code)
        return ERR_NONE;
    if (selected.route)
        return ReportMissingProperty(s_SourceTag, "SetAcqSigRouteGlitchFilt", "Property not found");
    return ReportMissingProperty(s_SourceTag, "SetAcqIntSigGlitchFilt", "Mode not found");
}

// The items of the internal signals only.
struct IntSigNumber {
    // Setter is the name under which a missing property is reported; the field is a member of the
    // internal signal record, which is why these items exist for "IntSig" targets only.
    const char* setter;
    uint32_t BOARD_INT_SIG_PROP::*field;
    int32_t notUsed;
    int32_t notValid;
};

constexpr IntSigNumber kDivider{"SetAcqIntSigDivider", &BOARD_INT_SIG_PROP::Divider, WARNING_INTSIG_DIVIDER_NOT_USED,
                                ERR_PARAM_INVALID};
constexpr IntSigNumber kDivHigh{"SetAcqIntSigDivHigh", &BOARD_INT_SIG_PROP::DivHigh, WARNING_INTSIG_DIVHIGH_NOT_USED,
                                ERROR_INTSIG_DIVHIGH_NOT_VALID};

template <const IntSigNumber& Item>
int32_t SetIntSigNumber_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, const char* text)
{
    // This test makes the use of selected.intSig below valid: for a routed line the pointer would
    // be null.
    if (!IsIntSig(signal))
        return ERR_TARGET_UNKNOWN;
    const auto value = ScanLongPrefix(text);
    // The text is judged before the board and the signal index. The upper limit keeps the later
    // cast to 32 bits from changing the value.
    if (!value || *value < 0 || *value > UINT32_MAX)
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
    return ReportMissingProperty(s_SourceTag, Item.setter, "Property not found");
}

struct IntSigFlag {
    // Has no code for an unused field, since a bool has no room for such a mark.
    const char* setter;
    bool BOARD_INT_SIG_PROP::*field;
};

constexpr IntSigFlag kInvertedInput{"SetAcqIntSigInvertedInput", &BOARD_INT_SIG_PROP::InvertedInput};
constexpr IntSigFlag kStartSync{"SetAcqIntSigStartSync", &BOARD_INT_SIG_PROP::StartSync};

template <const IntSigFlag& Item>
int32_t SetIntSigFlag_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, const char* text)
{
    if (!IsIntSig(signal))
        return ERR_TARGET_UNKNOWN;
    const int32_t code = LookupAcqPropValueName(text, kGroupFlag);
    // Both results for an unrecognised name are refused here; the test for nonzero further down
    // would otherwise take them for "True".
    if (code == KEYWORD_PARAM_NOT_KNOWN || code == -1)
        return ERR_PARAM_INVALID;
    Signal selected;
    const int32_t rc = BoardAndSignal(target, signal, selected);
    if (rc != ERR_NONE)
        return rc;
    if (selected.intSig->*Item.field == (code != 0))
        return ERR_NONE;
    return ReportMissingProperty(s_SourceTag, Item.setter, "Property not found");
}

// Takes numbers and bools alike: a bool widens to 0 or 1, which group 6 names "False" and "True".
std::string FlagName(uint32_t value) { return GetTableKeywordName(static_cast<int32_t>(value), kGroupFlag, AcqPropValueTable); }

// Turns the stored source back into a name of group 5, for example 25 into "ExtSync01" and 240
// into "Low". On an error the result text is not touched.
int32_t GetSource_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, std::string& result)
{
    Signal selected;
    const int32_t rc = BoardAndSignal(target, signal, selected);
    if (rc != ERR_NONE)
        return rc;
    const uint32_t code = selected.route ? selected.route->Source : selected.intSig->Source;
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

int32_t GetGlitchFilt_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, std::string& result)
{
    Signal selected;
    const int32_t rc = BoardAndSignal(target, signal, selected);
    if (rc != ERR_NONE)
        return rc;
    // The same refusal as in the setter, so a line without the item is unknown for reading and for
    // setting.
    if (!selected.glitchFilt)
        return ERR_TARGET_UNKNOWN;
    result = FlagName(selected.route ? selected.route->GlitchFilt : selected.intSig->GlitchFilt);
    return ERR_NONE;
}

template <const IntSigNumber& Item>
int32_t GetIntSigNumber_Str(const TARGETINFO& target, const TARGETINFO& signal, const char*, std::string& result)
{
    // As in the setter, a routed line has to be turned away before the internal signal pointer is
    // used.
    if (!IsIntSig(signal))
        return ERR_TARGET_UNKNOWN;
    Signal selected;
    const int32_t rc = BoardAndSignal(target, signal, selected);
    if (rc != ERR_NONE)
        return rc;
    result = std::to_string(selected.intSig->*Item.field);
    return ERR_NONE;
}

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

// Setter and getter are made from the same item description, so a row cannot set one field and
// read another.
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

// The first handler stands for the set direction: the pure queries pass a function that refuses,
// while SampleRate passes its real setter. Both directions get the same index modes.
constexpr ItemTableEntry QueryRow(int32_t (*refusal)(int, int, const char*), int32_t (*getter)(int, int, std::string&),
                                  const char* name)
{
    return ItemRow(OperationByIndex<const char*>(refusal, kBoardModes),
                   OperationByIndex<std::string&>(getter, kBoardModes), name);
}

} // namespace

// Signal items and board items share this table, and the row type decides how a target reaches the
// handler: signal rows get the parsed targets, the others a board number and an index. The closing
// entry must stay last, because the array carries no count for its reader.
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

// The names stand without the "Timing." that the reports put before them. A new item needs its
// description above as well as a row here, before the closing entry.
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

// SubSec can be read but not set, so it has no limits or codes of its own and its set direction
// refuses.
const ItemTableEntry AcqSystemTimeItemTable[] = {
    QueryRow(SetSystemTime_Str<kYear>, GetSystemTime_Str<&BOARD_SYSTEM_TIME::Year>, "Year"),
    QueryRow(SetSystemTime_Str<kDay>, GetSystemTime_Str<&BOARD_SYSTEM_TIME::Day>, "Day"),
    QueryRow(SetSystemTime_Str<kSec>, GetSystemTime_Str<&BOARD_SYSTEM_TIME::Sec>, "Sec"),
    QueryRow(SetCommandNotAllowed_Str, GetSystemTime_Str<&BOARD_SYSTEM_TIME::SubSec>, "SubSec"),
    kItemTableEnd,
};
