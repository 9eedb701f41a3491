/*
 * Keeps the mode, value and unit of a board's analog-reference channel in BoardProps and offers
 * them as the text items "mode" and "value". The setters check a request against the board model's
 * properties, and those without a programmable range also against the calibrated references; they
 * then store it and raise the channel's Changed flag, leaving the hardware alone. The mode comes
 * first, because it decides which "Value" property applies and because a new mode resets the value
 * and its unit. A text value passes through SetARefUnitByName and then SetARefValue. SetARef0Mode
 * and SetARef0Val translate plain numbers into the text parameters of channel 0.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropARef.h"

#include "ARefReferences.h"
#include "ApiErrorCodes.h"
#include "Board.h"
#include "ChannelPropFamily.h"
#include "MakeTargetString.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "uni_convert.h"

#include <cmath>

// The upper part of a mode's code is the category 0x20000 and the rest the mode number: 0x2000A is
// "Disable", mode 10. Mode number 9 has no row.
const KeywordTableEntry ARefValueTable[] = {
    {0x20001, "RefPosOutDis"},
    {0x20002, "RefNegOutDis"},
    {0x20003, "RefCmrOutDis"},
    {0x20004, "RefPosOutEn"},
    {0x20005, "RefNegOutEn"},
    {0x20006, "RefCmrOutEn"},
    {0x20007, "RefExtSE"},
    {0x20008, "RefExtDiff"},
    {0x2000A, "Disable"},
    {0x2000B, "RefPos"},
    {0x2000C, "RefNeg"},
    {0x2000D, "RefCmr"},
    {0x2000E, "SE_SHORT_EVEN_REF_POS_ODD"},
    {0x2000F, "SE_SHORT_ODD_REF_POS_EVEN"},
    {KEYWORD_PARAM_NOT_KNOWN, "PARAM_NOT_KNOWN"},
    {KEYWORD_PARAM_NOT_USED, "PARAM_NOT_USED"},
    {KEYWORD_AUTO, "Auto"},
    {KEYWORD_OFF, "Off"},
    {KEYWORD_PARAM_NOT_KNOWN, ""},
};

namespace {

using P = BOARD_AREF_CHANNEL_PROP;

constexpr int32_t kTypeARef = CHANNEL_TYPE_AREF;
constexpr int32_t kModeCategory = 0x20000;
// The class and item of the value's codes (3012).
constexpr int32_t kValueItem = 3012;
// What ClampToProgRange answers for a property without both limits.
constexpr int kNoProgRange = -99;

// The mode and the value have setters of their own; the family gives the
// checks, the records and the value names.
constexpr ChannelFamily<P> kARef{s_SourceTag, "SetChannelPropARef", ARefValueTable,
                                 [](BOARD_PROP& b) { return b.channels.aref; }, kARefChannels, ExpandChannelListARef,
                                 ERR_AREF_CHANNEL_NOT_VALID, ERROR_AREF_MODE_NOT_VALID, "Mode not found"};

// The mode is shown by its name.
constexpr auto kMode = ModeItem<&P::ARefMode>(kModeCategory);

// The argument text of a reference routine: board and channel.
void BoardChannelArgs(LogArgBuffer& args, int board, int channel)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nChannelNo = %d,", channel);
    }
}

// Hands out a reference so that callers can raise the flag in place. It does not check the
// indices, so CheckChannel must have passed first.
uint8_t& ChangedFlag(int board, int channel) { return BoardProps[board].channelStates.aref[channel].Changed; }

const char* CurrentModeName(int board, int channel)
{
    return GetChannelModeName(BoardProps[board], channel, CHANNEL_TYPE_AREF);
}

// The "Value" property of the channel's current mode whose unit is of the
// wanted unit's quantity (the empty property when there is none).
const Prop::Property& ValuePropertyFor(int board, int channel, UnitCode unit)
{
    // The answer depends on the mode stored at this moment. After a mode change the property has
    // to be looked up again.
    return Prop::findChannelModePropertyByUnit(GetBoardModel(board), channel, kTypeARef,
                                               CurrentModeName(board, channel), "Value", unit);
}

// The unit the property's "Unit" attribute names; UNIT_NONE without one.
UnitCode PropertyUnit(const Prop::Property& property)
{
    const Prop::Attribute* unit = Prop::getAttribute(&property.attributes, "Unit");
    return unit ? UnitCodeFromName(unit->toString()) : UNIT_NONE;
}

bool HasUnitAttribute(const Prop::Property& property)
{
    return Prop::getAttribute(&property.attributes, "Unit") != nullptr;
}

// The value converted to the unit; none when the quantities differ.
std::optional<float> ConvertedValue(float value, UnitCode from, UnitCode to)
{
    const Scalar given(value, from);
    // UNIT_NONE as the target is refused as well, which covers a property whose unit is not given.
    // 2500 mV asked for in V gives 2.5.
    if (!given.IsValid() || to == UNIT_NONE || !given.IsConvertibleTo(to))
        return std::nullopt;
    return given.ConvertTo(to).Val;
}

// The value parser looks its words up among the value names of every
// category.
int32_t ARefKeywordLookup(const char* word, int32_t filter)
{
    if (filter == KEYWORD_FILTER_MARKERS_ONLY)
        filter = KEYWORD_FILTER_ALL_GROUPS;
    return ChannelPropARefValueId(word, filter);
}

int32_t GetChannelPropARefValue_Str(int board, int channel, std::string& result);
int32_t SetChannelPropARefMode_Str(int board, int channel, const char* text);
int32_t SetChannelPropARefValue_Str(int board, int channel, const char* text);

} // namespace

const char* ChannelPropARefValueName(uint32_t value, int32_t category)
{
    return FamilyValueName(kARef, value, category);
}

int32_t ChannelPropARefValueId(const char* name, int32_t category) { return FamilyValueId(kARef, name, category); }

// A reference value as a number: the marker's name, else "%0.7G".
std::string FormatARefValue(double value) { return FormatChannelFloat(value); }

int32_t ExpandChannelListARef(std::vector<int>* list, int board, int channel)
{
    return ExpandChannelList(list, board, channel, KIND_AREF, GROUP_AREF, ERR_AREF_CHANNEL_NOT_VALID);
}

// Stores a mode together with the model's default value and unit for it. The mode is looked up in
// the model before anything is written, so an unknown mode gives -1 and leaves the record alone.
int32_t SetChannelPropARefDefault(int board, int channel, uint32_t mode)
{
    LogArgBuffer args;
    BoardChannelArgs(args, board, channel);
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" uint32 nMode = 0x%08X,", mode);
    ORVAN_LOG_SCOPE("SetChannelPropARefDefault", args.c_str());
    const char* modeName = ChannelPropARefValueName(mode, kModeCategory);
    const Prop::Board* model = GetBoardModel(board);
    if (!Prop::getChannelModeProperties(model, channel, kTypeARef, modeName)) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Mode not found");
        return -1;
    }
    if (const int32_t rc = CheckChannel(kARef, board, channel); rc != ERR_NONE)
        return rc;
    P& record = StoredRecord(kARef, board, channel);
    record.ARefMode = mode;
    // A mode without a usable default keeps this unit, so its value counts as a keyword and not as
    // a physical quantity. ARefValue itself is not touched in that case.
    record.ARefUnit = UNIT_KEYWORD;
    // The first "Value <unit>" property of the mode (in key order) that
    // names a default element gives the value and its unit.
    const Prop::PropertyMap values = Prop::collectChannelModeProperties(model, channel, kTypeARef, modeName, "Value ");
    for (const auto& [key, property] : values) {
        const Prop::Attribute* index = Prop::findAttributeNoCase(property.attributes, "Default");
        if (!index)
            continue;
        // "Default" is a zero-based index into the elements, not a value: 2 with the elements
        // 1.25, 2.5 and 5 selects 5.
        const uint32_t position = index->toUInt32();
        if (position >= property.elements.size()) {
            // The documents hold valid indices; a broken one is reported and
            // keeps the channel's value as it was.
            ORVAN_LOG(LOG_LEVEL_ERROR, "Default index outside the property's elements");
            break;
        }
        record.ARefValue = property.elements[position].value.toFloat();
        if (HasUnitAttribute(property))
            record.ARefUnit = PropertyUnit(property);
        // Later "Value" properties, for instance in another unit, must not replace the default
        // just taken.
        break;
    }
    ChangedFlag(board, channel) = 1;
    return ERR_NONE;
}

// Checks channel and mode, then lets SetChannelPropARefDefault store the mode. Any value set
// before is thereby replaced where the new mode has a default, so a caller sets the mode first and
// the value after it.
int32_t SetARefMode(int board, int channel, uint32_t mode)
{
    LogArgBuffer args;
    BoardChannelArgs(args, board, channel);
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" uint32 nMode = 0x%08X,", mode);
    ORVAN_LOG_SCOPE("SetARefMode", args.c_str());
    if (const int32_t rc = CheckChannel(kARef, board, channel); rc != ERR_NONE)
        return rc;
    const char* modeName = ChannelPropARefValueName(mode, kModeCategory);
    if (!Prop::getChannelModeProperties(GetBoardModel(board), channel, kTypeARef, modeName)) {
        ORVAN_LOG_RESULT(ERROR_AREF_MODE_NOT_VALID);
        return ERROR_AREF_MODE_NOT_VALID;
    }
    // Setting the same mode again must not reset a value chosen since, so it ends here without
    // raising the flag.
    if (StoredRecord(kARef, board, channel).ARefMode == mode)
        return ERR_NONE;
    const int32_t rc = SetChannelPropARefDefault(board, channel, mode);
    ChangedFlag(board, channel) = 1;
    // Only positive codes are passed on; a negative one is reported as success.
    return rc > 0 ? rc : ERR_NONE;
}

// Changes the unit alone. The number in ARefValue is not converted, so the value has to be set
// right afterwards, as SetChannelPropARefValue_Str does.
int32_t SetARefUnit(int board, int channel, UnitCode unit)
{
    if (const int32_t rc = CheckChannel(kARef, board, channel); rc != ERR_NONE)
        return rc;
    const Prop::Property& property = ValuePropertyFor(board, channel, unit);
    // The 0 is only a probe: what counts is whether the unit converts to the property's unit at
    // all.
    if (!HasUnitAttribute(property) || !ConvertedValue(0.0f, unit, PropertyUnit(property)))
        return ERROR_AREF_UNIT_NOT_VALID;
    P& record = StoredRecord(kARef, board, channel);
    // The flag is raised only for a real change, so repeating the same unit does not mark the
    // channel.
    if (record.ARefUnit != unit) {
        record.ARefUnit = unit;
        ChangedFlag(board, channel) = 1;
    }
    return ERR_NONE;
}

int32_t SetARefUnitByName(int board, int channel, const char* unitName)
{
    if (!unitName)
        return ERROR_AREF_UNIT_NOT_VALID;
    const UnitCode unit = UnitCodeFromCStr(unitName);
    if (unit == UNIT_NONE)
        return ERROR_AREF_UNIT_NOT_VALID;
    return SetARefUnit(board, channel, unit);
}

// Finds the calibrated reference a wanted value would select and reports its position, its value
// and the property's unit. The property is chosen by the stored unit, not by the wanted one, so
// the record's unit must suit the wanted quantity before the call.
int32_t FindARefCalValue(int board, int channel, Scalar wanted, ARefCalValue* found)
{
    LogArgBuffer args;
    BoardChannelArgs(args, board, channel);
    ORVAN_LOG_SCOPE("FindARefCalValue", args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (const int32_t rc = CheckChannel(kARef, board, channel); rc != ERR_NONE)
        return rc;
    if (!found)
        return ERR_PARAM_INVALID;
    // -1 stands for "nothing found" until a reference is stored below. On the error returns after
    // this line only ID has been set, so callers must not use the other fields.
    found->ID = -1;
    const Prop::Property& property = ValuePropertyFor(board, channel, StoredRecord(kARef, board, channel).ARefUnit);
    if (!HasUnitAttribute(property))
        return ERROR_AREF_VALUE_NOT_VALID;
    const UnitCode unit = PropertyUnit(property);
    // The references are in volts and are compared as plain numbers with this target, so the
    // comparison rests on the property's unit being the volt.
    const std::optional<float> target = ConvertedValue(wanted.Val, wanted.Unit, unit);
    if (!target)
        return ERROR_AREF_VALUE_NOT_VALID;
    std::vector<aref_references::Reference> references;
    if (aref_references::CalibratedReferences(board, references) != ERR_NONE)
        return ERR_INTERNAL_ERROR;
    // The largest calibrated value not above the wanted one; the first of
    // equal values wins, as in the hardware update.
    if (const aref_references::Reference* best = aref_references::HighestAtOrBelow(references, *target))
        *found = ARefCalValue{best->position, best->volts, unit};
    // A target below the lowest reference leaves ID at -1 and is an error: 1 V finds nothing among
    // 1.25, 2.5 and 5 V.
    return found->ID < 0 ? static_cast<int32_t>(ERR_INTERNAL_ERROR) : static_cast<int32_t>(ERR_NONE);
}

// Checks a value in the unit of the mode's "Value" property, limits or adjusts it there and stores
// it in the wanted unit. ARefUnit is not written here, so the record must already hold the wanted
// unit.
int32_t SetARefValue(int board, int channel, Scalar wanted)
{
    LogArgBuffer args;
    BoardChannelArgs(args, board, channel);
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" VALUEUNIT vuValue = {%f, 0x%08X},", wanted.Val, wanted.Unit);
    ORVAN_LOG_SCOPE("SetARefValue", args.c_str());
    if (const int32_t rc = CheckChannel(kARef, board, channel); rc != ERR_NONE)
        return rc;
    P& record = StoredRecord(kARef, board, channel);
    // A stored "not used" marker means that the current mode takes no value. The warning leaves
    // the marker in place, and only a mode change with a default replaces it.
    if (IsParamNotUsed(record.ARefValue))
        return WARNING_AREF_VALUE_NOT_USED;
    uint8_t& changed = ChangedFlag(board, channel);
    changed = 1;
    const Prop::Property& property = ValuePropertyFor(board, channel, wanted.Unit);
    const UnitCode unit = PropertyUnit(property);
    const std::optional<float> inPropertyUnit =
        HasUnitAttribute(property) ? ConvertedValue(wanted.Val, wanted.Unit, unit) : std::nullopt;
    // A value the property cannot take is refused and not stored.
    if (!inPropertyUnit)
        return ERROR_AREF_VALUE_NOT_VALID;
    float value = *inPropertyUnit;
    // The limits belong to the property, so both the value and the request are passed in the
    // property's unit. The call may change the value.
    int32_t rc = ClampToProgRange(&changed, &value, *inPropertyUnit, property);
    if (rc == kNoProgRange) {
        // Without a programmable range the value must reach a calibrated
        // internal reference and is snapped up to an allowed value.
        ARefCalValue calibrated{};
        // This lookup only proves that some reference lies at or below the request. The calibrated
        // value it finds is not stored; the record gets the allowed value from the next step.
        if (FindARefCalValue(board, channel, wanted, &calibrated) != ERR_NONE || calibrated.ID < 0)
            return ERROR_AREF_VALUE_NOT_VALID;
        rc = AdjustFloatToHigher(&changed, &value, *inPropertyUnit, property);
    }
    rc = ComposeChannelResult(kValueItem, rc);
    // The value goes back to the caller's unit before it is stored: 2500 mV is checked as 2.5
    // against a property in V and stored as 2500.
    if (const std::optional<float> back = ConvertedValue(value, unit, wanted.Unit))
        record.ARefValue = *back;
    ORVAN_LOG_RESULT(rc);
    return rc;
}

int32_t SetARef0Mode(int board, int32_t mode)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nVal = %d,", mode);
    }
    ORVAN_LOG_SCOPE("SetARef0Mode", args.c_str());
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    // Turns the number into the mode's name because the parameter is set as text: 10 becomes
    // "Disable". A number without a name is refused here.
    const char* name = ChannelPropARefValueName(static_cast<uint32_t>(mode), kModeCategory);
    if (!name || !*name) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    return nested::SetParamStruct_str(MakeTargetString(board, kTypeARef, 0), "Mode", name);
}

// Sets the value of channel 0 to one of the board's calibrated references, chosen by a step number
// that starts at 1. Step 3 looks for the node "ID2", and a node text of 2.5 is passed on as
// "2.5V".
int32_t SetARef0Val(int board, int32_t step)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nVal = %d,", step);
    }
    ORVAN_LOG_SCOPE("SetARef0Val", args.c_str());
    // The step is checked before the board, so a step outside 1..8 gets its own code even when the
    // board index is wrong.
    if (step < 1 || step > 8) {
        ORVAN_LOG_RESULT(ERROR_INTCAL_REF_VAL_NOT_VALID);
        return ERROR_INTCAL_REF_VAL_NOT_VALID;
    }
    if (!IsBoardRecordIndex(board))
        return ERR_INTERNAL_ERROR;
    // The step's node among the board's calibrated references (a node whose
    // text is no number is the value setter's to refuse).
    const std::string id = "ID" + std::to_string(step - 1);
    pugi::xml_node node;
    // On PWM boards the calibration node's "IntRef" holds PWM codes, so the voltage text must come
    // from the table, whose nodes belong to the method list. A pair that ReadPwmTable dropped is
    // not found, and the call then fails.
    if (aref_references::IsPwmKind(aref_references::UpdaterKind(board))) {
        std::vector<aref_references::Reference> table;
        if (aref_references::CalibratedReferences(board, table) == ERR_NONE)
            for (const aref_references::Reference& point : table)
                if (id == point.node.name())
                    node = point.node;
    } else if (OrvanBoardMgr::Exists() && OrvanBoardMgr::Instance().isValidBoard(board)) {
        // Here the calibration node holds the voltages themselves, so the child is taken directly
        // by its name.
        node = OrvanBoardMgr::Instance().getBoard(board)->getBaseCalNode().child("IntRef").child(id.c_str());
    }
    if (!node)
        return ERR_INTERNAL_ERROR;
    return nested::SetParamStruct_str(MakeTargetString(board, kTypeARef, 0), "Value", xpugi::node_text(node) + "V");
}

namespace {

int32_t SetChannelPropARefMode_Str(int board, int channel, const char* text)
{
    // The name becomes a mode number here, and SetARefMode decides whether the board's model has
    // that mode.
    return SetARefMode(board, channel, static_cast<uint32_t>(ChannelPropARefValueId(text, kModeCategory)));
}

// A value with a valid unit is shown as the calibrated reference it
// selects, unless the mode's "Value" property gives a programmable range;
// a value without one as the number alone.
int32_t GetChannelPropARefValue_Str(int board, int channel, std::string& result)
{
    LogArgBuffer args;
    BoardChannelArgs(args, board, channel);
    ORVAN_LOG_SCOPE("GetChannelPropARefValue_Str", args.c_str());
    if (const int32_t rc = CheckChannel(kARef, board, channel); rc != ERR_NONE)
        return rc;
    const P& stored = StoredRecord(kARef, board, channel);
    const std::string unitName = UnitCodeToName(stored.ARefUnit);
    std::string value;
    // A keyword or marker has no physical unit and cannot be matched with a reference, so it takes
    // the branch that only formats the number.
    if (Scalar(stored.ARefValue, stored.ARefUnit).IsValid()) {
        if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
            LogArgBuffer text;
            text.AppendFormat(" VALUEUNIT vuValue = {%f, 0x%08X},", stored.ARefValue, stored.ARefUnit);
            ORVAN_LOG(LOG_LEVEL_DEBUG, text.c_str());
        }
        const Prop::Property& property = ValuePropertyFor(board, channel, stored.ARefUnit);
        // With a programmable range the stored value is not tied to one of the calibrated
        // references, so it is shown as it stands.
        if (HasProgRange(property)) {
            value = FormatARefValue(stored.ARefValue);
        } else {
            ARefCalValue calibrated{};
            // Reading can fail where setting did not: a stored value below every calibrated
            // reference has nothing to show.
            if (FindARefCalValue(board, channel, Scalar(stored.ARefValue, stored.ARefUnit), &calibrated) != ERR_NONE)
                return ERR_INTERNAL_ERROR;
            // The reference comes in the property's unit and is shown in the stored one. A stored
            // 3000 mV with references at 2.5 and 5 V reads as 2500 mV.
            const std::optional<float> shown = ConvertedValue(calibrated.value, calibrated.unit, stored.ARefUnit);
            if (!shown)
                return ERR_INTERNAL_ERROR;
            value = FormatARefValue(*shown);
        }
    } else {
        value = FormatARefValue(stored.ARefValue);
    }
    // The result is written only at the end, so an error return leaves the caller's string
    // unchanged.
    result = value + " " + unitName;
    return ERR_NONE;
}

// The value takes its unit first; the unit must suit the "Value" property of
// the channel's mode.
int32_t SetChannelPropARefValue_Str(int board, int channel, const char* text)
{
    LogArgBuffer args;
    BoardChannelArgs(args, board, channel);
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" const char* String = '%s',", text ? text : "*NA*");
    ORVAN_LOG_SCOPE("SetChannelPropARefValue_Str", args.c_str());
    if (!text)
        return ERROR_AREF_VALUE_NOT_VALID;
    if (const int32_t rc = CheckChannel(kARef, board, channel); rc != ERR_NONE)
        return rc;
    // Tested before parsing: while the mode takes no value, even a text that cannot be parsed gets
    // the warning and the stored unit stays as it is.
    if (IsParamNotUsed(StoredRecord(kARef, board, channel).ARefValue))
        return WARNING_AREF_VALUE_NOT_USED;
    Scalar value;
    if (!ParseValueUnit(&value, text, ARefKeywordLookup) || !value.IsValid())
        return ERROR_AREF_VALUE_NOT_VALID;
    P& record = StoredRecord(kARef, board, channel);
    // Remembered because the unit is stored before the value is checked and may have to be put
    // back.
    const UnitCode unitBefore = record.ARefUnit;
    // The unit must be in the record first, since FindARefCalValue chooses its property by the
    // stored unit. A unit that is refused here has changed nothing.
    if (SetARefUnitByName(board, channel, UnitCodeToName(value.Unit)) != ERR_NONE) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, "ValueUnit setting failed");
        return ERROR_AREF_VALUE_NOT_VALID;
    }
    const int32_t rc = SetARefValue(board, channel, Scalar(value.Val, record.ARefUnit));
    // A refused value is not stored: the stored value keeps its own unit.
    if (rc == ERROR_AREF_VALUE_NOT_VALID)
        record.ARefUnit = unitBefore;
    return rc;
}

} // namespace

// Ties the item names to their setter and getter. Both setters and the value's getter are written
// for this channel type, while the mode's getter is the shared template, driven by kARef and
// kMode. When both items are set, "mode" goes first, since a new mode can overwrite the value.
const ItemTableEntry ARefItemTable[] = {
    ItemRow(OperationByIndex<const char*>(SetChannelPropARefMode_Str, ChannelModes(kARef)),
            OperationByIndex<std::string&>(GetChannelItem_Str<kARef, kMode>, ChannelModes(kARef)), "mode"),
    ItemRow(OperationByIndex<const char*>(SetChannelPropARefValue_Str, ChannelModes(kARef)),
            OperationByIndex<std::string&>(GetChannelPropARefValue_Str, ChannelModes(kARef)), "value"),
    kItemTableEnd,
};
