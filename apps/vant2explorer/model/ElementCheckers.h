#pragma once
// Checkers of single elements of the device API configuration: required
// attributes and children (anywhere or at one path), a text out of a fixed
// set, and the entries of the simulated enclosures and boards. A checker
// only answers; it changes nothing.

#include <pugixml.hpp>

#include <set>
#include <string>
#include <vector>

namespace v2e {

class IfElementCheck {
public:
    virtual ~IfElementCheck() = default;
    virtual bool check(const pugi::xml_node& element) const = 0;
};

// Every required attribute is there and not empty, and every required child
// (an XPath below the element) selects something.
class GenericElementChecker : public IfElementCheck {
public:
    GenericElementChecker(std::vector<std::string> attributes, std::vector<std::string> children);
    bool check(const pugi::xml_node& element) const override;

private:
    std::vector<std::string> requiredAttributes;
    std::vector<std::string> requiredChildren;
};

// As the generic checker, for the element at the path only ("/a/b/c");
// elements elsewhere pass.
class GenericElementCheckerWithPath : public IfElementCheck {
public:
    GenericElementCheckerWithPath(std::vector<std::string> attributes, std::vector<std::string> children,
                                  std::string elementPath);
    bool check(const pugi::xml_node& element) const override;

private:
    std::vector<std::string> requiredAttributes;
    std::vector<std::string> requiredChildren;
    std::string path;
};

// The element's trimmed text is one of the allowed values (case included).
class ElementTextValueChecker : public IfElementCheck {
public:
    explicit ElementTextValueChecker(std::set<std::string> values);
    bool check(const pugi::xml_node& element) const override;

private:
    std::set<std::string> allowedValues;
};

// "SimulatedEnclosures": entries only, each with its serial number, user
// data, type and version, and a complete enclosure key when it has one.
class SimulatedEnclosureCheck : public IfElementCheck {
public:
    bool check(const pugi::xml_node& element) const override;
};

// "SimulatedBoards": an integer AIScale when there is one; each entry with
// its enclosure and slot numbers, firmware revision and serial number, and a
// complete board key when it has one.
class SimulatedBoardCheck : public IfElementCheck {
public:
    bool check(const pugi::xml_node& element) const override;
};

// A whole signed 32-bit decimal number after trimming: an optional sign,
// digits only, not empty.
bool isIntegerText(const std::string& text);

// A plain element name: a letter or "_" first, then letters, digits, "_",
// "-" or "."; as an XPath it only looks up children of that name.
bool isPlainXmlName(const std::string& name);

} // namespace v2e
