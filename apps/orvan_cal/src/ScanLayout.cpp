#include "ScanLayout.h"

#include "OrvanAccess.h"
#include "xpugi/xpugi.h"

#include <charconv>
#include <stdexcept>

namespace {

template <typename T>
T number(const pugi::xml_node& node, const char* name)
{
    const std::string text = xpugi::get_attribute(node, name);
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw std::runtime_error(std::string("Attribute ") + name + " is not a number: " + text);
    return value;
}

} // namespace

std::string channelName(const ScanChannel& channel)
{
    static const char* const prefixes[] = {"AI", "CNT", "SubCNT", "DISCRET", "BoardCNT", "SubBoardCNT"};
    const char* prefix = channel.kind >= 0 && channel.kind <= 5 ? prefixes[channel.kind] : "?";
    return prefix + std::to_string(channel.index);
}

std::vector<ScanChannel> parseScanDescriptor(const pugi::xml_document& document)
{
    const xpugi::xml_element root(document.document_element());
    if (!root || std::string(root.node().name()) != "ScanDescriptor")
        throw std::runtime_error("Root element ScanDescriptor not found");
    const xpugi::xml_element description(root.node().select_node("*/ScanDescription").node());
    if (!description)
        throw std::runtime_error("Cannot find ScanDescription node");
    const unsigned version = number<unsigned>(description.node(), "version");

    std::vector<ScanChannel> entries;
    for (const pugi::xml_node& node : description.node().children()) {
        if (node.type() != pugi::node_element)
            continue;
        const std::string type = xpugi::get_attribute(node, "type");
        const unsigned index = number<unsigned>(node, "index");
        std::vector<pugi::xml_node> samples;
        for (const pugi::xml_node& sample : node.children())
            if (sample.type() == pugi::node_element)
                samples.push_back(sample);

        if (type == "Analog" || type == "Discret") {
            ScanChannel entry;
            entry.kind = type == "Analog" ? SCAN_ANALOG : SCAN_DIGITAL;
            entry.index = index;
            if (!samples.empty()) {
                entry.offset = number<int>(samples.back(), "offset");
                entry.size = number<int>(samples.back(), "size");
            }
            // Version 1 documents give 24-bit samples the offset of their
            // 32-bit word; the sample is its upper three bytes.
            if (entry.kind == SCAN_ANALOG && version == 1 && entry.size == 24)
                entry.offset += 8;
            entries.push_back(entry);
        } else if (type == "Counter" || type == "BoardCounter") {
            const bool board = type == "BoardCounter";
            const std::string sub = board ? "BoardCounter/Sub" : "Counter/Sub";
            int kind = board ? SCAN_BOARD_COUNTER : SCAN_COUNTER;
            for (const pugi::xml_node& sample : samples) {
                if (xpugi::get_attribute(sample, "subchannel") == sub)
                    kind = board ? SCAN_SUB_BOARD_COUNTER : SCAN_SUB_COUNTER;
                ScanChannel entry;
                entry.kind = kind;
                entry.index = index;
                entry.offset = number<int>(sample, "offset");
                entry.size = number<int>(sample, "size");
                entries.push_back(entry);
            }
        }
    }
    return entries;
}

std::vector<ScanChannel> fetchScanDescriptor(StructStringReader& reader, int board)
{
    try {
        const std::string target = "BoardID" + std::to_string(board);
        std::string text;
        if (reader.read(target, "ScanDescriptor_v2", text) > 0) {
            text.clear();
            if (reader.read(target, "ScanDescriptor", text) > 0)
                throw std::runtime_error("Cannot get ScanDescriptor from API");
        }
        pugi::xml_document document;
        if (!document.load_string(text.c_str()))
            throw std::runtime_error("Cannot parse XML");
        return parseScanDescriptor(document);
    } catch (const std::exception&) {
        return {};
    }
}

bool insideScan(const ScanChannel& channel, unsigned scanSize)
{
    if (channel.offset < 0 || channel.size < 0)
        return false;
    const uint64_t end = static_cast<uint64_t>(channel.offset / 8) + static_cast<uint64_t>(channel.size / 8);
    return end <= scanSize;
}
