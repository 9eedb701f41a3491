/*
 * Walks the node tree of one template to decode, encode, search and link it. Decoding and encoding
 * start from the top-level nodes, while collectNodes() flattens arrays and cases into one list
 * that abstractText() and both resolve functions build on. The resolve functions match names
 * against that list and store the links in the nodes, so they have to run once the tree is
 * complete: a node added later stays unlinked.
 */
#include "TdlTemplate.h"

#include <cstdarg>
#include <cstdio>
#include <deque>

namespace teds::tdl {

namespace {

// A message, printf-style, cut to 1023 characters.
std::string formatMessage(const char* format, ...)
{
    // The buffer grows through 100, 200, 400, 800 and 1023 characters until the message fits. One
    // of 250 characters is formatted three times and then trimmed from 400 to 250; one of 1500
    // ends at 1023.
    constexpr size_t kLimit = 1023;
    std::string text(100, '\0');
    for (;;) {
        va_list args;
        // Restarted on every round, because vsnprintf uses up the argument list.
        va_start(args, format);
        // The size includes the terminator, which lands on the string's own closing NUL.
        const int n = std::vsnprintf(text.data(), text.size() + 1, format, args);
        va_end(args);
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) <= text.size() || text.size() >= kLimit) {
            text.resize(std::min<size_t>(static_cast<size_t>(n), std::min(text.size(), kLimit)));
            return text;
        }
        text.resize(std::min(text.size() * 2, kLimit));
    }
}

// dynamic_cast also accepts classes derived from the one named, so a node can belong to more than
// one kind if its class derives from another.
bool isKind(const nodes::Node* node, Template::Kind kind)
{
    switch (kind) {
    case Template::Kind::Abstract:
        return dynamic_cast<const nodes::Abstract*>(node) != nullptr;
    case Template::Kind::Enum:
        return dynamic_cast<const nodes::Enum*>(node) != nullptr;
    case Template::Kind::EnumProperty:
        return dynamic_cast<const nodes::EnumProperty*>(node) != nullptr;
    case Template::Kind::PhysicalUnit:
        return dynamic_cast<const nodes::PhysicalUnit*>(node) != nullptr;
    case Template::Kind::Property:
        return dynamic_cast<const nodes::Property*>(node) != nullptr;
    }
    return false;
}

} // namespace

void Template::setHeader(uint32_t manufacturerId, uint32_t templateId, std::string title, uint32_t idWidth)
{
    m_manufacturerId = manufacturerId;
    m_templateId = templateId;
    m_title = std::move(title);
    m_idWidth = idWidth;
}

void Template::clear()
{
    // The ids, the id width and the TDL version keep their values. Pointers handed out by
    // collectNodes() are dangling afterwards.
    m_nodes.clear();
    m_title.clear();
}

bool Template::decode(BitStream& reader, TEDSTemplateInstance& instance) const
{
    for (const auto& node : m_nodes) {
        // A fresh list per node keeps the records of a failing node out of the instance. Those of
        // the nodes before it have already been moved in and stay there when the result is false.
        nodes::RecordList records;
        if (!node->decode(reader, records))
            return false;
        for (auto& r : records)
            instance.addProperty(std::move(r));
    }
    return true;
}

bool Template::encodeInstance(BitStream& writer, const TEDSTemplateInstance& instance) const
{
    return nodes::encodeRecords(writer, instance.records(), m_nodes);
}

std::vector<const nodes::Node*> Template::collectNodes(Kind kind) const
{
    // A queue gives level order: for A, an array holding B, and C at the top level, A and C come
    // out before B. Nodes are collected from every case, whichever one the data would select.
    std::deque<const nodes::Node*> work;
    for (const auto& node : m_nodes)
        work.push_back(node.get());
    std::vector<const nodes::Node*> result;
    while (!work.empty()) {
        const nodes::Node* node = work.front();
        work.pop_front();
        if (isKind(node, kind))
            result.push_back(node);
        if (const auto* array = dynamic_cast<const nodes::StructArray*>(node)) {
            for (const auto& member : array->members())
                work.push_back(member.get());
        } else if (const auto* select = dynamic_cast<const nodes::SelectCase*>(node)) {
            for (const auto& nodes : select->cases())
                for (const auto& n : nodes)
                    work.push_back(n.get());
        }
    }
    return result;
}

std::string Template::abstractText() const
{
    std::string text;
    // A flag and not a test for empty text, so an empty first abstract still gets its separating
    // line break.
    bool first = true;
    for (const nodes::Node* node : collectNodes(Kind::Abstract)) {
        if (!first)
            text += "\n";
        first = false;
        text += static_cast<const nodes::Abstract*>(node)->text();
    }
    return text;
}

// The nodes are owned by this template; resolution is the one step that
// links them after the builder made them.
bool Template::resolveEnums(std::vector<std::string>* messages)
{
    const auto enums = collectNodes(Kind::Enum);
    bool ok = true;
    for (const nodes::Node* n : collectNodes(Kind::EnumProperty)) {
        // collectNodes() returns const pointers, but the nodes belong to this template, which is
        // not const here.
        auto* property = const_cast<nodes::EnumProperty*>(static_cast<const nodes::EnumProperty*>(n));
        const nodes::Enum* found = nullptr;
        // Nesting does not limit a name: an enumeration inside one case serves properties anywhere
        // in the template. Of several with the same name the first in level order wins, so the
        // outermost one is taken.
        for (const nodes::Node* e : enums)
            if (static_cast<const nodes::Enum*>(e)->name() == property->enumName()) {
                found = static_cast<const nodes::Enum*>(e);
                break;
            }
        if (found) {
            property->setLinkedEnum(found);
        } else {
            // The loop goes on after a failure, so one call reports every unresolved property.
            // messages may be null when only the result matters.
            ok = false;
            if (messages)
                messages->push_back(formatMessage("Property '%s' uses unknown enum '%s'.", property->name().c_str(),
                                                  property->enumName().c_str()));
        }
    }
    return ok;
}

bool Template::resolveUnits(std::vector<std::string>* messages)
{
    const auto units = collectNodes(Kind::PhysicalUnit);
    bool ok = true;
    for (const nodes::Node* n : collectNodes(Kind::Property)) {
        auto* property = const_cast<nodes::Property*>(static_cast<const nodes::Property*>(n));
        // A property without a unit name is valid as it is and does not count as a failure.
        if (property->unitName().empty())
            continue;
        const nodes::PhysicalUnit* found = nullptr;
        for (const nodes::Node* u : units)
            if (static_cast<const nodes::PhysicalUnit*>(u)->name() == property->unitName()) {
                found = static_cast<const nodes::PhysicalUnit*>(u);
                break;
            }
        if (found) {
            property->setLinkedUnit(found);
        } else {
            ok = false;
            if (messages)
                messages->push_back(formatMessage("Property '%s' uses unknown unit '%s'.",
                                                  property->qualifiedName().c_str(), property->unitName().c_str()));
        }
    }
    return ok;
}

} // namespace teds::tdl
