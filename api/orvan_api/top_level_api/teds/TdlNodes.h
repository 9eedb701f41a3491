#pragma once
// The node tree of a parsed TEDS template. Each node prints itself (dump),
// reads its part of a TEDS bit stream into property records (decode),
// writes a record back (encode) and lists the property names it can produce
// (publish). Failures are false results.

#include "PhysicalUnit.h"
#include "TEDSDescription.h"
#include "tedsbits.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace teds::tdl::nodes {

using Record = TEDSTemplateInstance::Property;
using RecordList = std::vector<Record>;

class Node {
public:
    virtual ~Node() = default;
    virtual void dump(std::ostream& os, const std::string& prefix) const = 0;
    virtual bool decode(BitStream& reader, RecordList& records) const;
    virtual bool encode(BitStream& writer, const Record& record) const;
    virtual void publish(const std::string& prefix, bool qualified, std::vector<std::string>& names) const;
};

using NodeList = std::vector<std::unique_ptr<Node>>;

// Writes the records in order, each through its own node or, without one,
// through the first node of nodes that can produce it.
bool encodeRecords(BitStream& writer, const RecordList& records, const NodeList& nodes);

class Abstract : public Node {
public:
    explicit Abstract(std::string text) : m_text(std::move(text)) {}
    const std::string& text() const { return m_text; }
    void dump(std::ostream& os, const std::string& prefix) const override;

private:
    std::string m_text;
};

// Aligning the read position is not supported: decoding fails.
class Align : public Node {
public:
    explicit Align(int bits) : m_bits(bits) {}
    void dump(std::ostream& os, const std::string& prefix) const override;
    bool decode(BitStream& reader, RecordList& records) const override;

private:
    int m_bits;
};

class Spacing : public Node {
public:
    void dump(std::ostream& os, const std::string& prefix) const override;
};

class UGId : public Node {
public:
    UGId(std::string first, std::string second) : m_first(std::move(first)), m_second(std::move(second)) {}
    void dump(std::ostream& os, const std::string& prefix) const override;

private:
    std::string m_first, m_second;
};

class Enum : public Node {
public:
    explicit Enum(std::string name) : m_name(std::move(name)) {}
    const std::string& name() const { return m_name; }
    int addValue(std::string text);
    int addValue(double number);
    // Empty when out of range or when the value is a number.
    std::string textAt(int index) const;
    // -1 when no text value equals text.
    int indexOf(const std::string& text) const;
    void dump(std::ostream& os, const std::string& prefix) const override;

private:
    std::string m_name;
    std::vector<std::variant<std::string, double>> m_values;
};

class PhysicalUnit : public Node {
public:
    PhysicalUnit(std::string name, PhysicalUnitRecord unit) : m_name(std::move(name)), m_unit(std::move(unit)) {}
    const std::string& name() const { return m_name; }
    const PhysicalUnitRecord& unit() const { return m_unit; }
    void dump(std::ostream& os, const std::string& prefix) const override;

private:
    std::string m_name;
    PhysicalUnitRecord m_unit;
};

class Property : public Node {
public:
    enum DataType {
        None = 0,
        DATE = 1,
        UNINT = 2,
        Bit_Digit = 3,
        BitBin = 4,
        CHR5 = 6,
        ASCII = 7,
        Unicode = 8,
        STRING5 = 9,
        STRING7 = 10,
        STRING16 = 11,
        ConRelRes = 12,
        ConRes = 13,
        Single = 14,
    };
    using FixedValue = std::variant<std::monostate, std::string, uint32_t, double>;

    Property(std::string name, int access, std::string accessText, std::string description, unsigned section,
             unsigned size);

    const std::string& name() const { return m_name; }
    // The name with its access word: "Name[DEFAULT]".
    std::string qualifiedName() const;
    int access() const { return m_access; }
    unsigned size() const { return m_size; }
    int dataType() const { return m_type; }
    unsigned section() const { return m_section; }
    const std::string& unitName() const { return m_unitName; }
    const PhysicalUnit* linkedUnit() const { return m_linkedUnit; }
    void setLinkedUnit(const PhysicalUnit* unit) { m_linkedUnit = unit; }
    const std::optional<PhysicalUnitRecord>& inlineUnit() const { return m_inlineUnit; }
    // Clears a previous unit name and inline unit.
    void setTexts(std::string auxText, std::string unitName);
    void setInlineUnit(std::string auxText, PhysicalUnitRecord unit);
    void setType(int type) { m_type = type; }
    void setType(int type, double start, double step, FixedValue fixed = {});

    void dump(std::ostream& os, const std::string& prefix) const override;
    bool decode(BitStream& reader, RecordList& records) const override;
    bool encode(BitStream& writer, const Record& record) const override;
    void publish(const std::string& prefix, bool qualified, std::vector<std::string>& names) const override;

private:
    // True when decoding takes no bits of the stream.
    bool readsNothing() const;

    std::string m_name;
    int m_access;
    std::string m_accessText;
    std::string m_description;
    unsigned m_section;
    std::string m_auxText;
    std::string m_unitName;
    const PhysicalUnit* m_linkedUnit = nullptr;
    std::optional<PhysicalUnitRecord> m_inlineUnit;
    unsigned m_size;
    int m_type = None;
    double m_start = 0.0;
    double m_step = 0.0;
    FixedValue m_fixed;
};

class EnumProperty : public Node {
public:
    EnumProperty(std::string name, std::string description, unsigned section, unsigned size, std::string enumName);

    const std::string& name() const { return m_name; }
    const std::string& enumName() const { return m_enumName; }
    const Enum* linkedEnum() const { return m_linkedEnum; }
    void setLinkedEnum(const Enum* e) { m_linkedEnum = e; }
    void setFixedIndex(int index) { m_fixedIndex = index; }
    void setFixedValueName(std::string name) { m_fixedName = std::move(name); }
    // The item text of index (empty without a linked enumeration).
    std::string itemText(int index) const { return m_linkedEnum ? m_linkedEnum->textAt(index) : std::string(); }

    void dump(std::ostream& os, const std::string& prefix) const override;
    bool decode(BitStream& reader, RecordList& records) const override;
    bool encode(BitStream& writer, const Record& record) const override;

private:
    bool readsNothing() const { return m_fixedIndex || m_fixedName; }

    std::string m_name;
    std::string m_description;
    unsigned m_section;
    std::string m_empty;
    unsigned m_size;
    std::string m_enumName;
    std::optional<int> m_fixedIndex;
    std::optional<std::string> m_fixedName;
    const Enum* m_linkedEnum = nullptr;
};

class SelectCase : public Node {
public:
    // Every case index gets a slot, so the bit count is bounded.
    static constexpr unsigned kMaxBits = 16;
    // None for a bit count above kMaxBits.
    static std::unique_ptr<SelectCase> create(std::string name, unsigned section, unsigned bits);

    const std::string& name() const { return m_name; }
    size_t caseCount() const { return m_cases.size(); }
    size_t nodeCount(size_t c) const { return c < m_cases.size() ? m_cases[c].size() : 0; }
    const Node* nodeAt(size_t c, size_t i) const;
    std::string caseName(size_t c) const { return c < m_names.size() ? m_names[c] : std::string(); }
    void setCaseName(size_t c, std::string name);
    // Appends to case c; false (and the node dropped) when c is out of range.
    bool addNode(size_t c, std::unique_ptr<Node> node);
    const std::vector<NodeList>& cases() const { return m_cases; }

    void dump(std::ostream& os, const std::string& prefix) const override;
    bool decode(BitStream& reader, RecordList& records) const override;
    bool encode(BitStream& writer, const Record& record) const override;
    void publish(const std::string& prefix, bool qualified, std::vector<std::string>& names) const override;

private:
    SelectCase(std::string name, unsigned section, unsigned bits);

    std::string m_name;
    unsigned m_section;
    unsigned m_bits;
    std::vector<NodeList> m_cases;
    std::vector<std::string> m_names;
};

class StructArray : public Node {
public:
    StructArray(std::string name, std::string title, unsigned section, unsigned countBits)
        : m_name(std::move(name)), m_title(std::move(title)), m_section(section), m_countBits(countBits)
    {
    }

    const std::string& name() const { return m_name; }
    size_t memberCount() const { return m_members.size(); }
    const Node* member(size_t i) const { return i < m_members.size() ? m_members[i].get() : nullptr; }
    void addMember(std::unique_ptr<Node> node) { m_members.push_back(std::move(node)); }
    const NodeList& members() const { return m_members; }

    void dump(std::ostream& os, const std::string& prefix) const override;
    bool decode(BitStream& reader, RecordList& records) const override;
    // Writes the element count and every element's records through the members.
    bool encode(BitStream& writer, const Record& record) const override;
    void publish(const std::string& prefix, bool qualified, std::vector<std::string>& names) const override;

private:
    std::string m_name;
    std::string m_title;
    unsigned m_section;
    unsigned m_countBits;
    NodeList m_members;
};

} // namespace teds::tdl::nodes
