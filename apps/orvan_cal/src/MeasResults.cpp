/*
 * Keeps a record per channel in a map and turns single fields of it into text on request. The
 * constructor first registers the fields by name in a descriptor, then builds a table of
 * formatters that find their fields through those names. Measurement code writes through a Writer
 * handed out by update(), while readers ask by channel name and result kind. Both paths take the
 * same mutex, so a reader sees a result set written in one update() either whole or not at all.
 */
#include "MeasResults.h"

#include <cstddef>

namespace {

constexpr int kAllChannels = 100000;

} // namespace

// Takes no lock, since update() already holds it. Map nodes don't move, so the reference survives
// the insertion of other entries.
ChannelData& MeasResults::Writer::entry(const std::string& channel) { return m_store.m_channels[channel]; }
std::vector<double>& MeasResults::Writer::phaseBuffer1() { return m_store.m_phaseBuffer1; }
std::vector<double>& MeasResults::Writer::phaseBuffer2() { return m_store.m_phaseBuffer2; }
const std::string& MeasResults::Writer::referenceChannel() const { return m_store.m_referenceChannel; }
void MeasResults::Writer::setResultsAvailable(bool available) { m_store.m_resultsAvailable = available; }

MeasResults::MeasResults()
{
// The member's name becomes its lookup key, so the strings given to the formatters below must
// match these names exactly.
#define CAL_RESULT_MEMBER(name) m_descriptor.addMember<decltype(ChannelResults::name)>(#name, offsetof(ChannelResults, name));
    CAL_RESULT_MEMBER(MIN)
    CAL_RESULT_MEMBER(MAX)
    CAL_RESULT_MEMBER(ACT)
    CAL_RESULT_MEMBER(AVG)
    CAL_RESULT_MEMBER(AVG2)
    CAL_RESULT_MEMBER(RMS)
    CAL_RESULT_MEMBER(ACRMS)
    CAL_RESULT_MEMBER(PHASE)
    CAL_RESULT_MEMBER(DIFF1_actual)
    CAL_RESULT_MEMBER(DIFF2_actual)
    CAL_RESULT_MEMBER(DIFF1_first)
    CAL_RESULT_MEMBER(DIFF2_first)
    CAL_RESULT_MEMBER(DIFF1_trigger)
    CAL_RESULT_MEMBER(DIFF2_trigger)
    CAL_RESULT_MEMBER(DIFF_length)
#undef CAL_RESULT_MEMBER

    ResultsDescriptor* d = &m_descriptor;
    // The formats differ in padding: 255 is 000000FF with %08X and FF with %X.
    const auto hex = [](const char* tag, const char* format) {
        return std::make_shared<FilterT<unsigned int>>(tag, format);
    };
    // The formatters get a pointer to this object's own descriptor, which stays valid because the
    // store can't be copied.
    const auto single = [d](const char* member) { return std::make_shared<ChannelResultFormatterT<double>>(member, d); };
    m_formatters["ACT"] = std::make_shared<FilteredChannelResultFormatterT<double>>(
        "ACT", d, FilterList{hex("DI", "%08X"), hex("CNT", "%X")});
    m_formatters["DIFF"] = std::make_shared<FilteredChannelResultFormatterPairT<std::pair<double, double>>>(
        "DIFF1_actual", "DIFF2_actual", d, FilterList{hex("CNT", "%X")});
    // For these kinds the name asked for is also the name of the field.
    for (const char* kind : {"MIN", "MAX", "AVG", "AVG2", "RMS", "ACRMS", "PHASE"})
        m_formatters[kind] = single(kind);
    m_formatters["DIFF_FIRST"] =
        std::make_shared<ChannelResultFormatterPairT<std::pair<double, double>>>("DIFF1_first", "DIFF2_first", d);
    m_formatters["TRIG"] =
        std::make_shared<ChannelResultFormatterStringT<double>>("DIFF1_trigger;DIFF2_trigger;DIFF_length", d);
}

void MeasResults::update(const std::function<void(Writer&)>& write)
{
    // The mutex is not recursive, so a store operation called from write would lock it a second
    // time. The guard also releases it if write throws.
    const std::lock_guard lock(m_mutex);
    Writer writer(*this);
    write(writer);
}

void MeasResults::addChannel(const std::string& channel)
{
    const std::lock_guard lock(m_mutex);
    // An existing entry keeps its results when the channel is added again.
    m_channels.try_emplace(channel);
    if (m_referenceChannel.empty() && channel.compare(0, 2, "AI") == 0)
        m_referenceChannel = channel;
}

void MeasResults::resetChannels(const std::string& prefix, int index)
{
    const std::lock_guard lock(m_mutex);
    // An empty prefix matches every name here.
    if (index == kAllChannels) {
        for (auto& [name, data] : m_channels) {
            if (name.find(prefix) != std::string::npos)
                data = ChannelData{};
        }
    } else {
        // Prefix "AI" with index 3 selects "AI3"; an unknown name changes nothing.
        const auto it = m_channels.find(prefix + std::to_string(index));
        if (it != m_channels.end())
            it->second = ChannelData{};
    }
}

void MeasResults::clear()
{
    const std::lock_guard lock(m_mutex);
    m_channels.clear();
    m_phaseBuffer1.clear();
    m_phaseBuffer2.clear();
    m_resultsAvailable = false;
}

bool MeasResults::resultsAvailable() const
{
    const std::lock_guard lock(m_mutex);
    return m_resultsAvailable;
}

void MeasResults::setResultsAvailable(bool available)
{
    const std::lock_guard lock(m_mutex);
    m_resultsAvailable = available;
}

std::string MeasResults::referenceChannel() const
{
    const std::lock_guard lock(m_mutex);
    return m_referenceChannel;
}

std::vector<double> MeasResults::phaseBuffer1() const
{
    // The copy is made under the lock, so the caller can use it while measuring goes on.
    const std::lock_guard lock(m_mutex);
    return m_phaseBuffer1;
}

std::vector<double> MeasResults::phaseBuffer2() const
{
    const std::lock_guard lock(m_mutex);
    return m_phaseBuffer2;
}

std::string MeasResults::getResult(const std::string& channel, const std::string& kind) const
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_channels.find(channel);
    if (entry == m_channels.end())
        return "No result";
    const auto formatter = m_formatters.find(kind);
    if (formatter == m_formatters.end())
        return "No result";
    // The formatter reads through the descriptor, which takes the record
    // by pointer; the entry is not changed.
    return formatter->second->format(channel, const_cast<ChannelResults*>(&entry->second.results));
}

std::string MeasResults::getFilteredValues(const std::string& channel) const
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_channels.find(channel);
    if (entry == m_channels.end())
        return "No result";
    std::string text;
    for (const double value : entry->second.filterValues)
        text += formatG(value) + ";";
    // Drops the last separator, "1.5;2;" becoming "1.5;2"; pop_back on an empty string would be
    // undefined.
    if (!text.empty())
        text.pop_back();
    return text;
}
