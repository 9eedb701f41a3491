/*
 * Connects the text items of an AI channel, such as "Mode" or "InputPos", to the functions that
 * set and get them. A set request goes from its table row to a setter that checks board and
 * channel, tests whether the stored field is marked unused and converts the text; the setters
 * defined here end in a result code and store nothing. Getters render fields of the shared
 * BoardProps records or, for the limit monitor, run an I2C transaction on the board. Value names
 * and their numeric codes come from one map built on first use. Channel checks must come before a
 * record is touched, since the record access has none.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropAi.h"

#include "AIOffset.h"
#include "ApiErrorCodes.h"
#include "ChannelPropAiGet.h"
#include "ChannelPropAiRange.h"
#include "ChannelPropFamily.h"
#include "HardwareChecks.h"
#include "I2C_SPI.h"
#include "MakeTargetString.h"
#include "logging.h"
#include "orvan_i2c.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "uni_convert.h"
#include "uni_threadpool.h"

// ---------------------------------------------------------------------------
// Value names

namespace {

// One value name. Category and index are joined into a single code, category in the upper 16 bits:
// {0x6, 3, "DIFF"} becomes 0x60003. The same name may occur under several categories with
// different indices, as "TypeK" does with 10, 2 and 4, so a lookup needs the category to pick the
// intended one.
struct AiNameRow {
    int32_t category;
    int32_t index;
    const char* name;
};

// Category by category, in the order the names are entered.
constexpr AiNameRow kAiNames[] = {
    {0x1, 0, "Calibration"}, {0x1, 1, "Voltage"}, {0x1, 2, "Resistance"}, {0x1, 3, "RTD-Temperature"},
    {0x1, 4, "IEPE"}, {0x1, 5, "Bridge"}, {0x1, 6, "Current"}, {0x1, 7, "Charge"}, {0x1, 8, "Potentiometer"},
    {0x1, 9, "Frequency"}, {0x1, 10, "ExcCurrentMonitor"}, {0x1, 11, "ExcVoltMonitor"}, {0x1, 12, "CAN"},
    {0x1, 13, "ZNX-BR-TH-K"}, {0x1, 14, "ZNX-BR-TH-J"}, {0x1, 15, "ZNX-BR-TH-T"}, {0x1, 16, "ZNX-BR-ACC"},
    {0x1, 17, "ZNX-BR-ACC-S1"}, {0x1, 18, "ZNX-V-ACC"}, {0x1, 19, "ZNX-V-ACC-S1"}, {0x1, 20, "ZNX-BR-V-200"},
    {0x1, 21, "ZNX-BR-CHA-50"}, {0x1, 22, "ZNX-BR-CHA-50-L-S1"}, {0x1, 23, "ZNX-BR-CHA-50-L-S2"},
    {0x1, 24, "ZNX-V-CHA-50"}, {0x1, 25, "ZNX-BR-CHA-100"}, {0x1, 26, "ZNX-BR-TH-E"}, {0x1, 27, "ZNX-BR-TH-N"},
    {0x1, 28, "ZNX-BR-TH-R"}, {0x1, 29, "ZNX-BR-TH-S"}, {0x1, 30, "ZNX-BR-TH-B"}, {0x1, 31, "ZNX-BR-TH-L"},
    {0x1, 32, "ZNX-BR-TH-C"}, {0x1, 33, "ZNX-BR-TH-U"}, {0x1, 34, "ZNX-BR-RTD"}, {0x1, 35, "ZNX-V-RTD"},
    {0x2, 0, "Bessel"}, {0x2, 1, "Butterworth"}, {0x2, 2, "Chepyshev"},
    {0x4, 0, "Bessel"}, {0x4, 1, "Butterworth"}, {0x4, 2, "Chepyshev"},
    {0xA, 0, "Bessel"}, {0xA, 1, "Butterworth"},
    {0x6, 0, "Short"}, {0x6, 1, "CalSource"}, {0x6, 2, "SE"}, {0x6, 3, "DIFF"}, {0x6, 4, "BRFULL"},
    {0x6, 5, "BRHALF"}, {0x6, 6, "BRQUARTER3W"}, {0x6, 7, "BRQUARTER4W"}, {0x6, 8, "BRFULLINDUCTIVE"},
    {0x6, 9, "BRHALFINDUCTIVE"}, {0x6, 26, "EXCCUR"}, {0x6, 27, "EXCVOLT"}, {0x6, 28, "ExtRef"},
    {0x6, 29, "CURRLOOP"}, {0x6, 32, "CURRLOOP2"}, {0x6, 30, "3Wire"}, {0x6, 31, "3WireType2"},
    {0x6, 10, "TypeK"}, {0x6, 11, "TypeJ"}, {0x6, 12, "TypeT"}, {0x6, 13, "TypeR"}, {0x6, 14, "TypeS"},
    {0x6, 15, "TypeN"}, {0x6, 16, "TypeE"}, {0x6, 17, "TypeB"}, {0x6, 18, "TypeL"}, {0x6, 19, "TypeC"},
    {0x6, 20, "TypeU"},
    {0x7, 0, "Internal"}, {0x7, 1, "External"},
    {0xB, 1, "pt"}, {0xB, 2, "TypeK"}, {0xB, 3, "TypeJ"}, {0xB, 4, "TypeT"}, {0xB, 5, "TypeE"}, {0xB, 6, "TypeN"},
    {0xB, 7, "TypeR"}, {0xB, 8, "TypeS"}, {0xB, 9, "TypeB"}, {0xB, 10, "TypeL"}, {0xB, 11, "TypeC"},
    {0xB, 12, "Typeu"},
    {0xC, 1, "none"}, {0xC, 2, "ptx"}, {0xC, 3, "pt_test"}, {0xC, 4, "TypeK"}, {0xC, 5, "TypeJ"},
    {0xC, 6, "TypeT"}, {0xC, 7, "TypeE"}, {0xC, 8, "TypeN"}, {0xC, 9, "TypeR"}, {0xC, 10, "TypeS"},
    {0xC, 11, "TypeB"}, {0xC, 12, "TypeL"}, {0xC, 13, "TypeC"}, {0xC, 14, "TypeU"},
    {0x9, 0, "False"}, {0x9, 1, "True"},
};

// Each code is entered once; a later entry with a code already present is
// left out, as the final not-found row is.
void AddOnce(KeywordMap& map, int32_t code, const char* name)
{
    // Presence is judged by the name found for the code: an empty name counts as absent. Category
    // 0 is passed because the code already carries its category.
    if (*GetKeywordName(code, 0, map) == '\0')
        map.Add(code, name);
}

KeywordMap BuildAiValueMap()
{
    KeywordMap map;
    // The rows go in before the markers. Because AddOnce keeps the first entry for a code, moving
    // or repeating a row can change which name a code is shown with.
    for (const AiNameRow& row : kAiNames)
        AddOnce(map, (row.category << 16) | row.index, row.name);
    AddOnce(map, KEYWORD_PARAM_NOT_KNOWN, common_names::ParamNotKnown);
    AddOnce(map, KEYWORD_PARAM_NOT_USED, common_names::ParamNotUsed);
    AddOnce(map, KEYWORD_AUTO, common_names::Auto);
    AddOnce(map, KEYWORD_OFF, common_names::Off);
    // KEYWORD_PARAM_NOT_KNOWN was entered above with its own name, so this empty one does not
    // replace it.
    AddOnce(map, KEYWORD_PARAM_NOT_KNOWN, "");
    return map;
}

} // namespace

const KeywordMap& AiValueMap()
{
    // A function-local static is built once, on the first call, and C++ makes that initialisation
    // thread-safe. Later callers share the same constant map, so no lock is needed for reading it.
    static const KeywordMap map = BuildAiValueMap();
    return map;
}

// The value must be the full code including its category bits, such as 0x10001 for "Voltage"; the
// cast only changes the sign type that the map lookup takes.
const char* ChannelPropAiValueName(uint32_t value, int32_t category)
{
    return GetKeywordName(static_cast<int32_t>(value), category, AiValueMap());
}

// The inverse of ChannelPropAiValueName, except that the code found is passed through
// FieldValueOfKeyword, so callers get the value as a field holds it and can compare it with
// markers such as KEYWORD_PARAM_NOT_KNOWN.
int32_t ChannelPropAiValueId(const char* name, int32_t category)
{
    return FieldValueOfKeyword(GetKeywordId(name, category, AiValueMap()));
}

int32_t AiKeywordLookup(const char* word, int32_t filter)
{
    // A request for markers only is widened to all groups, so the value parser also recognises the
    // value names of every category. Other filters pass unchanged.
    if (filter == KEYWORD_FILTER_MARKERS_ONLY)
        filter = KEYWORD_FILTER_ALL_GROUPS;
    return FieldValueOfKeyword(GetKeywordId(word, filter, AiValueMap()));
}

std::string FormatAiValue(double value) { return FormatChannelFloat(value); }

int32_t ExpandChannelListAI(std::vector<int>* list, int board, int channel)
{
    return ExpandChannelList(list, board, channel, KIND_AI, GROUP_AI, ERR_AI_CHANNEL_NOT_VALID);
}

// Tests against the fixed limits kBoardRecordCount and kAiChannels, not against the number of
// channels the board has. ExpandChannelListAI is the place where a board's own channels are worked
// out. The board is tested first, so two bad indices give ERR_BOARD_NOT_FOUND.
int32_t CheckAiChannel(int board, int channel)
{
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    if (channel < 0 || channel >= kAiChannels)
        return ERR_AI_CHANNEL_NOT_VALID;
    return ERR_NONE;
}

namespace {

using namespace ai_render;

// Returns a reference into the shared board records, not a copy, and does no range check. Call
// CheckAiChannel with the same board and channel first.
BOARD_AI_CHANNEL_PROP& Stored(int board, int channel) { return BoardProps[board].channels.ai[channel]; }

// ---------------------------------------------------------------------------
// Setters

// How an item's text becomes its value.
enum class AiText {
    Name,       // a value name of the item's category
    Float,      // a value name of any category (its index or marker), else "%f"
    Order,      // "%d"
    Unit,       // "Off"/"Auto" as marker, else a number with a valid unit
    WholeUInt,  // a whole unsigned decimal number
};

using AiFieldTest = bool (*)(const BOARD_AI_CHANNEL_PROP&);

// Describes one setter as data, so that SetAiItem can serve many items with the same code. The
// objects are handed over as template arguments by reference, which is why they are constants at
// namespace scope and not locals.
struct AiSetItem {
    const char* setter;           // function name of the log records
    AiText text;
    int32_t category;
    AiFieldTest notUsedField;     // the stored field that marks the item unused, or null
    // Returned when notUsedField reports the item as unused. It has no effect when notUsedField is
    // null, where kSetIIRFilterVal puts 0.
    int32_t notUsedCode;
    // Decides which answer wins when bad text meets an unused item: true gives notUsedCode, false
    // gives notValidCode.
    bool testFirst;               // the unused test comes before the text is converted
    // Returned when the text does not convert.
    int32_t notValidCode;
    const char* missingText;      // what the setter logs without its property
};

// Converts the text as the item takes it; false when it does not convert.
bool ConvertAiText(const AiSetItem& item, const char* text)
{
    switch (item.text) {
    case AiText::Name:
        return true;  // an unknown name gives the not-found code, which no property allows
    case AiText::Float: {
        // Null is refused before the name lookup gets to see the pointer.
        if (!text)
            return false;
        // A known name or marker such as "Auto" is accepted here. Text that is no name gives
        // KEYWORD_PARAM_NOT_KNOWN and goes on to be tried as a number.
        if (ChannelPropAiValueId(text, KEYWORD_FILTER_ALL_GROUPS) != KEYWORD_PARAM_NOT_KNOWN)
            return true;
        return ScanFloatPrefix(text).has_value();
    }
    case AiText::Order:
        return ScanIntPrefix(text).has_value();
    case AiText::Unit: {
        Scalar value;
        if (!ParseValueUnit(&value, text, AiKeywordLookup))
            return false;
        // A keyword such as "Off" carries UNIT_KEYWORD instead of a physical unit and is accepted
        // on that alone; other input must pass the scalar's own validity test.
        return value.Unit == UNIT_KEYWORD || value.IsValid();
    }
    case AiText::WholeUInt: {
        uint32_t number = 0;
        return text && uni::ParseUInt(text, number, 0);
    }
    }
    // Reached only if item.text holds a value outside the enumerators, which then counts as text
    // that does not convert.
    return false;
}

// The setter: board and channel, the unused test, then the property model.
int32_t ApplyAiItem(const AiSetItem& item, int board, int channel)
{
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    // A null notUsedField means the item has no unused test, so the pointer must be tested before
    // the call.
    if (item.notUsedField && item.notUsedField(Stored(board, channel)))
        return item.notUsedCode;
    // Every item in use ends here: the converted text is not stored, and the caller gets the
    // result of reporting that the property is missing.
    return ReportMissingProperty(s_SourceTag, item.setter, item.missingText);
}

// Runs the checks in the order the item asks for. With "abc" as text and a channel whose filter
// fields are marked unused, kSetHPFilterVal (testFirst true) answers
// WARNING_AI_HPFILTER_VAL_NOT_USED, while kSetLPFilterVal (testFirst false) answers
// ERROR_AI_LPFILTER_VAL_NOT_VALID.
int32_t SetAiItem(const AiSetItem& item, int board, int channel, const char* text)
{
    if (item.testFirst) {
        const int32_t rc = CheckAiChannel(board, channel);
        if (rc != ERR_NONE)
            return rc;
        if (item.notUsedField && item.notUsedField(Stored(board, channel)))
            return item.notUsedCode;
    }
    // Without testFirst, nothing has looked at board and channel yet, so bad text on an unknown
    // board gives the not-valid code and not ERR_BOARD_NOT_FOUND.
    if (!ConvertAiText(item, text))
        return item.notValidCode;
    // For testFirst items this repeats the checks made above; for the others it is the first time
    // they run.
    return ApplyAiItem(item, board, channel);
}

// Turns one item description into a function with the plain (board, channel, text) signature that
// a table row takes. The item is fixed at compile time, so no extra argument has to travel with
// the call.
template <const AiSetItem& Item>
int32_t SetAiItem_Str(int board, int channel, const char* text)
{
    return SetAiItem(Item, board, channel, text);
}

constexpr const char* kModeNotFound = "Mode not found";

// Builds the unused test for a field as a lambda without captures, which converts to the plain
// function pointer AiFieldTest and can stand in a constexpr object. The argument may be a nested
// member such as ShuntResistance.Val.
#define AI_FIELD_TEST(field) [](const BOARD_AI_CHANNEL_PROP& p) { return IsParamNotUsed(p.field); }

constexpr AiSetItem kSetUsed{"SetChannelPropAiUsed", AiText::Name, ai_category::Used, AI_FIELD_TEST(Used),
                             WARNING_AI_USED_NOT_USED, false, ERROR_AI_USED_NOT_VALID, kModeNotFound};
// The unused mark is read from LPFilterType, so a channel whose filter type is marked unused
// refuses the corner value as well.
constexpr AiSetItem kSetLPFilterVal{"SetChannelPropAiLPFilterVal", AiText::Float, 0, AI_FIELD_TEST(LPFilterType),
                                    WARNING_AI_LPFILTER_VAL_NOT_USED, false, ERROR_AI_LPFILTER_VAL_NOT_VALID,
                                    kModeNotFound};
constexpr AiSetItem kSetLPFilterType{"SetChannelPropAiLPFilterType", AiText::Name, ai_category::LPFilterType,
                                     AI_FIELD_TEST(LPFilterType), WARNING_AI_LPFILTER_TYPE_NOT_USED, false,
                                     ERROR_AI_LPFILTER_TYPE_NOT_VALID, kModeNotFound};
constexpr AiSetItem kSetLPFilterOrder{"SetChannelPropAiLPFilterOrder", AiText::Order, 0, AI_FIELD_TEST(LPFilterOrder),
                                      WARNING_AI_LPFILTER_ORDER_NOT_USED, false, ERROR_AI_LPFILTER_ORDER_NOT_VALID,
                                      kModeNotFound};
// Here the mark is read from the value field itself and before conversion, so an unused high-pass
// corner gives the warning whatever the text is.
constexpr AiSetItem kSetHPFilterVal{"SetChannelPropAiHPFilterVal", AiText::Float, 0, AI_FIELD_TEST(HPFilterVal),
                                    WARNING_AI_HPFILTER_VAL_NOT_USED, true, ERROR_AI_HPFILTER_VAL_NOT_VALID,
                                    kModeNotFound};
constexpr AiSetItem kSetHPFilterType{"SetChannelPropAiHPFilterType", AiText::Name, ai_category::HPFilterType,
                                     AI_FIELD_TEST(HPFilterType), WARNING_AI_HPFILTER_TYPE_NOT_USED, false,
                                     ERROR_AI_HPFILTER_TYPE_NOT_VALID, kModeNotFound};
constexpr AiSetItem kSetHPFilterOrder{"SetChannelPropAiHPFilterOrder", AiText::Order, 0, AI_FIELD_TEST(HPFilterOrder),
                                      WARNING_AI_HPFILTER_ORDER_NOT_USED, false, ERROR_AI_HPFILTER_ORDER_NOT_VALID,
                                      kModeNotFound};
// The IIR corner frequency has no unused test of its own: its markers are
// values like any other.
constexpr AiSetItem kSetIIRFilterVal{"SetChannelPropAiIIRFilterVal", AiText::Float, 0, nullptr, 0, false,
                                     ERROR_AI_IIRFILTER_VAL_NOT_VALID, kModeNotFound};
// Unlike the corner value above, type and order each test their own field, so they can answer with
// a not-used warning where the corner value cannot.
constexpr AiSetItem kSetIIRFilterType{"SetChannelPropAiIIRFilterType", AiText::Name, ai_category::IIRFilterType,
                                      AI_FIELD_TEST(IIRFilterType), WARNING_AI_IIRFILTER_TYPE_NOT_USED, false,
                                      ERROR_AI_IIRFILTER_TYPE_NOT_VALID, kModeNotFound};
constexpr AiSetItem kSetIIRFilterOrder{"SetChannelPropAiIIRFilterOrder", AiText::Order, 0,
                                       AI_FIELD_TEST(IIRFilterOrder), WARNING_AI_IIRFILTER_ORDER_NOT_USED, false,
                                       ERROR_AI_IIRFILTER_ORDER_NOT_VALID, kModeNotFound};
constexpr AiSetItem kSetInputType{"SetChannelPropAiInputType", AiText::Name, ai_category::InputType,
                                  AI_FIELD_TEST(InputType), WARNING_AI_INPUTTYPE_NOT_USED, false,
                                  ERROR_AI_INPUTTYPE_NOT_VALID, kModeNotFound};
constexpr AiSetItem kSetBridgeRes{"SetChannelPropAiBridgeResistance", AiText::Float, 0,
                                  AI_FIELD_TEST(BridgeResistance), WARNING_AI_BRIDGERESISTANCE_NOT_USED, true,
                                  ERROR_AI_BRIDGERESISTANCE_NOT_VALID, kModeNotFound};
constexpr AiSetItem kSetShuntType{"SetChannelPropAiShuntType", AiText::Name, ai_category::ShuntType,
                                  AI_FIELD_TEST(ShuntType), WARNING_AI_SHUNTTYPE_NOT_USED, false,
                                  ERROR_AI_SHUNTTYPE_NOT_VALID, kModeNotFound};
// The field is a number with a unit; the unused marker sits in its Val part, so that is the part
// tested.
constexpr AiSetItem kSetShuntResistance{"SetChannelPropAiShuntResistance", AiText::Unit, 0,
                                        AI_FIELD_TEST(ShuntResistance.Val), WARNING_AI_SHUNTRESISTANCE_NOT_USED, true,
                                        ERROR_AI_SHUNTRESISTANCE_NOT_VALID, kModeNotFound};
constexpr AiSetItem kSetPowerPeak{"SetChannelPropAiPowerPeak", AiText::Unit, 0, AI_FIELD_TEST(PowerPeak.Val),
                                  WARNING_AI_POWERPEAK_NOT_USED, true, ERROR_AI_POWERPEAK_NOT_VALID, kModeNotFound};
constexpr AiSetItem kSetPowerContinous{"SetChannelPropAiPowerContinous", AiText::Unit, 0,
                                       AI_FIELD_TEST(PowerContinous.Val), WARNING_AI_POWERCONTINOUS_NOT_USED, true,
                                       ERROR_AI_POWERCONTINOUS_NOT_VALID, kModeNotFound};
constexpr AiSetItem kSetSensorType{"SetChannelPropAiSensorType", AiText::Name, ai_category::SensorType,
                                   AI_FIELD_TEST(SensorType), WARNING_AI_SENSORTYPE_NOT_USED, false,
                                   ERROR_AI_SENSORTYPE_NOT_VALID, kModeNotFound};
constexpr AiSetItem kSetLinearisationTable{"SetChannelPropAiLinearisationTable", AiText::Name,
                                           ai_category::LinearisationTable, AI_FIELD_TEST(LinearisationTable),
                                           WARNING_AI_LINEARISATIONTABLE_NOT_USED, false,
                                           ERROR_AI_LINEARISATIONTABLE_NOT_VALID, kModeNotFound};
constexpr AiSetItem kSetSensorRes0{"SetChannelPropAiSensorRes0", AiText::Unit, 0, AI_FIELD_TEST(SensorRes0.Val),
                                   WARNING_AI_SENSORRES0_NOT_USED, true, ERROR_AI_SENSORRES0_NOT_VALID, kModeNotFound};
// Takes a whole unsigned number and names its own missing property in the log instead of the
// shared mode text.
constexpr AiSetItem kSetAdcMode{"SetChannelPropAiAdcMode", AiText::WholeUInt, 0, AI_FIELD_TEST(AdcMode),
                                WARNING_AI_ADCMODE_NOT_USED, false, ERROR_AI_ADCMODE_NOT_VALID, "AdcMode not found"};
constexpr AiSetItem kSetAdcMaxSampleRate{"SetChannelPropAiAdcMaxSampleRate", AiText::WholeUInt, 0,
                                         AI_FIELD_TEST(AdcMaxSampleRate), WARNING_AI_ADCMAXSAMPLERATE_NOT_USED, false,
                                         ERROR_AI_ADCMAXSAMPLERATE_NOT_VALID, "AdcMaxSampleRate not found"};

#undef AI_FIELD_TEST

// The mode must be one the board's property model lists for the channel;
// without a property model no mode is.
int32_t SetChannelPropAiMode_Str(int board, int channel, const char*)
{
    // The text parameter has no name because it is never read: once board and channel pass, the
    // answer is the same for any text, null included.
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    return ERROR_AI_MODE_NOT_VALID;
}

// ---------------------------------------------------------------------------
// Limit monitor

struct LimitMonitorPlace {
    // Handed to I2C_SetChnClkSource before any transfer, to select the clock source for the
    // channel.
    uint32_t clockSource;
    // The address byte for writing. Following the I2C convention, the lowest bit marks a read, so
    // the code uses address + 1 to read from the same device: 0x42 writes, 0x43 reads.
    uint32_t address;
    // The byte written to register 2 to start a measurement of the given polarity.
    uint32_t commandPositive, commandNegative;
    uint32_t limitPositive, limitNegative;  // low register; the high one follows
};

// Maps a channel from 0 to 7 to its device and registers. Polarity is only validated, 1 for
// positive and 2 for negative; the caller picks the matching members. Channel 6 gives clock source
// 0x100000 (not below 4) and, as 6 & 2 is set, address 0x44, positive limits in registers 10 and
// 11 and negative ones in 13 and 14. On false, place is left untouched.
bool FindLimitMonitor(int channel, int polarity, LimitMonitorPlace& place)
{
    if (channel < 0 || channel > 7 || (polarity != 1 && polarity != 2))
        return false;
    const bool second = (channel & 2) != 0;
    place.clockSource = channel < 4 ? 0x10000u : 0x100000u;
    place.address = second ? 0x44u : 0x42u;
    place.commandPositive = second ? 0x4Cu : 0x1Cu;
    place.commandNegative = second ? 0x8Cu : 0x2Cu;
    place.limitPositive = second ? 10u : 4u;
    place.limitNegative = second ? 13u : 7u;
    return true;
}

// A step of a limit-monitor transaction; a failing step is logged, and the
// results are merged so that the transaction reports its first error.
class I2CSteps {
public:
    // Keeps the function name as a bare pointer, so it must outlive the object; the callers pass
    // string literals.
    I2CSteps(int board, const char* function) : m_board(board), m_function(function) {}

    // Start is tested before stop, so a call with both set would send no stop. The callers set at
    // most one: start for an address byte, stop for the last byte of a write.
    bool Write(uint32_t byte, bool start, bool stop)
    {
        int32_t rc;
        if (start)
            rc = VantI2C_WriteStartNoStop(m_board, byte);
        else if (stop)
            rc = VantI2C_WriteNoStartStop(m_board, byte);
        else
            rc = VantI2C_WriteNoStartNoStop(m_board, byte);
        return Note(rc);
    }

    // Pass stop as true for the last byte of a read, since that is what ends the transfer.
    bool Read(int& byte, bool stop)
    {
        const int32_t rc = stop ? VantI2C_ReadNoStartStop(m_board, &byte) : VantI2C_ReadNoStartNoStop(m_board, &byte);
        return Note(rc);
    }

    // The merged result of all steps so far. The two readers ignore what Write and Read return and
    // ask for this at the end, so a failing step does not cut the sequence short.
    int32_t result() const { return m_result; }

private:
    bool Note(int32_t rc)
    {
        LogResultCode(rc, s_SourceTag, m_function);
        // The earlier result goes in first, so a later failure does not hide the one that came
        // before it.
        m_result = CombineResultsKeepFirstError(m_result, rc);
        return rc == ERR_NONE;
    }

    int m_board;
    const char* m_function;
    int32_t m_result = ERR_NONE;
};

} // namespace

// Measures one monitor input: it saves the configuration register, writes the measuring command,
// waits, reads two bytes from register 0 and writes the saved configuration back. The early
// returns leave *raw alone; after that it is written even if a step failed, so look at the result
// before using it.
int32_t ReadLimitMonitorADC(int board, int channel, int polarity, int* raw)
{
    if (!raw)
        return ERR_PARAM_INVALID;
    LimitMonitorPlace place{};
    const bool known = FindLimitMonitor(channel, polarity, place);
    // An unknown channel or polarity still selects clock source 0x10000 before it is refused, so a
    // bus failure is reported ahead of ERR_INTERNAL_ERROR.
    if (I2C_SetChnClkSource(board, known ? place.clockSource : 0x10000u) != ERR_NONE)
        return kI2CInvalidBusCode;
    if (!known)
        return ERR_INTERNAL_ERROR;
    const uint32_t command = polarity == 1 ? place.commandPositive : place.commandNegative;
    I2CSteps steps(board, "ReadLimitMonitorADC");
    int configuration = 0, high = 0, low = 0;
    // A register read takes two transfers: the first writes the register number, here 2, and the
    // second addresses the device for reading and fetches the byte.
    steps.Write(place.address, true, false);
    steps.Write(2, false, true);
    steps.Write(place.address + 1, true, false);
    steps.Read(configuration, true);
    // This time the register number is followed by a data byte in the same transfer, so the stop
    // moves to the command.
    steps.Write(place.address, true, false);
    steps.Write(2, false, false);
    steps.Write(command, false, true);
    // Gives the device time to measure before register 0 is read; reading earlier could fetch a
    // value from before the command.
    uni::SleepMs(25);
    steps.Write(place.address, true, false);
    steps.Write(0, false, true);
    steps.Write(place.address + 1, true, false);
    // The high byte comes first. Only its lower four bits count, which makes a 12-bit value: high
    // 0x1A and low 0x3C give 0xA00 | 0x3C = 0xA3C.
    steps.Read(high, false);
    steps.Read(low, true);
    uni::SleepMs(10);
    // Puts back the configuration read at the start, so the measuring command does not stay in
    // register 2.
    steps.Write(place.address, true, false);
    steps.Write(2, false, false);
    steps.Write(static_cast<uint32_t>(configuration), false, true);
    *raw = ((high & 0x0F) << 8) | (low & 0xFF);
    return steps.result();
}

// Reads the two limit registers of one polarity. No command is written and no wait is needed,
// because the limits are plain register contents. Both pointers must be given, and the early
// returns leave them untouched.
int32_t ReadLimitMonitorLimit(int board, int channel, int polarity, int* lowLimit, int* highLimit)
{
    if (!lowLimit || !highLimit)
        return ERR_PARAM_INVALID;
    LimitMonitorPlace place{};
    const bool known = FindLimitMonitor(channel, polarity, place);
    if (I2C_SetChnClkSource(board, known ? place.clockSource : 0x10000u) != ERR_NONE)
        return kI2CInvalidBusCode;
    if (!known)
        return ERR_INTERNAL_ERROR;
    I2CSteps steps(board, "ReadLimitMonitorLimit");
    // For channel 0 the positive limits are in registers 4 and 5 and the negative ones in 7 and 8.
    // The lower register goes to lowLimit, the next to highLimit, following the order of outputs.
    const uint32_t first = polarity == 1 ? place.limitPositive : place.limitNegative;
    int* const outputs[] = {lowLimit, highLimit};
    for (uint32_t i = 0; i < 2; ++i) {
        int high = 0, low = 0;
        steps.Write(place.address, true, false);
        steps.Write(first + i, false, true);
        steps.Write(place.address + 1, true, false);
        // High byte first, then low, masked to 12 bits: 0x17 and 0xD0 give 0x7D0.
        steps.Read(high, false);
        steps.Read(low, true);
        *outputs[i] = ((high << 8) & 0xFFF) | (low & 0xFF);
    }
    return steps.result();
}

namespace {

// Raw input of the limit monitor, "%X".
template <int Polarity>
int32_t GetLimitMonitorInput_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    // Tested before the bus is used, so a channel marked unused causes no I2C traffic.
    if (IsParamNotUsed(Stored(board, channel).Used))
        return WARNING_AI_USED_NOT_USED;
    int raw = 0;
    const int32_t read = ReadLimitMonitorADC(board, channel, Polarity, &raw);
    // Only a positive code ends the call as an error; the result string is then left unchanged.
    if (read > 0) {
        LogResultCode(read, s_SourceTag, Polarity == 1 ? "GetInputPos_Str" : "GetInputNeg_Str");
        return read;
    }
    char text[16];
    // Hexadecimal without prefix or padding: 0xA3C is shown as "A3C", 5 as "5". At most eight
    // digits can come out, so 16 characters are enough.
    FormatString(text, sizeof text, "%X", static_cast<unsigned>(raw));
    result = text;
    return ERR_NONE;
}

// The scaled values need the board's monitor table and the channel's monitor
// calibration, which the calibration data of this build does not hold.
template <int Polarity>
int32_t GetLimitMonitorInputScaled_Str(int board, int channel, std::string&)
{
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    if (IsParamNotUsed(Stored(board, channel).Used))
        return WARNING_AI_USED_NOT_USED;
    int raw = 0;
    // The measurement still runs although its value is not shown, so a bus error is reported in
    // preference to ERR_FUNCTION_NOT_IMPLEMENTED.
    const int32_t read = ReadLimitMonitorADC(board, channel, Polarity, &raw);
    if (read > 0) {
        LogResultCode(read, s_SourceTag, "GetInputScaled_Str");
        return read;
    }
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

template <int Polarity>
int32_t GetLimitMonitorLimitsScaled_Str(int board, int channel, std::string&)
{
    int low = 0, high = 0;
    // There is no CheckAiChannel here: the channel range is enforced by FindLimitMonitor inside
    // the read, and no stored record is touched.
    const int32_t read = ReadLimitMonitorLimit(board, channel, Polarity, &low, &high);
    if (read > 0) {
        LogResultCode(read, s_SourceTag, "GetLimitsScaled_Str");
        return read;
    }
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

// ---------------------------------------------------------------------------
// Scan descriptors

// The entries of the channels in the board's scan descriptor; the boards of
// this build hold no scan descriptor.
template <int Version>
int32_t GetScanDescriptorAI(const TARGETINFO& target, const TARGETINFO& subTarget, const char*, std::string&)
{
    // Needs one particular board and no channel group; both wider forms are refused before the
    // channel list is built.
    if (target.index == INDEX_ALL_BOARDS || subTarget.index == INDEX_CHANNEL_GROUP)
        return ERR_TARGET_UNKNOWN;
    std::vector<int> channels;
    // Only the result code matters: an invalid channel is reported as such, and a valid one
    // reaches the not-implemented answer.
    const int32_t rc = ExpandChannelListAI(&channels, target.index, subTarget.index);
    if (rc != ERR_NONE)
        return rc;
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

// ---------------------------------------------------------------------------
// The AI family target

constexpr ItemModes kAiModes{EXPAND_LIST, ExpandIndexList, EXPAND_LIST, ExpandChannelListAI};

// Makes the set operation of a table row from an item description. Through kAiModes, board and
// channel selections are expanded into lists, and the handler is written for one board and one
// channel.
template <const AiSetItem& Item>
constexpr SetOperation AiSet()
{
    return OperationByIndex<const char*>(SetAiItem_Str<Item>, kAiModes);
}

// The reading counterpart of AiSet, with the render description in place of the item and the same
// modes, so both directions accept the same selections.
template <AiRender Render>
constexpr GetOperation AiGet()
{
    return OperationByIndex<std::string&>(GetAiItem_Str<Render>, kAiModes);
}

// For getters that are functions of their own and not render descriptions. It uses kPassModes, so
// these rows do not go through the list expansion of kAiModes.
constexpr GetOperation PassGet(int32_t (*handler)(int, int, std::string&))
{
    return OperationByIndex<std::string&>(handler, kPassModes);
}

} // namespace

// Each row joins a set operation, a get operation and the item name. An empty SetOperation() marks
// an item without a setter, such as "rangeunit". The choice between kAiModes and kPassModes is
// made per row and must suit the handler. kItemTableEnd closes the table and has to stay last.
const ItemTableEntry AiItemTable[] = {
    ItemRow(AiSet<kSetUsed>(), AiGet<kUsed>(), "Used"),
    ItemRow(OperationByIndex<const char*>(SetChannelPropAiMode_Str, kAiModes), AiGet<kMode>(), "Mode"),
    ItemRow(OperationByIndex<const char*>(SetChannelPropAiRange_Str, kAiModes), AiGet<kRange>(), "range"),
    ItemRow(SetOperation(), AiGet<kRangeUnit>(), "rangeunit"),
    ItemRow(SetOperation(), PassGet(GetChannelPropAiScaleValue_Str), "scalevalue"),
    ItemRow(SetOperation(), PassGet(GetChannelPropAiScaleOffset_Str), "scaleoffset"),
    ItemRow(AiSet<kSetLPFilterVal>(), AiGet<kLPFilterVal>(), "lpfilter_val"),
    ItemRow(AiSet<kSetLPFilterType>(), AiGet<kLPFilterType>(), "lpfilter_type"),
    ItemRow(AiSet<kSetLPFilterOrder>(), AiGet<kLPFilterOrder>(), "lpfilter_order"),
    ItemRow(AiSet<kSetHPFilterVal>(), AiGet<kHPFilterVal>(), "hpfilter_val"),
    ItemRow(AiSet<kSetHPFilterType>(), AiGet<kHPFilterType>(), "hpfilter_type"),
    ItemRow(AiSet<kSetHPFilterOrder>(), AiGet<kHPFilterOrder>(), "hpfilter_order"),
    ItemRow(AiSet<kSetIIRFilterVal>(), AiGet<kIIRFilterVal>(), "iirfilter_val"),
    ItemRow(AiSet<kSetIIRFilterType>(), AiGet<kIIRFilterType>(), "iirfilter_type"),
    ItemRow(AiSet<kSetIIRFilterOrder>(), AiGet<kIIRFilterOrder>(), "iirfilter_order"),
    ItemRow(AiSet<kSetInputType>(), AiGet<kInputType>(), "InputType"),
    ItemRow(OperationByIndex<const char*>(SetChannelPropAiExcitation_Str, kAiModes), AiGet<kExcitation>(),
            "Excitation"),
    ItemRow(AiSet<kSetBridgeRes>(), AiGet<kBridgeRes>(), "bridgeres"),
    ItemRow(AiSet<kSetShuntType>(), AiGet<kShuntType>(), "shunttype"),
    ItemRow(AiSet<kSetShuntResistance>(), AiGet<kShuntResistance>(), "shuntresistance"),
    ItemRow(OperationByIndex<const char*>(SetChannelPropAiInputOffset_Str, kAiModes),
            OperationByIndex<std::string&>(GetChannelPropAiInputOffset_Str, kAiModes), "inputoffset"),
    ItemRow(AiSet<kSetPowerPeak>(), AiGet<kPowerPeak>(), "powerpeak"),
    ItemRow(AiSet<kSetPowerContinous>(), AiGet<kPowerContinous>(), "powercontinous"),
    ItemRow(AiSet<kSetSensorType>(), AiGet<kSensorType>(), "SensorType"),
    ItemRow(AiSet<kSetLinearisationTable>(), AiGet<kLinearisationTable>(), "LinearisationTable"),
    ItemRow(AiSet<kSetSensorRes0>(), AiGet<kSensorRes0>(), "SensorRes0"),
    ItemRow(AiSet<kSetAdcMode>(), AiGet<kAdcMode>(), "adcmode"),
    ItemRow(AiSet<kSetAdcMaxSampleRate>(), AiGet<kAdcMaxSampleRate>(), "adcmaxsamplerate"),
    ItemRow(SetOperation(), PassGet(GetLimitMonitorInput_Str<1>), "InputPos"),
    ItemRow(SetOperation(), PassGet(GetLimitMonitorInput_Str<2>), "InputNeg"),
    ItemRow(SetOperation(), PassGet(GetLimitMonitorInputScaled_Str<1>), "InputPosScaled"),
    ItemRow(SetOperation(), PassGet(GetLimitMonitorInputScaled_Str<2>), "InputNegScaled"),
    ItemRow(SetOperation(), PassGet(GetLimitMonitorLimitsScaled_Str<1>), "LimitsPosScaled"),
    ItemRow(SetOperation(), PassGet(GetLimitMonitorLimitsScaled_Str<2>), "LimitsNegScaled"),
    ItemRow(OperationByIndex<const char*>(SetChannelPropAiSensorOffset_Str, kPassModes),
            PassGet(GetSensorBalanceResults_Str), "sensoroffset"),
    ItemRow(OperationByIndex<const char*>(SetChannelPropAiAmplifierOffset_Str, kPassModes),
            PassGet(GetAmplifierBalanceResults_Str), "amplifieroffset"),
    ItemRow(OperationByIndex<const char*>(SetAIHardwareCheck_Str, kPassModes),
            OperationByTarget<std::string&>(GetAIHardwareCheck_Str, kPassModes), "hardwarecheck"),
    ItemRow(OperationByIndex<const char*>(SetAIHardwareCheckRange_Str, kPassModes),
            OperationByTarget<std::string&>(GetAIHardwareCheckRange_Str, kPassModes), "hardwarecheckrange"),
    ItemRow(OperationByIndex<const char*>(SetThreeWireLineResistance_Str, kPassModes),
            OperationByTarget<std::string&>(GetThreeWireLineResistance_Str, kPassModes),
            "ThreeWireInternalLineResistance"),
    ItemRow(OperationByIndex<const char*>(SetSelfJustage_Str, kPassModes),
            OperationByTarget<std::string&>(GetSelfJustage_Str, kPassModes), "selfjustage"),
    ItemRow(OperationByIndex<const char*>(SetModeCheck_Str, kPassModes), PassGet(GetModeCheck_Str), "modecheck"),
    ItemRow(SetOperation(), OperationByTarget<std::string&>(GetScanDescriptorAI<1>, kPassModes), "scandescriptor"),
    ItemRow(SetOperation(), OperationByTarget<std::string&>(GetScanDescriptorAI<2>, kPassModes), "scandescriptor_v2"),
    kItemTableEnd,
};

const ItemTableEntry AiFeaturesItemTable[] = {ChannelCountRow<KIND_AI>(), kItemTableEnd};

// Narrows the expanded channels to 4 to 7: a selection of 0 to 7 leaves 4, 5, 6 and 7. The list
// may be null when only the result code is wanted. Otherwise it is cleared first, even on failure,
// and a valid channel outside the range gives an empty list with a good result.
int32_t GetPowerChannelList(std::vector<int>* list, int board, int channel)
{
    std::vector<int> all;
    const int32_t rc = ExpandChannelListAI(&all, board, channel);
    if (list) {
        list->clear();
        for (int c : all)
            if (c >= 4 && c <= 7)
                list->push_back(c);
    }
    return rc;
}

// Position of a channel among the power channels: 4 gives 0, 7 gives 3, others give -1. The range
// must stay the same as in GetPowerChannelList.
int PowerChannelIndex(int channel) { return channel >= 4 && channel <= 7 ? channel - 4 : -1; }

// Looks up the child named after the channel, "AI3" for channel 3, below the board's calibration
// node. An empty node comes back when either is absent, so test it before use. A pugixml node is
// only a handle into its document and must not be used after that document is gone.
pugi::xml_node GetAIChannelCalNode(int board, int channel)
{
    const pugi::xml_node cal = OrvanBoardMgr::Instance().getBoard(board)->getBaseCalNode();
    if (!cal)
        return pugi::xml_node();
    const std::string name = "AI" + std::to_string(channel);
    return cal.child(name.c_str());
}
