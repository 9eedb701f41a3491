/*
 * Implements the nodes a template is made of: each reads its bits from the image into records,
 * writes a record back as bits, and can print itself or list its property names. A node's decode
 * and encode have to agree on the number of bits, because any difference shifts everything behind
 * it. Select cases and arrays pass the work on to their children, and a false from a child ends
 * the whole operation. Records carry a pointer to the node that made them, which encodeRecords
 * uses to find the writer again, so the nodes must outlive that use.
 */
#include "TdlNodes.h"

#include <bit>
#include <cmath>
#include <limits>
#include <set>

namespace teds::tdl::nodes {

namespace {

// 5 bits give 31 and 0 bits give 0. The case of 64 is separate because shifting a 64-bit number by
// 64 is undefined.
uint64_t allOnes(unsigned bits)
{
    return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
}

// A step count that fits a signed 32-bit number, or none.
std::optional<int64_t> stepCount(double n)
{
    // The range is tested on the double, since converting a value the integer type cannot hold is
    // undefined. A quotient such as 3e9, an infinity or a NaN ends up as no count.
    if (!std::isfinite(n) || n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int64_t>(n);
}

} // namespace

// The default for nodes that take no room in the image: nothing is read and no record is added,
// yet decoding goes on. The default encode and publish follow the same idea.
bool Node::decode(BitStream&, RecordList&) const
{
    return true;
}

bool Node::encode(BitStream&, const Record&) const
{
    return true;
}

void Node::publish(const std::string&, bool, std::vector<std::string>&) const {}

bool encodeRecords(BitStream& writer, const RecordList& records, const NodeList& nodes)
{
    // The order of the records, not that of the nodes, decides the order of the bits, so the list
    // must be in the order decoding would produce.
    for (const Record& record : records) {
        const Node* node = record.node();
        // A record that knows its node skips this search. Otherwise the first node of matching
        // kind and name is taken, from this list only; the children of a select case or an array
        // are not searched.
        for (size_t i = 0; !node && i < nodes.size(); ++i) {
            const Node* candidate = nodes[i].get();
            switch (record.valueType()) {
            case Record::Text:
            case Record::Real:
            case Record::UnsignedInt:
            case Record::Date:
                if (const auto* p = dynamic_cast<const Property*>(candidate); p && p->qualifiedName() == record.name())
                    node = p;
                break;
            case Record::Enumeration:
                if (const auto* e = dynamic_cast<const EnumProperty*>(candidate); e && e->name() == record.name())
                    node = e;
                break;
            // Selections and arrays cannot be found by name and are written only when they carry
            // their node.
            default:
                break;
            }
        }
        // Stops at the first record that cannot be written; the bits of the earlier ones are
        // already in the stream.
        if (!node || !node->encode(writer, record))
            return false;
    }
    return true;
}

void Abstract::dump(std::ostream& os, const std::string& prefix) const
{
    os << prefix << m_text << "\n";
}

void Align::dump(std::ostream& os, const std::string&) const
{
    os << "<align read position to " << m_bits << " bits>\n";
}

bool Align::decode(BitStream&, RecordList&) const
{
    // Fails on purpose of the caller's loop: a select case or an array with this node among its
    // children stops here and passes the failure up.
    return false;
}

void Spacing::dump(std::ostream& os, const std::string&) const
{
    os << "\n";
}

void UGId::dump(std::ostream& os, const std::string& prefix) const
{
    os << prefix << "UGID = " << m_first;
    if (!m_second.empty())
        os << " //" << m_second;
    os << "\n";
}

// The returned position is the number that stands for the value in the image, so values must be
// added in the template's order. Texts and numbers share one sequence.
int Enum::addValue(std::string text)
{
    m_values.emplace_back(std::move(text));
    return static_cast<int>(m_values.size()) - 1;
}

int Enum::addValue(double number)
{
    m_values.emplace_back(number);
    return static_cast<int>(m_values.size()) - 1;
}

std::string Enum::textAt(int index) const
{
    // The sign is tested before the cast, which would make a huge position out of -1. An index
    // beyond the list and a value that is a number both give an empty text.
    if (index < 0 || static_cast<size_t>(index) >= m_values.size())
        return {};
    const auto* text = std::get_if<std::string>(&m_values[static_cast<size_t>(index)]);
    return text ? *text : std::string();
}

// Numbers are skipped but still counted in the position. For a text that occurs twice the first
// position is returned, and -1 when there is none.
int Enum::indexOf(const std::string& text) const
{
    for (size_t i = 0; i < m_values.size(); ++i)
        if (const auto* t = std::get_if<std::string>(&m_values[i]); t && *t == text)
            return static_cast<int>(i);
    return -1;
}

void Enum::dump(std::ostream& os, const std::string& prefix) const
{
    os << prefix << "enum '" << m_name << "' <";
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (i)
            os << ", ";
        std::visit([&](const auto& v) { os << v; }, m_values[i]);
    }
    os << ">\n";
}

void PhysicalUnit::dump(std::ostream& os, const std::string&) const
{
    os << "Unit '" << m_name << "'\n";
}

Property::Property(std::string name, int access, std::string accessText, std::string description, unsigned section,
                   unsigned size)
    : m_name(std::move(name)), m_access(access), m_accessText(std::move(accessText)),
      m_description(std::move(description)), m_section(section), m_size(size)
{
}

// Access 0 is the plain value under its bare name. The others add a suffix: access 2 on a property
// "Gain" gives "Gain[INITIALIZE]", and access 7 puts in the text stored with the property.
std::string Property::qualifiedName() const
{
    static constexpr const char* kWords[] = {"DEFAULT",   "INITIALIZE",   "CTRLFUNCTIONMASK",
                                             "READWRITE", "FUNCTIONTYPE", "FUNCTION"};
    if (m_access == 0)
        return m_name;
    if (m_access >= 1 && m_access <= 6)
        return m_name + "[" + kWords[m_access - 1] + "]";
    if (m_access == 7)
        return m_name + "[" + m_accessText + "]";
    return m_name + "[]";
}

void Property::setTexts(std::string auxText, std::string unitName)
{
    m_auxText = std::move(auxText);
    m_unitName = std::move(unitName);
    // Drops an inline unit set earlier, so after this call the property has only the unit's name.
    m_inlineUnit.reset();
}

void Property::setInlineUnit(std::string auxText, PhysicalUnitRecord unit)
{
    m_auxText = std::move(auxText);
    m_inlineUnit = std::move(unit);
}

// An empty fixed value (std::monostate) means that the value is read from the image; anything else
// makes a numeric property take no bits.
void Property::setType(int type, double start, double step, FixedValue fixed)
{
    m_type = type;
    m_start = start;
    m_step = step;
    m_fixed = std::move(fixed);
}

void Property::dump(std::ostream& os, const std::string& prefix) const
{
    os << prefix << "Property '" << qualifiedName() << "'; type=" << m_type << "; sz=" << m_size << " //"
       << m_description << "\n";
}

// Has to match decode, as encode relies on it to skip what decode does not read. The character
// types return false even with a fixed value, because decode reads their text before it looks at
// m_fixed.
bool Property::readsNothing() const
{
    if (m_access != 0)
        return true;
    switch (m_type) {
    case CHR5:
    case ASCII:
    case Unicode:
    case STRING5:
    case STRING7:
    case STRING16:
        return false;
    default:
        return !std::holds_alternative<std::monostate>(m_fixed);
    }
}

// Character types are handled first and return directly; the numeric types share the raw read
// further down. Only access 0 occupies bits, the other forms leave neither bits nor a record.
bool Property::decode(BitStream& reader, RecordList& records) const
{
    if (m_access != 0)
        return true;
    std::string text;
    switch (m_type) {
    case CHR5:
        // The size is in bits and only whole characters count: 12 bits hold 2 characters of 5
        // bits.
        readChr5String(reader, m_size / 5, text);
        records.emplace_back(m_name, Record::Text, std::move(text), this);
        return true;
    case ASCII:
        readAsciiString(reader, m_size / 7, text);
        records.emplace_back(m_name, Record::Text, std::move(text), this);
        return true;
    case Unicode:
        readUnicodeString(reader, m_size / 16, text);
        records.emplace_back(m_name, Record::Text, std::move(text), this);
        return true;
    case STRING5:
    case STRING7:
    case STRING16: {
        // The count comes from the image: past the end every character reads
        // as zero bits, so a long count on a short image stops there.
        uint64_t count = reader.readBits(m_size);
        // For these types m_size is the width of the count, not of the text. A STRING7 of size 4
        // whose count reads 3 takes 4 + 3 * 7 = 25 bits.
        const unsigned width = m_type == STRING5 ? 5 : m_type == STRING7 ? 7 : 16;
        for (; count > 0 && reader.hasMore(); --count) {
            if (width == 5)
                readChr5String(reader, 1, text);
            else if (width == 7)
                readAsciiString(reader, 1, text);
            else
                readUnicodeString(reader, 1, text);
        }
        records.emplace_back(m_name, Record::Text, std::move(text), this);
        return true;
    }
    default:
        break;
    }

    const bool fixed = !std::holds_alternative<std::monostate>(m_fixed);
    // A fixed value must not touch the reader, or the next node would start at the wrong bit.
    const uint64_t raw = fixed ? 0 : reader.readBits(m_size);
    // All bits set marks a missing value: 255 in 8 bits. The test of the size is needed because
    // for 0 bits both raw and allOnes are 0, which would look like a missing value.
    const bool noValue = !fixed && m_size > 0 && raw == allOnes(m_size);
    switch (m_type) {
    case DATE:
    case UNINT:
        if (noValue)
            records.emplace_back(m_name, Record::NoValue, uint32_t{0}, this);
        else
            records.emplace_back(m_name, m_type == DATE ? Record::Date : Record::UnsignedInt,
                                 static_cast<uint32_t>(raw), this);
        break;
    case ConRelRes:
        // The raw number is an exponent: with start 1 and step 0.5 the base is 1 + 2 * 0.5 = 2, so
        // raw 3 gives 8.
        if (noValue)
            records.emplace_back(m_name, Record::NoValue, uint32_t{0}, this);
        else
            records.emplace_back(m_name, Record::Real, m_start * std::pow(1 + 2 * m_step, static_cast<double>(raw)),
                                 this);
        break;
    case ConRes:
        // The raw number counts equal steps from the start: with start 10 and step 0.5, raw 4
        // gives 12.
        if (noValue)
            records.emplace_back(m_name, Record::NoValue, uint32_t{0}, this);
        else
            records.emplace_back(m_name, Record::Real, static_cast<uint32_t>(raw) * m_step + m_start, this);
        break;
    case Single:
        // The bits are taken as an IEEE float, so 0x3F800000 is 1.0. All ones gets no special
        // treatment here, as that pattern is itself a NaN.
        records.emplace_back(m_name, Record::Real,
                             static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(raw))), this);
        break;
    default: // Bit_Digit, BitBin: the bits are consumed, nothing is kept
        break;
    }
    return true;
}

bool Property::encode(BitStream& writer, const Record& record) const
{
    // A property that decoding does not read writes nothing, so the image
    // reads back as it was written.
    if (m_size == 0 || readsNothing())
        return true;
    // Each pointer is null unless the record holds that type. The cases below test the one they
    // need, so a record of the wrong kind fails instead of writing a wrong value.
    const auto* u = std::get_if<uint32_t>(&record.value());
    const auto* d = std::get_if<double>(&record.value());
    const auto* s = std::get_if<std::string>(&record.value());
    const bool noValue = record.valueType() == Record::NoValue;
    switch (m_type) {
    case DATE:
    case UNINT:
        if (!u)
            return false;
        // A missing value goes out as the all-ones pattern that decode recognizes.
        return writer.writeBits(m_size, noValue ? allOnes(m_size) : *u);
    case CHR5:
    case ASCII: {
        if (!s)
            return false;
        // Exactly the characters decoding reads, zero bits after a shorter text.
        const unsigned width = m_type == CHR5 ? 5 : 7;
        const std::string text = s->substr(0, m_size / width);
        if (m_type == CHR5)
            writeChr5String(writer, text);
        else
            writeAsciiString(writer, text);
        // Fills the field up to its whole characters: "AB" in a 20-bit CHR5 field is 10 bits of
        // text and 10 zero bits. Without them the next property would start too early.
        return writer.writeBits(static_cast<unsigned>((m_size / width - text.size()) * width), 0);
    }
    case ConRelRes: {
        if (noValue && u)
            return writer.writeBits(m_size, allOnes(m_size));
        // Both logarithms need positive arguments, and the negated form of the tests also refuses
        // a NaN. A step of 0 passes but makes the divisor log(1) = 0, and stepCount refuses the
        // quotient.
        if (!d || !(*d > 0) || !(m_start > 0) || !(1 + 2 * m_step > 0))
            return false;
        // Undoes the power in decode: 8 with start 1 and step 0.5 gives log(8) / log(2) = 3.
        // Rounding absorbs the small error of the logarithms.
        const auto n = stepCount(std::round(std::log(*d / m_start) / std::log(1 + 2 * m_step)));
        return n && writer.writeBits(m_size, static_cast<uint64_t>(*n));
    }
    case ConRes: {
        if (noValue && u)
            return writer.writeBits(m_size, allOnes(m_size));
        if (!d || m_step == 0)
            return false;
        // Rounded to the nearest step: truncation would lower a decoded value
        // by one step whenever the division comes out just below the count.
        const auto n = stepCount(std::round((*d - m_start) / m_step));
        return n && writer.writeBits(m_size, static_cast<uint64_t>(*n));
    }
    case Single:
        if (!d)
            return false;
        // The double is narrowed to a float first, so digits beyond float precision are lost.
        return writer.writeBits(m_size, std::bit_cast<uint32_t>(static_cast<float>(*d)));
    default: // Bit_Digit, BitBin (their bits are not kept), Unicode, STRING5/7/16
        return false;
    }
}

void Property::publish(const std::string& prefix, bool qualified, std::vector<std::string>& names) const
{
    // The prefix already ends with its separator, which StructArray::publish adds.
    names.push_back((qualified ? prefix : std::string()) + m_name);
}

EnumProperty::EnumProperty(std::string name, std::string description, unsigned section, unsigned size,
                           std::string enumName)
    : m_name(std::move(name)), m_description(std::move(description)), m_section(section), m_size(size),
      m_enumName(std::move(enumName))
{
}

void EnumProperty::dump(std::ostream& os, const std::string& prefix) const
{
    os << prefix << "Property '" << m_name << "'; type=Enum; sz=" << m_size << " //" << m_description << "\n";
}

// The value has one of three sources: a fixed index, a fixed name, or bits of the image. Only the
// last one moves the reader, but a record is added in all three cases.
bool EnumProperty::decode(BitStream& reader, RecordList& records) const
{
    int index = 0;
    std::string text;
    if (m_fixedIndex)
        index = *m_fixedIndex;
    else if (m_fixedName)
        text = *m_fixedName;
    else
        index = static_cast<int>(reader.readBits(m_size));
    // Completes the missing half: index 1 in an enum <Low, High> gets the text "High", and the
    // fixed name "High" gets index 1. A name the enum does not have gives -1. Without a linked
    // enum the half that is not known stays 0 or empty.
    if (m_linkedEnum) {
        if (!text.empty())
            index = m_linkedEnum->indexOf(text);
        else
            text = m_linkedEnum->textAt(index);
    }
    records.emplace_back(m_name, Record::Enumeration, Record::EnumValue{index, std::move(text)}, this);
    return true;
}

bool EnumProperty::encode(BitStream& writer, const Record& record) const
{
    if (m_size == 0 || readsNothing())
        return true;
    const auto* e = std::get_if<Record::EnumValue>(&record.value());
    // The index alone is written, so changing only the text of a record has no effect on the
    // image.
    return e && writer.writeBits(m_size, static_cast<uint32_t>(e->index));
}

std::unique_ptr<SelectCase> SelectCase::create(std::string name, unsigned section, unsigned bits)
{
    // Checked before construction, because the constructor allocates a list and a name for every
    // possible selector value. Callers must test for null.
    if (bits > kMaxBits)
        return nullptr;
    return std::unique_ptr<SelectCase>(new SelectCase(std::move(name), section, bits));
}

// One slot per value the selector can take, so 3 bits make 8 cases. Cases the template does not
// describe stay empty and decode to nothing but the selection.
SelectCase::SelectCase(std::string name, unsigned section, unsigned bits)
    : m_name(std::move(name)), m_section(section), m_bits(bits), m_cases(size_t{1} << bits),
      m_names(size_t{1} << bits)
{
}

const Node* SelectCase::nodeAt(size_t c, size_t i) const
{
    return i < nodeCount(c) ? m_cases[c][i].get() : nullptr;
}

void SelectCase::setCaseName(size_t c, std::string name)
{
    // A case outside the selector's range is ignored without notice, whereas addNode reports it.
    if (c < m_names.size())
        m_names[c] = std::move(name);
}

bool SelectCase::addNode(size_t c, std::unique_ptr<Node> node)
{
    // The node is owned by the argument, so a refused one is destroyed on return.
    if (c >= m_cases.size())
        return false;
    m_cases[c].push_back(std::move(node));
    return true;
}

void SelectCase::dump(std::ostream& os, const std::string& prefix) const
{
    os << prefix << "select case //" << m_name << "\n";
    for (size_t i = 0; i < m_cases.size(); ++i) {
        os << prefix << " case " << i << ":\n";
        for (const auto& node : m_cases[i])
            node->dump(os, prefix + "  ");
    }
}

bool SelectCase::decode(BitStream& reader, RecordList& records) const
{
    const auto index = static_cast<size_t>(reader.readBits(m_bits));
    // The selection goes in before the fields of its case, and those follow in the same list
    // rather than nested. Encoding the list in order thus writes the selector first and then the
    // case.
    records.emplace_back(std::string(), Record::Selection, Record::EnumValue{static_cast<int>(index), caseName(index)},
                         this);
    if (index < m_cases.size())
        for (const auto& node : m_cases[index])
            if (!node->decode(reader, records))
                return false;
    return true;
}

// Writes the selector only; the fields of the case are separate records and reach their own nodes
// through encodeRecords.
bool SelectCase::encode(BitStream& writer, const Record& record) const
{
    if (m_bits == 0)
        return true;
    const auto* e = std::get_if<Record::EnumValue>(&record.value());
    return e && writer.writeBits(m_bits, static_cast<uint32_t>(e->index));
}

void SelectCase::publish(const std::string& prefix, bool qualified, std::vector<std::string>& names) const
{
    std::vector<std::string> scratch;
    for (const auto& nodes : m_cases)
        for (const auto& node : nodes)
            node->publish(prefix, qualified, scratch);
    // The same property often appears in several cases but should be listed once. The set also
    // sorts: cases with B, A and A publish A, B. Names that were in the list before are not
    // compared.
    const std::set<std::string> unique(scratch.begin(), scratch.end());
    names.insert(names.end(), unique.begin(), unique.end());
}

void StructArray::dump(std::ostream& os, const std::string& prefix) const
{
    os << prefix << "array '" << m_name << "'";
    if (!m_title.empty())
        os << " //" << m_title;
    os << "\n";
    for (const auto& node : m_members)
        node->dump(os, prefix + "  ");
}

bool StructArray::decode(BitStream& reader, RecordList& records) const
{
    // The count comes from the image: the elements stop where the stream
    // ends, and an element that takes no bit ends the array, so a small image
    // cannot make the decoder allocate or loop without bound.
    const uint64_t count = reader.readBits(m_countBits);
    Record::ArrayValue elements;
    for (uint64_t i = 0; i < count && reader.hasMore(); ++i) {
        const size_t before = reader.bitPosition();
        RecordList element;
        // Every element gets a record list of its own, so names may repeat between elements. When
        // a member fails, the elements read so far are dropped with it and no array record is
        // added.
        for (const auto& node : m_members)
            if (!node->decode(reader, element))
                return false;
        // The array holds the elements actually read: a count of 5 in an image that ends after 2
        // elements gives 2, and encode then writes 2. An element that took no bit is still kept
        // once.
        elements.push_back(std::move(element));
        if (reader.bitPosition() == before)
            break;
    }
    records.emplace_back(m_name, Record::Array, std::move(elements), this);
    return true;
}

bool StructArray::encode(BitStream& writer, const Record& record) const
{
    const auto* elements = std::get_if<Record::ArrayValue>(&record.value());
    // The number of elements has to fit the count field: 3 bits allow at most 7. The test comes
    // before any bit is written.
    if (!elements || m_countBits >= 64 || elements->size() > allOnes(m_countBits))
        return false;
    if (!writer.writeBits(m_countBits, elements->size()))
        return false;
    for (const RecordList& element : *elements)
        if (!encodeRecords(writer, element, m_members))
            return false;
    return true;
}

void StructArray::publish(const std::string& prefix, bool qualified, std::vector<std::string>& names) const
{
    // Qualified names carry the path of the arrays around them: a property "Freq" in an array
    // "Cal" becomes "Cal|Freq", and each nested array adds another part.
    const std::string inner = qualified ? prefix + m_name + "|" : prefix;
    for (const auto& node : m_members)
        node->publish(inner, qualified, names);
}

} // namespace teds::tdl::nodes
