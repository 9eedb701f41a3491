#pragma once
// The resolver of references in listing and property documents: an
// "ImportFrom" element is replaced by copies of the nodes it names (or by the
// text it names), an attribute value written as a reference ("[ctx:path]" or
// "${ctx:path}") by the text it names. A reference names a context, a copy
// of a node of another document registered under a name, and an XPath path
// evaluated there; without a context the path is evaluated at the element
// that holds the reference.
//
// One resolver serves one resolution job on one thread: construct it, add the
// contexts, resolve the document element (more than once when needed).

#include "XMLSupport.h"

#include <boost/regex.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Results of references into named contexts, for the length of one job.
// Entries point into the documents the resolver's contexts own.
class XMLImportResolverCache {
public:
    XMLImportResolverCache() = default;
    XMLImportResolverCache(const XMLImportResolverCache&) = delete;
    XMLImportResolverCache& operator=(const XMLImportResolverCache&) = delete;

    // 0 not cached, 1 a child-node range, 2 a node set (ranges searched first).
    int lookupKind(const std::string& key);
    // The element whose child nodes form the range; empty when absent.
    pugi::xml_node getNodeRange(const std::string& key);
    // Empty when absent.
    pugi::xpath_node_set getNodeSet(const std::string& key);
    // False when the key is already present (the first value stays).
    bool storeNodeSet(const std::string& key, const pugi::xpath_node_set& nodes);
    // Stores, under context ":" prefix "/" child "/" grandchild, the child
    // nodes of every grandchild element of root.
    void preloadContext(const pugi::xml_node& root, const std::string& contextName, const std::string& prefix);

    static std::string makeCacheKey(const std::string& contextName, const std::string& path);

private:
    using Ranges = std::map<std::string, pugi::xml_node>;
    using NodeSets = std::map<std::string, pugi::xpath_node_set>;
    Ranges m_ranges;
    NodeSets m_nodeSets;
    std::string m_lastRangeKey;
    Ranges::iterator m_lastRange = m_ranges.end();
    std::string m_lastSetKey;
    NodeSets::iterator m_lastSet = m_nodeSets.end();
};

class XMLImportResolver {
public:
    // deferredPass 1 resolves the deferred references ("-Deferred" names,
    // Deferred="true"); any other value is the normal pass.
    explicit XMLImportResolver(int32_t deferredPass = 0);

    // Registers a copy of the node under the name; false, registering
    // nothing, for an empty node or a name already registered.
    bool addContext(const pugi::xml_node& node, const std::string& name);
    // Registers a copy made beforehand (its first child is the context), so
    // that one copy serves resolvers one after the other; false as above. A
    // resolver works in its contexts while it resolves what it imports from
    // there and takes that work out again, so no two resolvers may hold the
    // copy at the same time.
    bool addContextCopy(xpugi::shared_document copy, const std::string& name);

    // Resolves every reference in the element and its descendants; true.
    // Raises std::runtime_error "Recursion error in <parent>/<element>" when
    // imports nest more than ten levels (a circular import does), and
    // "Import size limit exceeded in <parent>/<element>" when the imports of
    // this resolver would copy more than kMaxImportedNodes nodes.
    bool resolve(pugi::xml_node element);

    // The operations of the walk.
    bool processAttributes(pugi::xml_node element);
    // May replace node by what it imports; node then refers to the node the
    // walk continues at (empty when nothing took the element's place).
    bool processImportFrom(pugi::xml_node& node);
    bool selectNodes(const std::string& contextName, const pugi::xml_node& node, const std::string& path,
                     pugi::xpath_node_set& nodes);
    bool selectValue(const std::string& contextName, const pugi::xml_node& node, const std::string& path,
                     std::string& value);

    bool splitReference(const std::string& text, std::string& contextName, std::string& path) const;
    std::string expandInlineReference(const pugi::xml_node& node, const std::string& text);
    pugi::xml_node getContext(const std::string& name) const;

    // Set once a reference stayed unresolved; never cleared.
    bool unresolved() const { return m_unresolved; }
    // True once a reference named the context (registered or not): only
    // then can what the context holds have shaped the result.
    bool consulted(const std::string& name) const;
    uint32_t depth() const { return m_depth; }

    static constexpr uint32_t kMaxDepth = 10;
    // Ten levels of imports that each import several nodes multiply; the
    // copies one resolver makes are bounded so that memory is not exhausted.
    static constexpr size_t kMaxImportedNodes = size_t{1} << 20;

private:
    // Walks root and its descendants; root refers to what took its place.
    void walk(pugi::xml_node& root);
    // node refers afterwards to the node the walk continues at, empty when
    // the element went away without a replacement.
    void visitNode(pugi::xml_node& node);
    void leaveNode(pugi::xml_node& node);
    bool insertNodeSet(pugi::xml_node& node, const pugi::xpath_node_set& nodes);
    bool insertNodeRange(pugi::xml_node& node, const pugi::xml_node& rangeParent);
    bool insertValue(pugi::xml_node& node, const std::string& text);
    // Inserts a resolved copy of source before the element being replaced;
    // false when the source is of a kind that is not copied.
    bool insertResolvedCopy(const pugi::xml_node& element, const pugi::xml_node& source, pugi::xml_node& last);
    void finishInsertion(pugi::xml_node& node, const pugi::xml_node& last);
    // Inserts resolved copies of the sources in place of node; true when
    // there were sources.
    bool insertCopies(pugi::xml_node& node, const std::vector<pugi::xml_node>& sources);
    // Adds the nodes of a copy to the copies made; raises the size-limit
    // error when they pass kMaxImportedNodes.
    void countCopies(const pugi::xml_node& copied, const pugi::xml_node& element);
    void noteConsulted(const std::string& name);

    std::shared_ptr<XMLImportResolverCache> m_cache;
    std::map<std::string, xpugi::shared_document> m_contexts;
    std::vector<std::string> m_consulted;
    boost::regex m_plain;
    boost::regex m_bracket;
    boost::regex m_inline;
    boost::regex m_variable;
    uint32_t m_depth = 0;
    // Temporary copies standing in documents now; node sets found meanwhile
    // may hold them and are not cached.
    uint32_t m_temporaries = 0;
    size_t m_copiedNodes = 0;
    pugi::xml_node m_currentChannel;
    int32_t m_deferredPass = 0;
    bool m_unresolved = false;
};
