/*
 * Sets analog input channel properties, by value and by text, and reads the limit monitor over
 * I2C. A typed setter checks the indices, the stored field's unused mark and the board model's
 * property list before it writes to BoardProps and raises the channel's Changed flag. The text
 * forms convert their argument into a blank record and call the typed setter; AiItemTable links
 * them to item names. The mode has to be set first, because most properties are looked up under
 * it. Input type, shunt type, shunt resistance and sensor resistance also update dependent values
 * or apply the stored range again.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropAi.h"

#include "AIOffset.h"
#include "AmplifierRange.h"
#include "ApiErrorCodes.h"
#include "ChannelPropAiGet.h"
#include "ChannelPropAiRange.h"
#include "ChannelPropFamily.h"
#include "HardwareChecks.h"
#include "I2C_SPI.h"
#include "InstalledOnce.h"
#include "MakeTargetString.h"
#include "logging.h"
#include "orvan_i2c.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "uni_convert.h"
#include "uni_threadpool.h"

#include <cmath>
#include <cstdint>

// ---------------------------------------------------------------------------
// Value names

namespace {

// A name is identified by category and index together, so the same index can occur in several
// categories and the same name, such as "Bessel", under several codes.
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
    // An empty name means that the code is not in the map yet. The first entry of a code therefore
    // wins, and the order of the calls matters.
    if (*GetKeywordName(code, 0, map) == '\0')
        map.Add(code, name);
}

KeywordMap BuildAiValueMap()
{
    KeywordMap map;
    // The category goes into the upper 16 bits and the index into the lower ones: category 0x6
    // with index 26 becomes 0x6001A.
    for (const AiNameRow& row : kAiNames)
        AddOnce(map, (row.category << 16) | row.index, row.name);
    // The markers are complete codes already and are entered without a category.
    AddOnce(map, KEYWORD_PARAM_NOT_KNOWN, common_names::ParamNotKnown);
    AddOnce(map, KEYWORD_PARAM_NOT_USED, common_names::ParamNotUsed);
    AddOnce(map, KEYWORD_AUTO, common_names::Auto);
    AddOnce(map, KEYWORD_OFF, common_names::Off);
    AddOnce(map, KEYWORD_PARAM_NOT_KNOWN, "");
    return map;
}

} // namespace

const KeywordMap& AiValueMap()
{
    // The map is built on the first call, which C++ makes thread-safe for a local static, and it
    // lives until the program ends.
    static const KeywordMap map = BuildAiValueMap();
    return map;
}

const char* ChannelPropAiValueName(uint32_t value, int32_t category)
{
    return GetKeywordName(static_cast<int32_t>(value), category, AiValueMap());
}

int32_t ChannelPropAiValueId(const char* name, int32_t category)
{
    // The result is the value as a record field holds it, without the category. An unknown name
    // gives KEYWORD_PARAM_NOT_KNOWN, which ConvertAiText tests for.
    return FieldValueOfKeyword(GetKeywordId(name, category, AiValueMap()));
}

int32_t AiKeywordLookup(const char* word, int32_t filter)
{
    // This has the form of the lookup that ParseValueUnit takes. A request for markers only is
    // widened to all groups.
    if (filter == KEYWORD_FILTER_MARKERS_ONLY)
        filter = KEYWORD_FILTER_ALL_GROUPS;
    return FieldValueOfKeyword(GetKeywordId(word, filter, AiValueMap()));
}

std::string FormatAiValue(double value) { return FormatChannelFloat(value); }

// This must run before Stored or any other indexing of BoardProps. The limits are fixed sizes, so
// a channel that passes may still be one the board does not offer.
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

// Nothing is checked here; the caller has to have passed CheckAiChannel with the same indices.
BOARD_AI_CHANNEL_PROP& Stored(int board, int channel) { return BoardProps[board].channels.ai[channel]; }

// ---------------------------------------------------------------------------
// Setters

using P = BOARD_AI_CHANNEL_PROP;

constexpr const char* kModeNotFound = "Mode not found";

// What a setter needs to know about its item: its log name, its property
// under the channel's mode, its class-and-item number (12II) and what it
// logs when the property is missing.
struct AiItem {
    // The first two digits of the class-and-item number are the class and the last two the item:
    // 1214 is item 14 of class 12. Answers are composed from this number and a reason.
    const char* setter;
    const char* key;
    int32_t classItem;
    const char* missingText = kModeNotFound;
};

constexpr AiItem kUsedItem{"SetChannelPropAiUsed", "Used", 1210};
constexpr AiItem kModeItem{"SetChannelPropAiMode", "", 1211};
constexpr AiItem kLPFilterValItem{"SetChannelPropAiLPFilterVal", "lpfilter_val", 1214};
constexpr AiItem kLPFilterTypeItem{"SetChannelPropAiLPFilterType", "lpfilter_type", 1215};
constexpr AiItem kLPFilterOrderItem{"SetChannelPropAiLPFilterOrder", "lpfilter_order", 1216};
constexpr AiItem kHPFilterValItem{"SetChannelPropAiHPFilterVal", "hpfilter_val", 1217};
constexpr AiItem kHPFilterTypeItem{"SetChannelPropAiHPFilterType", "hpfilter_type", 1218};
constexpr AiItem kHPFilterOrderItem{"SetChannelPropAiHPFilterOrder", "hpfilter_order", 1219};
constexpr AiItem kInputTypeItem{"SetChannelPropAiInputType", "InputType", 1220};
// The permitted resistances are attributes of the input type's elements, so the lookup goes to
// "InputType". The shunt resistance is found under "shunttype" in the same way.
constexpr AiItem kBridgeResItem{"SetChannelPropAiBridgeResistance", "InputType", 1224};
constexpr AiItem kShuntTypeItem{"SetChannelPropAiShuntType", "shunttype", 1225};
constexpr AiItem kShuntResistanceItem{"SetChannelPropAiShuntResistance", "shunttype", 1226};
constexpr AiItem kIIRFilterOrderItem{"SetChannelPropAiIIRFilterOrder", "iirfilter_order", 1231};
constexpr AiItem kIIRFilterTypeItem{"SetChannelPropAiIIRFilterType", "iirfilter_type", 1232};
constexpr AiItem kIIRFilterValItem{"SetChannelPropAiIIRFilterVal", "iirfilter_val", 1232};
constexpr AiItem kPowerPeakItem{"SetChannelPropAiPowerPeak", "powerpeak", 1233};
constexpr AiItem kPowerContinousItem{"SetChannelPropAiPowerContinous", "powercontinous", 1234};
constexpr AiItem kSensorTypeItem{"SetChannelPropAiSensorType", "SensorType", 1235};
constexpr AiItem kLinearisationTableItem{"SetChannelPropAiLinearisationTable", "LinearisationTable", 1236};
constexpr AiItem kSensorRes0Item{"SetChannelPropAiSensorRes0", "SensorRes0", 1237};
// The two ADC items log a text of their own when the property is absent; the other rows use the
// default text.
constexpr AiItem kAdcModeItem{"SetChannelPropAiAdcMode", "adcmode", 1238, "AdcMode not found"};
constexpr AiItem kAdcMaxSampleRateItem{"SetChannelPropAiAdcMaxSampleRate", "adcmaxsamplerate", 1239,
                                       "AdcMaxSampleRate not found"};

// The opening every setter shares: the indices, the stored field's unused
// mark, then the item's property under the channel's mode. rc is what the
// setter answers when there is no property.
struct AiSetter {
    // A null property tells the setter to stop and return rc. The pointers lead into BoardProps
    // and the board model and are not owned.
    int32_t rc = ERR_NONE;
    const Prop::Property* property = nullptr;
    P* stored = nullptr;
    uint8_t* changed = nullptr;
};

template <class NotUsed>
AiSetter BeginAiSetter(const AiItem& item, int board, int channel, NotUsed notUsed)
{
    // The order decides which answer wins: a bad index comes first, then the unused mark, then the
    // absent property. A field that is not in use thus gives a warning even where the model has no
    // such property.
    AiSetter s;
    s.rc = CheckAiChannel(board, channel);
    if (s.rc != ERR_NONE)
        return s;
    s.stored = &Stored(board, channel);
    s.changed = &BoardProps[board].channelStates.ai[channel].Changed;
    if (notUsed(*s.stored)) {
        // As a warning, this reason means "not used": SetChannelPropAiIIRFilterVal maps
        // -kReasonToHigh to its NOT_USED warning.
        s.rc = ChannelWarning(item.classItem, kReasonToHigh);
        return s;
    }
    s.property = FindChannelModeItemProperty(board, channel, CHANNEL_TYPE_AI, item.key);
    // The absent property is logged under the name of the setter, and the answer of the report
    // becomes the setter's.
    if (!s.property)
        s.rc = ReportMissingProperty(s_SourceTag, item.setter, item.missingText);
    return s;
}

template <class T>
void StoreChanged(const AiSetter& s, T& field, T value)
{
    // Writing the value that is already there does not raise the flag. The flag is only ever
    // raised here, not cleared.
    if (field != value) {
        field = value;
        *s.changed = 1;
    }
}

void StoreValueUnit(const AiSetter& s, VALUEUNIT& field, const VALUEUNIT& value)
{
    // Number and unit are compared as they stand, without conversion, so replacing 1 Ohm by 1000
    // mOhm counts as a change.
    if (field.Val != value.Val || field.Unit != value.Unit) {
        field = value;
        *s.changed = 1;
    }
}

bool IsMarkerValue(float value)
{
    const char* name = MarkerName(value);
    // This compares addresses, not text, and so relies on MarkerName handing out the common_names
    // constant itself. The not-known marker does not count as a value, and an ordinary number has
    // no name.
    return name && name != common_names::ParamNotKnown;
}

// As a template over the member, the test becomes a plain function. It can serve BeginAiSetter and
// also stand in the testFirst column of the constexpr string forms.
template <auto Field>
bool FieldNotUsed(const P& p)
{
    return IsParamNotUsed(p.*Field);
}

template <auto Field>
bool ValueNotUsed(const P& p)
{
    // For a value with unit, the unused mark sits in the number; the unit is not looked at.
    return IsParamNotUsed((p.*Field).Val);
}

// An integer item whose value must be one of the property's elements.
int32_t SetAiMember(const AiItem& item, uint32_t P::*field, int board, int channel, const P& given)
{
    AiSetter s = BeginAiSetter(item, board, channel, [field](const P& p) { return IsParamNotUsed(p.*field); });
    if (!s.property)
        return s.rc;
    const uint32_t value = given.*field;
    // A value that is not listed leaves the record and the flag as they were.
    if (!IsPropMember(*s.property, value))
        return ChannelError(item.classItem, kReasonNotValid);
    StoreChanged(s, s.stored->*field, value);
    return ERR_NONE;
}

// A value with unit that must equal one of the property's elements: each
// element's number counts in the unit its property names ("Unit"), or in
// no unit when the property names none.
bool IsValueUnitMember(const Prop::Property& property, const VALUEUNIT& value)
{
    const Prop::Attribute* unitName = Prop::findAttributeNoCase(property.attributes, "Unit");
    // The unit name is matched without regard to case and applies only to elements that carry no
    // unit of their own.
    const UnitCode unit = unitName ? UnitCodeFromName(unitName->toString()) : UNIT_KEYWORD;
    const Scalar wanted(value);
    for (const Prop::Element& element : property.elements) {
        const Prop::Attribute& v = element.value;
        Scalar allowed;
        // An element with its own unit keeps it, whatever unit the property names. Elements of a
        // type other than these three cannot match.
        if (v.type() == Prop::Attribute::WithUnit)
            allowed = Prop::getScalar(v);
        else if (v.type() == Prop::Attribute::Float || v.type() == Prop::Attribute::UInt32)
            allowed = Scalar(v.toFloat(), unit);
        else
            continue;
        // Markers are not valid quantities and cannot be converted, so they match only when number
        // and unit are identical.
        if (!wanted.IsValid() || !allowed.IsValid()) {
            if (wanted.Val == allowed.Val && wanted.Unit == allowed.Unit)
                return true;
        } else if (wanted.IsConvertibleTo(allowed.Unit) && wanted == allowed) {
            // Convertibility is tested before the comparison, so a value of another quantity never
            // reaches it.
            return true;
        }
    }
    return false;
}

int32_t SetAiValueUnitMember(const AiItem& item, VALUEUNIT P::*field, int board, int channel, const P& given)
{
    AiSetter s =
        BeginAiSetter(item, board, channel, [field](const P& p) { return IsParamNotUsed((p.*field).Val); });
    if (!s.property)
        return s.rc;
    // Membership counts across units, but the value is stored in the unit the caller used and not
    // converted to the property's.
    const VALUEUNIT& value = given.*field;
    if (!IsValueUnitMember(*s.property, value))
        return ChannelError(item.classItem, kReasonNotValid);
    // Accepted: stored and flagged even when unchanged.
    s.stored->*field = value;
    *s.changed = 1;
    return ERR_NONE;
}

// The element of a list whose value is the stored integer.
const Prop::Element* ElementOf(const Prop::Property& property, uint32_t value)
{
    // The result points into the property's own list. When a value occurs in several elements,
    // only one of them is returned, which is why the two resistance setters walk the list
    // themselves.
    const int32_t index = Prop::indexOfElement(property.elements, Prop::Attribute(value));
    return index < 0 ? nullptr : &property.elements[static_cast<size_t>(index)];
}

const Prop::Attribute* ElementAttribute(const Prop::Element& element, const char* name)
{
    return Prop::findAttributeNoCase(element.attributes, name);
}

// constinit makes the compiler guarantee initialisation before any code runs, so a reader can be
// installed from another file's static initialiser.
constinit InstalledOnce<ExtendedTedsReader> g_tedsReader;

} // namespace

// Until a reader is installed, SetChannelPropAiMode leaves out the reading of the extended TEDS.
void InstallExtendedTedsReader(ExtendedTedsReader reader) { g_tedsReader.install(reader); }

// Of the record handed in, only Used is read. The checks are written out here because the property
// is looked up by channel, whereas BeginAiSetter looks below the mode.
int32_t SetChannelPropAiUsed(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    P& stored = Stored(nBoardNo, nChannelNo);
    if (IsParamNotUsed(stored.Used))
        return WARNING_AI_USED_NOT_USED;
    // "Used" belongs to the channel, not to one of its modes.
    const Prop::Property* property =
        Prop::findChannelProperty(GetBoardModel(nBoardNo), nChannelNo, CHANNEL_TYPE_AI, kUsedItem.key);
    if (!property)
        return ReportMissingProperty(s_SourceTag, kUsedItem.setter, kModeNotFound);
    if (!IsPropMember(*property, AiChnProp.Used))
        return ERROR_AI_USED_NOT_VALID;
    // This comes before the acquisition test, so setting the present value again succeeds while an
    // acquisition runs.
    if (stored.Used == AiChnProp.Used)
        return ERR_NONE;
    // A real change is refused during an acquisition, with the same code as a value that is not
    // listed.
    if (BoardProps[nBoardNo].acqRunning)
        return ERROR_AI_USED_NOT_VALID;
    stored.Used = AiChnProp.Used;
    BoardProps[nBoardNo].channelStates.ai[nChannelNo].Changed = 1;
    return ERR_NONE;
}

int32_t SetChannelPropAiMode(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    const int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    // The board model lists its modes by name, so the number is translated first. A number without
    // a name is refused, as is a mode that the model does not offer for this channel.
    const char* mode = ChannelPropAiValueName(AiChnProp.Mode, ai_category::Mode);
    if (!mode || !*mode ||
        !Prop::getChannelModeProperties(GetBoardModel(nBoardNo), nChannelNo, CHANNEL_TYPE_AI, mode))
        return ERROR_AI_MODE_NOT_VALID;
    // The sensor-adapter modes need the channel's adapter, whose type must
    // belong to the mode; the channel's extended TEDS is read first (what it
    // answers does not matter here). The simulation takes the mode without
    // an adapter.
    constexpr uint32_t kFirstAdapterMode = 13;
    // 13 and 35 are the first and the last index of the ZNX names in kAiNames. If that block
    // grows, these bounds must follow, or the new mode skips the adapter test.
    constexpr uint32_t kLastAdapterMode = 35;
    if (AiChnProp.Mode >= kFirstAdapterMode && AiChnProp.Mode <= kLastAdapterMode) {
        std::string teds;
        // Both the slot and the function in it may be empty. The text read is discarded; the call
        // is made only for what it does on the way.
        if (const ExtendedTedsReader* reader = g_tedsReader.get(); reader && *reader)
            (*reader)(nBoardNo, nChannelNo, teds);
        if (!SimulationActive) {
            const std::optional<amplifierrange::ZnxAdapter> module = amplifierrange::ChannelModule(nBoardNo, nChannelNo);
            // Having an adapter is not enough: one whose type belongs to a different mode refuses
            // the mode as well.
            if (!module || !amplifierrange::ZNXTypeMatchesMode(AiChnProp.Mode, module->type))
                return ERROR_AI_MODE_NOT_VALID;
        }
    }
    // Loading the mode's defaults stores the mode; what they answer does
    // not change the mode's answer.
    SetChannelPropAiDefault(nBoardNo, nChannelNo, AiChnProp);
    return ERR_NONE;
}

int32_t SetChannelPropAiLPFilterVal(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    // Whether the item is in use is decided by the filter type's mark. The value's own mark is not
    // consulted.
    const AiSetter s = BeginAiSetter(kLPFilterValItem, nBoardNo, nChannelNo, FieldNotUsed<&P::LPFilterType>);
    if (!s.property)
        return s.rc;
    const float value = AiChnProp.LPFilterVal;
    // A marker must be listed by the property itself. It is stored as it is and never goes through
    // the numeric range or the snapping below.
    if (IsMarkerValue(value)) {
        if (!IsOnPropList(*s.property, value))
            return ERROR_AI_LPFILTER_VAL_NOT_VALID;
        StoreChanged(s, s.stored->LPFilterVal, value);
        return ERR_NONE;
    }
    const int clamp = ClampToProgRange(s.changed, &s.stored->LPFilterVal, value, *s.property);
    // -99 means that the range check did not decide and the value still has to be matched against
    // the listed ones. Any other result is final.
    if (clamp != -99)
        return ComposeChannelResult(kLPFilterValItem.classItem, clamp);
    return ComposeChannelResult(kLPFilterValItem.classItem,
                                AdjustFloatToHigherProp(s.changed, &s.stored->LPFilterVal, value, *s.property));
}

int32_t SetChannelPropAiHPFilterVal(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    const AiSetter s = BeginAiSetter(kHPFilterValItem, nBoardNo, nChannelNo, FieldNotUsed<&P::HPFilterVal>);
    if (!s.property)
        return s.rc;
    const float value = AiChnProp.HPFilterVal;
    const int clamp = ClampToProgRange(s.changed, &s.stored->HPFilterVal, value, *s.property);
    if (clamp != -99)
        return ComposeChannelResult(kHPFilterValItem.classItem, clamp);
    // The high-pass uses the adjustment towards lower values, the low-pass the one towards higher
    // values. Swapping the two would move the band edges the other way.
    return ComposeChannelResult(kHPFilterValItem.classItem,
                                AdjustFloatToLowerNoZero(s.changed, &s.stored->HPFilterVal, value, *s.property));
}

int32_t SetChannelPropAiIIRFilterVal(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    // The markers are values of their own here, also over an unused field.
    const AiSetter s = BeginAiSetter(kIIRFilterValItem, nBoardNo, nChannelNo, [](const P&) { return false; });
    if (!s.property)
        return s.rc;
    const float value = AiChnProp.IIRFilterVal;
    // Markers are accepted here without being listed, unlike in the low-pass setter. The flag is
    // raised even if the value was already stored.
    if (IsMarkerValue(value) || IsOnPropList(*s.property, value)) {
        s.stored->IIRFilterVal = value;
        *s.changed = 1;
        return ERR_NONE;
    }
    const int clamp = ClampToProgRange(s.changed, &s.stored->IIRFilterVal, value, *s.property);
    if (clamp != -99)
        return ComposeChannelResult(kIIRFilterValItem.classItem, clamp);
    // Two reasons are translated to named codes directly, one an error and one a warning;
    // everything else is composed from the item number.
    switch (const int snap = AdjustFloatToHigherProp(s.changed, &s.stored->IIRFilterVal, value, *s.property)) {
    case kReasonNotValid:
        return ERROR_AI_IIRFILTER_VAL_NOT_VALID;
    case -kReasonToHigh:
        return WARNING_AI_IIRFILTER_VAL_NOT_USED;
    default:
        return ComposeChannelResult(kIIRFilterValItem.classItem, snap);
    }
}

int32_t SetChannelPropAiSensorRes0(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    // The value handed in is tested as well as the stored one: giving the unused mark answers the
    // warning and stores nothing.
    if (IsParamNotUsed(AiChnProp.SensorRes0.Val))
        return WARNING_AI_SENSORRES0_NOT_USED;
    const AiSetter s = BeginAiSetter(kSensorRes0Item, nBoardNo, nChannelNo, ValueNotUsed<&P::SensorRes0>);
    if (!s.property)
        return s.rc;
    // The property's numbers count in its unit: a resistance in another unit
    // of resistance is compared (and stored) converted into it, so that
    // "100 mOhm" is not taken for 100 Ohm; one of another quantity is refused.
    VALUEUNIT value = AiChnProp.SensorRes0;
    const Prop::Attribute* unitName = Prop::findAttributeNoCase(s.property->attributes, "Unit");
    const Scalar given(value);
    // Markers are not valid quantities and skip the conversion; so does any value when the
    // property names no unit.
    if (unitName && given.IsValid()) {
        const UnitCode unit = UnitCodeFromName(unitName->toString());
        if (!given.IsConvertibleTo(unit))
            return ComposeChannelResult(kSensorRes0Item.classItem, kReasonNotValid);
        // With a property in Ohm, 0.1 kOhm becomes 100 Ohm and 100 mOhm becomes 0.1 Ohm. From here
        // on, number and unit are those of the property.
        value = VALUEUNIT{given.ConvertTo(unit).Val, unit};
    }
    if (IsOnPropList(*s.property, value.Val)) {
        s.stored->SensorRes0 = value;
        *s.changed = 1;
        return ERR_NONE;
    }
    // The checks run on a scratch value.
    float scratch = value.Val;
    // The helper writes only a number. Working on a copy keeps the stored resistance from getting
    // a new number next to its old unit.
    const int clamp = ClampToProgRange(s.changed, &scratch, value.Val, *s.property);
    // Result 0 means that the value is acceptable as given, so it is stored whole, together with
    // its unit.
    if (clamp == 0) {
        s.stored->SensorRes0 = value;
        return ERR_NONE;
    }
    if (clamp != -99)
        return ComposeChannelResult(kSensorRes0Item.classItem, clamp);
    const int snap = AdjustFloatToHigherProp(s.changed, &scratch, value.Val, *s.property);
    // Here scratch may differ from the value asked for. The adjusted number is stored, and the
    // warning tells the caller that it was changed.
    if (snap == 0 || snap == -kReasonToLow) {
        StoreValueUnit(s, s.stored->SensorRes0, VALUEUNIT{scratch, value.Unit});
        return ComposeChannelResult(kSensorRes0Item.classItem, snap);
    }
    // Nothing has been stored at this point, so a leftover warning is turned into an error and
    // only positive reasons are passed on unchanged.
    return ComposeChannelResult(kSensorRes0Item.classItem, snap > 0 ? snap : kReasonNotValid);
}

// The field name appears once and becomes a member pointer, so the value read from the caller's
// record and the field written in the stored one cannot drift apart.
#define AI_MEMBER_SETTER(name, item, field)                                                \
    int32_t SetChannelPropAi##name(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp) \
    {                                                                                      \
        return SetAiMember(item, &P::field, nBoardNo, nChannelNo, AiChnProp);              \
    }

// These items have no side effects: the value must be listed, and it is stored if it differs.
// InputType and ShuntType are written out by hand because other fields depend on them.
AI_MEMBER_SETTER(LPFilterType, kLPFilterTypeItem, LPFilterType)
AI_MEMBER_SETTER(LPFilterOrder, kLPFilterOrderItem, LPFilterOrder)
AI_MEMBER_SETTER(HPFilterType, kHPFilterTypeItem, HPFilterType)
AI_MEMBER_SETTER(HPFilterOrder, kHPFilterOrderItem, HPFilterOrder)
AI_MEMBER_SETTER(IIRFilterType, kIIRFilterTypeItem, IIRFilterType)
AI_MEMBER_SETTER(IIRFilterOrder, kIIRFilterOrderItem, IIRFilterOrder)
AI_MEMBER_SETTER(SensorType, kSensorTypeItem, SensorType)
AI_MEMBER_SETTER(LinearisationTable, kLinearisationTableItem, LinearisationTable)
AI_MEMBER_SETTER(AdcMode, kAdcModeItem, AdcMode)
AI_MEMBER_SETTER(AdcMaxSampleRate, kAdcMaxSampleRateItem, AdcMaxSampleRate)

#undef AI_MEMBER_SETTER

int32_t SetChannelPropAiPowerPeak(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    return SetAiValueUnitMember(kPowerPeakItem, &P::PowerPeak, nBoardNo, nChannelNo, AiChnProp);
}

int32_t SetChannelPropAiPowerContinous(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    return SetAiValueUnitMember(kPowerContinousItem, &P::PowerContinous, nBoardNo, nChannelNo, AiChnProp);
}

int32_t SetChannelPropAiInputType(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    // SetAiMember checks the indices too, but the old input type is read from the record before
    // that call.
    int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    P& stored = Stored(nBoardNo, nChannelNo);
    const uint32_t before = stored.InputType;
    rc = SetAiMember(kInputTypeItem, &P::InputType, nBoardNo, nChannelNo, AiChnProp);
    // Setting the same input type again must not touch the bridge resistance, which may have been
    // chosen separately since then.
    if (rc != ERR_NONE || stored.InputType == before)
        return rc;
    // A new input type brings the bridge resistance its element names.
    const Prop::Property* property =
        FindChannelModeItemProperty(nBoardNo, nChannelNo, CHANNEL_TYPE_AI, kInputTypeItem.key);
    const Prop::Element* element = property ? ElementOf(*property, stored.InputType) : nullptr;
    const Prop::Attribute* bridge = element ? ElementAttribute(*element, "bridgeres") : nullptr;
    // An input type without this attribute marks the resistance as unused, and its setter then
    // answers a warning. SetAiMember has already raised the flag for the new input type.
    stored.BridgeResistance = bridge ? bridge->toFloat() : MarkerFloat(KEYWORD_PARAM_NOT_USED);
    return ERR_NONE;
}

int32_t SetChannelPropAiBridgeResistance(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    const AiSetter s = BeginAiSetter(kBridgeResItem, nBoardNo, nChannelNo, FieldNotUsed<&P::BridgeResistance>);
    if (!s.property)
        return s.rc;
    for (const Prop::Element& element : s.property->elements) {
        // The same input type may be listed several times with different resistances, so the walk
        // goes on after a mismatch. A type listed with 120 and again with 350 accepts either.
        if (element.value != Prop::Attribute(s.stored->InputType))
            continue;
        const Prop::Attribute* bridge = ElementAttribute(element, "bridgeres");
        // The comparison is exact, without rounding or tolerance.
        if (bridge && bridge->toFloat() == AiChnProp.BridgeResistance) {
            StoreChanged(s, s.stored->BridgeResistance, AiChnProp.BridgeResistance);
            return ERR_NONE;
        }
    }
    return ERROR_AI_BRIDGERESISTANCE_NOT_VALID;
}

int32_t SetChannelPropAiShuntType(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    const int32_t rc = SetAiMember(kShuntTypeItem, &P::ShuntType, nBoardNo, nChannelNo, AiChnProp);
    // Warnings also end here, so an unused shunt type leaves the resistance and the range alone.
    if (rc != ERR_NONE)
        return rc;
    // The shunt's resistance follows the type's element.
    P& stored = Stored(nBoardNo, nChannelNo);
    const Prop::Property* property =
        FindChannelModeItemProperty(nBoardNo, nChannelNo, CHANNEL_TYPE_AI, kShuntTypeItem.key);
    const Prop::Element* element = property ? ElementOf(*property, stored.ShuntType) : nullptr;
    const Prop::Attribute* shunt = element ? ElementAttribute(*element, "shuntresistance") : nullptr;
    // Every change of the record raises the channel's flag.
    const VALUEUNIT resistance =
        shunt ? VALUEUNIT{shunt->toFloat(), UNIT_OHM} : VALUEUNIT{MarkerFloat(KEYWORD_PARAM_NOT_USED), UNIT_KEYWORD};
    // This runs even if the type did not change. Setting the same type again thus puts its
    // element's resistance back in place of one chosen separately.
    if (stored.ShuntResistance.Val != resistance.Val || stored.ShuntResistance.Unit != resistance.Unit) {
        stored.ShuntResistance = resistance;
        BoardProps[nBoardNo].channelStates.ai[nChannelNo].Changed = 1;
    }
    // Without a resistance there is no shunt value to apply, so the stored range is left as it is.
    if (!shunt)
        return ERR_NONE;
    // The amplifier range follows the shunt: the current range is applied
    // again and its answer is the setter's.
    return ReapplyStoredAiRange(nBoardNo, nChannelNo);
}

int32_t SetChannelPropAiShuntResistance(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    const AiSetter s =
        BeginAiSetter(kShuntResistanceItem, nBoardNo, nChannelNo, ValueNotUsed<&P::ShuntResistance>);
    if (!s.property)
        return s.rc;
    const Scalar wanted(AiChnProp.ShuntResistance);
    for (const Prop::Element& element : s.property->elements) {
        if (element.value != Prop::Attribute(s.stored->ShuntType))
            continue;
        const Prop::Attribute* shunt = ElementAttribute(element, "shuntresistance");
        // Convertibility is tested first, so a value in another quantity is passed over. The value
        // may be given in any resistance unit and is later stored in that unit.
        if (!shunt || !wanted.IsConvertibleTo(UNIT_OHM) || !(wanted == Scalar(shunt->toFloat(), UNIT_OHM)))
            continue;
        // The current range is applied again before the value is stored;
        // its answer is the setter's.
        const int32_t range = ReapplyStoredAiRange(nBoardNo, nChannelNo);
        // The resistance is stored whatever the range answered, so an error from this setter does
        // not mean that the old value still stands.
        StoreValueUnit(s, s.stored->ShuntResistance, AiChnProp.ShuntResistance);
        return range;
    }
    return ERROR_AI_SHUNTRESISTANCE_NOT_VALID;
}

namespace {

// ---------------------------------------------------------------------------
// String forms

// How an item's text becomes its value.
enum class AiText {
    Name,       // a value name of the item's category
    Float,      // a value name of any category (its index or marker), else "%f"
    Order,      // "%d"
    Unit,       // "Off"/"Auto" as marker, else a number with a valid unit
    WholeUInt,  // a whole unsigned decimal number
};

using AiRecordSetter = int32_t (*)(int, int, BOARD_AI_CHANNEL_PROP);

struct AiStringForm {
    // text decides which member pointer must be set: Name, Order and WholeUInt write through code,
    // Float through number, Unit through valueUnit. ConvertAiText does not test the pointer, so a
    // row that pairs them wrongly would use a null one.
    AiText text;
    int32_t category;               // of AiText::Name
    int32_t notValidCode;           // the text does not convert
    bool (*testFirst)(const P&);    // the stored field answers NOT_USED before the text is read
    int32_t notUsedCode;
    AiRecordSetter setter;
    uint32_t P::*code = nullptr;    // the field the value goes into: one of the three
    float P::*number = nullptr;
    VALUEUNIT P::*valueUnit = nullptr;
};

// The record a string form hands its setter: every word 0 but the units of
// the values with unit, which are "no unit".
P BlankAiRecord()
{
    // The braces set every field to 0. The setter gets a complete record although the text filled
    // in only one field of it.
    P record{};
    record.ShuntResistance.Unit = UNIT_NONE;
    record.PowerPeak.Unit = UNIT_NONE;
    record.PowerContinous.Unit = UNIT_NONE;
    record.SensorRes0.Unit = UNIT_NONE;
    return record;
}

// Converts the text into the form's field of the record; false when it does
// not convert.
bool ConvertAiText(const AiStringForm& form, const char* text, P& record)
{
    switch (form.text) {
    case AiText::Name:
        // An unknown name gives the not-found code, which no property lists.
        record.*form.code = static_cast<uint32_t>(ChannelPropAiValueId(text, form.category));
        return true;
    case AiText::Float: {
        if (!text)
            return false;
        // Names are tried before numbers. A marker such as "Off" is accepted this way, but so is a
        // name of any category, which then counts as its index: "Bridge" would read as 5.
        const int32_t id = ChannelPropAiValueId(text, KEYWORD_FILTER_ALL_GROUPS);
        if (id != KEYWORD_PARAM_NOT_KNOWN) {
            // The detour over uint32_t turns a code with the top bit set into a large positive
            // number instead of a negative one.
            record.*form.number = static_cast<float>(static_cast<uint32_t>(id));
            return true;
        }
        // Only the beginning has to be a number; text after it is ignored, so "100 Hz" reads as
        // 100.
        const auto number = ScanFloatPrefix(text);
        if (!number)
            return false;
        record.*form.number = *number;
        return true;
    }
    case AiText::Order: {
        const auto number = ScanIntPrefix(text);
        if (!number)
            return false;
        // "-1" becomes 4294967295 here, and the setter refuses it unless its property lists that
        // value.
        record.*form.code = static_cast<uint32_t>(*number);
        return true;
    }
    case AiText::Unit: {
        Scalar value;
        if (!ParseValueUnit(&value, text, AiKeywordLookup))
            return false;
        // A marker carries UNIT_KEYWORD and is let through. Any other value needs a unit that
        // makes it a valid quantity.
        if (value.Unit != UNIT_KEYWORD && !value.IsValid())
            return false;
        record.*form.valueUnit = value;
        return true;
    }
    case AiText::WholeUInt: {
        uint32_t number = 0;
        // In contrast to the filter orders, the whole text has to be a number, so "2x" is refused.
        if (!text || !uni::ParseUInt(text, number, 0))
            return false;
        record.*form.code = number;
        return true;
    }
    }
    return false;
}

int32_t SetAiText(const AiStringForm& form, int board, int channel, const char* text)
{
    // With testFirst, an unused field answers its warning even for unreadable text. Without it the
    // text is judged first, so unreadable text gives the not-valid code even when the channel
    // index is wrong.
    if (form.testFirst) {
        const int32_t rc = CheckAiChannel(board, channel);
        if (rc != ERR_NONE)
            return rc;
        // Stored does not check its indices, which is why the channel test above has to come
        // first.
        if (form.testFirst(Stored(board, channel)))
            return form.notUsedCode;
    }
    P record = BlankAiRecord();
    if (!ConvertAiText(form, text, record))
        return form.notValidCode;
    return form.setter(board, channel, record);
}

// Each form becomes a separate plain function with the signature the item table needs. The form is
// bound at compile time, so it must be a constant with static storage.
template <const AiStringForm& Form>
int32_t SetAiItem_Str(int board, int channel, const char* text)
{
    return SetAiText(Form, board, channel, text);
}

// In rows whose testFirst is null, the 0 after it is a filler that is never returned.
constexpr AiStringForm kSetUsed{AiText::Name, ai_category::Used, ERROR_AI_USED_NOT_VALID, nullptr, 0,
                                SetChannelPropAiUsed, &P::Used};
constexpr AiStringForm kSetMode{AiText::Name, ai_category::Mode, ERROR_AI_MODE_NOT_VALID, nullptr, 0,
                                SetChannelPropAiMode, &P::Mode};
// There is no early test here: whether this item is in use depends on LPFilterType, which the
// typed setter checks.
constexpr AiStringForm kSetLPFilterVal{AiText::Float, 0, ERROR_AI_LPFILTER_VAL_NOT_VALID, nullptr, 0,
                                       SetChannelPropAiLPFilterVal, nullptr, &P::LPFilterVal};
constexpr AiStringForm kSetLPFilterType{AiText::Name, ai_category::LPFilterType, ERROR_AI_LPFILTER_TYPE_NOT_VALID,
                                        nullptr, 0, SetChannelPropAiLPFilterType, &P::LPFilterType};
constexpr AiStringForm kSetLPFilterOrder{AiText::Order, 0, ERROR_AI_LPFILTER_ORDER_NOT_VALID, nullptr, 0,
                                         SetChannelPropAiLPFilterOrder, &P::LPFilterOrder};
constexpr AiStringForm kSetHPFilterVal{AiText::Float, 0, ERROR_AI_HPFILTER_VAL_NOT_VALID,
                                       FieldNotUsed<&P::HPFilterVal>, WARNING_AI_HPFILTER_VAL_NOT_USED,
                                       SetChannelPropAiHPFilterVal, nullptr, &P::HPFilterVal};
constexpr AiStringForm kSetHPFilterType{AiText::Name, ai_category::HPFilterType, ERROR_AI_HPFILTER_TYPE_NOT_VALID,
                                        nullptr, 0, SetChannelPropAiHPFilterType, &P::HPFilterType};
constexpr AiStringForm kSetHPFilterOrder{AiText::Order, 0, ERROR_AI_HPFILTER_ORDER_NOT_VALID, nullptr, 0,
                                         SetChannelPropAiHPFilterOrder, &P::HPFilterOrder};
constexpr AiStringForm kSetIIRFilterVal{AiText::Float, 0, ERROR_AI_IIRFILTER_VAL_NOT_VALID, nullptr, 0,
                                        SetChannelPropAiIIRFilterVal, nullptr, &P::IIRFilterVal};
constexpr AiStringForm kSetIIRFilterType{AiText::Name, ai_category::IIRFilterType,
                                         ERROR_AI_IIRFILTER_TYPE_NOT_VALID, nullptr, 0, SetChannelPropAiIIRFilterType,
                                         &P::IIRFilterType};
constexpr AiStringForm kSetIIRFilterOrder{AiText::Order, 0, ERROR_AI_IIRFILTER_ORDER_NOT_VALID, nullptr, 0,
                                          SetChannelPropAiIIRFilterOrder, &P::IIRFilterOrder};
constexpr AiStringForm kSetInputType{AiText::Name, ai_category::InputType, ERROR_AI_INPUTTYPE_NOT_VALID, nullptr, 0,
                                     SetChannelPropAiInputType, &P::InputType};
constexpr AiStringForm kSetBridgeRes{AiText::Float, 0, ERROR_AI_BRIDGERESISTANCE_NOT_VALID,
                                     FieldNotUsed<&P::BridgeResistance>, WARNING_AI_BRIDGERESISTANCE_NOT_USED,
                                     SetChannelPropAiBridgeResistance, nullptr, &P::BridgeResistance};
constexpr AiStringForm kSetShuntType{AiText::Name, ai_category::ShuntType, ERROR_AI_SHUNTTYPE_NOT_VALID, nullptr, 0,
                                     SetChannelPropAiShuntType, &P::ShuntType};
// The two null pointers skip code and number, so that the last member pointer lands in valueUnit.
constexpr AiStringForm kSetShuntResistance{AiText::Unit, 0, ERROR_AI_SHUNTRESISTANCE_NOT_VALID,
                                           ValueNotUsed<&P::ShuntResistance>, WARNING_AI_SHUNTRESISTANCE_NOT_USED,
                                           SetChannelPropAiShuntResistance, nullptr, nullptr, &P::ShuntResistance};
constexpr AiStringForm kSetPowerPeak{AiText::Unit, 0, ERROR_AI_POWERPEAK_NOT_VALID, ValueNotUsed<&P::PowerPeak>,
                                     WARNING_AI_POWERPEAK_NOT_USED, SetChannelPropAiPowerPeak, nullptr, nullptr,
                                     &P::PowerPeak};
constexpr AiStringForm kSetPowerContinous{AiText::Unit, 0, ERROR_AI_POWERCONTINOUS_NOT_VALID,
                                          ValueNotUsed<&P::PowerContinous>, WARNING_AI_POWERCONTINOUS_NOT_USED,
                                          SetChannelPropAiPowerContinous, nullptr, nullptr, &P::PowerContinous};
constexpr AiStringForm kSetSensorType{AiText::Name, ai_category::SensorType, ERROR_AI_SENSORTYPE_NOT_VALID, nullptr, 0,
                                      SetChannelPropAiSensorType, &P::SensorType};
constexpr AiStringForm kSetLinearisationTable{AiText::Name, ai_category::LinearisationTable,
                                              ERROR_AI_LINEARISATIONTABLE_NOT_VALID, nullptr, 0,
                                              SetChannelPropAiLinearisationTable, &P::LinearisationTable};
constexpr AiStringForm kSetSensorRes0{AiText::Unit, 0, ERROR_AI_SENSORRES0_NOT_VALID, ValueNotUsed<&P::SensorRes0>,
                                      WARNING_AI_SENSORRES0_NOT_USED, SetChannelPropAiSensorRes0, nullptr, nullptr,
                                      &P::SensorRes0};
// The two ADC items take digits and not names; the value is then checked against the property's
// list like any other.
constexpr AiStringForm kSetAdcMode{AiText::WholeUInt, 0, ERROR_AI_ADCMODE_NOT_VALID, nullptr, 0,
                                   SetChannelPropAiAdcMode, &P::AdcMode};
constexpr AiStringForm kSetAdcMaxSampleRate{AiText::WholeUInt, 0, ERROR_AI_ADCMAXSAMPLERATE_NOT_VALID, nullptr, 0,
                                            SetChannelPropAiAdcMaxSampleRate, &P::AdcMaxSampleRate};

// After the sensor resistance the current range is applied again; the
// item answers the resistance's own answer.
int32_t SetChannelPropAiSensorRes0_Str(int board, int channel, const char* text)
{
    // A warning (a negative code) counts as accepted below, because the setter may have stored an
    // adjusted resistance.
    const int32_t rc = SetAiText(kSetSensorRes0, board, channel, text);
    // A refused resistance changed nothing the range depends on.
    if (rc <= 0 && CheckAiChannel(board, channel) == ERR_NONE)
        ReapplyStoredAiRange(board, channel);
    return rc;
}

int32_t SetChannelPropAiMode_Str(int board, int channel, const char* text)
{
    return SetAiText(kSetMode, board, channel, text);
}

// ---------------------------------------------------------------------------
// Limit monitor

struct LimitMonitorPlace {
    // One place describes how to reach the monitor of a channel: the clock source to select, the
    // device address on that bus, and the commands and limit registers for each polarity.
    uint32_t clockSource;
    uint32_t address;
    uint32_t commandPositive, commandNegative;
    uint32_t limitPositive, limitNegative;  // low register; the high one follows
};

bool FindLimitMonitor(int channel, int polarity, LimitMonitorPlace& place)
{
    // Polarity 1 is positive and 2 negative. The place is left untouched when the answer is false.
    if (channel < 0 || channel > 7 || (polarity != 1 && polarity != 2))
        return false;
    // Bit 1 of the channel selects the device: channels 0, 1, 4 and 5 use address 0x42, channels
    // 2, 3, 6 and 7 use 0x44. Channel 6, for example, has clock source 0x100000, address 0x44 and
    // positive limits from register 10.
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
    // The function name is kept as a pointer and not copied, so it must outlive the object; the
    // callers pass literals.
    I2CSteps(int board, const char* function) : m_board(board), m_function(function) {}

    bool Write(uint32_t byte, bool start, bool stop)
    {
        int32_t rc;
        // If both flags were set, start would win and no stop would be sent. The callers set at
        // most one of them.
        if (start)
            rc = VantI2C_WriteStartNoStop(m_board, byte);
        else if (stop)
            rc = VantI2C_WriteNoStartStop(m_board, byte);
        else
            rc = VantI2C_WriteNoStartNoStop(m_board, byte);
        return Note(rc);
    }

    bool Read(int& byte, bool stop)
    {
        // A read sends no start of its own. The address written just before has opened the
        // transfer, and stop must be set on the last byte.
        const int32_t rc = stop ? VantI2C_ReadNoStartStop(m_board, &byte) : VantI2C_ReadNoStartNoStop(m_board, &byte);
        return Note(rc);
    }

    int32_t result() const { return m_result; }

private:
    bool Note(int32_t rc)
    {
        LogResultCode(rc, s_SourceTag, m_function);
        // The first error is kept, so a later success cannot hide it. The callers ignore the
        // returned bool, and the sequence runs on to its last stop after a failed step.
        m_result = CombineResultsKeepFirstError(m_result, rc);
        return rc == ERR_NONE;
    }

    int m_board;
    const char* m_function;
    int32_t m_result = ERR_NONE;
};

} // namespace

int32_t ReadLimitMonitorADC(int board, int channel, int polarity, int* raw)
{
    if (!raw)
        return ERR_PARAM_INVALID;
    LimitMonitorPlace place{};
    const bool known = FindLimitMonitor(channel, polarity, place);
    // The clock source is set even for an unknown channel or polarity, using the first bus. A
    // failure of the bus is therefore reported before the bad argument.
    if (I2C_SetChnClkSource(board, known ? place.clockSource : 0x10000u) != ERR_NONE)
        return kI2CInvalidBusCode;
    if (!known)
        return ERR_INTERNAL_ERROR;
    const uint32_t command = polarity == 1 ? place.commandPositive : place.commandNegative;
    I2CSteps steps(board, "ReadLimitMonitorADC");
    int configuration = 0, high = 0, low = 0;
    // Register 2 is selected with a write, then the device is addressed again at address + 1 to
    // read one byte. This saves the configuration, which the command below overwrites.
    steps.Write(place.address, true, false);
    steps.Write(2, false, true);
    steps.Write(place.address + 1, true, false);
    steps.Read(configuration, true);
    steps.Write(place.address, true, false);
    steps.Write(2, false, false);
    steps.Write(command, false, true);
    // The device gets 25 ms after the command before register 0 is read.
    LimitMonitorHooks().sleepMs(25);
    steps.Write(place.address, true, false);
    steps.Write(0, false, true);
    steps.Write(place.address + 1, true, false);
    // The high byte arrives first, and only its lower four bits count: 0x1A followed by 0x34 gives
    // 0xA34.
    steps.Read(high, false);
    steps.Read(low, true);
    LimitMonitorHooks().sleepMs(10);
    // The saved configuration goes back into register 2, so the measurement leaves the monitor set
    // as it was found.
    steps.Write(place.address, true, false);
    steps.Write(2, false, false);
    steps.Write(static_cast<uint32_t>(configuration), false, true);
    *raw = ((high & 0x0F) << 8) | (low & 0xFF);
    // raw is written even if a step failed, so a caller must look at the result before using it.
    return steps.result();
}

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
    const uint32_t first = polarity == 1 ? place.limitPositive : place.limitNegative;
    // The order has to match the registers: the low limit comes first and the high limit directly
    // after it. For channel 2 with positive polarity these are registers 10 and 11.
    int* const outputs[] = {lowLimit, highLimit};
    for (uint32_t i = 0; i < 2; ++i) {
        // Each limit is a full transfer of its own: select the register, address the device for
        // reading, then take two bytes, high byte first. The result is cut to 12 bits like the
        // measured value.
        int high = 0, low = 0;
        steps.Write(place.address, true, false);
        steps.Write(first + i, false, true);
        steps.Write(place.address + 1, true, false);
        steps.Read(high, false);
        steps.Read(low, true);
        *outputs[i] = ((high << 8) & 0xFFF) | (low & 0xFF);
    }
    return steps.result();
}

namespace {

void SleepForLimitMonitor(uint32_t ms) { uni::SleepMs(ms); }

// The scaled getters go through these pointers, so a replacement can stand in for the hardware.
// The delays in ReadLimitMonitorADC come from here as well.
LimitMonitorAccess g_limitMonitor{ReadLimitMonitorADC, ReadLimitMonitorLimit, SleepForLimitMonitor};

} // namespace

// The reference is to the live object and there is no lock, so hooks should be changed only while
// nothing reads the monitor. LimitMonitorAccessDefaults puts the built-in functions back.
LimitMonitorAccess& LimitMonitorHooks() { return g_limitMonitor; }

void LimitMonitorAccessDefaults()
{
    g_limitMonitor = LimitMonitorAccess{ReadLimitMonitorADC, ReadLimitMonitorLimit, SleepForLimitMonitor};
}

int32_t ReadLimitMonitorScale(int board, int channel, LimitMonitorScale* scale)
{
    int32_t lowVoltage = 0, highVoltage = 0;
    const int32_t table = Get_HighLowValues(board, &lowVoltage, &highVoltage);
    LogResultCode(table, s_SourceTag, "Get_HighLowValues");
    int32_t posLow = 0, posHigh = 0, negLow = 0, negHigh = 0;
    // This is read even if the first call failed, so that the log shows both results. When both
    // fail, the voltage table's error is the one returned.
    const int32_t calibration = Get_LMonCalValues(board, channel, &posLow, &posHigh, &negLow, &negHigh);
    LogResultCode(calibration, s_SourceTag, "Get_LMonCalValues");
    if (table > 0)
        return table;
    if (calibration > 0)
        return calibration;
    // Both polarities are scaled with the positive pair; the negative pair
    // is read and left unused (see api/orvan_api/README.md).
    if (lowVoltage == highVoltage || posLow == posHigh)
        return ERR_INVALID_VALUE;
    // With 0 and 10 for the voltages and 100 and 1100 for the codes, the slope is -1000 / -10 =
    // 100 codes per volt and the code at zero is 1100 - 10 * 100 = 100. Equal voltages would
    // divide by zero here, equal codes later in ScaleLimitMonitorCode.
    scale->g = (static_cast<double>(posLow) - posHigh) / (static_cast<double>(lowVoltage) - highVoltage);
    scale->o = posHigh - highVoltage * scale->g;
    // This may be a negative code. The getters pass it on as their own answer although they have
    // set a result.
    return calibration;
}

int32_t ScaleLimitMonitorCode(const LimitMonitorScale& scale, int code, int32_t* value)
{
    // The fraction is dropped towards zero: with slope 100 and zero code 100, code 650 is 5.5 and
    // gives 5, and -5.5 would give -5.
    const double volts = std::trunc((code - scale.o) / scale.g);
    // The range is tested before the conversion, because casting a double outside the int32_t
    // range is undefined. On failure value is not written.
    if (!std::isfinite(volts) || volts < static_cast<double>(INT32_MIN) || volts > static_cast<double>(INT32_MAX))
        return ERR_INVALID_VALUE;
    *value = static_cast<int32_t>(volts);
    return ERR_NONE;
}

namespace {

// Raw input of the limit monitor, "%X".
template <int Polarity>
int32_t GetLimitMonitorInput_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    // Here the unused mark in Used stands for the whole channel, and the hardware is not accessed.
    if (IsParamNotUsed(Stored(board, channel).Used))
        return WARNING_AI_USED_NOT_USED;
    int raw = 0;
    const int32_t read = ReadLimitMonitorADC(board, channel, Polarity, &raw);
    // Only positive codes are errors; after a negative one the value read is still formatted.
    if (read > 0) {
        LogResultCode(read, s_SourceTag, Polarity == 1 ? "GetInputPos_Str" : "GetInputNeg_Str");
        return read;
    }
    char text[16];
    // The code is at most 0xFFF, so three hexadecimal digits are the longest result. There is no
    // prefix and no leading zero.
    FormatString(text, sizeof text, "%X", static_cast<unsigned>(raw));
    result = text;
    return ERR_NONE;
}

// The raw input of the limit monitor in volts, "%G".
template <int Polarity>
int32_t GetLimitMonitorInputScaled_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    if (IsParamNotUsed(Stored(board, channel).Used))
        return WARNING_AI_USED_NOT_USED;
    int raw = 0;
    // Reading goes through the hook, so a replaced monitor also feeds this getter.
    const int32_t read = LimitMonitorHooks().readAdc(board, channel, Polarity, &raw);
    if (read > 0) {
        LogResultCode(read, s_SourceTag, "GetInputScaled_Str");
        return read;
    }
    LimitMonitorScale scale;
    const int32_t answer = ReadLimitMonitorScale(board, channel, &scale);
    if (answer > 0)
        return answer;
    int32_t value = 0;
    const int32_t scaled = ScaleLimitMonitorCode(scale, raw, &value);
    if (scaled != ERR_NONE)
        return scaled;
    char text[32];
    // The scaled value is already a whole number. %G switches to exponent form from 1000000 on.
    FormatString(text, sizeof text, "%G", static_cast<double>(value));
    result = text;
    return answer;
}

// The two limits of the limit monitor in volts, "%G..%G".
template <int Polarity>
int32_t GetLimitMonitorLimitsScaled_Str(int board, int channel, std::string& result)
{
    int low = 0, high = 0;
    // The channel is not checked before this call; the built-in reader itself refuses channels
    // outside 0 to 7. Neither is the Used mark consulted.
    const int32_t read = LimitMonitorHooks().readLimit(board, channel, Polarity, &low, &high);
    if (read > 0) {
        LogResultCode(read, s_SourceTag, "GetLimitsScaled_Str");
        return read;
    }
    LimitMonitorScale scale;
    const int32_t answer = ReadLimitMonitorScale(board, channel, &scale);
    if (answer > 0)
        return answer;
    int32_t lowValue = 0, highValue = 0;
    int32_t scaled = ScaleLimitMonitorCode(scale, low, &lowValue);
    // The second limit is scaled only after the first has succeeded, and result is set only when
    // both are there, so the caller never sees half a pair.
    if (scaled == ERR_NONE)
        scaled = ScaleLimitMonitorCode(scale, high, &highValue);
    if (scaled != ERR_NONE)
        return scaled;
    char text[64];
    FormatString(text, sizeof text, "%G..%G", static_cast<double>(lowValue), static_cast<double>(highValue));
    result = text;
    return answer;
}

// ---------------------------------------------------------------------------
// Scan descriptors

// The entries of the channels in the board's scan layout (version 1 or 2);
// version 1 cannot describe the 24-bit values of the dLV boards.
template <int Version>
int32_t GetScanDescriptorAI(const TARGETINFO& target, const TARGETINFO& subTarget, const char*, std::string& sval)
{
    // A descriptor covers the channels of one board, so a request for all boards is refused, and
    // so is one for the channel group.
    if (target.index == INDEX_ALL_BOARDS || subTarget.index == INDEX_CHANNEL_GROUP)
        return ERR_TARGET_UNKNOWN;
    std::vector<int> channels;
    // The table passes this item its targets unexpanded. The channel list is expanded here because
    // all channels go into a single descriptor.
    const int32_t rc = ExpandChannelListAI(&channels, target.index, subTarget.index);
    if (rc != ERR_NONE)
        return rc;
    return WriteChannelScanDescriptor(target.index, CHANNEL_TYPE_AI, channels, Version, true, sval);
}

// ---------------------------------------------------------------------------
// The AI family target

constexpr ItemModes kAiModes{EXPAND_LIST, ExpandIndexList, EXPAND_LIST, ExpandChannelListAI};

// Turns a string form into a table operation. kAiModes lets the item be addressed with lists of
// boards and channels, while the function itself handles one pair.
template <const AiStringForm& Item>
constexpr SetOperation AiSet()
{
    return OperationByIndex<const char*>(SetAiItem_Str<Item>, kAiModes);
}

template <AiRender Render>
constexpr GetOperation AiGet()
{
    return OperationByIndex<std::string&>(GetAiItem_Str<Render>, kAiModes);
}

// The counterpart for getters that take their indices without the list expansion of kAiModes.
constexpr GetOperation PassGet(int32_t (*handler)(int, int, std::string&))
{
    return OperationByIndex<std::string&>(handler, kPassModes);
}

} // namespace

// A row holds the set operation, the get operation and the item's name; an empty SetOperation
// makes the item read-only. Items with follow-up work, such as SensorRes0, point to their own text
// function instead of AiSet. kItemTableEnd has to stay last.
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
    ItemRow(OperationByIndex<const char*>(SetChannelPropAiSensorRes0_Str, kAiModes), AiGet<kSensorRes0>(), "SensorRes0"),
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

int32_t GetPowerChannelList(std::vector<int>* list, int board, int channel)
{
    // The request is expanded in full and then reduced to channels 4 to 7, so 2, 3, 4, 5 leaves 4,
    // 5. The caller's earlier contents are dropped, and a null list asks for the code alone.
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

// Channels 4 to 7 map to 0 to 3; -1 marks a channel without a power index and must not be used as
// one.
int PowerChannelIndex(int channel) { return channel >= 4 && channel <= 7 ? channel - 4 : -1; }

pugi::xml_node GetAIChannelCalNode(int board, int channel)
{
    // The board object must exist, since it is used without a test. A board without base
    // calibration, or without an entry for the channel, gives an empty node that tests false.
    const pugi::xml_node cal = OrvanBoardMgr::Instance().getBoard(board)->getBaseCalNode();
    if (!cal)
        return pugi::xml_node();
    const std::string name = "AI" + std::to_string(channel);
    return cal.child(name.c_str());
}
