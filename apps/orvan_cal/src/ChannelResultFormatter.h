#pragma once
// The text forms of channel results: formatters that read named members of
// a channel's record through the store's descriptor and print them with
// boost.format, and filters that print counter and digital channels as
// hexadecimal integers.

#include "ChannelResults.h"
#include "StructDescriptor.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

using ResultsDescriptor = uni::StructDescriptor<ChannelResults, std::string>;

// The low 32 bits of the value truncated toward zero (-1 gives 0xFFFFFFFF,
// 80.9 gives 0x50); NaN and infinity give 0.
uint32_t counterBits(double value);

// "%G" of a double.
std::string formatG(double value);

// A filter has no virtual destructor: it is made with make_shared of its
// concrete type and released through that pointer.
class Filter {
public:
    virtual std::string apply(double value) = 0;

protected:
    ~Filter() = default;
};

template <typename T>
class FilterT;

template <>
class FilterT<unsigned int> final : public Filter {
public:
    FilterT(std::string channelTag, std::string format) : m_channelTag(std::move(channelTag)), m_format(std::move(format)) {}
    std::string apply(double value) override;
    const std::string& channelTag() const { return m_channelTag; }

private:
    std::string m_channelTag;
    std::string m_format;
};

using FilterList = std::vector<std::shared_ptr<FilterT<unsigned int>>>;

class ChannelResultFormatter {
public:
    virtual ~ChannelResultFormatter() = default;
    virtual std::string format(const std::string& channel, ChannelResults* record) = 0;
};

template <typename T>
class ChannelResultFormatterT;
template <typename T>
class ChannelResultFormatterStringT;
template <typename T>
class ChannelResultFormatterPairT;
template <typename T>
class FilteredChannelResultFormatterT;
template <typename T>
class FilteredChannelResultFormatterPairT;

// One member, "%G".
template <>
class ChannelResultFormatterT<double> : public ChannelResultFormatter {
public:
    ChannelResultFormatterT(std::string member, ResultsDescriptor* descriptor)
        : m_member(std::move(member)), m_descriptor(descriptor) {}
    std::string format(const std::string& channel, ChannelResults* record) override;

private:
    std::string m_member;
    ResultsDescriptor* m_descriptor;
};

// Members named in a ";"-separated list, each "%G;", the last ";" dropped.
template <>
class ChannelResultFormatterStringT<double> : public ChannelResultFormatter {
public:
    ChannelResultFormatterStringT(std::string members, ResultsDescriptor* descriptor)
        : m_members(std::move(members)), m_descriptor(descriptor) {}
    std::string format(const std::string& channel, ChannelResults* record) override;

private:
    std::string m_members;
    ResultsDescriptor* m_descriptor;
};

// Two members, "%G; %G".
template <>
class ChannelResultFormatterPairT<std::pair<double, double>> : public ChannelResultFormatter {
public:
    ChannelResultFormatterPairT(std::string first, std::string second, ResultsDescriptor* descriptor)
        : m_first(std::move(first)), m_second(std::move(second)), m_descriptor(descriptor) {}
    std::string format(const std::string& channel, ChannelResults* record) override;

private:
    std::string m_first;
    std::string m_second;
    ResultsDescriptor* m_descriptor;
};

// One member through the first filter whose tag occurs in the channel
// name, else "%G".
template <>
class FilteredChannelResultFormatterT<double> : public ChannelResultFormatter {
public:
    FilteredChannelResultFormatterT(std::string member, ResultsDescriptor* descriptor, FilterList filters)
        : m_member(std::move(member)), m_descriptor(descriptor), m_filters(std::move(filters)) {}
    std::string format(const std::string& channel, ChannelResults* record) override;

private:
    std::string m_member;
    ResultsDescriptor* m_descriptor;
    FilterList m_filters;
};

// Two members through the first matching filter joined by "; ", else
// "%G; %G".
template <>
class FilteredChannelResultFormatterPairT<std::pair<double, double>> : public ChannelResultFormatter {
public:
    FilteredChannelResultFormatterPairT(std::string first, std::string second, ResultsDescriptor* descriptor,
                                        FilterList filters)
        : m_first(std::move(first)), m_second(std::move(second)), m_descriptor(descriptor),
          m_filters(std::move(filters)) {}
    std::string format(const std::string& channel, ChannelResults* record) override;

private:
    std::string m_first;
    std::string m_second;
    ResultsDescriptor* m_descriptor;
    FilterList m_filters;
};
