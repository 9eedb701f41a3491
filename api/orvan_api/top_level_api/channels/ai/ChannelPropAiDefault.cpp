/*
 * Rebuilds a channel's live settings record from the property model for one measurement mode. A
 * table of field references first gives each listed field its property's default or the not-used
 * marker. The steps after it fill the settings that depend on others: bridge resistance from the
 * input type, range and its unit, excitation from the range unit, and shunt resistance from the
 * shunt type. These steps read back what earlier ones stored in BoardProps, so their order
 * matters. The hardware range and the change flag come last, once the record is complete.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

// The default state of an analog input channel for a measurement mode: what
// the mode's properties in the board's property model give as defaults,
// PARAM_NOT_USED for every setting the mode does not describe.

#include "ChannelPropAi.h"
#include "ChannelPropAiGet.h"

#include "ApiErrorCodes.h"
#include "Board.h"
#include "logging.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

using P = BOARD_AI_CHANNEL_PROP;

// Used for the fields that carry a unit; they are written as a whole VALUEUNIT instead of going
// through Assign.
constexpr float kNotUsedFloat = MarkerFloat(KEYWORD_PARAM_NOT_USED);

// One record field the defaults fill: an integer, a float or a value with
// unit (exactly one pointer set), and the item whose property gives its
// default (null: none does).
struct AiDefaultFieldRef {
    // The pointers aim into the live BoardProps record, so the Assign methods change the channel
    // at once although they are const.
    uint32_t* pUint = nullptr;
    float* pFloat = nullptr;
    VALUEUNIT* pValueUnit = nullptr;
    const char* pszItem = nullptr;

    // An integer stored in a float field keeps 24 significant bits, so large values are rounded:
    // 16777217 becomes 16777216.
    void Assign(uint32_t v) const
    {
        if (pUint)
            *pUint = v;
        else if (pFloat)
            *pFloat = static_cast<float>(v);
        else if (pValueUnit)
            *pValueUnit = VALUEUNIT{static_cast<float>(v), UNIT_KEYWORD};
    }
    // An integer field takes the truncated value, so a default of 2.9 is stored as 2.
    void AssignFloat(float f) const
    {
        if (pUint)
            *pUint = TruncatedUnsigned(f);
        else if (pFloat)
            *pFloat = f;
        else if (pValueUnit)
            *pValueUnit = VALUEUNIT{f, UNIT_KEYWORD};
    }
    void AssignValueUnit(const VALUEUNIT& v) const
    {
        if (pUint)
            *pUint = TruncatedUnsigned(v.Val);
        else if (pFloat)
            *pFloat = v.Val;
        else if (pValueUnit)
            *pValueUnit = v;
    }

private:
    // Truncation toward zero, held to the unsigned range (NaN gives 0).
    static uint32_t TruncatedUnsigned(float f)
    {
        // The comparison is negated on purpose: every ordering comparison with NaN is false, so a
        // test for f <= 0 would let NaN through to the cast, where the result is undefined.
        if (!(f > 0.0f))
            return 0;
        // The bound is 2^32, because the largest uint32 has no exact float form and would round up
        // to it. The largest float below it, 4294967040, still converts exactly.
        if (f >= 4294967296.0f)
            return std::numeric_limits<uint32_t>::max();
        return static_cast<uint32_t>(f);
    }
};

// The unit code a property's "Unit" attribute names, when it has one.
std::optional<UnitCode> PropertyUnit(const Prop::Property& property)
{
    // The attribute name is matched without regard to case. A missing attribute gives nullopt,
    // which lets callers keep the unit they already have.
    const Prop::Attribute* unit = Prop::findAttributeNoCase(property.attributes, "Unit");
    if (!unit)
        return std::nullopt;
    return UnitCodeFromName(unit->toString());
}

// The first property, in key order, whose "Default" names an existing
// element; the element is returned with the property.
struct DefaultOf {
    const Prop::Property* property = nullptr;
    const Prop::Element* element = nullptr;
};

// The result points into the given map, so the map must outlive it. The callers hold the collected
// map in a local variable for that reason; passing a temporary would leave dangling pointers.
DefaultOf FirstUsableDefault(const Prop::PropertyMap& properties)
{
    for (const auto& [key, property] : properties) {
        const Prop::Attribute* index = Prop::findAttributeNoCase(property.attributes, "Default");
        if (!index)
            continue;
        const uint32_t at = index->toUInt32();
        // A default index past the end disqualifies only this property, and the search goes on.
        // With three elements, Default 2 picks the last one and Default 3 is skipped.
        if (at < property.elements.size())
            return {&property, &property.elements[at]};
    }
    // Both pointers stay null, which callers test through property.
    return {};
}

void DefaultFromElement(const AiDefaultFieldRef& row, const Prop::Element& element, LogScope& scope)
{
    switch (element.value.type()) {
    case Prop::Attribute::None:
        row.Assign(kParamNotUsed);
        break;
    case Prop::Attribute::UInt32:
        row.Assign(element.value.toUInt32());
        break;
    case Prop::Attribute::Float:
        row.AssignFloat(element.value.toFloat());
        break;
    case Prop::Attribute::WithUnit:
        break;
    default:
        // A value that is neither an integer nor a float, such as a span, cannot fill a single
        // field, so the setting counts as not used. Its type code is written to the debug log.
        row.Assign(kParamNotUsed);
        if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
            char text[64];
            FormatString(text, sizeof text, " uint32 vv.GetValueType() = 0x%08X,",
                         static_cast<unsigned>(element.value.type()));
            ORVAN_LOG_IN(scope, LOG_LEVEL_DEBUG, text);
        }
        break;
    }
}

} // namespace

// Only Mode is read from AiChnProp; its other fields are ignored and replaced in the live record
// by the mode's defaults.
int32_t SetChannelPropAiDefault(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
        args.Append(" BOARD_AI_CHANNEL_PROP AiChnProp = {...},");
    }
    ORVAN_LOG_SCOPE("SetChannelPropAiDefault", args.c_str());
    const int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    const Prop::Board* model = GetBoardModel(nBoardNo);
    const char* mode = ChannelPropAiValueName(AiChnProp.Mode, ai_category::Mode);
    const Prop::PropertyMap* group =
        mode && *mode ? Prop::getChannelModeProperties(model, nChannelNo, CHANNEL_TYPE_AI, mode) : nullptr;
    // An unknown mode value yields an empty name and ends here as well. Nothing has been written
    // yet, so the channel keeps its former settings and its change flag is not raised.
    if (!group) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Mode not found");
        return -1;
    }

    P& p = BoardProps[nBoardNo].channels.ai[nChannelNo];
    p.Mode = AiChnProp.Mode;

    // Rows without an item are reset to the not-used marker, so nothing of the previous mode
    // survives in them. Several get their real value further down, because it depends on another
    // setting or on a property found by prefix.
    const AiDefaultFieldRef rows[] = {
        {.pFloat = &p.BridgeResistance},
        {.pUint = &p.LPFilterOrder, .pszItem = "lpfilter_order"},
        {.pUint = &p.LPFilterType, .pszItem = "lpfilter_type"},
        {.pFloat = &p.LPFilterVal, .pszItem = "lpfilter_val"},
        {.pUint = &p.HPFilterOrder, .pszItem = "hpfilter_order"},
        {.pUint = &p.HPFilterType, .pszItem = "hpfilter_type"},
        {.pFloat = &p.HPFilterVal, .pszItem = "hpfilter_val"},
        {.pUint = &p.IIRFilterOrder, .pszItem = "iirfilter_order"},
        {.pUint = &p.IIRFilterType, .pszItem = "iirfilter_type"},
        {.pFloat = &p.IIRFilterVal, .pszItem = "iirfilter_val"},
        {.pFloat = &p.InputOffset},
        {.pUint = &p.InputType, .pszItem = "InputType"},
        {.pFloat = &p.RangeMax},
        {.pFloat = &p.RangeMin},
        {.pUint = &p.RangeUnit},
        {.pFloat = &p.Excitation.Val},
        {.pUint = &p.Excitation.Unit},
        {.pUint = &p.ShuntType, .pszItem = "shunttype"},
        {.pValueUnit = &p.PowerPeak, .pszItem = "powerpeak"},
        {.pValueUnit = &p.PowerContinous, .pszItem = "powercontinous"},
        {.pValueUnit = &p.ShuntResistance},
        {.pUint = &p.SensorType, .pszItem = "SensorType"},
        {.pUint = &p.LinearisationTable, .pszItem = "LinearisationTable"},
        {.pValueUnit = &p.SensorRes0, .pszItem = "SensorRes0"},
        {.pUint = &p.AdcMode, .pszItem = "adcmode"},
        {.pUint = &p.AdcMaxSampleRate, .pszItem = "adcmaxsamplerate"},
        {.pUint = &p.Reserved},
    };
    for (const AiDefaultFieldRef& row : rows) {
        if (!row.pszItem) {
            if (row.pValueUnit)
                row.AssignValueUnit(VALUEUNIT{kNotUsedFloat, UNIT_KEYWORD});
            else
                row.Assign(kParamNotUsed);
            continue;
        }
        const Prop::Element element = Prop::copyDefaultElement(group, row.pszItem);
        // Plain integer and float fields are converted according to the element's own type; fields
        // with a unit continue below, since their unit has to be fetched separately.
        if (!row.pValueUnit) {
            DefaultFromElement(row, element, orvanLogScope);
            continue;
        }
        // The unit belongs to the property and not to its element, hence the second lookup. An
        // element of 2 under a property whose Unit maps to UNIT_OHM is stored as {2, UNIT_OHM};
        // without a Unit attribute the code is UNIT_KEYWORD.
        const Prop::Property* property = Prop::findProperty(group, row.pszItem);
        const UnitCode unit = property ? PropertyUnit(*property).value_or(UNIT_KEYWORD) : UNIT_KEYWORD;
        if (element.value.type() == Prop::Attribute::None)
            row.AssignValueUnit(VALUEUNIT{kNotUsedFloat, UNIT_KEYWORD});
        else
            row.AssignValueUnit(VALUEUNIT{element.value.toFloat(), unit});
    }

    // Replaces the marker the loop left here, so that the quantity test further down works on a
    // real unit code even when the range property names no unit.
    p.RangeUnit = UNIT_NONE;
    if (const Prop::AttributeList* attributes = Prop::getDefaultElementAttributes(group, "InputType"))
        if (const Prop::Attribute* bridge = Prop::findAttributeNoCase(*attributes, "bridgeres"))
            p.BridgeResistance = bridge->toFloat();
    // Zero is a real value here, not the marker, so the offset counts as a setting in use, for
    // instance when a backup is restored.
    p.InputOffset = 0.0f;

    // The range: the first "range ..." property with a usable default.
    const Prop::PropertyMap ranges =
        Prop::collectChannelModeProperties(model, nChannelNo, CHANNEL_TYPE_AI, mode, "range ");
    // Without a usable range, RangeMax and RangeMin keep the marker from the loop, and the
    // excitation step below is then skipped.
    if (const DefaultOf range = FirstUsableDefault(ranges); range.property) {
        const Prop::Attribute& value = range.element->value;
        if (value.type() == Prop::Attribute::Float || value.type() == Prop::Attribute::Span) {
            // The pair arrives with the upper bound first; swapping the names would turn the range
            // upside down.
            const auto [upper, lower] = value.getRange();
            p.RangeMax = upper;
            p.RangeMin = lower;
        } else {
            // No less-than or greater-than comparison with NaN holds, so this range cannot pass
            // for a real pair of limits.
            p.RangeMax = p.RangeMin = std::numeric_limits<float>::quiet_NaN();
        }
        if (const auto unit = PropertyUnit(*range.property))
            p.RangeUnit = *unit;
    }

    // The excitation follows the range: a bridge or resistance range is fed
    // by a current or a voltage of its own property, any other range by the
    // first "Excitation ..." property with a usable default.
    if (!IsParamNotUsed(p.RangeMax)) {
        // UNIT_NONE doubles as the sign that the range calls for no particular excitation, which
        // selects the prefix search further down.
        UnitCode excitationUnit = UNIT_NONE;
        // Only the quantity part of the unit code is compared. Resistance and mV/mA ranges lead to
        // a current, mV/V ranges to a voltage.
        switch (p.RangeUnit & UNIT_QUANTITY_MASK) {
        case UNIT_MV_PER_MA:
        case UNIT_OHM:
            excitationUnit = 0x00021003u;  // mA
            break;
        case UNIT_MV_PER_V:
            excitationUnit = UNIT_VOLT;
            break;
        default:
            break;
        }
        if (excitationUnit != UNIT_NONE) {
            // The property is addressed by its full key, including the unit name in single quotes,
            // for example Excitation Unit='mA'. The spelling has to match the key in the model
            // exactly as it is built here.
            const std::string key = std::string("Excitation Unit='") + UnitCodeToName(excitationUnit) + "'";
            const Prop::Element element = Prop::copyDefaultElement(group, key);
            // When this property gives no default, the excitation stays not used; there is no
            // fallback to a property with another unit.
            if (element.value.type() != Prop::Attribute::None) {
                p.Excitation.Val = element.value.toFloat();
                p.Excitation.Unit = excitationUnit;
            }
        } else {
            const Prop::PropertyMap excitations =
                Prop::collectChannelModeProperties(model, nChannelNo, CHANNEL_TYPE_AI, mode, "Excitation ");
            if (const DefaultOf excitation = FirstUsableDefault(excitations); excitation.property) {
                p.Excitation.Val = excitation.element->value.toFloat();
                if (const auto unit = PropertyUnit(*excitation.property))
                    p.Excitation.Unit = *unit;
            }
        }
    }

    // The shunt's resistance is the one its type names.
    if (const Prop::Property* shunt = Prop::findProperty(group, "shunttype")) {
        // Looks up the shunt type the table loop has just stored, so it must run after that loop.
        // If the type is not among the elements, or its element has no "shuntresistance", the
        // resistance keeps the not-used marker.
        const int32_t index = Prop::indexOfElement(shunt->elements, Prop::Attribute(p.ShuntType));
        if (index >= 0) {
            const Prop::Element& element = shunt->elements[static_cast<size_t>(index)];
            if (const Prop::Attribute* r = Prop::findAttributeNoCase(element.attributes, "shuntresistance"))
                p.ShuntResistance = VALUEUNIT{r->toFloat(), UNIT_OHM};
        }
    }

    // The hardware range fields follow the defaults; the answer is not used.
    CalculateRangeForHW(nBoardNo, nChannelNo);
    // Raised only after the last field is written, so whoever acts on the flag finds the new
    // mode's settings together.
    BoardProps[nBoardNo].channelStates.ai[nChannelNo].Changed = 1;
    return ERR_NONE;
}
