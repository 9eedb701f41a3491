/*
 * Reads analog reference channels with the shared channel and mode readers, driven by a single
 * mode-level item. kARef ties that item to its tables, and both ProcessChannelPropARef and the
 * mode handler pass it on.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

// The analog reference channels "ARef<n>" of "ChannelProperties" (channel
// type 9): their modes and, per mode, the allowed reference values of each
// unit.

#include "XMLReaderSupport.h"

#include "ChannelPropARef.h"

namespace {

using namespace xmlread;

std::string ValueKey(pugi::xml_node node) { return KeyWithUnit("Value", node); }

constexpr ReaderItem kItems[] = {
    {"Value", "ProcessChannelPropARefValue", Place::Mode, Convert::Float, 0xFFFF0000u, true, Check::Key, true,
     "Key", ValueKey},
};

extern const ReaderFamily kARef;
int ProcessChannelPropARefMode(pugi::xml_node node, void* pBd, int channel, int index, void*)
{
    return ReadMode(kARef, "ProcessChannelPropARefMode", node, pBd, channel, index);
}

constexpr auto kModeRows = ItemTableRows(kItems, Place::Mode, ChannelItemOf<kARef>, ModeItemOf<kARef>);
// Written out by hand because no item has Place::Channel: a channel holds nothing but modes, and
// the empty row ends the table.
constexpr NodeTableEntry kChannelRows[] = {{"Mode", 0, nullptr, ProcessChannelPropARefMode, nullptr, nullptr}, {}};
NodeTable s_modeTable{kModeRows.data()};
NodeTable s_channelTable{kChannelRows};

// The mode context is 0x20000 here, while the other families in these readers use 0x10000, so it
// must not be copied from them.
const ReaderFamily kARef{.tag = s_SourceTag, .type = 9, .kind = KIND_AREF, .lookup = ChannelPropARefValueId,
                   .modeContext = 0x20000, .channelTable = &s_channelTable, .modeTable = &s_modeTable,
                   .items = kItems, .itemCount = std::size(kItems)};

} // namespace

int ProcessChannelPropARef(pugi::xml_node pNode, void* pBd, int nIndex, void*)
{
    return ReadChannel(kARef, "ProcessChannelPropARef", pNode, pBd, nIndex);
}
