#include "orvanet_announcement.h"

#include "uni_ipv4.h"
#include "xpugi/xpugi.h"

#include <charconv>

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

// Reads the value of the element at xpath below node into text; false
// when there is no such element.
bool readText(const pugi::xml_node& node, const char* xpath, std::string& text)
{
    const pugi::xpath_node found = xpugi::select_node(node, xpath);
    if (!found)
        return false;
    text = xpugi::get_xpath_text(found);
    return true;
}

// True when the element is missing (value untouched) or converts.
bool readUnsigned(const pugi::xml_node& node, const char* xpath, uint32_t& value)
{
    std::string text;
    if (!readText(node, xpath, text))
        return true;
    return parseUnsigned(text, value);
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

bool parseUnsigned(const std::string& text, uint32_t& value)
{
    const std::string trimmed = xpugi::trim(text);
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

bool parseSigned(const std::string& text, int32_t& value)
{
    const std::string trimmed = xpugi::trim(text);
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
    const pugi::xml_node netBase = xpugi::select_element(document, "Cmd/NetBase");
    if (!netBase)
        return false;
    readText(netBase, "sw-version", fields.swVersion);
    readText(netBase, "net-addr", fields.address);
    readText(netBase, "net-mask", fields.netMask);
    readText(netBase, "client-addr", fields.clientAddress);
    return readUnsigned(netBase, "cmd-version", fields.cmdVersion) &&
           readUnsigned(netBase, "ctrl_port", fields.ctrlPort) &&
           readUnsigned(netBase, "data_port", fields.dataPort) && readUnsigned(netBase, "mode", fields.mode);
}

bool readNode(const pugi::xml_node& document, NodeFields& fields)
{
    const pugi::xml_node node = xpugi::select_element(document, "Cmd/Node");
    if (!node)
        return false;
    readText(node, "name", fields.name);
    readText(node, "firmware", fields.firmware);
    readText(node, "api", fields.apiVersion);
    readText(node, "driver", fields.driverVersion);
    readText(node, "enc_access", fields.enclosureAccess);
    fields.enclosureSerial.clear();
    readText(node, "EnclosureList/Enclosure/enc_serial", fields.enclosureSerial);

    std::string simulation;
    if (readText(node, "simulation", simulation)) {
        int32_t value = 0;
        if (!parseSigned(simulation, value))
            return false;
        fields.simulation = value != 0;
    }
    return readUnsigned(node, "board_cnt", fields.boardCount) &&
           readUnsigned(node, "enc_cnt", fields.enclosureCount) &&
           readUnsigned(node, "sync_state", fields.syncState);
}

} // namespace orvanet_api
