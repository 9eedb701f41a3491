#pragma once
// Table-driven reading of property documents, one level at a time: the
// element children of a node are dispatched by name to the handlers of a
// constant table; a trailing decimal number of a child's name (a channel or
// line number) is split off and handed to the handler as its index when the
// row takes one. Names compare without regard to case; unknown names are
// skipped.
//
// Each reader keeps its table in a NodeTable; the lookup form is built once
// per process, under one mutex shared by every table, and read without
// locks once published.

#include <pugixml.hpp>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

// The board model being filled is handed through as an untyped pointer; the
// context pointer points to one pointer-sized context value.
using NodeFunction1Type = int (*)(pugi::xml_node node, void* pBd, int index, void* context);
using NodeFunction2Type = int (*)(pugi::xml_node node, void* pBd, int channel, int index, void* context);
using NodeFunction3Type = int (*)(pugi::xml_node node, void* pBd, int channel, int index, void** contextPtr);
using NodeFunction4Type = int (*)(pugi::xml_node node, void* pBd, int channel, void** contextPtr);

// One row of a handler table; a row sets one handler. A table ends with a
// row whose name is null.
struct NodeTableEntry {
    const char* szNodeName;
    uint8_t bIndexed;  // non-zero: also the name followed by a decimal number
    NodeFunction1Type NodeFunction1;
    NodeFunction2Type NodeFunction2;
    NodeFunction3Type NodeFunction3;
    NodeFunction4Type NodeFunction4;
};

// The lookup form of a table: (name, row) pairs sorted by the names
// compared as lower case, one per distinct name.
using NodeMap = std::vector<std::pair<const char*, const NodeTableEntry*>>;

// Fills an empty map from the rows up to the end row; of two names that
// differ only in case the first row is kept.
void BuildNodeMap(const NodeTableEntry* rows, NodeMap& map);

// A handler table with its map, built on first use.
class NodeTable {
public:
    constexpr explicit NodeTable(const NodeTableEntry* rows) : m_rows(rows) {}
    NodeTable(const NodeTable&) = delete;
    NodeTable& operator=(const NodeTable&) = delete;

    // The built map; the first call of any thread builds it.
    const NodeMap* map();

private:
    const NodeTableEntry* m_rows;
    NodeMap m_map;
    std::atomic<const NodeMap*> m_published{nullptr};
};

// Dispatches the element children of pNode in document order. A child's
// whole name is looked up first; without a hit its trailing digits are split
// off and the rest is looked up in a row that takes an index. The index is
// one value per walk, 0 at the start and changed only by numbered children,
// so a child matched by its whole name receives the last number seen.
// Answers 0 when every child was handled or skipped, the first non-zero
// handler result (later children are not visited), or -1 for a missing map
// or a hit row without handler.
int ProcessNode(pugi::xml_node pNode, const NodeMap* sMapWrapper, void* pBd, int nChannelNo, void** contextPtr);
