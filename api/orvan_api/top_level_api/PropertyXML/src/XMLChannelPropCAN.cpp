/*
 * Reads CAN channels by describing their elements in kItems and passing the resulting family,
 * kCan, to the shared readers. ReadChannel works from the channel table, whose "Mode" row leads
 * back here to ProcessChannelPropCANMode and on to ReadMode.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

// The CAN channels "CAN<n>" of "ChannelProperties" (channel type 8): their
// modes with baud rates, listen-only, termination, physical layer and
// synchronisation counter, and the channel-level "Used".

#include "XMLReaderSupport.h"

#include "ChannelPropCAN.h"

namespace {

using namespace xmlread;

constexpr auto M = Place::Mode;
constexpr auto D = Convert::UInt32;

// The baud rate is converted as a Float, unlike the UART one, which is read as UInt32. The
// remaining items are integers with a number of their own, and "Used" goes to the channel table
// because of its Place.
constexpr ReaderItem kItems[] = {
    {"BaudRate", "ProcessChannelPropCANBaudRate", M, Convert::Float, 0xFFFF0000u, true},
    {"ListenOnly", "ProcessChannelPropCANListenOnly", M, D, 0x30000, true},
    {"Termination", "ProcessChannelPropCANTermination", M, D, 0x40000, true},
    {"PhyLayer", "ProcessChannelPropCANPhyLayer", M, D, 0x50000, true},
    {"SyncCounter", "ProcessChannelPropCANSyncCounter", M, D, 0x60000, true},
    {"Used", "ProcessChannelPropCANUsed", Place::Channel, D, 0x20000, true},
};

extern const ReaderFamily kCan;
int ProcessChannelPropCANMode(pugi::xml_node node, void* pBd, int channel, int index, void*)
{
    return ReadMode(kCan, "ProcessChannelPropCANMode", node, pBd, channel, index);
}

constexpr auto kModeRows = ItemTableRows(kItems, M, ChannelItemOf<kCan>, ModeItemOf<kCan>);
constexpr auto kChannelRows = ItemTableRows(kItems, Place::Channel, ChannelItemOf<kCan>, ModeItemOf<kCan>,
                                            {"Mode", 0, nullptr, ProcessChannelPropCANMode, nullptr, nullptr});
NodeTable s_modeTable{kModeRows.data()};
NodeTable s_channelTable{kChannelRows.data()};

// This family sets both an insideRecord text and insideRecordInMode. The board counters set the
// text alone, so the two fields are independent choices.
const ReaderFamily kCan{.tag = s_SourceTag, .type = 8, .kind = KIND_CAN, .lookup = ChannelPropCANValueId,
                  .modeContext = 0x10000, .channelTable = &s_channelTable, .modeTable = &s_modeTable,
                  .items = kItems, .itemCount = std::size(kItems), .insideRecord = "Inside ProcessChannelPropCAN",
                  .insideRecordInMode = true};

} // namespace

int ProcessChannelPropCAN(pugi::xml_node pNode, void* pBd, int nIndex, void*)
{
    return ReadChannel(kCan, "ProcessChannelPropCAN", pNode, pBd, nIndex);
}
