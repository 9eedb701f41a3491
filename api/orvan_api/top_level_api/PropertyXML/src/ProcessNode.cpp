/*
 * Turns a constant handler table into a sorted lookup map once, then walks a node's element
 * children and calls the handler each name leads to. NodeTable::map builds through BuildNodeMap
 * and publishes the result; ProcessNode only reads it, so a handler can start a nested walk with
 * another table. Building and lookup both go through LowerBound, and the binary search works only
 * while they share that one order.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ProcessNode.h"

#include "logging.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <string_view>

namespace {

// Guards only the building of the node maps of every reader's table.
std::mutex s_NodeTableMutex;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The order of the C library's case-insensitive comparison: bytes compared
// with the letters as lower case.
int CompareNoCase(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(Lower(a[i]));
        const auto y = static_cast<unsigned char>(Lower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With equal beginnings the shorter name comes first, so "Star" stands before "StarHub".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

NodeMap::const_iterator LowerBound(const NodeMap& map, std::string_view name)
{
    return std::lower_bound(map.begin(), map.end(), name, [](const NodeMap::value_type& entry, std::string_view n) {
        return CompareNoCase(entry.first, n) < 0;
    });
}

const NodeTableEntry* Find(const NodeMap& map, std::string_view name)
{
    const auto it = LowerBound(map, name);
    return it != map.end() && CompareNoCase(it->first, name) == 0 ? it->second : nullptr;
}

// atoi of a run of decimal digits, saturated instead of overflowing.
int DigitsToInt(std::string_view digits)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    int value = 0;
    for (const char c : digits) {
        const int digit = c - '0';
        // Tested before the multiplication, because signed overflow is undefined. For 2147483647
        // the last step has value 214748364 and digit 7 and still passes; a final digit 8 answers
        // kMax.
        if (value > (kMax - digit) / 10)
            return kMax;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

void BuildNodeMap(const NodeTableEntry* rows, NodeMap& map)
{
    for (const NodeTableEntry* row = rows; row && row->szNodeName; ++row) {
        // Inserting at the lower bound keeps the vector sorted after each row, which the next
        // search relies on.
        const auto it = LowerBound(map, row->szNodeName);
        if (it == map.end() || CompareNoCase(it->first, row->szNodeName) != 0)
            map.insert(it, {row->szNodeName, row});
    }
    map.shrink_to_fit();
}

const NodeMap* NodeTable::map()
{
    if (const NodeMap* built = m_published.load(std::memory_order_acquire))
        return built;
    std::lock_guard<std::mutex> lock(s_NodeTableMutex);
    // Another thread may have built the map while this one waited. The mutex already orders the
    // two, so a relaxed load is enough.
    if (const NodeMap* built = m_published.load(std::memory_order_relaxed))
        return built;
    BuildNodeMap(m_rows, m_map);
    // Pairs with the acquire load above: a thread that sees the pointer also sees the finished
    // vector. m_map must not change after this.
    m_published.store(&m_map, std::memory_order_release);
    return &m_map;
}

int ProcessNode(pugi::xml_node pNode, const NodeMap* sMapWrapper, void* pBd, int nChannelNo, void** contextPtr)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" pugi::xml_node pNode = %s,", pNode ? pNode.name() : "*NA*");
        args.AppendFormat(" void* pBd = 0x" ORVAN_PTR ",", ORVAN_PTR_ARG(pBd));
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
    }
    ORVAN_LOG_SCOPE("ProcessNode", args.c_str());
    if (!sMapWrapper) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "sMapWrapper not set to valid pointer");
        return -1;
    }
    // Read once before the walk: NodeFunction1 and NodeFunction2 get this value, while
    // NodeFunction3 and NodeFunction4 get the slot itself.
    void* const context = contextPtr ? *contextPtr : nullptr;
    for (pugi::xml_node child = pNode.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        // A child matched by its whole name has index 0; otherwise the
        // number its name ends in.
        int index = 0;
        const std::string_view name = child.name();
        const NodeTableEntry* hit = Find(*sMapWrapper, name);
        if (!hit) {
            // "TRIG12" gives digits 4, so "TRIG" is looked up and the index is 12. A name without
            // trailing digits is looked up unchanged and misses again.
            const size_t digits = name.find_last_not_of("0123456789") + 1;  // npos + 1 == 0: digits only
            hit = Find(*sMapWrapper, name.substr(0, digits));
            if (!hit || !hit->bIndexed)
                continue;
            index = DigitsToInt(name.substr(digits));
        }
        int rc = 0;
        // The first handler set, in this order, is the one called. NodeFunction1 gets no channel
        // number and NodeFunction4 no index.
        if (hit->NodeFunction1)
            rc = hit->NodeFunction1(child, pBd, index, context);
        else if (hit->NodeFunction2)
            rc = hit->NodeFunction2(child, pBd, nChannelNo, index, context);
        else if (hit->NodeFunction3)
            rc = hit->NodeFunction3(child, pBd, nChannelNo, index, contextPtr);
        else if (hit->NodeFunction4)
            rc = hit->NodeFunction4(child, pBd, nChannelNo, contextPtr);
        else {
            if (LogRecordWanted(LOG_LEVEL_ERROR)) {
                LogArgBuffer text;
                text.Append("Neither NodeFunction1 nor NodeFunction2 set for ");
                text.AppendFormat(" const char* hit_entry->szNodeName = '%s' (0x" ORVAN_PTR "),", hit->szNodeName,
                                  ORVAN_PTR_ARG(hit->szNodeName));
                ORVAN_LOG(LOG_LEVEL_ERROR, text.c_str());
            }
            return -1;
        }
        if (rc != 0)
            return rc;
    }
    return 0;
}
