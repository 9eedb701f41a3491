#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropAiRange.h"

#include "AiRangeChecks.h"
#include "AmplifierRange.h"
#include "ApiErrorCodes.h"
#include "Board.h"
#include "ChannelPropAi.h"
#include "ChannelPropAiGet.h"
#include "ChannelPropSupport.h"
#include "logging.h"
#include "orvan_board_mgr.h"

#include <cmath>
#include <string>

namespace {

constexpr uint32_t kModeResistance = 2;
constexpr uint32_t kModeBridge = 5;
constexpr UnitCode kMilliAmpere = 0x21003;
// A loop that keeps being moved by the amplifier limits ends after this
// many passes with the last answer.
constexpr int kMaxRangePasses = 8;

BOARD_AI_CHANNEL_PROP& Stored(int board, int channel) { return BoardProps[board].channels.ai[channel]; }
uint8_t& ChangeFlag(int board, int channel) { return BoardProps[board].channelStates.ai[channel].Changed; }

// A record as the text forms hand it on: every word 0 but the unit words of
// the values with unit, which are invalid.
BOARD_AI_CHANNEL_PROP BlankRecord()
{
    BOARD_AI_CHANNEL_PROP p{};
    p.ShuntResistance.Unit = UNIT_NONE;
    p.PowerPeak.Unit = UNIT_NONE;
    p.PowerContinous.Unit = UNIT_NONE;
    p.SensorRes0.Unit = UNIT_NONE;
    return p;
}

void AppendRecordArguments(LogArgBuffer& args, int board, int channel)
{
    args.AppendFormat(" int nBoardNo = %d,", board);
    args.AppendFormat(" int nChannelNo = %d,", channel);
    args.Append(" BOARD_AI_CHANNEL_PROP AiChnProp = {...},");
}

void AppendTextArguments(LogArgBuffer& args, const char* text)
{
    if (text)
        args.AppendFormat(" const char* String = '%s' (0x" ORVAN_PTR "),", text, ORVAN_PTR_ARG(text));
    else
        args.AppendFormat(" const char* String = %s (0x" ORVAN_PTR "),", "*NA*", ORVAN_PTR_ARG(text));
}

const Prop::Board* Model(int board) { return GetBoardModel(board); }

const Prop::Property& ModePropertyByUnit(int board, int channel, const char* key, UnitCode unit)
{
    return Prop::findChannelModePropertyByUnit(Model(board), channel, CHANNEL_TYPE_AI, airangechecks::ModeName(board, channel),
                                               key, unit);
}

UnitCode UnitOf(const Prop::Property& property)
{
    const Prop::Attribute* unit = Prop::getAttribute(&property.attributes, "Unit");
    return unit ? UnitCodeFromName(unit->toString()) : UNIT_NONE;
}

bool HasUnit(const Prop::Property& property) { return Prop::getAttribute(&property.attributes, "Unit") != nullptr; }

// A partial answer of a setter's loop, logged under the setter's name.
int32_t Note(LogScope& scope, int32_t code)
{
    if (code != 0)
        ORVAN_LOG_IN(scope, code < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, ErrorConstantToString(code));
    return code;
}

// The back-conversion step of the range loops: the moved amplifier range
// as a logical range. Answers whether the loop goes on.
bool BackConvert(LogScope& scope, int board, int channel, int pass, int32_t& r)
{
    const int32_t h = Note(scope, amplifierrange::AmplifierRangeToLogicalRange(board, channel, Stored(board, channel)));
    r = CombineResults(WARNING_AI_RANGE_ADJUSTED, h);
    return !(pass > 1 && h == ERR_NONE) && pass + 1 < kMaxRangePasses;
}

} // namespace

// ---------------------------------------------------------------------------
// Range and range unit

int32_t SetChannelPropAiRangeUnit(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    const int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    const Prop::Property& range = ModePropertyByUnit(nBoardNo, nChannelNo, "range", AiChnProp.RangeUnit);
    if (!HasUnit(range) || !Scalar(0.0f, AiChnProp.RangeUnit).ConvertTo(UnitOf(range)).IsValid())
        return ERROR_AI_UNIT_NOT_VALID;
    BOARD_AI_CHANNEL_PROP& stored = Stored(nBoardNo, nChannelNo);
    if (stored.RangeUnit != AiChnProp.RangeUnit) {
        ChangeFlag(nBoardNo, nChannelNo) = 1;
        stored.RangeUnit = AiChnProp.RangeUnit;
    }
    return ERR_NONE;
}

int32_t SetChannelPropAiRangeUnit_Str(int board, int channel, const char* text)
{
    BOARD_AI_CHANNEL_PROP p = BlankRecord();
    p.RangeUnit = UnitCodeFromCStr(text);
    return SetChannelPropAiRangeUnit(board, channel, p);
}

int32_t SetChannelPropAiRange(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        AppendRecordArguments(args, nBoardNo, nChannelNo);
    ORVAN_LOG_SCOPE("SetChannelPropAiRange", args.c_str());
    const int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    BOARD_AI_CHANNEL_PROP& stored = Stored(nBoardNo, nChannelNo);
    if (IsParamNotUsed(stored.RangeMax))
        return WARNING_AI_RANGE_NOT_USED;
    ChangeFlag(nBoardNo, nChannelNo) = 1;
    stored.RangeMax = AiChnProp.RangeMax;
    stored.RangeMin = AiChnProp.RangeMin;
    const Prop::Property range = airangechecks::FindRangeProp(nBoardNo, nChannelNo, AiChnProp);
    if (!HasUnit(range))
        return ERROR_AI_RANGE_NOT_VALID;

    int32_t r = ERR_NONE;
    for (int pass = 0;; ++pass) {
        r = CombineResults(r, Note(orvanLogScope, airangechecks::TestLogicalRange(range, AiChnProp)));
        r = CombineResults(r, Note(orvanLogScope, airangechecks::TestOffsetLimits(range, AiChnProp, stored)));
        r = CombineResults(r, Note(orvanLogScope, AiRangeFollowUp(nBoardNo, nChannelNo)));
        r = CombineResults(r, Note(orvanLogScope, CalculateRangeForHW(nBoardNo, nChannelNo)));
        r = CombineResults(r, Note(orvanLogScope, airangechecks::TestAmplifierLimits(range, AiChnProp, stored)));
        if (r != WARNING_AI_RANGE_ADJUSTED)
            break;
        const bool more = BackConvert(orvanLogScope, nBoardNo, nChannelNo, pass, r);
        AiChnProp.RangeMax = stored.RangeMax;
        AiChnProp.RangeMin = stored.RangeMin;
        if (!more)
            break;
    }
    return r;
}

int32_t ApplyAiRangeKeepOnError(int nBoardNo, int nChannelNo, const BOARD_AI_CHANNEL_PROP& AiChnProp)
{
    const int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    const BOARD_AI_CHANNEL_PROP saved = Stored(nBoardNo, nChannelNo);
    const uint8_t changed = ChangeFlag(nBoardNo, nChannelNo);
    const int32_t answer = SetChannelPropAiRange(nBoardNo, nChannelNo, AiChnProp);
    if (answer > 0) {
        Stored(nBoardNo, nChannelNo) = saved;
        ChangeFlag(nBoardNo, nChannelNo) = changed;
    }
    return answer;
}

int32_t ReapplyStoredAiRange(int nBoardNo, int nChannelNo)
{
    const int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    const BOARD_AI_CHANNEL_PROP copy = Stored(nBoardNo, nChannelNo);
    return ApplyAiRangeKeepOnError(nBoardNo, nChannelNo, copy);
}

int32_t SetChannelPropAiRange_Str(int board, int channel, const char* text)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        AppendTextArguments(args, text);
    ORVAN_LOG_SCOPE("SetChannelPropAiRange_Str", args.c_str());
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    const BOARD_AI_CHANNEL_PROP saved = Stored(board, channel);
    // An unused range takes no unit either.
    if (IsParamNotUsed(saved.RangeMax))
        return WARNING_AI_RANGE_NOT_USED;
    Scalar low, high;
    if (!text || !ParseScalarRange(&low, &high, text, AiKeywordLookup))
        return ERROR_AI_RANGE_NOT_VALID;
    if (SetChannelPropAiRangeUnit_Str(board, channel, UnitCodeToName(low.Unit)) != ERR_NONE) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, "RangeUnit setting failed");
        return ERROR_AI_RANGE_NOT_VALID;
    }
    // Both ends in the unit now stored (a bound may carry a unit of its own,
    // as in "-500 mV..1 V").
    BOARD_AI_CHANNEL_PROP p = BlankRecord();
    p.RangeUnit = Stored(board, channel).RangeUnit;
    p.RangeMax = high.ConvertTo(p.RangeUnit).Val;
    p.RangeMin = low.ConvertTo(p.RangeUnit).Val;
    const int32_t answer = SetChannelPropAiRange(board, channel, p);
    if (answer > 0)
        Stored(board, channel) = saved;
    return answer;
}

// ---------------------------------------------------------------------------
// Follow-ups of a range change

int32_t BridgeExcitationFollowUp(int board, int channel)
{
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    BOARD_AI_CHANNEL_PROP& stored = Stored(board, channel);
    UnitCode wanted = 0;
    switch (stored.RangeUnit & UNIT_QUANTITY_MASK) {
    case UNIT_MV_PER_V:
        wanted = UNIT_VOLT;
        break;
    case UNIT_MV_PER_MA:
        wanted = UNIT_AMPERE;
        break;
    default:
        return ERR_INTERNAL_ERROR;
    }
    if ((stored.Excitation.Unit & UNIT_QUANTITY_MASK) == wanted)
        return ERR_NONE;
    const UnitCode unit = ExcitationUnitForRangeUnit(stored.RangeUnit);
    const std::string key = std::string("Excitation Unit='") + UnitCodeToName(unit) + "'";
    const Prop::PropertyMap* mode = Prop::getChannelModeProperties(Model(board), channel, CHANNEL_TYPE_AI,
                                                                   airangechecks::ModeName(board, channel));
    const Prop::Element* element = Prop::getDefaultElement(mode, key);
    if (element) {
        stored.Excitation = VALUEUNIT{element->value.toFloat(), unit};
        ChangeFlag(board, channel) = 1;
    }
    return ERR_NONE;
}

int32_t ResistanceExcitationFollowUp(int board, int channel)
{
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    BOARD_AI_CHANNEL_PROP& stored = Stored(board, channel);
    const Prop::Property& range = ModePropertyByUnit(board, channel, "range", stored.RangeUnit);
    if (!HasUnit(range))
        return ERROR_AI_RANGE_NOT_VALID;
    const float magnitude = std::max(std::fabs(stored.RangeMax), std::fabs(stored.RangeMin));
    const Scalar wanted = Scalar(magnitude, stored.RangeUnit).ConvertTo(UnitOf(range));
    if (!wanted.IsValid())
        return ERROR_AI_EXCITATION_NOT_VALID;
    const auto nearest = Prop::findNearestElement(range.elements, Prop::Attribute(wanted.Val));
    if (nearest == range.elements.end())
        return ERROR_AI_RANGE_NOT_VALID;
    const size_t index = static_cast<size_t>(nearest - range.elements.begin());
    const Prop::Property& excitation = ModePropertyByUnit(board, channel, "Excitation", kMilliAmpere);
    if (!HasUnit(excitation) || index >= excitation.elements.size() ||
        excitation.elements[index].value.type() != Prop::Attribute::Float)
        return ERROR_AI_RANGE_NOT_VALID;
    stored.Excitation = VALUEUNIT{excitation.elements[index].value.toFloat(), UnitOf(excitation)};
    ChangeFlag(board, channel) = 1;
    return ERR_NONE;
}

int32_t AiRangeFollowUp(int board, int channel)
{
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    switch (Stored(board, channel).Mode) {
    case kModeResistance:
        return ResistanceExcitationFollowUp(board, channel);
    case kModeBridge:
        return BridgeExcitationFollowUp(board, channel);
    default:
        return ERR_NONE;
    }
}

// ---------------------------------------------------------------------------
// Input offset

int32_t SetChannelPropAiInputOffset(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        AppendRecordArguments(args, nBoardNo, nChannelNo);
    ORVAN_LOG_SCOPE("SetChannelPropAiInputOffset", args.c_str());
    const int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    BOARD_AI_CHANNEL_PROP& stored = Stored(nBoardNo, nChannelNo);
    // The range of the stored unit, found by its quantity as the getter and
    // the range checks find it (a key of the exact unit text would miss a
    // range stored in mV or one whose key names more attributes).
    const Prop::Property& range = ModePropertyByUnit(nBoardNo, nChannelNo, "range", stored.RangeUnit);
    if (!HasUnit(range)) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Mode not found");
        return ERR_INTERNAL_ERROR;
    }
    const auto element = Prop::findNearestElement(range.elements, Prop::Attribute(stored.RangeMax));
    const Prop::AttributeList empty;
    OffsetLimits limits;
    const int32_t read = ReadOffsetLimits(&limits, &range.attributes,
                                          element != range.elements.end() ? &element->attributes : &empty);
    if (read != ERR_NONE)
        return Note(orvanLogScope, read);
    ChangeFlag(nBoardNo, nChannelNo) = 1;
    stored.InputOffset = AiChnProp.InputOffset;

    int32_t r = Note(orvanLogScope, airangechecks::CheckInputOffset(limits, stored, stored));
    r = CombineResults(r, Note(orvanLogScope, airangechecks::TestTotalOffset(limits, stored, stored)));
    if (r > 0)
        return r;
    const Prop::Property rangeProp = airangechecks::FindRangeProp(nBoardNo, nChannelNo, stored);
    for (int pass = 0;; ++pass) {
        CalculateRangeForHW(nBoardNo, nChannelNo);
        r = CombineResults(r, Note(orvanLogScope, airangechecks::TestAmplifierLimits(rangeProp, stored, stored)));
        if (r != WARNING_AI_RANGE_ADJUSTED || !BackConvert(orvanLogScope, nBoardNo, nChannelNo, pass, r))
            break;
    }
    return r;
}

int32_t SetChannelPropAiInputOffset_Str(int board, int channel, const char* text)
{
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    if (!text)
        return ERROR_AI_INPUTOFFSET_NOT_VALID;
    BOARD_AI_CHANNEL_PROP p = BlankRecord();
    const int32_t name = ChannelPropAiValueId(text, KEYWORD_FILTER_ALL_GROUPS);
    if (name != KEYWORD_PARAM_NOT_KNOWN) {
        p.InputOffset = static_cast<float>(static_cast<uint32_t>(name));
    } else {
        Scalar value;
        if (!ParseValueUnit(&value, text, AiKeywordLookup) || !value.IsValid())
            return ERROR_AI_INPUTOFFSET_NOT_VALID;
        // Kept in the base unit of the range's quantity.
        const Scalar base = value.ConvertTo(Stored(board, channel).RangeUnit & UNIT_QUANTITY_MASK);
        if (!base.IsValid())
            return ERROR_AI_INPUTOFFSET_NOT_VALID;
        p.InputOffset = base.Val;
    }
    return SetChannelPropAiInputOffset(board, channel, p);
}

// ---------------------------------------------------------------------------
// Excitation

int32_t SetChannelPropAiExcitation(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        AppendRecordArguments(args, nBoardNo, nChannelNo);
    ORVAN_LOG_SCOPE("SetChannelPropAiExcitation", args.c_str());
    const int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    BOARD_AI_CHANNEL_PROP& stored = Stored(nBoardNo, nChannelNo);
    uint8_t& flag = ChangeFlag(nBoardNo, nChannelNo);
    const Scalar requested(AiChnProp.Excitation);

    // A bridge's range unit follows the kind of its excitation.
    if (stored.Mode == kModeBridge) {
        UnitCode follow = stored.RangeUnit;
        switch (stored.RangeUnit & UNIT_QUANTITY_MASK) {
        case UNIT_MV_PER_V:
            if (requested.Quantity() != UNIT_VOLT)
                follow = UNIT_MV_PER_MA;
            break;
        case UNIT_MV_PER_MA:
            if (requested.Quantity() != UNIT_AMPERE)
                follow = UNIT_MV_PER_V;
            break;
        default:
            return ERR_INTERNAL_ERROR;
        }
        if (follow != stored.RangeUnit) {
            flag = 1;
            stored.RangeUnit = follow;
        }
    }

    const Prop::Property& excitation = ModePropertyByUnit(nBoardNo, nChannelNo, "Excitation", requested.Unit);
    if (!HasUnit(excitation))
        return ERROR_AI_EXCITATION_NOT_VALID;
    const UnitCode propertyUnit = UnitOf(excitation);
    const Scalar converted = requested.ConvertTo(propertyUnit);
    if (!converted.IsValid())
        return ERROR_AI_EXCITATION_NOT_VALID;

    int32_t r = ERR_NONE;
    if (Prop::indexOfElement(excitation.elements, Prop::Attribute(converted.Val)) >= 0) {
        flag = 1;
        stored.Excitation.Val = converted.Val;
    } else {
        switch (ClampToProgRange(&flag, &stored.Excitation.Val, converted.Val, excitation)) {
        case 0:
            break;
        case 10:
        case 11:
            r = WARNING_AI_EXCITATION_ADJUSTED;
            break;
        default:
            switch (AdjustFloatToLower(&flag, &stored.Excitation.Val, converted.Val, excitation, 1)) {
            case 0:
                break;
            case 10:
                r = ERROR_AI_EXCITATION_TO_HIGH;
                break;
            case 11:
                r = ERROR_AI_EXCITATION_TO_LOW;
                break;
            case 12:
                r = ERROR_AI_EXCITATION_NOT_VALID;
                break;
            case -11:
                r = WARNING_AI_EXCITATION_ADJUSTED;
                break;
            case -10:
                r = WARNING_AI_EXCITATION_NOT_USED;
                break;
            default:
                r = ERR_INTERNAL_ERROR;
                break;
            }
        }
    }
    // Kept in the unit the caller asked for.
    stored.Excitation = Scalar(stored.Excitation.Val, propertyUnit).ConvertTo(requested.Unit);

    for (int pass = 0;; ++pass) {
        const int32_t j = CalculateRangeForHW(nBoardNo, nChannelNo);
        const Prop::Property range = airangechecks::FindRangeProp(nBoardNo, nChannelNo, stored);
        const int32_t m = Note(orvanLogScope, airangechecks::TestAmplifierLimits(range, stored, stored));
        r = CombineResults(r != ERR_NONE ? r : j, m);
        if (r != WARNING_AI_RANGE_ADJUSTED || !BackConvert(orvanLogScope, nBoardNo, nChannelNo, pass, r))
            break;
    }
    amplifierrange::AmplifierRangeToLogicalRange(nBoardNo, nChannelNo, stored);
    return r;
}

int32_t SetChannelPropAiExcitation_Str(int board, int channel, const char* text)
{
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    if (IsParamNotUsed(Stored(board, channel).Excitation.Val))
        return WARNING_AI_EXCITATION_NOT_USED;
    Scalar value;
    if (!ParseValueUnit(&value, text, AiKeywordLookup) || !value.IsValid())
        return ERROR_AI_EXCITATION_NOT_VALID;
    BOARD_AI_CHANNEL_PROP p = BlankRecord();
    p.Excitation = value;
    return SetChannelPropAiExcitation(board, channel, p);
}

int32_t SetChannelPropAiExcitationUnit(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp)
{
    OrvanBoardMgr::Instance();
    const int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    const UnitCode unit = AiChnProp.Excitation.Unit;
    const Prop::PropertyMap candidates = Prop::collectChannelModeProperties(
        Model(nBoardNo), nChannelNo, CHANNEL_TYPE_AI, airangechecks::ModeName(nBoardNo, nChannelNo), "Excitation ");
    for (const auto& [key, property] : candidates) {
        const UnitCode accepted = UnitOf(property);
        if (accepted == UNIT_NONE || (accepted & UNIT_QUANTITY_MASK) != (unit & UNIT_QUANTITY_MASK))
            continue;
        BOARD_AI_CHANNEL_PROP& stored = Stored(nBoardNo, nChannelNo);
        if (stored.Excitation.Unit != unit) {
            ChangeFlag(nBoardNo, nChannelNo) = 1;
            stored.Excitation.Unit = unit;
        }
        return ERR_NONE;
    }
    return ERROR_AI_EXCITATIONUNIT_NOT_VALID;
}
