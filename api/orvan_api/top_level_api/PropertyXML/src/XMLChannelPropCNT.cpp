/*
 * Reads two channel kinds from one item list. kCnt uses the whole list and kBdCnt the same list
 * without its first row, and each family has its own tables, value lookup and mode handler. The
 * entry functions differ just in the family they hand to ReadChannel, and the "Mode" rows bring
 * control back to the matching ReadMode call. An edit to a row of kItems therefore affects both
 * kinds, except for "SignalSource".
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

// The counter channels "CNT<n>" (channel type 1) and the board counter
// channels "BoardCNT<n>" (channel type 6) of "ChannelProperties": twin
// families with the same modes and items; the counters also read their
// "SignalSource". The board counter records carry their own tag.

#include "XMLReaderSupport.h"

#include "ChannelPropBdCnt.h"
#include "ChannelPropCnt.h"

namespace {

using namespace xmlread;

constexpr const char* kBoardCounterTag = "XMLChannelPropBoardCNT.cpp";

constexpr uint32_t kAny = 0xFFFF0000u;
constexpr auto M = Place::Mode;
constexpr auto C = Place::Channel;
constexpr auto D = Convert::UInt32;
constexpr auto F = Convert::Float;

// "%s" is "CNT" or "BoardCNT". The board counters read all rows but the
// first: they have no "SignalSource".
constexpr ReaderItem kItems[] = {
    {"SignalSource", "Process%sSignalSource", C, Convert::NodeText, 0, false, Check::Key, false},
    {"Source_A", "ProcessChannelProp%sSource_A", M, D, 0x20000, true},
    {"Source_B", "ProcessChannelProp%sSource_B", M, D, 0x20000, true},
    {"Source_Z", "ProcessChannelProp%sSource_Z", M, D, 0x20000, true},
    {"Inverted_A", "ProcessChannelProp%sInverted_A", M, D, 0x30000, true},
    {"Inverted_B", "ProcessChannelProp%sInverted_B", M, D, 0x30000, true},
    {"Inverted_Z", "ProcessChannelProp%sInverted_Z", M, D, 0x30000, true},
    {"Filter_A", "ProcessChannelProp%sFilter_A", M, F, kAny, true},
    {"Filter_B", "ProcessChannelProp%sFilter_B", M, F, kAny, true},
    {"Filter_Z", "ProcessChannelProp%sFilter_Z", M, F, kAny, true},
    {"CountDown", "ProcessChannelProp%sCountDown", M, D, 0x60000, true},
    {"Reset", "ProcessChannelProp%sReset", M, D, 0x70000, true},
    {"RepeatLastValue", "ProcessChannelProp%sRepeatLastValue", M, D, 0x100000, true},
    {"EncoderMode", "ProcessChannelProp%sEncoderMode", M, D, 0x110000, true},
    {"EncoderReset", "ProcessChannelProp%sEncoderReset", M, D, 0x120000, true},
    {"Threshold", "ProcessChannelProp%sThreshold", M, F, kAny, true, Check::Replace},
    {"ReTrigger", "ProcessChannelProp%sReTrigger", M, F, kAny, true, Check::Replace},
    {"HPFilter_Val_A", "ProcessChannelProp%sHPFilter_Val_A", M, F, kAny, true, Check::Replace},
    {"Mode_Sub", "Process%sNodeModeSub", C, D, 0x130000, true},
    {"Source_Sub", "Process%sNodeSourceSub", C, D, 0x140000, true},
    {"Used", "Process%sUsed", C, D, 0x160000, true},
    {"UsedSub", "Process%sUsedSub", C, D, 0x170000, true},
};

// Both families are declared early because the mode handlers and the table rows refer to them
// before they can be defined.
extern const ReaderFamily kCnt;
extern const ReaderFamily kBdCnt;

int ProcessChannelPropCNTMode(pugi::xml_node node, void* pBd, int channel, int index, void*)
{
    return ReadMode(kCnt, "ProcessChannelPropCNTMode", node, pBd, channel, index);
}

int ProcessChannelPropBoardCNTMode(pugi::xml_node node, void* pBd, int channel, int index, void*)
{
    return ReadMode(kBdCnt, "ProcessChannelPropBoardCNTMode", node, pBd, channel, index);
}

// Of the 22 items, 17 belong to a mode and 5 to the channel. The channel table gets the "Mode" row
// in addition.
constexpr auto kCntModeRows = ItemTableRows(kItems, M, ChannelItemOf<kCnt>, ModeItemOf<kCnt>);
constexpr auto kCntChannelRows = ItemTableRows(kItems, C, ChannelItemOf<kCnt>, ModeItemOf<kCnt>,
                                               {"Mode", 0, nullptr, ProcessChannelPropCNTMode, nullptr, nullptr});
NodeTable s_cntModeTable{kCntModeRows.data()};
NodeTable s_cntChannelTable{kCntChannelRows.data()};

// With no start offset in the tables above, items begins at kItems itself and itemCount covers the
// full list.
const ReaderFamily kCnt{.tag = s_SourceTag, .type = 1, .kind = KIND_CNT, .lookup = ChannelPropCntValueId,
                  .modeContext = 0x10000, .channelTable = &s_cntChannelTable, .modeTable = &s_cntModeTable,
                  .items = kItems, .itemCount = std::size(kItems), .handlerPart = "CNT"};

// The empty braces stand for "no extra row" and are there to reach the last argument, the 1 that
// skips "SignalSource".
constexpr auto kBdCntModeRows = ItemTableRows(kItems, M, ChannelItemOf<kBdCnt>, ModeItemOf<kBdCnt>, {}, 1);
constexpr auto kBdCntChannelRows =
    ItemTableRows(kItems, C, ChannelItemOf<kBdCnt>, ModeItemOf<kBdCnt>,
                  {"Mode", 0, nullptr, ProcessChannelPropBoardCNTMode, nullptr, nullptr}, 1);
NodeTable s_bdCntModeTable{kBdCntModeRows.data()};
NodeTable s_bdCntChannelTable{kBdCntChannelRows.data()};

// The offset of 1 appears in both row tables, in items and in itemCount, and these must agree: the
// tables are built from the same 21 rows that the family lists, beginning with "Source_A".
// Changing one of them alone would pair elements with the wrong items or run past the end of the
// list.
const ReaderFamily kBdCnt{.tag = kBoardCounterTag, .type = 6, .kind = KIND_BOARDCNT, .lookup = ChannelPropBdCntValueId,
                    .modeContext = 0x10000, .channelTable = &s_bdCntChannelTable, .modeTable = &s_bdCntModeTable,
                    .items = kItems + 1, .itemCount = std::size(kItems) - 1,
                    .insideRecord = "Inside ProcessChannelPropBoardCNT", .handlerPart = "BoardCNT",
                    .fillBoardCounterFeature = true};

} // namespace

int ProcessChannelPropCNT(pugi::xml_node pNode, void* pBd, int nIndex, void*)
{
    return ReadChannel(kCnt, "ProcessChannelPropCNT", pNode, pBd, nIndex);
}

// Takes the same path as the counters but with kBdCnt, which also brings its own log tag and turns
// on fillBoardCounterFeature.
int ProcessChannelPropBoardCNT(pugi::xml_node pNode, void* pBd, int nIndex, void*)
{
    return ReadChannel(kBdCnt, "ProcessChannelPropBoardCNT", pNode, pBd, nIndex);
}
