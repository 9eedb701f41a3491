/*
 * Reads UART channels with the shared readers. kItems describes the elements of both mode kinds in
 * one list, from which the mode and channel tables are built, and kUart joins these with the value
 * lookup. ProcessChannelPropUART passes kUart to ReadChannel, and the "Mode" row passes it to
 * ReadMode.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

// The UART channels "UART<n>" of "ChannelProperties" (channel type 10): the
// modes "Raw" and "NMEA" with baud rate, synchronisation counter, receiver
// dynamics and the seven NMEA sentences with their update rates, and the
// channel-level receiver type and "Used". Mode names are trimmed.

#include "XMLReaderSupport.h"

#include "ChannelPropUART.h"

namespace {

using namespace xmlread;

constexpr auto M = Place::Mode;
constexpr auto D = Convert::UInt32;
// These two texts are shared by seven rows each, so they do not tell the sentences apart; the
// element name in the row does.
constexpr const char* kMessage = "ProcessChannelPropUARTNMEAMSG";
constexpr const char* kUpdateRate = "ProcessChannelPropUARTNMEAMSG_UpdateRate";

// Each "_msg" row has its own number, from 0x30000 for "zda_msg" in steps of 0x10000 up to 0x90000
// for "vtg_msg", so a copied row needs a new one. The "_updaterate" rows all have 0. Of the 19
// items, "ReceiverType" and "Used" belong to the channel and the other 17 to a mode.
constexpr ReaderItem kItems[] = {
    {"BaudRate", "ProcessChannelPropUARTBaudRate", M, D, 0xFFFF0000u, false},
    {"SyncCounter", "ProcessChannelPropUARTSyncCounter", M, D, 0xB0000, true},
    {"receiverdynamic", "ProcessChannelPropUARTReceiverDynamics", M, D, 0xC0000, true},
    {"zda_msg", kMessage, M, D, 0x30000, true},
    {"gga_msg", kMessage, M, D, 0x40000, true},
    {"gll_msg", kMessage, M, D, 0x50000, true},
    {"gsa_msg", kMessage, M, D, 0x60000, true},
    {"gsv_msg", kMessage, M, D, 0x70000, true},
    {"rmc_msg", kMessage, M, D, 0x80000, true},
    {"vtg_msg", kMessage, M, D, 0x90000, true},
    {"zda_updaterate", kUpdateRate, M, D, 0, true},
    {"gga_updaterate", kUpdateRate, M, D, 0, true},
    {"gll_updaterate", kUpdateRate, M, D, 0, true},
    {"gsa_updaterate", kUpdateRate, M, D, 0, true},
    {"gsv_updaterate", kUpdateRate, M, D, 0, true},
    {"rmc_updaterate", kUpdateRate, M, D, 0, true},
    {"vtg_updaterate", kUpdateRate, M, D, 0, true},
    {"ReceiverType", "ProcessChannelPropUARTReceiverType", Place::Channel, D, 0xA0000, true},
    {"Used", "ProcessChannelPropUARTUsed", Place::Channel, D, 0x20000, true},
};

// Needed before the definition because the handler and the rows below name kUart, which in turn
// points to the tables made from them.
extern const ReaderFamily kUart;
int ProcessChannelPropUARTMode(pugi::xml_node node, void* pBd, int channel, int index, void*)
{
    return ReadMode(kUart, "ProcessChannelPropUARTMode", node, pBd, channel, index);
}

constexpr auto kModeRows = ItemTableRows(kItems, M, ChannelItemOf<kUart>, ModeItemOf<kUart>);
constexpr auto kChannelRows = ItemTableRows(kItems, Place::Channel, ChannelItemOf<kUart>, ModeItemOf<kUart>,
                                            {"Mode", 0, nullptr, ProcessChannelPropUARTMode, nullptr, nullptr});
NodeTable s_modeTable{kModeRows.data()};
NodeTable s_channelTable{kChannelRows.data()};

// trimModeNames is set for this family alone among these readers, so a name such as " NMEA "
// counts as "NMEA" here. Type 10 has no counterpart in "BoardFeatures", so no channel count for
// KIND_UART comes from that section.
const ReaderFamily kUart{.tag = s_SourceTag, .type = 10, .kind = KIND_UART, .lookup = ChannelPropUARTValueId,
                   .modeContext = 0x10000, .channelTable = &s_channelTable, .modeTable = &s_modeTable,
                   .items = kItems, .itemCount = std::size(kItems), .trimModeNames = true};

} // namespace

int ProcessChannelPropUART(pugi::xml_node pNode, void* pBd, int nIndex, void*)
{
    return ReadChannel(kUart, "ProcessChannelPropUART", pNode, pBd, nIndex);
}
