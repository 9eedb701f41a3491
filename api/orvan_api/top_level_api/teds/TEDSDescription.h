#pragma once
// The decoded form of a TEDS: the Basic TEDS fields and one template
// instance per descriptor, each holding the property records its template's
// nodes produced.

#include "BasicTEDS.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace teds {

namespace tdl {
class Template;
namespace nodes {
class Node;
}
} // namespace tdl

class TEDSTemplateInstance {
public:
    class Property {
    public:
        // The numbers are written into the TEDS XML.
        enum ValueType {
            NoValue = 0,
            Text = 1,
            Real = 2,
            UnsignedInt = 3,
            Date = 4,
            Enumeration = 5,
            Array = 6,
            Selection = 7,
        };
        struct EnumValue {
            int index = 0;
            std::string text;
            bool operator==(const EnumValue&) const = default;
        };
        using Element = std::vector<Property>;
        using ArrayValue = std::vector<Element>;
        using Value = std::variant<uint32_t, double, std::string, ArrayValue, EnumValue>;

        Property() = default;
        Property(std::string name, ValueType type, Value value, const tdl::nodes::Node* node)
            : m_name(std::move(name)), m_type(type), m_value(std::move(value)), m_node(node)
        {
        }

        const std::string& name() const { return m_name; }
        ValueType valueType() const { return m_type; }
        const Value& value() const { return m_value; }
        void setValue(Value value) { m_value = std::move(value); }
        const tdl::nodes::Node* node() const { return m_node; }

        bool operator==(const Property& other) const
        {
            return m_name == other.m_name && m_type == other.m_type && m_value == other.m_value &&
                   m_node == other.m_node;
        }

        // One line per record ("prefix name = value"); array elements indented.
        void dump(std::ostream& os, const std::string& prefix) const;

    private:
        std::string m_name;
        ValueType m_type = NoValue;
        Value m_value = uint32_t{0};
        const tdl::nodes::Node* m_node = nullptr;
    };

    void init(uint32_t manufacturerId, uint32_t templateId, const tdl::Template* tmpl);

    uint32_t manufacturerId() const { return m_manufacturerId; }
    uint32_t templateId() const { return m_templateId; }
    const tdl::Template* getTemplate() const { return m_template; }

    void addProperty(Property record) { m_records.push_back(std::move(record)); }
    size_t recordCount() const { return m_records.size(); }
    const std::vector<Property>& records() const { return m_records; }
    const Property* record(size_t i) const { return i < m_records.size() ? &m_records[i] : nullptr; }

    // The flat view: array elements' records in order, selections left out.
    size_t propertyCount() const;
    bool property(size_t i, Property& out) const;

    // Replaces the value of the first top-level record of the same name whose
    // value holds the same alternative.
    bool assignValue(const Property& record);

    // "I<id>" for a standard template, else "M<manufacturer><id>".
    std::string templateIdText() const;

    void dump(std::ostream& os, const std::string& prefix) const;

private:
    uint32_t m_manufacturerId = 0;
    uint32_t m_templateId = 0;
    const tdl::Template* m_template = nullptr;
    std::vector<Property> m_records;
};

// Held through a shared pointer by its users; a new one is all zero.
struct TEDSDescription : BasicTEDS {
    std::vector<TEDSTemplateInstance> templates;
};

} // namespace teds
