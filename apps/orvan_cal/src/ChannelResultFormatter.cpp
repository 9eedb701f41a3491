/*
 * Turns members of a results record into display text. Each format() reads its members by name
 * through a descriptor that it first points at the record, then prints them with %G or, in the
 * filtered variants, through the first filter whose tag occurs in the channel name. A filter
 * prints the value as a 32-bit word made by counterBits().
 */
#include "ChannelResultFormatter.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/format.hpp>

#include <cmath>

namespace {

// Points the descriptor at the record and reads the member; 0 when the
// name is unknown or the value does not convert.
double readMember(ResultsDescriptor* descriptor, ChannelResults* record, const std::string& name)
{
    descriptor->setCurrent(record);
    double value = 0;
    // Set again because a failed get may already have changed it.
    if (!descriptor->get(name, value))
        value = 0;
    return value;
}

FilterT<unsigned int>* firstMatching(const FilterList& filters, const std::string& channel)
{
    // The tag may occur anywhere in the name and the first hit wins, so list order matters: a tag
    // "DI1" also takes channel "DI12".
    for (const auto& filter : filters) {
        if (channel.find(filter->channelTag()) != std::string::npos)
            return filter.get();
    }
    return nullptr;
}

std::string formatPair(double first, double second) { return (boost::format("%G; %G") % first % second).str(); }

} // namespace

uint32_t counterBits(double value)
{
    // Converting NaN or infinity to an integer is undefined, so both give 0.
    if (!std::isfinite(value))
        return 0;
    // Exact for every double: the remainder of a whole number by 2^32.
    double low = std::fmod(std::trunc(value), 4294967296.0);
    // fmod keeps the sign of its first operand. -1.0 stays -1 and becomes 4294967295, the two's
    // complement pattern; 4294967298.0 gives 2.
    if (low < 0)
        low += 4294967296.0;
    return static_cast<uint32_t>(low);
}

// %G keeps six significant digits: 1234567 prints as 1.23457E+06.
std::string formatG(double value) { return (boost::format("%G") % value).str(); }

std::string FilterT<unsigned int>::apply(double value)
{
    const unsigned int word = counterBits(value);
    // boost::format throws unless m_format takes exactly one argument.
    return (boost::format(m_format) % word).str();
}

std::string ChannelResultFormatterT<double>::format(const std::string&, ChannelResults* record)
{
    return formatG(readMember(m_descriptor, record, m_member));
}

std::string ChannelResultFormatterStringT<double>::format(const std::string&, ChannelResults* record)
{
    // Splitting an empty string would still yield one empty name, and so a value for no member.
    if (m_members.empty())
        return {};
    std::vector<std::string> names;
    boost::split(names, m_members, boost::is_any_of(";"));
    std::string text;
    for (const auto& name : names)
        text += (boost::format("%G;") % readMember(m_descriptor, record, name)).str();
    // Drops the last separator: 1.5 and 20 give "1.5;20". The split yields at least one name, so
    // the text is not empty.
    text.pop_back();
    return text;
}

std::string ChannelResultFormatterPairT<std::pair<double, double>>::format(const std::string&, ChannelResults* record)
{
    const double first = readMember(m_descriptor, record, m_first);
    const double second = readMember(m_descriptor, record, m_second);
    return formatPair(first, second);
}

std::string FilteredChannelResultFormatterT<double>::format(const std::string& channel, ChannelResults* record)
{
    const double value = readMember(m_descriptor, record, m_member);
    // A filtered value loses its fraction: 5.7 is printed as the word 5.
    if (auto* filter = firstMatching(m_filters, channel))
        return filter->apply(value);
    return formatG(value);
}

std::string FilteredChannelResultFormatterPairT<std::pair<double, double>>::format(const std::string& channel,
                                                                                      ChannelResults* record)
{
    const double first = readMember(m_descriptor, record, m_first);
    const double second = readMember(m_descriptor, record, m_second);
    if (auto* filter = firstMatching(m_filters, channel))
        return filter->apply(first) + "; " + filter->apply(second);
    return formatPair(first, second);
}
