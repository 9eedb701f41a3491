/*
 * Turns the XML enumeration of network interfaces into TNetInterface objects and tests whether an
 * adapter's hardware address lies in a configurable 36-bit block. Refresh fetches the text and
 * RefreshFrom parses it: Collect gathers the matching elements, and those with decimal flags
 * become list items. Items are appended, so a repeated refresh adds the same interfaces again.
 * IsOwnAdapter works later on the stored address text and reads the environment setting anew on
 * each call.
 */
#include "NetInterfaces.h"

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "DaqLoggerLow.h"
#include "VantPxiNet_Load.h"
#include "platform/dom.h"

namespace orvan {

namespace {

using ElementPtr = com::ComPtr<dom::IDOMElement>;

ElementPtr AsElement(const com::ComPtr<dom::IDOMNode>& node)
{
    return node && node->Type() == dom::NodeType::Element ? com::QueryAs<dom::IDOMElement>(node.Get()) : nullptr;
}

// The elements of the path //Network/Enumerate/Interface in document order.
void Collect(const com::ComPtr<dom::IDOMNode>& node, std::vector<ElementPtr>& out)
{
    for (auto child = node->FirstChild(); child; child = child->NextSibling()) {
        if (child->Type() != dom::NodeType::Element)
            continue;
        if (child->NodeName() == "Network")
            for (auto e = child->FirstChild(); e; e = e->NextSibling())
                if (e->Type() == dom::NodeType::Element && e->NodeName() == "Enumerate")
                    for (auto i = e->FirstChild(); i; i = i->NextSibling())
                        if (auto element = AsElement(i); element && i->NodeName() == "Interface")
                            out.push_back(element);
        // The search also goes on below a matched Network element, so the path is found at any
        // depth.
        Collect(child, out);
    }
}

// Accepts a whole decimal text that fits 32 bits and leaves value untouched otherwise: "4163"
// passes, while "0x10" stops at the x and fails.
bool ParseDecimal(const std::string& text, int32_t& value)
{
    if (text.empty())
        return false;
    // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

}  // namespace

uint64_t OwnAdapterPrefix()
{
    const char* text = std::getenv("ORVAN_OWN_ADAPTER_PREFIX");
    if (!text || !*text)
        return kDefaultOwnAdapterPrefix;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 16);
    // The prefix must fit 36 bits: FFFFFFFFF is the largest accepted, and anything above it falls
    // back to the default.
    if (*end != '\0' || errno == ERANGE || v >= (1ULL << 36))
        return kDefaultOwnAdapterPrefix;
    return v;
}

bool TNetInterface::IsOwnAdapter() const
{
    std::string digits;
    for (char c : HardwareAddress)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))
            digits += c;
    // A 48-bit hardware address has 12 digits; more do not fit.
    if (digits.empty() || digits.size() > 12)
        return false;
    const uint64_t value = std::strtoull(digits.c_str(), nullptr, 16);
    // Dropping the low 12 bits leaves the upper 36 of the 48: 02000000F123 becomes 02000000F,
    // which equals the default prefix.
    return (value >> 12) == OwnAdapterPrefix();
}

int32_t TNetInterfaceList::Refresh()
{
    std::string text;
    VantGetParam_str("orvanetapi", "network/enumerate", text);
    return RefreshFrom(text);
}

int32_t TNetInterfaceList::RefreshFrom(const std::string& xml)
{
    auto document = dom::CreateDocument();
    if (!document || !document->LoadXml(xml) || !document->DocumentElement())
        return Count();
    std::vector<ElementPtr> interfaces;
    // The walk starts at the document node, not the root element, so a root named Network is
    // matched too.
    Collect(com::ComPtr<dom::IDOMNode>(document.Get()), interfaces);
    for (const ElementPtr& e : interfaces) {
        auto item = std::make_unique<TNetInterface>();
        item->Name = e->GetAttribute("name");
        item->DisplayName = item->Name;
        // An interface whose flags are no number is left out, so that bad
        // output of the library never fails the plug-in's creation.
        if (!ParseDecimal(e->GetAttribute("flags"), item->Flags)) {
            TDaqLogger::Log("TNetInterfaceList.Refresh: interface \"" + item->Name + "\" skipped, flags \"" +
                            e->GetAttribute("flags") + "\" is no number");
            continue;
        }
        item->HardwareAddress = e->GetAttribute("hwaddress");
        for (auto child = e->FirstChild(); child; child = child->NextSibling())
            if (auto address = AsElement(child); address && child->NodeName() == "Address") {
                auto entry = std::make_unique<TInterfaceAddress>();
                entry->IPv4 = address->GetAttribute("family") == "2";
                entry->Address = address->GetAttribute("address");
                entry->Mask = address->GetAttribute("mask");
                item->AddAddress(std::move(entry));
                // Just the first Address element is kept. An interface without one is still added,
                // with AddressCount 0, so callers check the count before calling Address(0).
                break;
            }
        Add(std::move(item));
    }
    // The total, not the number added: 3 items before and 2 new ones give 5.
    return Count();
}

}  // namespace orvan
