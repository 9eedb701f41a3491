/*
 * Judges single configuration elements without changing them or keeping anything between calls.
 * Both generic checkers hand their lists to passesGeneric. The two simulated-hardware checkers
 * walk the child elements once, fail at the first bad value, and look at their "seen" flags at the
 * end, so the order of the children does not matter. Children with names the walk does not know
 * are passed over inside an entry and inside a key.
 */
#include "ElementCheckers.h"

#include "xpugi/xpugi.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace v2e {

namespace {

// A prefix test: "ID0" and "ID12" are entries, and so is a longer name such as "IDx". Case counts,
// so "id0" is not one.
bool isEntry(const pugi::xml_node& node)
{
    return std::string_view(node.name()).starts_with("ID");
}

// Empty lists ask for nothing, so an element passes when both are empty. Once ok is false, the &&
// skips the remaining lookups and the loops just run out.
bool passesGeneric(const pugi::xml_node& element, const std::vector<std::string>& attributes,
                   const std::vector<std::string>& children)
{
    bool ok = true;
    for (const std::string& name : attributes)
        ok = ok && xpugi::has_attribute(element, name.c_str()) &&
             !xpugi::get_attribute(element, name.c_str()).empty();
    // A plain name is looked up directly among the children, and anything else is evaluated as an
    // XPath. Thus "Name" takes the short way, while "Name/Sub" or "@x" goes through select_nodes.
    for (const std::string& child : children)
        ok = ok && (isPlainXmlName(child) ? static_cast<bool>(element.child(child.c_str()))
                                       : !xpugi::select_nodes(element, child.c_str()).empty());
    return ok;
}

std::string textOf(const pugi::xml_node& element)
{
    return xpugi::get_text(element);
}

// For attributes that identify a key: one that is present but empty counts as missing.
bool hasCodes(const pugi::xml_node& key, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (!xpugi::has_attribute(key, name) || xpugi::get_attribute(key, name).empty())
            return false;
    return true;
}

// FamilyName, Type and DisplayName with a text, ConBv present.
bool boardKeyComplete(const pugi::xml_node& key)
{
    bool family = false, type = false, conBv = false, displayName = false;
    for (const pugi::xml_node& child : key.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string_view name = child.name();
        if (name == "ConBv") {
            conBv = true;
            continue;
        }
        // Points at the flag of the child's name, so that the text test below is written once for
        // the three names. Null means a name this check does not care about.
        bool* seen = name == "FamilyName" ? &family : name == "Type" ? &type : name == "DisplayName" ? &displayName
                                                                                                     : nullptr;
        if (seen == nullptr)
            continue;
        // An empty text fails the key at once, even when an earlier child of the same name had a
        // text. ConBv never gets here, as its presence alone is enough.
        if (textOf(child).empty())
            return false;
        *seen = true;
    }
    return family && type && conBv && displayName;
}

// Name with a text, four integer children, SystemInfo present.
bool enclosureKeyComplete(const pugi::xml_node& key)
{
    bool name = false, subVersion = false, slotCount = false, offset = false, starHub = false, systemInfo = false;
    for (const pugi::xml_node& child : key.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string_view childName = child.name();
        if (childName == "Name") {
            // An empty Name ends the check at once, whereas a bad number further down merely
            // leaves its flag unset.
            if (textOf(child).empty())
                return false;
            name = true;
        } else if (childName == "SystemInfo") {
            systemInfo = true;
        } else {
            bool* seen = childName == "SubVersion"     ? &subVersion
                         : childName == "UserSlotCnt"  ? &slotCount
                         : childName == "SlotNoOffset" ? &offset
                         : childName == "StarHubSlot"  ? &starHub
                                                       : nullptr;
            // With a repeated child, one good number is enough: "SubVersion" given as "x" and then
            // as "2" passes, in either order.
            if (seen != nullptr && isIntegerText(textOf(child)))
                *seen = true;
        }
    }
    return name && subVersion && slotCount && offset && starHub && systemInfo;
}

} // namespace

bool isPlainXmlName(const std::string& name)
{
    // The cast to unsigned char matters: isalpha and isalnum are undefined for negative values,
    // which a plain char can hold for bytes above 127. The empty test must come first, since
    // name[0] is read next.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

bool isIntegerText(const std::string& text)
{
    const std::string trimmed = xpugi::trim(text);
    std::string_view digits = trimmed;
    // from_chars takes a leading "-" but no "+", so one plus sign is removed by hand.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    // Rejects what removing the plus could let through: "+" leaves nothing, "++5" leaves "+5", and
    // "+-5" leaves "-5", which from_chars alone would read as a valid number.
    if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && trimmed.front() == '+'))
        return false;
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    // Both tests are needed. "12a" parses as 12 without an error but stops before the "a", and
    // "2147483648" is read to its end but reports a value out of range.
    return ec == std::errc() && ptr == digits.data() + digits.size();
}

GenericElementChecker::GenericElementChecker(std::vector<std::string> attributes, std::vector<std::string> children)
    : requiredAttributes(std::move(attributes)), requiredChildren(std::move(children))
{
}

bool GenericElementChecker::check(const pugi::xml_node& element) const
{
    return passesGeneric(element, requiredAttributes, requiredChildren);
}

GenericElementCheckerWithPath::GenericElementCheckerWithPath(std::vector<std::string> attributes,
                                                             std::vector<std::string> children,
                                                             std::string elementPath)
    : requiredAttributes(std::move(attributes)), requiredChildren(std::move(children)), path(std::move(elementPath))
{
}

bool GenericElementCheckerWithPath::check(const pugi::xml_node& element) const
{
    // The path consists of element names from the document root down, without indexes, so
    // same-named siblings are each held to the lists. The comparison is exact: a configured path
    // needs its leading "/" and no trailing one.
    if (element.path('/') != path)
        return true;
    return passesGeneric(element, requiredAttributes, requiredChildren);
}

ElementTextValueChecker::ElementTextValueChecker(std::set<std::string> values) : allowedValues(std::move(values)) {}

bool ElementTextValueChecker::check(const pugi::xml_node& element) const
{
    // An element without text passes only if the empty string is among the allowed values.
    return allowedValues.count(textOf(element)) != 0;
}

// An element without child elements passes, because the rules apply to each entry and no entry is
// demanded.
bool SimulatedEnclosureCheck::check(const pugi::xml_node& element) const
{
    for (const pugi::xml_node& entry : element.children()) {
        if (entry.type() != pugi::node_element)
            continue;
        // Stricter than the board check: a child element that is not an entry fails the whole
        // element here, while SimulatedBoardCheck skips it.
        if (!isEntry(entry))
            return false;
        // Declared inside the loop so that each entry has to bring its own children and cannot
        // pass on those of the entry before.
        bool serial = false, userData = false, encType = false, encVersion = false;
        for (const pugi::xml_node& child : entry.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const std::string_view name = child.name();
            if (name == "KEY") {
                if (!hasCodes(child, {"EncName"}) || !enclosureKeyComplete(child))
                    return false;
            } else if (name == "UserData") {
                // Presence is enough here, and the text may be empty. The other three need a text.
                userData = true;
            } else if (name == "SerialNumber" || name == "EncType" || name == "EncVersion") {
                if (textOf(child).empty())
                    return false;
                (name == "SerialNumber" ? serial : name == "EncType" ? encType : encVersion) = true;
            }
        }
        if (!(serial && userData && encType && encVersion))
            return false;
    }
    return true;
}

bool SimulatedBoardCheck::check(const pugi::xml_node& element) const
{
    // child() returns the first AIScale, so a second one is not looked at. Without any, the test
    // is skipped.
    if (const pugi::xml_node scale = element.child("AIScale"); scale && !isIntegerText(textOf(scale)))
        return false;
    for (const pugi::xml_node& entry : element.children()) {
        // AIScale stands beside the entries, so children that are not entries have to be skipped
        // here and not refused.
        if (entry.type() != pugi::node_element || !isEntry(entry))
            continue;
        bool encNumber = false, slotNumber = false, firmware = false, serial = false;
        for (const pugi::xml_node& child : entry.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const std::string_view name = child.name();
            if (name == "KEY") {
                // The key is optional, so no flag records it, but an incomplete one fails the
                // entry.
                if (!hasCodes(child, {"BaseModel", "BaseVersion", "ConModel", "ConVersion"}) ||
                    !boardKeyComplete(child))
                    return false;
            } else if (name == "EncNumber" || name == "SlotNumber") {
                // Only the form is tested: "-1" passes, and no range of enclosures or slots is
                // applied.
                if (!isIntegerText(textOf(child)))
                    return false;
                (name == "EncNumber" ? encNumber : slotNumber) = true;
            } else if (name == "FWRevision" || name == "SerialNumber") {
                if (textOf(child).empty())
                    return false;
                (name == "FWRevision" ? firmware : serial) = true;
            }
        }
        if (!(encNumber && slotNumber && firmware && serial))
            return false;
    }
    return true;
}

} // namespace v2e
