/*
 * Fills a board's settings record from the defaults of its property model and applies the routing
 * that goes with its role. Values the model does not give are stored as a not-used marker, so a
 * board without a model still ends with a defined record. The loader writes the shared BoardProps
 * entry directly, whereas SetDefaultAcqCtrl sends its values through the string items. That
 * function reads role, trigger and clock back as text, so these must be stored before it is
 * called.
 */
#include "AcqPropDefaults.h"

#include "AcquisitionProp.h"
#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "Board.h"
#include "ChannelPropSupport.h"
#include "KeywordTable.h"
#include "PropertyXMLReaders.h"
#include "PropertyXMLSupport.h"
#include "Scalar.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

#include <strings.h>

#include <cstdio>
#include <ctime>
#include <string>

ORVAN_SOURCE_TAG();

namespace {

constexpr uint32_t kNotUsed = static_cast<uint32_t>(KEYWORD_PARAM_NOT_USED);
// The marker 0x7FFFFC00 is 2147482624, a multiple of 128, which is the step between floats of this
// size, so the conversion keeps it exact.
constexpr float kNotUsedFloat = static_cast<float>(KEYWORD_PARAM_NOT_USED);

Prop::Attribute NotUsed(DefaultKind kind)
{
    switch (kind) {
    case DefaultKind::Whole: return Prop::Attribute(kNotUsed);
    case DefaultKind::Float: return Prop::Attribute(kNotUsedFloat);
    case DefaultKind::WithUnit: break;
    }
    return Prop::Attribute(Scalar(kNotUsedFloat, UNIT_NONE));
}

// "Default" is a position in the element list and not the value itself: with the elements 10, 20
// and 40 a "Default" of 2 yields 40, while 3 or -1 yields the not-used marker.
Prop::Attribute PropertyDefault(const Prop::Property* property, DefaultKind kind)
{
    if (!property)
        return NotUsed(kind);
    const Prop::Attribute* index = Prop::getAttribute(&property->attributes, "Default");
    if (!index || property->elements.empty() || !index->isNumeric())
        return NotUsed(kind);
    const int32_t at = index->toInt();
    if (at < 0 || static_cast<size_t>(at) >= property->elements.size())
        return NotUsed(kind);
    const Prop::Attribute& element = property->elements[static_cast<size_t>(at)].value;
    switch (kind) {
    case DefaultKind::Whole: return Prop::Attribute(element.toUInt32());
    case DefaultKind::Float: return Prop::Attribute(element.toFloat());
    case DefaultKind::WithUnit: break;
    }
    // An element that carries its own unit is returned as it stands; a bare number takes the unit
    // named by the property's "Unit" attribute.
    if (element.type() == Prop::Attribute::WithUnit)
        return element;
    const Prop::Attribute* unitName = Prop::getAttribute(&property->attributes, "Unit");
    const UnitCode unit = unitName ? UnitCodeFromName(unitName->toString()) : UNIT_NONE;
    const Scalar value(element.toFloat(), unit);
    return value.IsValid() ? Prop::Attribute(value) : NotUsed(kind);
}

// The default read as the field it fills.
uint32_t Whole(const Prop::Attribute& value) { return value.toUInt32(); }
float Float(const Prop::Attribute& value) { return value.toFloat(); }
VALUEUNIT WithUnit(const Prop::Attribute& value) { return Prop::getScalar(value); }

// Binds the model once, so that the loader below names just group and key. The model may be null,
// in which case the lookups give the not-used marker.
struct Defaults {
    const Prop::Board* model;

    Prop::Attribute get(const char* group, const char* key, DefaultKind kind) const
    {
        return GetGroupPropertyDefault(model, group, key, kind);
    }
    uint32_t whole(const char* group, const char* key) const { return Whole(get(group, key, DefaultKind::Whole)); }
    float number(const char* group, const char* key) const { return Float(get(group, key, DefaultKind::Float)); }
    uint32_t timingWhole(const char* key) const
    {
        return Whole(GetGroupSubPropertyDefault(model, "AcqProp", "Timing", key, DefaultKind::Whole));
    }
    float timingFloat(const char* key) const
    {
        return Float(GetGroupSubPropertyDefault(model, "AcqProp", "Timing", key, DefaultKind::Float));
    }

    void route(BOARD_SIG_ROUTE_PROP& record, const std::string& group) const
    {
        record.Source = whole(group.c_str(), "Source");
        // Only the low byte is tested. The marker 0x7FFFFC00 ends in 00, so a line without an
        // "Inverted" default reads as not inverted; a test of the whole number would make it
        // inverted.
        record.Inverted = static_cast<uint8_t>(whole(group.c_str(), "Inverted")) != 0;
        record.GlitchFilt = whole(group.c_str(), "GlitchFilt");
    }
};

// Builds the model's group names, for example "TRIG3" with the plain format and "ExtSync03" with
// "%02d". GroupName in AcquisitionProp.cpp must form the same names, or setters and defaults would
// look at different groups.
std::string Indexed(const char* prefix, int index, const char* format = "%d")
{
    char digits[16];
    std::snprintf(digits, sizeof digits, format, index);
    return std::string(prefix) + digits;
}

void LoadSystemTime(BOARD_SYSTEM_TIME& time)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 125 becomes 2025.
    time.Year = static_cast<float>(local.tm_year + 1900);
    time.Day = static_cast<float>(local.tm_yday);
    time.Reserved = kNotUsed;
    time.SubSec = 0.0f;
    // Seconds since local midnight: 13:05:10 gives 46800 + 300 + 10 = 47110, which a float still
    // holds exactly.
    time.Sec = static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

std::string AcqTarget(int board) { return "BoardId" + std::to_string(board) + "/AcqProp"; }

// Sends every named value of every child of the group to the child's
// target; an error replaces the running result.
void ApplyControlGroup(int board, const Prop::PropertyGroup& group, int32_t& rc)
{
    for (const auto& [key, property] : group.properties) {
        const std::string target = "BoardId" + std::to_string(board) + "/" + key;
        for (const auto& [item, element] : property.namedElements) {
            // The model holds codes while the string items take names, so the code is turned back
            // into its name within the item's group. A code without a name is sent as an empty
            // text, and the item decides what becomes of it.
            const int32_t code = static_cast<int32_t>(element.value.toUInt32());
            const char* text = GetTableKeywordName(code, GetIntSigItemType(item.c_str()), AcqPropValueTable);
            const int32_t set = nested::SetParamStruct_str(target, item, text ? text : "");
            LogBoardResult(set, s_SourceTag, "SetDefaultAcqCtrl", board, __LINE__);
            // Warnings are logged but not kept, and the loop goes on after an error, so one
            // refused value does not hold back the rest.
            if (set > 0)
                rc = set;
        }
    }
}

} // namespace

Prop::Attribute GetGroupPropertyDefault(const Prop::Board* model, std::string_view group, std::string_view key,
                                        DefaultKind kind)
{
    return PropertyDefault(Prop::findGroupProperty(model, group, key), kind);
}

Prop::Attribute GetGroupSubPropertyDefault(const Prop::Board* model, std::string_view group, std::string_view key,
                                           std::string_view childKey, DefaultKind kind)
{
    return PropertyDefault(Prop::findGroupSubProperty(model, group, key, childKey), kind);
}

int32_t LoadAcqPropDefaults(int board)
{
    // Must come before BoardProps is indexed below.
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    // An index without a board object gives a null model; the record is then overwritten with
    // markers and does not keep its former values.
    const Defaults d{object ? object->getPropBoard() : nullptr};
    BOARD_PROP& record = BoardProps[board];
    BOARD_ACQUISITION_PROP& acq = record.AcqProp;

    acq.SystemClk = d.number("AcqProp", "SystemClk");
    acq.Oversampling = d.whole("AcqProp", "OverSampling");
    acq.SampleRate = d.number("AcqProp", "SampleRate");
    acq.SampleRateDivider = d.whole("AcqProp", "SampleRateDivider");
    acq.StartCounter = d.whole("AcqProp", "StartCounter");
    acq.StartDelay = WithUnit(d.get("AcqProp", "StartDelay", DefaultKind::WithUnit));
    acq.ResolutionAI = static_cast<int32_t>(d.whole("AcqProp", "ResolutionAI"));
    acq.OperationMode = d.whole("AcqProp", "OperationMode");
    acq.ExtTrigger = d.whole("AcqProp", "ExtTrigger");
    acq.ExtClk = d.whole("AcqProp", "ExtClk");
    acq.StartCondition = d.whole("AcqProp", "StartCondition");

    BOARD_TIMING_PROP& timing = acq.Timing;
    timing.TimeSource = d.timingWhole("TimeSource");
    timing.OptionIrig = d.timingWhole("OptionIrig");
    timing.OptionGPS = d.timingWhole("OptionGPS");
    timing.OptionGPSUart = d.timingFloat("OptionGPSUart");
    timing.OptionExtClkDiv = d.timingFloat("OptionExtClkDiv");
    timing.OptionExtClkSrc = d.timingWhole("OptionExtClkSrc");
    timing.IrigOut = d.timingWhole("IrigOut");
    const Prop::Attribute* irigDelay =
        Prop::getGroupSubPropertyAttribute(d.model, "AcqProp", "Timing", "IrigOut", "DelayComp");
    // Here a missing attribute means a plain 0 and not the marker.
    timing.IrigOutDelayComp = irigDelay ? irigDelay->toFloat() : 0.0f;
    timing.Enable = d.timingWhole("Enable");
    timing.PropCoef = d.timingFloat("PropCoeff");
    timing.IntCoef = d.timingFloat("IntCoeff");
    timing.ControlValue = d.timingFloat("ControlValue");
    timing.CorrLimit =
        WithUnit(GetGroupSubPropertyDefault(d.model, "AcqProp", "Timing", "CorrLimit", DefaultKind::WithUnit));
    timing.Reserved = kNotUsed;
    timing.DelayComp = d.timingFloat("DelayComp");
    LoadSystemTime(timing.SystemTime);

    BoardSignalRoutes& routes = record.SigRoute;
    d.route(routes.AcqClk, "AcqClk");
    d.route(routes.AcqStart, "AcqStart");
    d.route(routes.AcqSync, "AcqSync");
    d.route(routes.Aux, "AUX");
    d.route(routes.StarHub, "StarHub");
    d.route(routes.IrigIO, "IRIG_IO");
    for (int i = 0; i < 8; ++i)
        d.route(routes.Trig[i], Indexed("TRIG", i));
    for (int i = 0; i < 13; ++i)
        d.route(routes.Star[i], Indexed("Star", i));
    for (int i = 0; i < 8; ++i)
        d.route(routes.Lbr[i], Indexed("LBR", i));

    for (int i = 0; i < 2; ++i) {
        const std::string group = Indexed("IntSig", i);
        BOARD_INT_SIG_PROP& signal = record.IntSig[i];
        signal.Source = d.whole(group.c_str(), "Source");
        signal.Inverted = static_cast<uint8_t>(d.whole(group.c_str(), "Inverted")) != 0;
        signal.GlitchFilt = d.whole(group.c_str(), "GlitchFilt");
        signal.Divider = d.whole(group.c_str(), "Divider");
        signal.DivHigh = d.whole(group.c_str(), "DivHigh");
        signal.InvertedInput = static_cast<uint8_t>(d.whole(group.c_str(), "Inverted_Input")) != 0;
        signal.StartSync = static_cast<uint8_t>(d.whole(group.c_str(), "StartSync")) != 0;
    }
    // The groups of these 32 lines have two digits, ExtSync00 to ExtSync31.
    for (int i = 0; i < 32; ++i)
        d.route(routes.ExtSync[i], Indexed("ExtSync", i, "%02d"));

    // The fields above were written without the setters, which would have raised these flags one
    // by one, so they are raised here for the whole record.
    record.AcqPropChanged = 1;
    record.SigRouteChanged = 1;
    record.IntSigChanged[0] = 1;
    record.IntSigChanged[1] = 1;
    // As with a caller's block count (driver parameter 263), the ring this
    // count sizes is the library's own: freed when it must grow and when the
    // board closes.
    if (object && object->getBlockCount() == 0) {
        // Only a count of 0 is replaced; a count set before the defaults are loaded stays, and so
        // does the ownership of its ring.
        object->setBlockCount(1000);
        object->setOwnsRing(true);
    }
    return ERR_NONE;
}

int32_t SetDefaultAcqCtrl(int board)
{
    const std::string target = AcqTarget(board);
    std::string role;
    std::string trigger;
    std::string clock;
    // The first failing getter ends the call before anything has been applied.
    for (auto [item, text] : {std::pair{"OperationMode", &role}, std::pair{"ExtTrigger", &trigger},
                              std::pair{"ExtClk", &clock}}) {
        const int32_t rc = nested::GetParamStruct_str(target, item, *text);
        if (rc != ERR_NONE)
            return rc;
    }
    // A role text that is none of the three has no default control, and the call then succeeds
    // without a change.
    int32_t key = 0;
    if (strcasecmp(role.c_str(), "Master") == 0)
        key = kBoardRoleMaster;
    else if (strcasecmp(role.c_str(), "Slave") == 0)
        key = kBoardRoleSlave;
    else if (strcasecmp(role.c_str(), "Timing") == 0)
        key = kBoardRoleTiming;
    else
        return ERR_NONE;

    OrvanBoard* object = IsBoardRecordIndex(board) ? OrvanBoardMgr::Instance().getBoardAt(board) : nullptr;
    const Prop::Board* model = object ? object->getPropBoard() : nullptr;
    const Prop::PropertyGroup* defaults = Prop::getDefaultAcqCtrl(model, key);
    if (!defaults) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "SetDefaultAcqCtrl", "", "Defaults not found");
        return ERR_INTERNAL_ERROR;
    }
    int32_t rc = ERR_NONE;
    // The role's defaults go first, so that the entry for the trigger and clock can replace some
    // of them afterwards.
    ApplyControlGroup(board, *defaults, rc);

    const Prop::PropertyGroupMap* modes = Prop::getDefaultAcqCtrlModes(model, key);
    if (!modes) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "SetDefaultAcqCtrl", "", "Mode map not found");
        return ERR_INTERNAL_ERROR;
    }
    // The key joins the two texts, for example "False|PosEdge". A combination the map does not
    // list is no error: the role's defaults then stand alone.
    const auto entry = modes->find(trigger + "|" + clock);
    if (entry != modes->end())
        ApplyControlGroup(board, entry->second, rc);
    return rc;
}
