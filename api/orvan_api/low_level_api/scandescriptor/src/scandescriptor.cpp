/*
 * Turns a board's channel settings into a map from channel name to bit position, and writes that
 * map out as XML. OfRecord collects the used flags, buildFrom hands them to the layout class's
 * buildLayout, and InsertScanEntry and AddCounterEntries are the helpers that fill the map. Before
 * buildFrom returns, the result is trimmed to the scan size, so lookups and the XML functions
 * should come after it. The XML is made in two stages: one element per channel, then a wrapper
 * around the joined elements.
 */
#include "scandescriptor.h"

#include "logging.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>
#include <stdexcept>

ORVAN_SOURCE_TAG();

const char* ScanEntryTypeName(uint32_t type)
{
    switch (type) {
    case SCAN_ENTRY_ANALOG:
        return "Analog";
    case SCAN_ENTRY_COUNTER:
        return "Counter";
    case SCAN_ENTRY_COUNTER_SUB:
        return "Counter/Sub";
    case SCAN_ENTRY_DISCRET:
        return "Discret";
    case SCAN_ENTRY_BOARDCOUNTER:
        return "BoardCounter";
    case SCAN_ENTRY_BOARDCOUNTER_SUB:
        return "BoardCounter/Sub";
    default:
        return "Unknown";
    }
}

bool ScanDescriptorEntry::isValid() const
{
    return !name.empty() && type != SCAN_ENTRY_INVALID && (size != 0 || !subEntries.empty());
}

SampleField ScanDescriptorEntry::getBitField() const
{
    // The position stays relative to the whole scan, while the mask is relative to the 32-bit word
    // that holds it. A 24-bit value at offset 40 gives ones 0xFFFFFF, shifted by 40 mod 32 = 8 to
    // 0xFFFFFF00. A width of 0 gives mask 0, which SampleField::IsValid rejects.
    SampleField field;
    field.type = type;
    field.index = index;
    field.bitPosition = offset;
    field.width = size;
    // Shifting a 32-bit value by 32 is undefined in C++, so full-width values take the constant
    // instead.
    const uint32_t ones = size >= 32 ? 0xFFFFFFFFu : (1u << size) - 1u;
    field.mask = static_cast<uint32_t>(ones << (offset % 32));
    return field;
}

ScanLayoutInputs ScanLayoutInputs::OfRecord(const BOARD_PROP& record, uint32_t scanBytes)
{
    ScanLayoutInputs inputs;
    inputs.aiSampleWidth = static_cast<uint32_t>(record.AcqProp.ResolutionAI);
    // The record's own channel count is capped by the array capacity, so a count that is too large
    // cannot index past the channel arrays.
    const auto count = [&](BoardChannelKind kind, uint32_t capacity) {
        return std::min<uint32_t>(record.hwChannelCount[kind], capacity);
    };
    // Unused channels are pushed as well, because the position in the vector is the channel
    // number.
    for (uint32_t i = 0; i < count(KIND_AI, kAiChannels); ++i)
        inputs.aiUsed.push_back(record.channels.ai[i].Used != 0);
    for (uint32_t m = 0; m < count(KIND_CNT, kCntChannels); ++m)
        inputs.counters.push_back({record.channels.cnt[m].Used != 0, record.channels.cnt[m].UsedSub != 0});
    // Board counters share the cnt array, starting at kBoardCounterSlot; the cap keeps the highest
    // index at kCntChannels. They are renumbered from 0 here.
    for (uint32_t m = 0; m < count(KIND_BOARDCNT, kCntChannels + 1 - kBoardCounterSlot); ++m) {
        const BOARD_CNT_CHANNEL_PROP& counter = record.channels.cnt[kBoardCounterSlot + m];
        inputs.boardCounters.push_back({counter.Used != 0, counter.UsedSub != 0});
    }
    for (uint32_t i = 0; i < count(KIND_DI, kDiChannels); ++i)
        inputs.diUsed.push_back(record.channels.di[i].Used != 0);
    inputs.scanBytes = scanBytes;
    return inputs;
}

ScanDescriptorEntry& InsertScanEntry(ScanDescriptorEntries& entries, uint32_t type, const std::string& name,
                                     uint32_t index, uint32_t offset, uint32_t size)
{
    ScanDescriptorEntry entry;
    entry.type = type;
    entry.name = name;
    entry.index = index;
    entry.offset = offset;
    entry.size = size;
    // emplace leaves an existing entry untouched and drops the new one. AddCounterEntries depends
    // on this to get back the entry it has just made.
    return entries.emplace(name, std::move(entry)).first->second;
}

void AddCounterEntries(ScanDescriptorEntries& entries, const std::vector<ScanLayoutInputs::CounterUse>& counters,
                       bool boardCounters, uint32_t& position)
{
    // With position 64 and a counter using both values, the primary lies at 64, the sub-value at
    // 96, and position ends at 128. Unused counters take no space but keep their number in the
    // name.
    const uint32_t type = boardCounters ? SCAN_ENTRY_BOARDCOUNTER : SCAN_ENTRY_COUNTER;
    const uint32_t subType = boardCounters ? SCAN_ENTRY_BOARDCOUNTER_SUB : SCAN_ENTRY_COUNTER_SUB;
    const std::string prefix = boardCounters ? "BoardCNT" : "CNT";
    for (uint32_t m = 0; m < counters.size(); ++m) {
        const std::string name = prefix + std::to_string(m);
        if (counters[m].primary) {
            InsertScanEntry(entries, type, name, m, position, 32);
            position += 32;
        }
        if (counters[m].sub) {
            // If the primary value was added above, this returns that entry with its 32-bit width
            // intact. Otherwise it creates one of width 0 that only carries the sub-value.
            ScanDescriptorEntry& entry = InsertScanEntry(entries, type, name, m, position, 0);
            ScanDescriptorEntry sub;
            sub.type = subType;
            sub.name = name;
            sub.index = m;
            sub.offset = position;
            sub.size = 32;
            entry.subEntries.push_back(std::move(sub));
            position += 32;
        }
    }
}

namespace {

bool FitsIn(const ScanDescriptorEntry& entry, uint64_t scanBits)
{
    // The sum is formed in 64 bits so that a large offset cannot wrap round and seem to fit. A
    // value ending exactly at the scan's end fits.
    return uint64_t{entry.offset} + entry.size <= scanBits;
}

// Drops the values that lie (partly) outside the scan; answers how many.
size_t DropValuesOutside(ScanDescriptorEntries& entries, uint64_t scanBits)
{
    size_t dropped = 0;
    for (auto it = entries.begin(); it != entries.end();) {
        ScanDescriptorEntry& entry = it->second;
        auto& subs = entry.subEntries;
        const size_t subsBefore = subs.size();
        subs.erase(std::remove_if(subs.begin(), subs.end(),
                                  [&](const ScanDescriptorEntry& sub) { return !FitsIn(sub, scanBits); }),
                   subs.end());
        dropped += subsBefore - subs.size();
        // Only the primary value is withdrawn here, since sub-values that fit must stay reachable.
        // In a 128-bit scan, a counter at 96 with its sub-value at 128 keeps the primary and loses
        // the sub-value.
        if (entry.size != 0 && !FitsIn(entry, scanBits)) {
            entry.size = 0;
            ++dropped;
        }
        // Erasing returns the next iterator, so the loop advances only when the entry stays.
        if (entry.size == 0 && subs.empty())
            it = entries.erase(it);
        else
            ++it;
    }
    return dropped;
}

} // namespace

int32_t ScanDescriptorBase::buildFrom(const ScanLayoutInputs& inputs)
{
    // Old entries must go first: InsertScanEntry keeps an entry whose name exists, so a stale
    // offset would survive a rebuild.
    clear();
    uint32_t scanBytes = 0;
    const int32_t rc = buildLayout(inputs, m_entries, scanBytes);
    // The size is stored and the trimming runs whatever rc is. If a layout leaves scanBytes at 0,
    // every value with a width is dropped.
    m_scanSize = scanBytes;
    // A value past the end of the scan would be read from, or generated
    // into, the next scan or past the ring: such values are left out.
    const size_t dropped = DropValuesOutside(m_entries, uint64_t{scanBytes} * 8);
    if (dropped != 0 && LogRecordWanted(LOG_LEVEL_WARNING)) {
        LogArgBuffer text;
        text.AppendFormat("%zu channel values do not fit into a scan of %u bytes and are left out", dropped,
                          scanBytes);
        ORVAN_LOG_ONCE(LOG_LEVEL_WARNING, "ScanDescriptor::build", "", text.c_str());
    }
    return rc;
}

const ScanDescriptorEntry& ScanDescriptorBase::getChannel(const std::string& name) const
{
    // The reference returned points into the map, so it must not be kept across clear or
    // buildFrom.
    const auto it = m_entries.find(name);
    if (it == m_entries.end())
        throw std::out_of_range("invalid map<K, T> key");
    return it->second;
}

namespace ScanDescriptorData {

namespace {

void AppendSample(pugi::xml_node channel, const char* subchannel, int64_t offset, uint32_t size)
{
    // Without a subchannel name the attribute is left out, which marks the channel's own value.
    // The offset is signed because the caller may subtract from it.
    pugi::xml_node sample = channel.append_child("Sample");
    if (subchannel)
        sample.append_attribute("subchannel") = subchannel;
    sample.append_attribute("offset") = std::to_string(offset).c_str();
    sample.append_attribute("size") = std::to_string(size).c_str();
}

} // namespace

std::string toXmlString(const ScanDescriptorEntry& entry, int version)
{
    pugi::xml_document document;
    try {
        pugi::xml_node channel = document.append_child("Channel");
        channel.append_attribute("type") = ScanEntryTypeName(entry.type);
        channel.append_attribute("index") = std::to_string(entry.index).c_str();
        channel.append_attribute("name") = entry.name.c_str();
        if (entry.size != 0) {
            // A 24-bit analog value at offset 40 is reported at 32 for version 1 and at 40
            // otherwise; the size is written as 24 in both cases.
            int64_t offset = entry.offset;
            // Version 1 names the 32-bit word a 24-bit value is carried in.
            if (version == 1 && entry.type == SCAN_ENTRY_ANALOG && entry.size == 24)
                offset -= 8;
            AppendSample(channel, nullptr, offset, entry.size);
        }
        for (const ScanDescriptorEntry& sub : entry.subEntries)
            AppendSample(channel, ScanEntryTypeName(sub.type), sub.offset, sub.size);
    } catch (...) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "ScanDescriptorData::toXML", "", "Unknown Error");
        return std::string();
    }
    std::ostringstream text;
    // Printing the element instead of the document leaves out the XML declaration, which the
    // wrapper below writes once for all channels.
    document.document_element().print(text, "", pugi::format_raw);
    return text.str();
}

} // namespace ScanDescriptorData

namespace ScanDescriptor {

void toXmlString(int board, uint32_t scanBytes, const std::string& channels, std::string& out,
                 const std::string& version)
{
    const std::string boardElement = "BoardId" + std::to_string(board);
    // The channel text is inserted as it stands, so it must already be well-formed XML. The size
    // is widened before the conversion to bits: 48 bytes become 384.
    out = "<?xml version=\"1.0\" ?><ScanDescriptor><" + boardElement + "><ScanDescription version=\"" + version +
          "\" scan_size=\"" + std::to_string(uint64_t{scanBytes} * 8) +
          "\" byte_order=\"little_endian\" unit=\"bit\">" + channels + "</ScanDescription></" + boardElement +
          "></ScanDescriptor>";
}

} // namespace ScanDescriptor
