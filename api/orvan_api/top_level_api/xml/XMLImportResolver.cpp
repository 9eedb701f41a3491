/*
 * Replaces ImportFrom elements and attribute references in an XML tree with nodes or text that
 * XPath finds in named context documents or around the element itself. resolve walks a tree in
 * document order; visitNode hands elements to processImportFrom or processAttributes, which split
 * the reference, expand a ${...} part, ask the cache and then run a query. An imported element is
 * first resolved in a temporary copy beside its source, so resolve runs nested. These nested runs
 * share the cache, the current channel, the unresolved flag and the depth and size counters. A
 * context has to be added before references naming it are resolved.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "XMLImportResolver.h"

#include "logging.h"
#include "uni_document_memory.h"

#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr const char* kDeferredMark = "-Deferred";
constexpr const char* kResolveAlwaysComment = "ImportFrom removed because ResolveAlways was active";

// Perl's "." stops at a line end.
const boost::match_flag_type kMatchFlags = boost::match_default | boost::match_not_dot_newline;

bool IsElement(const pugi::xml_node& node) { return node.type() == pugi::node_element; }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The prefix test runs first, so back() is not reached for an empty text. "${a}" passes; "${" and
// "${a}/b" do not.
bool IsInlineForm(const std::string& text) { return StartsWith(text, "${") && text.back() == '}'; }

// Attribute values that are references: a "[" before the first "]", or the
// whole value written "${...}".
bool IsReference(const std::string& value)
{
    // "[Defs:Range/Unit]" has its brackets at 0 and 16 and is a reference; "a]b[c]" has the first
    // "[" at 3 behind the first "]" at 1 and is not.
    const size_t open = value.find('[');
    const size_t close = value.find(']');
    if (open != std::string::npos && close != std::string::npos && open < close)
        return true;
    return IsInlineForm(value);
}

// The text of a number as "%.17g" writes it, whatever the locale; NaN and
// the infinities spelled out.
std::string NumberText(double value)
{
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return value < 0 ? "-infinity" : "infinity";
    char buffer[64];
    // 17 significant digits are enough to read the same double back: 0.1 becomes
    // "0.10000000000000001", while 5 stays "5". The longest result has 24 characters, so the
    // buffer cannot run out.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    // An empty search text is found at every position, so the loop below would not end.
    if (what.empty())
        return;
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The texts follow each other without a separator: nodes with "V" and "mA" give "VmA". An
// attribute that refers to several nodes gets this joined value.
std::string JoinedText(const pugi::xpath_node_set& nodes)
{
    std::string text;
    for (const pugi::xpath_node& node : nodes)
        text += xpugi::xpath_text(node);
    return text;
}

std::string JoinedChildText(const pugi::xml_node& parent)
{
    std::string text;
    for (const pugi::xml_node child : parent.children())
        text += xpugi::node_text(child);
    return text;
}

// Documents, declarations, doctypes and empty handles are left out; insertResolvedCopy skips such
// sources.
bool IsCopiedKind(pugi::xml_node_type type)
{
    return type == pugi::node_element || type == pugi::node_pcdata || type == pugi::node_cdata ||
           type == pugi::node_comment || type == pugi::node_pi;
}

void LogPath(const char* function, const char* text, const std::string& path)
{
    if (!LogRecordWanted(LOG_LEVEL_DEBUG))
        return;
    LogArgBuffer args;
    args.AppendFormat(" std::string xpath_expr = '%s',", path.c_str());
    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, args.c_str(), text);
}

// The nodes a temporary copy put between two siblings, removed again when
// the insertion ends, also when it ends by an error.
class TemporaryRange {
public:
    // Has to be built before the copy goes in, because before must be the sibling that stood in
    // front of the copy's place. The raised count tells the resolver that temporary nodes exist,
    // which stops it from caching query results. The counter is held by reference and has to
    // outlive this object.
    TemporaryRange(pugi::xml_node parent, pugi::xml_node before, pugi::xml_node after, uint32_t& count)
        : m_parent(parent), m_before(before), m_after(after), m_count(count)
    {
        ++m_count;
    }
    // Removes whatever lies between the two bounds instead of one remembered node, since resolving
    // the copy may have replaced it by several nodes or by none.
    ~TemporaryRange()
    {
        for (pugi::xml_node node = first(); node && node != m_after;) {
            const pugi::xml_node next = node.next_sibling();
            m_parent.remove_child(node);
            node = next;
        }
        --m_count;
    }
    TemporaryRange(const TemporaryRange&) = delete;
    TemporaryRange& operator=(const TemporaryRange&) = delete;

    // Read anew on each call, as the first temporary node changes when it is replaced. An empty
    // m_before means that the range starts at the parent's first child.
    pugi::xml_node first() const { return m_before ? m_before.next_sibling() : m_parent.first_child(); }
    pugi::xml_node end() const { return m_after; }

private:
    pugi::xml_node m_parent;
    pugi::xml_node m_before;
    pugi::xml_node m_after;
    uint32_t& m_count;
};

} // namespace

// ---------------------------------------------------------------------------
// XMLImportResolverCache

std::string XMLImportResolverCache::makeCacheKey(const std::string& contextName, const std::string& path)
{
    // Context "Defs" and path "Range/Unit" give "Defs:Range/Unit". preloadContext builds its keys
    // in the same form, so a change here has to be made there too.
    return contextName.empty() ? path : contextName + ":" + path;
}

// Returns 1 for a preloaded range, 2 for a stored node set and 0 for neither; a range wins when
// both have the key. The entry found is remembered, so the getter called next with the same key
// needs no second search.
int XMLImportResolverCache::lookupKind(const std::string& key)
{
    if (const auto range = m_ranges.find(key); range != m_ranges.end()) {
        m_lastRangeKey = key;
        m_lastRange = range;
        return 1;
    }
    if (const auto set = m_nodeSets.find(key); set != m_nodeSets.end()) {
        m_lastSetKey = key;
        m_lastSet = set;
        return 2;
    }
    return 0;
}

pugi::xml_node XMLImportResolverCache::getNodeRange(const std::string& key)
{
    if (m_lastRange != m_ranges.end() && m_lastRangeKey == key)
        return m_lastRange->second;
    const auto range = m_ranges.find(key);
    return range == m_ranges.end() ? pugi::xml_node() : range->second;
}

pugi::xpath_node_set XMLImportResolverCache::getNodeSet(const std::string& key)
{
    if (m_lastSet != m_nodeSets.end() && m_lastSetKey == key)
        return m_lastSet->second;
    const auto set = m_nodeSets.find(key);
    return set == m_nodeSets.end() ? pugi::xpath_node_set() : set->second;
}

// An entry already stored under the key stays as it is, and the result is then false.
bool XMLImportResolverCache::storeNodeSet(const std::string& key, const pugi::xpath_node_set& nodes)
{
    return m_nodeSets.emplace(key, nodes).second;
}

// Enters each element two levels below root, so that a plain two-step path is answered without
// XPath. For context "Defs", the element Unit inside Range is found as "Defs:Range/Unit". Of
// several elements with the same key the first one stays. The handles point into the context's
// document, which therefore has to stay alive as long as the cache is used.
void XMLImportResolverCache::preloadContext(const pugi::xml_node& root, const std::string& contextName,
                                            const std::string& prefix)
{
    std::string start = contextName.empty() ? std::string() : contextName + ":";
    if (!prefix.empty())
        start += prefix + "/";
    for (const pugi::xml_node child : root.children()) {
        if (!IsElement(child))
            continue;
        const std::string childKey = start + child.name() + "/";
        for (const pugi::xml_node grandChild : child.children())
            if (IsElement(grandChild))
                m_ranges.emplace(childKey + grandChild.name(), grandChild);
    }
}

// ---------------------------------------------------------------------------
// XMLImportResolver

XMLImportResolver::XMLImportResolver(int32_t deferredPass)
    : m_cache(std::make_shared<XMLImportResolverCache>()),
      m_plain("((.+?):)?(.+)", boost::regex::perl),
      m_bracket("\\[((.+?):)?(.+)\\]", boost::regex::perl),
      m_inline("\\$\\{((.+?):)?(.+)\\}", boost::regex::perl),
      m_variable("(\\$[A-Z_]+)", boost::regex::perl),
      m_deferredPass(deferredPass == 1 ? 1 : 0)
{
}

// Takes a document, of which the first child is used, or a single node. The resolver works on its
// own copy, so later changes to the source do not reach it. A name already in use is refused
// before the costly copy is made.
bool XMLImportResolver::addContext(const pugi::xml_node& node, const std::string& name)
{
    const pugi::xml_node source = node.type() == pugi::node_document ? node.first_child() : node;
    if (!source || m_contexts.count(name))
        return false;
    xpugi::shared_document document = xpugi::create_document();
    {
        // The copy lives as long as the resolver.
        const uni::document_memory::ShortLivedScope shortLived;
        if (!document->append_copy(source))
            return false;
    }
    return addContextCopy(std::move(document), name);
}

bool XMLImportResolver::addContextCopy(xpugi::shared_document copy, const std::string& name)
{
    // The handle is taken before the pointer moves into the map. It stays valid, because the move
    // hands over the document without relocating its nodes.
    const pugi::xml_node context = copy ? copy->first_child() : pugi::xml_node();
    if (!context || m_contexts.count(name))
        return false;
    m_contexts.emplace(name, std::move(copy));
    m_cache->preloadContext(context, name, "");
    return true;
}

// Keeps each name once, in the order of first use, including names for which no context was added.
// References without a context name leave no trace.
void XMLImportResolver::noteConsulted(const std::string& name)
{
    if (!name.empty() && !consulted(name))
        m_consulted.push_back(name);
}

bool XMLImportResolver::consulted(const std::string& name) const
{
    for (const std::string& known : m_consulted)
        if (known == name)
            return true;
    return false;
}

// Gives the top node of the context, so a relative path such as "Range/Unit" starts at the
// children of that node. The handle is empty for an unknown name.
pugi::xml_node XMLImportResolver::getContext(const std::string& name) const
{
    const auto context = m_contexts.find(name);
    return context == m_contexts.end() ? pugi::xml_node() : context->second->first_child();
}

bool XMLImportResolver::splitReference(const std::string& text, std::string& contextName, std::string& path) const
{
    contextName.clear();
    path.clear();
    if (text.empty())
        return false;
    // A "${...}" text is passed on whole and without a context; the callers see the "${" in the
    // path and expand it, which splits off the context named inside.
    if (IsInlineForm(text)) {
        path = text;
        return true;
    }
    try {
        boost::smatch match;
        // The bracket form has to cover the whole text, and its last "]" closes it, so predicates
        // survive: "[Defs:Range[@a='1']/Unit]" gives "Defs" and "Range[@a='1']/Unit". The context
        // ends at the first colon. Otherwise the plain form is read from the start of the text,
        // with match_continuous keeping the match from beginning later.
        if (boost::regex_match(text, match, m_bracket, kMatchFlags) ||
            boost::regex_search(text, match, m_plain, kMatchFlags | boost::match_continuous)) {
            contextName = match[2].str();
            path = match[3].str();
            return true;
        }
    } catch (const std::runtime_error&) {
        // The expression engine gave up on the text: not a reference it can split.
    }
    return false;
}

// Puts the text of the first node found in place of the reference. With "mV" at Unit,
// "Range[@u='${Defs:Range/Unit}']" becomes "Range[@u='mV']". When nothing is found the text comes
// back unchanged, and the caller goes on to query with it as it stands.
std::string XMLImportResolver::expandInlineReference(const pugi::xml_node& node, const std::string& text)
{
    std::string reference;
    std::string contextName;
    std::string path;
    try {
        boost::smatch match;
        if (!boost::regex_search(text, match, m_inline, kMatchFlags))
            return text;
        reference = match[0].str();
        contextName = match[2].str();
        path = match[3].str();

        boost::smatch variable;
        if (boost::regex_search(path, variable, m_variable, kMatchFlags)) {
            const std::string name = variable[1].str();
            // Both variables become element names, the parent's or that of the channel being
            // walked. Outside a channel, $CURRENT_CHANNEL stays in the path as written.
            if (name == "$CURRENT_PARENT")
                ReplaceAll(path, name, node.parent().name());
            else if (name == "$CURRENT_CHANNEL" && m_currentChannel)
                ReplaceAll(path, name, m_currentChannel.name());
        }
    } catch (const std::runtime_error&) {
        return text;
    }

    pugi::xpath_node_set nodes;
    if (!selectNodes(contextName, node, path, nodes))
        return text;
    const std::string value = xpugi::xpath_text(nodes.first());
    // The result becomes (part of) a query: a quote in the value could end
    // a string literal of that query and change what it selects.
    if (value.find_first_of("'\"") != std::string::npos) {
        LogPath("XMLImportResolver::expandInlineReference", "Warning: referenced text holds a quote, not substituted!",
                path);
        return text;
    }
    std::string expanded = text;
    ReplaceAll(expanded, reference, value);
    return expanded;
}

// Without a context name the query starts at node itself, so "../X" reads its surroundings. An
// unknown context, an invalid expression and an empty result all give false, which lets the
// callers go on to their next way of reading the reference.
bool XMLImportResolver::selectNodes(const std::string& contextName, const pugi::xml_node& node,
                                    const std::string& path, pugi::xpath_node_set& nodes)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" std::string context = '%s',", contextName.c_str());
        args.AppendFormat(" std::string xpath_expr = '%s',", path.c_str());
    }
    ORVAN_LOG_SCOPE("XMLImportResolver::selectNodes", args.c_str());
    if (path.empty())
        return false;
    noteConsulted(contextName);
    const pugi::xml_node at = contextName.empty() ? node : getContext(contextName);
    if (!at) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, "Warning: No context registered!");
        return false;
    }
    try {
        const pugi::xpath_query query(path.c_str());
        // evaluate_node_set raises an exception for expressions of another type, such as
        // "count(X)"; those are left to selectValue.
        if (query.return_type() != pugi::xpath_type_node_set)
            return false;
        nodes = query.evaluate_node_set(at);
        return !nodes.empty();
    } catch (const pugi::xpath_exception& e) {
        if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
            LogArgBuffer error;
            error.AppendFormat(" std::string xpath_expr = '%s',", path.c_str());
            error.AppendFormat(" const char* e.what() = '%s' (0x" ORVAN_PTR "),", e.what(), ORVAN_PTR_ARG(e.what()));
            ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "XMLImportResolver::selectNodes", error.c_str(),
                           "Warning: xpath expression error!");
        }
        return false;
    }
}

// Counterpart of selectNodes for expressions that yield a number or a string: "count(X)" with
// three matches gives "3". Boolean expressions are refused, and an empty string counts as not
// found.
bool XMLImportResolver::selectValue(const std::string& contextName, const pugi::xml_node& node,
                                    const std::string& path, std::string& value)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" std::string context = '%s',", contextName.c_str());
        args.AppendFormat(" std::string xpath_expr = '%s',", path.c_str());
    }
    ORVAN_LOG_SCOPE("XMLImportResolver::selectValue", args.c_str());
    value.clear();
    if (path.empty())
        return false;
    noteConsulted(contextName);
    const pugi::xml_node at = contextName.empty() ? node : getContext(contextName);
    if (!at) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, "Warning: No context registered!");
        return false;
    }
    try {
        const pugi::xpath_query query(path.c_str());
        if (query.return_type() == pugi::xpath_type_number)
            value = NumberText(query.evaluate_number(at));
        else if (query.return_type() == pugi::xpath_type_string)
            value = query.evaluate_string(at);
        else
            return false;
        return !value.empty();
    } catch (const pugi::xpath_exception& e) {
        if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
            LogArgBuffer error;
            error.AppendFormat(" std::string xpath_expr = '%s',", path.c_str());
            error.AppendFormat(" const char* e.what() = '%s' (0x" ORVAN_PTR "),", e.what(), ORVAN_PTR_ARG(e.what()));
            ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "XMLImportResolver::selectValue", error.c_str(),
                           "Warning: xpath expression error!");
        }
        return false;
    }
}

// False means that a reference could not be split. A reference that finds nothing still gives
// true, but raises m_unresolved.
bool XMLImportResolver::processAttributes(pugi::xml_node element)
{
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        std::string name = attribute.name();
        const size_t mark = name.find(kDeferredMark);
        if (mark != std::string::npos) {
            // In the first pass a marked attribute keeps its name and value. In the deferred pass
            // "Unit-Deferred" becomes "Unit", even when its value turns out to be no reference.
            if (!m_deferredPass)
                continue;
            name.erase(mark, std::strlen(kDeferredMark));
            attribute.set_name(name.c_str());
        }
        const std::string value = attribute.value();
        if (!IsReference(value))
            continue;
        std::string contextName;
        std::string path;
        if (!splitReference(value, contextName, path))
            return false;
        if (path.find("${") != std::string::npos)
            path = expandInlineReference(element, path);
        if (path.empty())
            continue;

        // Built after the expansion, so that the key names the path really queried and not the
        // "${...}" text.
        const std::string key = XMLImportResolverCache::makeCacheKey(contextName, path);
        if (!contextName.empty()) {
            noteConsulted(contextName);
            const int kind = m_cache->lookupKind(key);
            if (kind == 1) {
                // A range hit gives the joined texts of the element's children.
                attribute.set_value(JoinedChildText(m_cache->getNodeRange(key)).c_str());
                continue;
            }
            if (kind == 2) {
                attribute.set_value(JoinedText(m_cache->getNodeSet(key)).c_str());
                continue;
            }
        }
        pugi::xpath_node_set nodes;
        std::string text;
        if (selectNodes(contextName, element, path, nodes)) {
            // Only results inside a context are kept: a path without one
            // depends on the element it is read at.
            if (!contextName.empty() && m_temporaries == 0)
                m_cache->storeNodeSet(key, nodes);
            attribute.set_value(JoinedText(nodes).c_str());
        } else if (selectValue(contextName, element, path, text)) {
            attribute.set_value(text.c_str());
        } else {
            LogPath("XMLImportResolver::processAttributes", "Warning: processAttributes returned empty nodeset!", path);
            // The value stays as written and the method ends here. The flag makes resolve walk its
            // element a second time.
            m_unresolved = true;
            return true;
        }
    }
    return true;
}

// Replaces the element by what src selects, then by what default-src selects. On success node is
// moved to the last node put in, or is empty when nothing took its place, so callers must not use
// an older handle of it.
bool XMLImportResolver::processImportFrom(pugi::xml_node& node)
{
    // A deferred import stays untouched in the first pass and counts as handled.
    if (!m_deferredPass && strcasecmp(node.attribute("Deferred").value(), "true") == 0)
        return true;
    const pugi::xml_attribute src = node.attribute("src");
    if (!src)
        return false;
    std::string contextName;
    std::string path;
    if (!splitReference(src.value(), contextName, path))
        return false;
    std::string defaultContext;
    std::string defaultPath;
    if (const char* fallback = node.attribute("default-src").value(); *fallback)
        splitReference(fallback, defaultContext, defaultPath);
    bool expanded = false;
    if (path.find("${") != std::string::npos) {
        path = expandInlineReference(node, path);
        expanded = true;
    }
    if (path.empty())
        return false;

    const std::string key = XMLImportResolverCache::makeCacheKey(contextName, path);
    if (!contextName.empty()) {
        noteConsulted(contextName);
        const int kind = m_cache->lookupKind(key);
        if (kind == 1)
            return insertNodeRange(node, m_cache->getNodeRange(key));
        if (kind == 2)
            return insertNodeSet(node, m_cache->getNodeSet(key));
    }

    pugi::xpath_node_set nodes;
    std::string text;
    if (selectNodes(contextName, node, path, nodes)) {
        // The result of an expanded path is not stored, though such a path is still looked up
        // above.
        if (!expanded && !contextName.empty() && m_temporaries == 0)
            m_cache->storeNodeSet(key, nodes);
        return insertNodeSet(node, nodes);
    }
    if (selectValue(contextName, node, path, text))
        return insertValue(node, text);
    // Reached when src gave neither nodes nor a value. Without a default-src the path is empty,
    // and both calls return false at once.
    if (selectNodes(defaultContext, node, defaultPath, nodes))
        return insertNodeSet(node, nodes);
    if (selectValue(defaultContext, node, defaultPath, text))
        return insertValue(node, text);

    // With this strategy a comment takes the place of the import that found nothing, and node
    // moves to it so that the walk can go on from there. Without it the element stays and can be
    // tried again in the second walk.
    if (std::strcmp(node.attribute("strategy").value(), "ResolveAlways") == 0) {
        pugi::xml_node parent = node.parent();
        pugi::xml_node comment = parent.insert_child_before(pugi::node_comment, node);
        if (comment) {
            comment.set_value(kResolveAlwaysComment);
            parent.remove_child(node);
            node = comment;
        }
    }
    LogPath("XMLImportResolver::processImportFrom", "Warning: ProcessImportFrom returned empty nodeset!", path);
    m_unresolved = true;
    return true;
}

bool XMLImportResolver::insertResolvedCopy(const pugi::xml_node& element, const pugi::xml_node& source,
                                           pugi::xml_node& last)
{
    if (!IsCopiedKind(source.type()))
        return false;
    pugi::xml_node parent = element.parent();
    pugi::xml_node home = source.parent();
    if (!IsElement(source) || !home) {
        // Counted before copying, so an import over the limit stops before the tree grows by it.
        countCopies(source, element);
        if (const pugi::xml_node copy = parent.insert_copy_before(source, element))
            last = copy;
        return true;
    }
    // The copy is resolved where the original lives, so that paths in it
    // are read in the original's surroundings; what the resolution leaves
    // in the copy's place is then copied in before the element.
    const TemporaryRange temporary(home, source.previous_sibling(), source, m_temporaries);
    pugi::xml_node copy = home.insert_copy_before(source, source);
    if (!copy)
        return true;
    // The nested walk sets and clears the current channel for the copy; the outer walk needs its
    // own back for later $CURRENT_CHANNEL variables.
    const pugi::xml_node channel = m_currentChannel;
    resolve(copy);
    m_currentChannel = channel;
    for (pugi::xml_node node = temporary.first(); node && node != temporary.end(); node = node.next_sibling()) {
        countCopies(node, element);
        if (const pugi::xml_node inserted = parent.insert_copy_before(node, element))
            last = inserted;
    }
    return true;
}

// Counts the node and its whole subtree in a loop, without recursion, so deep trees need no stack.
// An element with two children that each hold one text adds 5. The total runs on from import to
// import, so many small ones reach the limit too.
void XMLImportResolver::countCopies(const pugi::xml_node& copied, const pugi::xml_node& element)
{
    size_t nodes = 0;
    for (pugi::xml_node node = copied; node;) {
        ++nodes;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs to the nearest ancestor with a next sibling, but stops at the copied node so that
        // its own siblings are not counted.
        while (node && node != copied && !node.next_sibling())
            node = node.parent();
        if (!node || node == copied)
            break;
        node = node.next_sibling();
    }
    m_copiedNodes += nodes;
    if (m_copiedNodes > kMaxImportedNodes)
        throw std::runtime_error(std::string("Import size limit exceeded in ") + element.parent().name() + "/" +
                                 element.name());
}

void XMLImportResolver::finishInsertion(pugi::xml_node& node, const pugi::xml_node& last)
{
    // The copies stand before the import element, so removing it last keeps their place and order.
    // When nothing was copied, last is empty and tells walk that the element has gone.
    node.parent().remove_child(node);
    node = last;
}

bool XMLImportResolver::insertCopies(pugi::xml_node& node, const std::vector<pugi::xml_node>& sources)
{
    // Noted before the first copy goes in; everything between this node and the import element is
    // then known to be inserted, which the error path relies on.
    const pugi::xml_node before = node.previous_sibling();
    pugi::xml_node last;
    try {
        for (const pugi::xml_node& source : sources)
            insertResolvedCopy(node, source, last);
    } catch (...) {
        // An import that fails leaves nothing of itself behind.
        pugi::xml_node parent = node.parent();
        for (pugi::xml_node inserted = before ? before.next_sibling() : parent.first_child(); inserted && inserted != node;) {
            const pugi::xml_node next = inserted.next_sibling();
            parent.remove_child(inserted);
            inserted = next;
        }
        throw;
    }
    finishInsertion(node, last);
    return !sources.empty();
}

bool XMLImportResolver::insertNodeSet(pugi::xml_node& node, const pugi::xpath_node_set& nodes)
{
    std::vector<pugi::xml_node> sources;
    for (const pugi::xpath_node& selected : nodes)
        if (selected.node())
            sources.push_back(selected.node());
    return insertCopies(node, sources);
}

bool XMLImportResolver::insertNodeRange(pugi::xml_node& node, const pugi::xml_node& rangeParent)
{
    // The children as they are now: the copies may go into the same element.
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child = rangeParent.first_child(); child; child = child.next_sibling())
        children.push_back(child);
    return insertCopies(node, children);
}

bool XMLImportResolver::insertValue(pugi::xml_node& node, const std::string& text)
{
    pugi::xml_node parent = node.parent();
    // The text node goes in before the element is removed, as the element marks the place. If the
    // parent takes no text node, the import element stays.
    pugi::xml_node value = parent.insert_child_before(pugi::node_pcdata, node);
    if (!value)
        return false;
    value.set_value(text.c_str());
    parent.remove_child(node);
    node = value;
    return true;
}

void XMLImportResolver::visitNode(pugi::xml_node& node)
{
    // A direct child of ChannelProperties is the current channel until leaveNode sees its end. It
    // is set before the element is processed, so that its own references can already use
    // $CURRENT_CHANNEL.
    if (std::strcmp(node.parent().name(), "ChannelProperties") == 0)
        m_currentChannel = node;
    if (std::strcmp(node.name(), "ImportFrom") == 0) {
        const pugi::xml_node element = node;
        processImportFrom(node);
        // The channel element may be the one just replaced.
        if (node != element && m_currentChannel == element)
            m_currentChannel = node;
    } else if (node.first_attribute()) {
        processAttributes(node);
    }
}

void XMLImportResolver::leaveNode(pugi::xml_node& node)
{
    if (m_currentChannel && m_currentChannel == node)
        m_currentChannel = pugi::xml_node();
}

namespace {

// The next node after the subtree of node inside root, with leave called for
// every element whose subtree ends on the way; empty at the end.
template <typename Leave>
pugi::xml_node LeaveSubtree(pugi::xml_node node, const pugi::xml_node& root, Leave&& leave)
{
    // With B holding C, followed by D below root A, going on from C leaves C and B and returns D;
    // from D it leaves D, reaches A and returns an empty node. The root is not left here: walk
    // does that itself at its end.
    while (node && node != root) {
        leave(node);
        if (pugi::xml_node next = node.next_sibling())
            return next;
        node = node.parent();
    }
    return pugi::xml_node();
}

} // namespace

void XMLImportResolver::walk(pugi::xml_node& root)
{
    auto leave = [this](pugi::xml_node& node) {
        if (IsElement(node))
            leaveNode(node);
    };
    visitNode(root);
    if (!root)
        return;
    pugi::xml_node current = root.first_child();
    while (current) {
        if (IsElement(current)) {
            const pugi::xml_node element = current;
            // Taken before the visit, because an element removed without a replacement leaves an
            // empty handle with no way to its neighbours.
            const pugi::xml_node next = element.next_sibling();
            const pugi::xml_node parent = element.parent();
            visitNode(current);
            if (!current) {
                // Gone without a replacement: go on after its place.
                current = next ? next : LeaveSubtree(parent, root, leave);
                continue;
            }
        }
        // After an import, current is the last node put in. The copies before it are passed over
        // here, as insertResolvedCopy has already resolved them.
        current = current.first_child() ? current.first_child() : LeaveSubtree(current, root, leave);
    }
    leave(root);
}

bool XMLImportResolver::resolve(pugi::xml_node element)
{
    // Imports call this again for each element they copy, so an element that imports its own
    // surroundings would go on without end; the limit turns that into an exception.
    ++m_depth;
    if (m_depth > kMaxDepth)
        throw std::runtime_error(std::string("Recursion error in ") + element.parent().name() + "/" + element.name());
    walk(element);
    // A reference may point to something that an import further down brought in after it was read.
    // The second walk gives it another chance, starting from whatever replaced the element in the
    // first.
    if (m_unresolved && element)
        walk(element);
    --m_depth;
    return true;
}
