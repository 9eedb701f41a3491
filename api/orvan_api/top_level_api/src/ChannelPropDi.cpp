/*
 * Describes the digital channel properties of a board mostly as data: a keyword table, one family
 * object, and one item object per property, which the item table binds to item names. Channel
 * numbers are expanded by the shared ExpandChannelList with the DI kind and group. The threshold
 * is the one item with a getter written out here, because what it reports is computed from two
 * stored fields.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropDi.h"

#include "ApiErrorCodes.h"
#include "ChannelPropCnt.h"
#include "ChannelPropFamily.h"

// The upper 16 bits of a code are the category and the lower 16 bits the value: 0x30002 is value 2
// of category 0x30000, "output". A new name must carry the category that its item below passes, or
// that item will not find it.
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

namespace {

using P = BOARD_DI_CHANNEL_PROP;

// The family and the items are template arguments of the table rows below, so they have to stay
// constant expressions.
constexpr ChannelFamily<P> kDi{s_SourceTag, "SetChannelPropDi", DiValueTable,
                               [](BOARD_PROP& b) { return b.channels.di; }, kDiChannels, ExpandChannelListDI,
                               ERR_DI_CHANNEL_NOT_VALID, ERROR_DI_MODE_NOT_VALID, "Mode not found"};

} // namespace

const char* ChannelPropDiValueName(uint32_t value, int32_t category) { return FamilyValueName(kDi, value, category); }

int32_t ChannelPropDiValueId(const char* name, int32_t category) { return FamilyValueId(kDi, name, category); }

std::string ChannelPropDiValueToString(float value) { return FormatChannelFloat(value); }

int32_t ExpandChannelListDI(std::vector<int>* list, int board, int channel)
{
    return ExpandChannelList(list, board, channel, KIND_DI, GROUP_DI, ERR_DI_CHANNEL_NOT_VALID);
}

namespace {

constexpr auto kMode = ModeItem<&P::Mode>(0x10000);
// The use and the direction are refused while the board acquires; the
// levels and the filter take a value name of any category or a number.
constexpr ChannelItem<P> kUsed{
    .setter = "Used", .code = CodeOf<&P::Used>, .category = 0x20000, .running = ERROR_DI_USED_NOT_VALID};
// Unlike kUsed, this item also has a notUsed code, for a record whose direction field holds the
// not-used marker.
constexpr ChannelItem<P> kDirection{.setter = "Direction",
                                    .code = CodeOf<&P::Direction>,
                                    .category = 0x30000,
                                    .notUsed = WARNING_DI_DIRECTION_NOT_USED,
                                    .running = ERROR_DI_DIRECTION_NOT_VALID};
constexpr auto kThreshold =
    NumberItem<&P::Threshold>("Threshold", WARNING_DI_THRESHOLD_NOT_USED, ERROR_DI_THRESHOLD_NOT_VALID);
constexpr auto kReTrigger =
    NumberItem<&P::ReTrigger>("ReTrigger", WARNING_DI_RETRIGGER_NOT_USED, ERROR_DI_RETRIGGER_NOT_VALID);
constexpr auto kFilter = NumberItem<&P::Filter>("Filter", WARNING_DI_FILTER_NOT_USED, ERROR_DI_FILTER_NOT_VALID);

// The effective threshold: the threshold above the retrigger, else twice
// the retrigger.
int32_t GetChannelPropDiThreshold_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckChannel(kDi, board, channel);
    // On a refused channel the result text stays as the caller passed it.
    if (rc != ERR_NONE)
        return rc;
    const P& stored = StoredRecord(kDi, board, channel);
    // A threshold of 2 with a retrigger of 3 is reported as 6, while 5 with 3 stays 5.
    float effective = 0.0f;
    GetEffectiveThresHold(stored.Threshold, stored.ReTrigger, &effective);
    result = ChannelPropDiValueToString(effective);
    return ERR_NONE;
}

} // namespace

// The threshold row replaces the getter, so the text read back can differ from the number held in
// the record.
const ItemTableEntry DiItemTable[] = {
    ChannelItemRow<kDi, kMode>("mode"),
    ChannelItemRow<kDi, kUsed>("Used"),
    ChannelItemRow<kDi, kDirection>("direction"),
    ChannelItemRow<kDi, kThreshold>("threshold", GetChannelPropDiThreshold_Str),
    ChannelItemRow<kDi, kReTrigger>("retrigger"),
    ChannelItemRow<kDi, kFilter>("filter"),
    ScanDescriptorRow<kDi, 1>("scandescriptor"),
    ScanDescriptorRow<kDi, 2>("scandescriptor_v2"),
    kItemTableEnd,
};

const ItemTableEntry DiFeaturesItemTable[] = {ChannelCountRow<KIND_DI>(), kItemTableEnd};
