/*
 * Prints, counts, looks up and edits the decoded property records of one template instance. The
 * records form a tree, because the value of an Array record is a list of elements that hold
 * records of their own. dump follows that nesting, while propertyCount and property show it as one
 * flat list. countOf and find must keep the same skipping rules, or an index below propertyCount
 * would miss its record.
 */
#include "TEDSDescription.h"

namespace teds {

using Property = TEDSTemplateInstance::Property;

void Property::dump(std::ostream& os, const std::string& prefix) const
{
    os << prefix << m_name << " = ";
    if (const auto* u = std::get_if<uint32_t>(&m_value)) {
        os << *u;
    } else if (const auto* d = std::get_if<double>(&m_value)) {
        os << *d;
    } else if (const auto* s = std::get_if<std::string>(&m_value)) {
        os << "'" << *s << "'";
    } else if (const auto* e = std::get_if<EnumValue>(&m_value)) {
        os << e->index << ", '" << e->text << "'";
    } else if (const auto* a = std::get_if<ArrayValue>(&m_value)) {
        os << "array[" << a->size() << "] {\n";
        // Each element's records get the index in their prefix, so nested arrays show their whole
        // path, as in " [1]  [0] name = 5".
        for (size_t i = 0; i < a->size(); ++i)
            for (const Property& r : (*a)[i])
                r.dump(os, prefix + " [" + std::to_string(i) + "] ");
        os << prefix << "}";
    }
    os << "\n";
}

void TEDSTemplateInstance::init(uint32_t manufacturerId, uint32_t templateId, const tdl::Template* tmpl)
{
    m_manufacturerId = manufacturerId;
    m_templateId = templateId;
    m_template = tmpl;
    // Dropping the old records lets an instance be initialised again without mixing two templates.
    m_records.clear();
}

namespace {

// An array counts as the records inside it, not as itself: one number, a Selection and an array of
// two elements with three numbers each give 1 + 0 + 6 = 7.
size_t countOf(const std::vector<Property>& records)
{
    size_t n = 0;
    for (const Property& r : records) {
        if (r.valueType() == Property::Selection)
            continue;
        if (const auto* a = std::get_if<Property::ArrayValue>(&r.value())) {
            if (r.valueType() == Property::Array) {
                for (const auto& element : *a)
                    n += countOf(element);
                continue;
            }
        }
        ++n;
    }
    return n;
}

// Walks like countOf; i counts down to the wanted record.
const Property* find(const std::vector<Property>& records, size_t& i)
{
    for (const Property& r : records) {
        if (r.valueType() == Property::Selection)
            continue;
        if (const auto* a = std::get_if<Property::ArrayValue>(&r.value())) {
            if (r.valueType() == Property::Array) {
                for (const auto& element : *a)
                    if (const Property* found = find(element, i))
                        return found;
                continue;
            }
        }
        // i is a reference, so the count carries on across nested elements.
        if (i == 0)
            return &r;
        --i;
    }
    return nullptr;
}

} // namespace

size_t TEDSTemplateInstance::propertyCount() const
{
    return countOf(m_records);
}

bool TEDSTemplateInstance::property(size_t i, Property& out) const
{
    const Property* found = find(m_records, i);
    if (!found)
        return false;
    out = *found;
    return true;
}

bool TEDSTemplateInstance::assignValue(const Property& record)
{
    for (Property& r : m_records) {
        // Comparing the variant index keeps a text from replacing a number.
        if (r.name() == record.name() && r.value().index() == record.value().index()) {
            r.setValue(record.value());
            return true;
        }
    }
    return false;
}

std::string TEDSTemplateInstance::templateIdText() const
{
    if (m_manufacturerId == 0)
        return "I" + std::to_string(m_templateId);
    // No separator is written: manufacturer 17 with template 25 gives "M1725".
    return "M" + std::to_string(m_manufacturerId) + std::to_string(m_templateId);
}

void TEDSTemplateInstance::dump(std::ostream& os, const std::string& prefix) const
{
    os << prefix << "Template " << m_manufacturerId << "-" << m_templateId << " instance\n";
    for (const Property& r : m_records)
        r.dump(os, prefix + "  ");
}

} // namespace teds
