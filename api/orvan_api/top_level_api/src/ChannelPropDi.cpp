#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropDi.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ChannelPropCnt.h"
#include "ChannelPropSupport.h"
#include "orvan_board_prop.h"

const KeywordTableEntry DiValueTable[] = {
    {0x10001, "DI"},
    {0x10002, "DO"},
    {0x10003, "DIO"},
    {0x20000, "False"},
    {0x20001, "True"},
    {0x30001, "input"},
    {0x30002, "output"},
    {0x30003, "inputoutput"},
    {KEYWORD_PARAM_NOT_KNOWN, "PARAM_NOT_KNOWN"},
    {KEYWORD_PARAM_NOT_USED, "PARAM_NOT_USED"},
    {KEYWORD_AUTO, "Auto"},
    {KEYWORD_OFF, "Off"},
    {KEYWORD_PARAM_NOT_KNOWN, ""},
};

const char* ChannelPropDiValueName(uint32_t value, int32_t category)
{
    return GetTableKeywordName(static_cast<int32_t>(value), category, DiValueTable);
}

int32_t ChannelPropDiValueId(const char* name, int32_t category)
{
    return FieldValueOfKeyword(GetTableKeywordId(name, category, DiValueTable));
}

std::string ChannelPropDiValueToString(float value) { return FormatChannelFloat(value); }

int32_t ExpandChannelListDI(std::vector<int>* list, int board, int channel)
{
    return ExpandChannelList(list, board, channel, KIND_DI, GROUP_DI, ERR_DI_CHANNEL_NOT_VALID);
}

namespace {

constexpr int32_t kModeCategory = 0x10000;
constexpr int32_t kUsedCategory = 0x20000;
constexpr int32_t kDirectionCategory = 0x30000;

int32_t CheckDi(int board, int channel)
{
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    if (channel < 0 || channel >= kDiChannels)
        return ERR_DI_CHANNEL_NOT_VALID;
    return ERR_NONE;
}

BOARD_DI_CHANNEL_PROP& Stored(int board, int channel) { return BoardProps[board].channels.di[channel]; }

int32_t SetChannelPropDiMode_Str(int board, int channel, const char*)
{
    const int32_t rc = CheckDi(board, channel);
    // No property model lists the mode.
    return rc != ERR_NONE ? rc : ERROR_DI_MODE_NOT_VALID;
}

int32_t SetChannelPropDiUsed_Str(int board, int channel, const char*)
{
    const int32_t rc = CheckDi(board, channel);
    if (rc != ERR_NONE)
        return rc;
    if (BoardProps[board].acqRunning)
        return ERROR_DI_USED_NOT_VALID;
    return ReportMissingProperty(s_SourceTag, "SetChannelPropDiUsed", "Mode not found");
}

int32_t SetChannelPropDiDirection_Str(int board, int channel, const char*)
{
    const int32_t rc = CheckDi(board, channel);
    if (rc != ERR_NONE)
        return rc;
    if (BoardProps[board].acqRunning)
        return ERROR_DI_DIRECTION_NOT_VALID;
    if (IsParamNotUsed(Stored(board, channel).Direction))
        return WARNING_DI_DIRECTION_NOT_USED;
    return ReportMissingProperty(s_SourceTag, "SetChannelPropDiDirection", "Mode not found");
}

// The levels and the filter: their unused test, then a value name of any
// category or a number at the start of the text.
struct DiLevel {
    const char* setter;
    float BOARD_DI_CHANNEL_PROP::*field;
    int32_t notUsed;
    int32_t notValid;
};

constexpr DiLevel kThreshold{"SetChannelPropDiThreshold", &BOARD_DI_CHANNEL_PROP::Threshold,
                             WARNING_DI_THRESHOLD_NOT_USED, ERROR_DI_THRESHOLD_NOT_VALID};
constexpr DiLevel kReTrigger{"SetChannelPropDiReTrigger", &BOARD_DI_CHANNEL_PROP::ReTrigger,
                             WARNING_DI_RETRIGGER_NOT_USED, ERROR_DI_RETRIGGER_NOT_VALID};
constexpr DiLevel kFilter{"SetChannelPropDiFilter", &BOARD_DI_CHANNEL_PROP::Filter, WARNING_DI_FILTER_NOT_USED,
                          ERROR_DI_FILTER_NOT_VALID};

template <const DiLevel& Level>
int32_t SetDiLevel_Str(int board, int channel, const char* text)
{
    const int32_t rc = CheckDi(board, channel);
    if (rc != ERR_NONE)
        return rc;
    if (IsParamNotUsed(Stored(board, channel).*Level.field))
        return Level.notUsed;
    if (!text)
        return Level.notValid;
    if (ChannelPropDiValueId(text, KEYWORD_FILTER_ALL_GROUPS) == KEYWORD_PARAM_NOT_KNOWN &&
        !ScanFloatPrefix(text))
        return Level.notValid;
    return ReportMissingProperty(s_SourceTag, Level.setter, "Mode not found");
}

using DiRender = std::string (*)(const BOARD_DI_CHANNEL_PROP&);

template <DiRender Render>
int32_t GetDiItem_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckDi(board, channel);
    if (rc != ERR_NONE)
        return rc;
    result = Render(Stored(board, channel));
    return ERR_NONE;
}

constexpr DiRender kMode = [](const BOARD_DI_CHANNEL_PROP& p) {
    return std::string(ChannelPropDiValueName(p.Mode, kModeCategory));
};
constexpr DiRender kUsed = [](const BOARD_DI_CHANNEL_PROP& p) {
    return std::string(ChannelPropDiValueName(p.Used, kUsedCategory));
};
constexpr DiRender kDirection = [](const BOARD_DI_CHANNEL_PROP& p) {
    return std::string(ChannelPropDiValueName(p.Direction, kDirectionCategory));
};
constexpr DiRender kThresholdText = [](const BOARD_DI_CHANNEL_PROP& p) {
    float effective = 0.0f;
    GetEffectiveThresHold(p.Threshold, p.ReTrigger, &effective);
    return ChannelPropDiValueToString(effective);
};
constexpr DiRender kReTriggerText = [](const BOARD_DI_CHANNEL_PROP& p) { return ChannelPropDiValueToString(p.ReTrigger); };
constexpr DiRender kFilterText = [](const BOARD_DI_CHANNEL_PROP& p) { return ChannelPropDiValueToString(p.Filter); };

// The scan descriptor entries of the target's channels; the boards of this
// build hold no scan descriptor.
template <int Version>
int32_t GetScanDescriptorDI(TARGETINFO target, TARGETINFO subTarget, const char*, std::string&)
{
    if (target.index == INDEX_ALL_BOARDS || subTarget.index == INDEX_CHANNEL_GROUP)
        return ERR_TARGET_UNKNOWN;
    std::vector<int> channels;
    const int32_t rc = ExpandChannelListDI(&channels, target.index, subTarget.index);
    if (rc != ERR_NONE)
        return rc;
    for (const int channel : channels) {
        const int32_t check = CheckDi(target.index, channel);
        if (check != ERR_NONE)
            return check;
    }
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

int32_t GetChannelCountDI_Str(int board, int, std::string& result)
{
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    result = std::to_string(BoardProps[board].propChannelCount[KIND_DI]);
    return ERR_NONE;
}

constexpr ItemModes kDiModes{EXPAND_LIST, ExpandIndexList, EXPAND_LIST, ExpandChannelListDI};
constexpr ItemModes kBoardModes{EXPAND_LIST, ExpandIndexList, EXPAND_REFUSE, nullptr};

constexpr SetOperation DiSet(int32_t (*handler)(int, int, const char*))
{
    return OperationByIndex<const char*>(handler, kDiModes);
}

template <DiRender Render>
constexpr GetOperation DiGet()
{
    return OperationByIndex<std::string&>(GetDiItem_Str<Render>, kDiModes);
}

} // namespace

const ItemTableEntry DiItemTable[] = {
    ItemRow(DiSet(SetChannelPropDiMode_Str), DiGet<kMode>(), "mode"),
    ItemRow(DiSet(SetChannelPropDiUsed_Str), DiGet<kUsed>(), "Used"),
    ItemRow(DiSet(SetChannelPropDiDirection_Str), DiGet<kDirection>(), "direction"),
    ItemRow(DiSet(SetDiLevel_Str<kThreshold>), DiGet<kThresholdText>(), "threshold"),
    ItemRow(DiSet(SetDiLevel_Str<kReTrigger>), DiGet<kReTriggerText>(), "retrigger"),
    ItemRow(DiSet(SetDiLevel_Str<kFilter>), DiGet<kFilterText>(), "filter"),
    ItemRow(SetOperation(), OperationByTarget<std::string&>(GetScanDescriptorDI<1>, kPassModes), "scandescriptor"),
    ItemRow(SetOperation(), OperationByTarget<std::string&>(GetScanDescriptorDI<2>, kPassModes), "scandescriptor_v2"),
    kItemTableEnd,
};

const ItemTableEntry DiFeaturesItemTable[] = {
    ItemRow(OperationByIndex<const char*>(SetCommandInvalid_Str, kBoardModes),
            OperationByIndex<std::string&>(GetChannelCountDI_Str, kBoardModes), "channels"),
    kItemTableEnd,
};
