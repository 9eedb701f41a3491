#pragma once
// The small XML documents with which systems on the network find each
// other: a NetBase announcement of the sender's address (plain, with the
// port for the answer, or with the port set and a Log section), and the
// Node description of a remote system. Root element "Cmd"; every value is
// element text.

#include "orvanet_protocol.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace orvanet_api {

// The command versions of the two writers' users.
inline constexpr uint32_t kLogServerCmdVersion = 257;
inline constexpr uint32_t kDiscoveryCmdVersion = 0x10101;

// Appends Cmd/NetBase with cmd-version, sw-version, net-addr, net-mask
// (dotted) and port to parent: the NetBase element.
pugi::xml_node writeNetBase(pugi::xml_node parent, uint32_t cmdVersion, const std::string& swVersion,
                            const std::string& address, uint32_t netMask, uint16_t port);

// Appends Cmd/NetBase with cmd-version, sw-version, net-addr, net-mask,
// ctrl_port, data_port, mode and client-addr (only when clientAddress is
// not empty), then Cmd/Log with log_port: the NetBase element.
pugi::xml_node writeNetBase(pugi::xml_node parent, uint32_t cmdVersion, const std::string& swVersion,
                            const std::string& address, uint32_t netMask, const PortRecord& ports,
                            const std::string& clientAddress, uint32_t mode);

// The IP configuration request of the service command: Cmd/IPConfig with
// mode (signed decimal), address and netmask as given (an empty value
// gives an empty element), serialised without indentation.
std::string writeIpConfig(int mode, const std::string& address, const std::string& netmask);

// What a NetBase announcement carries. The reader sets the fields whose
// elements exist and leaves the others as the caller set them.
struct NetBaseFields {
    uint32_t cmdVersion = 0;
    std::string swVersion;
    std::string address;
    std::string netMask;
    uint32_t ctrlPort = 0;
    uint32_t dataPort = 0;
    uint32_t mode = 0;
    std::string clientAddress;
};

// What a Node description carries, with the same rule, except that the
// enclosure serial is always set (empty when there is none).
struct NodeFields {
    uint32_t boardCount = 0;
    uint32_t enclosureCount = 0;
    bool simulation = false;
    std::string name;
    uint32_t syncState = 0;
    std::string firmware;
    std::string apiVersion;
    std::string driverVersion;
    std::string enclosureAccess;
    std::string enclosureSerial;
};

// False when the document has no Cmd/NetBase, or when a numeric element is
// present but empty, not a decimal number or beyond 32 bits (the caller then
// rejects the document; fields read before may have been set).
bool readNetBase(const pugi::xml_node& document, NetBaseFields& fields);
// False when the document has no Cmd/Node, or on a numeric element as
// above ("simulation" is a signed number).
bool readNode(const pugi::xml_node& document, NodeFields& fields);

// The conversions the readers use, on trimmed text: digits only for the
// unsigned one, an optional minus sign for the signed one; false when the
// text is empty, not a number or out of the 32-bit range.
bool parseUnsigned(std::string_view text, uint32_t& value);
bool parseSigned(std::string_view text, int32_t& value);

// An element's value as xpugi::get_text gives it (its direct text
// children joined, trimmed), without a copy when it has one text child,
// as nearly every value has; storage holds the joined text otherwise.
// The view lasts as long as the document and storage.
std::string_view elementText(const pugi::xml_node& element, std::string& storage);

// Two element names compared in place, without a call: the readers
// compare each element's name against the few they know.
inline bool sameName(const char* name, const char* known)
{
    while (*known != '\0' && *name == *known) {
        ++name;
        ++known;
    }
    return *name == *known;
}

} // namespace orvanet_api
