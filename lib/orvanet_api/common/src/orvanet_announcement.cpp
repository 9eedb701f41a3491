#include "orvanet_announcement.h"

#include "uni_ipv4.h"
#include "xpugi/xpugi.h"

#include <charconv>
#include <iterator>
#include <string_view>

namespace orvanet_api {

namespace {

pugi::xml_node appendText(pugi::xml_node parent, const char* name, const std::string& text)
{
    pugi::xml_node element = parent.append_child(name);
    xpugi::set_text(element, text);
    return element;
}

pugi::xml_node appendNumber(pugi::xml_node parent, const char* name, uint64_t value)
{
    return appendText(parent, name, std::to_string(value));
}

pugi::xml_node appendHead(pugi::xml_node parent, uint32_t cmdVersion, const std::string& swVersion,
                          const std::string& address, uint32_t netMask)
{
    pugi::xml_node netBase = parent.append_child("Cmd").append_child("NetBase");
    appendNumber(netBase, "cmd-version", cmdVersion);
    appendText(netBase, "sw-version", swVersion);
    appendText(netBase, "net-addr", address);
    appendText(netBase, "net-mask", uni::ipv4::toText(netMask));
    return netBase;
}

// The first element at the path of child names below node, in document
// order: what the path's child steps would select first, without
// compiling a query for each value (a discovery datagram holds dozens).
pugi::xml_node findPath(const pugi::xml_node& node, std::string_view path)
{
    const size_t slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || head != child.name())
            continue;
        if (slash == std::string_view::npos)
            return child;
        if (const pugi::xml_node found = findPath(child, path.substr(slash + 1)))
            return found;
    }
    return {};
}

// The first element child of each name below parent, in one pass over
// the children: what findPath gives for each single name.
template <size_t N>
void firstOfEach(const pugi::xml_node& parent, const char* const (&names)[N], pugi::xml_node (&found)[N])
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char* name = child.name();
        for (size_t i = 0; i < N; ++i) {
            if (sameName(name, names[i])) {
                if (!found[i])
                    found[i] = child;
                break;
            }
        }
    }
}

// The value of a found element into text; false when there was none.
bool textOf(const pugi::xml_node& found, std::string& text)
{
    if (!found)
        return false;
    std::string storage;
    text = elementText(found, storage);
    return true;
}

// True when there was no element (value untouched) or its value converts.
bool unsignedOf(const pugi::xml_node& found, uint32_t& value)
{
    if (!found)
        return true;
    std::string storage;
    return parseUnsigned(elementText(found, storage), value);
}

// Reads the value of the element at path below node into text; false
// when there is no such element.
bool readText(const pugi::xml_node& node, const char* path, std::string& text)
{
    return textOf(findPath(node, path), text);
}

// The white space xpugi::trim removes.
constexpr bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text)
{
    size_t first = 0, end = text.size();
    while (first < end && isWhiteSpace(text[first]))
        ++first;
    while (end > first && isWhiteSpace(text[end - 1]))
        --end;
    return text.substr(first, end - first);
}

} // namespace

std::string writeIpConfig(int mode, const std::string& address, const std::string& netmask)
{
    pugi::xml_document document;
    pugi::xml_node config = document.append_child("Cmd").append_child("IPConfig");
    appendText(config, "mode", std::to_string(mode));
    appendText(config, "address", address);
    appendText(config, "netmask", netmask);
    return xpugi::document_to_string(document, false);
}

std::string_view elementText(const pugi::xml_node& element, std::string& storage)
{
    if (element.type() != pugi::node_element) {
        storage = xpugi::get_text(element);
        return storage;
    }
    // The common case first, in the fewest calls into the parser: one
    // child, and that one text.
    const pugi::xml_node first = element.first_child();
    if (!first)
        return {};
    if (!first.next_sibling() && first.type() == pugi::node_pcdata)
        return trimmed(first.value());
    storage.clear();
    for (const pugi::xml_node child : element.children())
        if (child.type() == pugi::node_pcdata)
            storage += child.value();
    return trimmed(storage);
}

bool parseUnsigned(std::string_view text, uint32_t& value)
{
    const std::string_view trimmed = orvanet_api::trimmed(text);
    if (trimmed.empty() || trimmed[0] < '0' || trimmed[0] > '9')
        return false;
    uint32_t parsed = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto [at, error] = std::from_chars(trimmed.data(), end, parsed, 10);
    if (error != std::errc() || at != end)
        return false;
    value = parsed;
    return true;
}

bool parseSigned(std::string_view text, int32_t& value)
{
    const std::string_view trimmed = orvanet_api::trimmed(text);
    int32_t parsed = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto [at, error] = std::from_chars(trimmed.data(), end, parsed, 10);
    if (trimmed.empty() || error != std::errc() || at != end)
        return false;
    value = parsed;
    return true;
}

pugi::xml_node writeNetBase(pugi::xml_node parent, uint32_t cmdVersion, const std::string& swVersion,
                            const std::string& address, uint32_t netMask, uint16_t port)
{
    pugi::xml_node netBase = appendHead(parent, cmdVersion, swVersion, address, netMask);
    appendNumber(netBase, "port", port);
    return netBase;
}

pugi::xml_node writeNetBase(pugi::xml_node parent, uint32_t cmdVersion, const std::string& swVersion,
                            const std::string& address, uint32_t netMask, const PortRecord& ports,
                            const std::string& clientAddress, uint32_t mode)
{
    pugi::xml_node netBase = appendHead(parent, cmdVersion, swVersion, address, netMask);
    appendNumber(netBase, "ctrl_port", ports.ctrl_port);
    appendNumber(netBase, "data_port", ports.data_port);
    appendNumber(netBase, "mode", mode);
    if (!clientAddress.empty())
        appendText(netBase, "client-addr", clientAddress);
    appendNumber(netBase.parent().append_child("Log"), "log_port", ports.log_port);
    return netBase;
}

bool readNetBase(const pugi::xml_node& document, NetBaseFields& fields)
{
    const pugi::xml_node netBase = findPath(document, "Cmd/NetBase");
    if (!netBase)
        return false;
    static const char* const kNames[] = {"sw-version", "net-addr",  "net-mask",  "client-addr",
                                         "cmd-version", "ctrl_port", "data_port", "mode"};
    pugi::xml_node found[std::size(kNames)];
    firstOfEach(netBase, kNames, found);
    textOf(found[0], fields.swVersion);
    textOf(found[1], fields.address);
    textOf(found[2], fields.netMask);
    textOf(found[3], fields.clientAddress);
    return unsignedOf(found[4], fields.cmdVersion) && unsignedOf(found[5], fields.ctrlPort) &&
           unsignedOf(found[6], fields.dataPort) && unsignedOf(found[7], fields.mode);
}

bool readNode(const pugi::xml_node& document, NodeFields& fields)
{
    const pugi::xml_node node = findPath(document, "Cmd/Node");
    if (!node)
        return false;
    static const char* const kNames[] = {"name",       "firmware", "api",     "driver",    "enc_access",
                                         "simulation", "board_cnt", "enc_cnt", "sync_state"};
    pugi::xml_node found[std::size(kNames)];
    firstOfEach(node, kNames, found);
    textOf(found[0], fields.name);
    textOf(found[1], fields.firmware);
    textOf(found[2], fields.apiVersion);
    textOf(found[3], fields.driverVersion);
    textOf(found[4], fields.enclosureAccess);
    fields.enclosureSerial.clear();
    readText(node, "EnclosureList/Enclosure/enc_serial", fields.enclosureSerial);

    std::string simulation;
    if (textOf(found[5], simulation)) {
        int32_t value = 0;
        if (!parseSigned(simulation, value))
            return false;
        fields.simulation = value != 0;
    }
    return unsignedOf(found[6], fields.boardCount) && unsignedOf(found[7], fields.enclosureCount) &&
           unsignedOf(found[8], fields.syncState);
}

} // namespace orvanet_api
