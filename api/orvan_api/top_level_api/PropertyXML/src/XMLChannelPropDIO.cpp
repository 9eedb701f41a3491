/*
 * Reads digital channels through the shared readers, with kDio as the description of their items.
 * One family covers the DI, DO and DIO modes, so they share the item list and the tables. Control
 * runs from ProcessChannelPropDIO to ReadChannel, and from the "Mode" row through
 * ProcessChannelPropDIOMode to ReadMode.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

// The digital channels "Discret<n>" of "ChannelProperties" (channel type 2):
// the modes DI, DO and DIO with direction, threshold, retrigger time and
// filter, and the channel-level "Used".

#include "XMLReaderSupport.h"

#include "ChannelPropDi.h"

namespace {

using namespace xmlread;

constexpr uint32_t kAny = 0xFFFF0000u;
constexpr auto M = Place::Mode;
constexpr auto F = Convert::Float;

// The three Float items use Check::ReplaceInChannel, whereas the counters' threshold and retrigger
// use Check::Replace, so rows cannot be moved between the lists unchanged. "Used" may stand first
// because Place, not position, selects the table.
constexpr ReaderItem kItems[] = {
    {"Used", "ProcessDIUsed", Place::Channel, Convert::UInt32, 0x20000, true},
    {"direction", "ProcessChannelPropDIODirection", M, Convert::UInt32, 0x30000, true},
    {"threshold", "ProcessChannelPropBoardDIO_SC_Threshold", M, F, kAny, true, Check::ReplaceInChannel},
    {"retrigger", "ProcessChannelPropBoardDIO_SC_ReTrigger", M, F, kAny, true, Check::ReplaceInChannel},
    {"filter", "ProcessChannelPropBoardDIO_Filter", M, F, kAny, true, Check::ReplaceInChannel},
};

extern const ReaderFamily kDio;
int ProcessChannelPropDIOMode(pugi::xml_node node, void* pBd, int channel, int index, void*)
{
    return ReadMode(kDio, "ProcessChannelPropDIOMode", node, pBd, channel, index);
}

constexpr auto kModeRows = ItemTableRows(kItems, M, ChannelItemOf<kDio>, ModeItemOf<kDio>);
constexpr auto kChannelRows = ItemTableRows(kItems, Place::Channel, ChannelItemOf<kDio>, ModeItemOf<kDio>,
                                            {"Mode", 0, nullptr, ProcessChannelPropDIOMode, nullptr, nullptr});
NodeTable s_modeTable{kModeRows.data()};
NodeTable s_channelTable{kChannelRows.data()};

// Type 2 is also what "Discret" passes on in "BoardFeatures", but its "Channels" count is not
// stored there, so that section does not fill the KIND_DI slot.
const ReaderFamily kDio{.tag = s_SourceTag, .type = 2, .kind = KIND_DI, .lookup = ChannelPropDiValueId,
                  .modeContext = 0x10000, .channelTable = &s_channelTable, .modeTable = &s_modeTable,
                  .items = kItems, .itemCount = std::size(kItems)};

} // namespace

int ProcessChannelPropDIO(pugi::xml_node pNode, void* pBd, int nIndex, void*)
{
    return ReadChannel(kDio, "ProcessChannelPropDIO", pNode, pBd, nIndex);
}
