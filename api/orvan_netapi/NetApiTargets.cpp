// The targets only the network variant of the device API answers, in front
// of the device API's own string calls:
//   "orvanetapi" item "network/enumerate": the host's network interfaces as
//     <Network><Enumerate><Interface name flags hwaddress><Address family
//     address mask/></Interface>...</Enumerate></Network>, from getifaddrs;
//     $ORVAN_NETAPI_INTERFACES may name a file whose text is answered instead;
//   "orvanetapi/config" items "Network/IPV4/LocalIP" and "Network/IPV4/NetMask":
//     stored and read back; no network setting changes and nothing is sent.
// Targets and items match without regard to case.

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "vtpxi_api.h"

extern "C" {
// These receive every call whose target is not answered here, with the arguments unchanged.
int OrvanInner_VantGetParamStruct_str(const char* Target, const char* Item, char* Var, size_t num);
int OrvanInner_VantGetParamStruct_strLEN(const char* Target, const char* Item, int* Len);
int OrvanInner_VantSetParamStruct_str(const char* Target, const char* Item, const char* Var);
}

namespace {

constexpr int kBufferTooSmall = 230001;
constexpr int kParamInvalid = 100007;

// Null equals nothing, not even another null, so a call with a null target goes on to the inner
// functions.
bool Same(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

struct Config {
    // Guards both texts; every read and write below happens while it is held.
    std::mutex mutex;
    std::string localIP;
    std::string netMask;
};

Config& TheConfig()
{
    // Created on first use, which C++ makes safe for several threads at once.
    static Config config;
    return config;
}

// The pointer leads into c, so the caller must hold c.mutex until it has finished with the text.
// Null means an unknown item.
std::string* ConfigItem(Config& c, const char* item)
{
    if (Same(item, "Network/IPV4/LocalIP"))
        return &c.localIP;
    if (Same(item, "Network/IPV4/NetMask"))
        return &c.netMask;
    return nullptr;
}

std::string HardwareAddress(const sockaddr_ll* ll)
{
    std::string text;
    // Room for a colon, two hex digits and the terminator.
    char part[4];
    // sll_addr holds 8 bytes, which bounds the loop whatever length is reported. The bytes 02 00
    // 5E give "02:00:5E", and a length of 0 gives an empty text.
    for (int i = 0; i < ll->sll_halen && i < 8; ++i) {
        std::snprintf(part, sizeof part, i ? ":%02X" : "%02X", ll->sll_addr[i]);
        text += part;
    }
    return text;
}

std::string EnumerateInterfaces()
{
    // The variable is looked up on every call. The file's text is returned unparsed, and a file
    // that cannot be opened gives an empty answer.
    if (const char* fixture = std::getenv("ORVAN_NETAPI_INTERFACES"); fixture && *fixture) {
        std::ifstream in(fixture, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    struct Entry {
        unsigned flags = 0;
        std::string hw, address, mask;
    };
    // getifaddrs lists an interface once per address; the map joins these entries under one name
    // and sorts the answer by name.
    std::map<std::string, Entry> entries;
    ifaddrs* list = nullptr;
    // If the query fails, the map stays empty and the answer is still a well-formed document
    // without interfaces.
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            Entry& e = entries[a->ifa_name];
            e.flags = a->ifa_flags;
            // An interface may come without an address. Name and flags are recorded before this
            // check, so it still appears in the answer.
            if (!a->ifa_addr)
                continue;
            if (a->ifa_addr->sa_family == AF_PACKET)
                e.hw = HardwareAddress(reinterpret_cast<const sockaddr_ll*>(a->ifa_addr));
            else if (a->ifa_addr->sa_family == AF_INET && e.address.empty()) {
                char text[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
                e.address = text;
                // The buffer can be used again because the address has already been copied into e.
                if (a->ifa_netmask) {
                    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr, text,
                              sizeof text);
                    e.mask = text;
                }
            }
        }
        freeifaddrs(list);
    }
    pugi::xml_document doc;
    pugi::xml_node enumerate = doc.append_child("Network").append_child("Enumerate");
    for (const auto& [name, e] : entries) {
        pugi::xml_node n = enumerate.append_child("Interface");
        n.append_attribute("name") = name.c_str();
        n.append_attribute("flags") = e.flags;
        n.append_attribute("hwaddress") = e.hw.c_str();
        // Only the first IPv4 address of an interface is kept; an interface without one gets no
        // Address child.
        if (!e.address.empty()) {
            pugi::xml_node address = n.append_child("Address");
            address.append_attribute("family") = 2;
            address.append_attribute("address") = e.address.c_str();
            address.append_attribute("mask") = e.mask.c_str();
        }
    }
    std::ostringstream out;
    // Raw output without a declaration yields one compact text with no added indentation.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// The answer of a network target; false for every other target.
bool NetworkAnswer(const char* target, const char* item, std::string& answer, int& rc)
{
    // The return value says whether the target belongs here, rc whether the item could be
    // answered. True with a nonzero rc is final, and the call is not passed on.
    rc = 0;
    if (Same(target, "orvanetapi")) {
        if (!Same(item, "network/enumerate"))
            rc = kParamInvalid;
        else
            answer = EnumerateInterfaces();
        return true;
    }
    if (Same(target, "orvanetapi/config")) {
        Config& c = TheConfig();
        // The lock covers the copy into answer, so a concurrent set cannot change the text
        // halfway.
        std::lock_guard lock(c.mutex);
        if (std::string* value = ConfigItem(c, item))
            answer = *value;
        else
            rc = kParamInvalid;
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

VTPXI_API int VantGetParamStruct_str(const char* Target, const char* Item, char* Var, size_t num)
{
    std::string answer;
    int rc = 0;
    if (!NetworkAnswer(Target, Item, answer, rc))
        return OrvanInner_VantGetParamStruct_str(Target, Item, Var, num);
    if (rc != 0)
        return rc;
    if (!Var)
        return kParamInvalid;
    // The terminator needs a place too: an answer of 4 characters needs num of at least 5. When it
    // does not fit, Var is left untouched.
    if (answer.size() >= num)
        return kBufferTooSmall;
    std::memcpy(Var, answer.c_str(), answer.size() + 1);
    return 0;
}

// Reports the length without the terminator, so the buffer for VantGetParamStruct_str needs one
// byte more. Interfaces are enumerated anew in each call, so the length can have changed by the
// time the text is fetched.
VTPXI_API int VantGetParamStruct_strLEN(const char* Target, const char* Item, int* Len)
{
    std::string answer;
    int rc = 0;
    if (!NetworkAnswer(Target, Item, answer, rc))
        return OrvanInner_VantGetParamStruct_strLEN(Target, Item, Len);
    if (rc != 0)
        return rc;
    if (!Len)
        return kParamInvalid;
    *Len = static_cast<int>(answer.size());
    return 0;
}

VTPXI_API int VantSetParamStruct_str(const char* Target, const char* Item, const char* Var)
{
    // Only the config target can be set here; a set on "orvanetapi" itself goes to the inner
    // function.
    if (!Same(Target, "orvanetapi/config"))
        return OrvanInner_VantSetParamStruct_str(Target, Item, Var);
    Config& c = TheConfig();
    std::lock_guard lock(c.mutex);
    std::string* value = ConfigItem(c, Item);
    // An unknown item changes nothing. For a known one, a null Var stores an empty text.
    if (!value)
        return kParamInvalid;
    *value = Var ? Var : "";
    return 0;
}

}  // extern "C"
