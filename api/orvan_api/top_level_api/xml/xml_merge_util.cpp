/*
 * Merges pugixml trees and turns elements with a "BlockCnt" attribute into numbered copies. For a
 * merge, mergeGeneralWithSubType pairs the children of two nodes and gives each pair to
 * mergeNodes, which lets replaceGeneralNode work on a scratch copy of the base and appends the
 * outcome to the target. replaceGeneralNode descends until an override has only leaves, then
 * replaces the counterpart or leaves the work to ReplaceOrAddChilds. The expansion is independent
 * of the merge: expandBlocks and expandBlockNode each start a fresh budget, which ExpandBlockNode
 * and ExpandBlocksWithin share while they call each other.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "xml_merge_util.h"

#include "ApiErrorCodes.h"
#include "XMLBase.h"
#include "logging.h"

#include <charconv>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// pugixml gives an empty name both for an empty handle and for a text node, so the marker keeps a
// missing node recognisable in the log.
const char* NameOrNA(const pugi::xml_node& node) { return node ? node.name() : "*NA*"; }

// Each format takes one name. A null format2 leaves out b, so callers with a single node pass that
// node twice.
void LogNodeArgs(LogArgBuffer& args, const char* format1, const pugi::xml_node& a, const char* format2,
                 const pugi::xml_node& b)
{
    if (!LogArgsWanted(LOG_DEVELOPER_DEBUG))
        return;
    args.AppendFormat(format1, NameOrNA(a));
    if (format2)
        args.AppendFormat(format2, NameOrNA(b));
}

bool IsElement(const pugi::xml_node& node) { return node.type() == pugi::node_element; }

// The key attributes of the node that take part in finding its counterpart:
// only those with a value.
AttribList MatchingKeys(const pugi::xml_node& node)
{
    AttribList keys = GetNodeKeyAttributes(node);
    std::erase_if(keys, [](const auto& key) { return key.second.empty(); });
    return keys;
}

// The child of target that corresponds to the override child: same name and
// every key attribute with a value equal. A name the query language cannot
// take matches nothing.
pugi::xml_node FindCounterpart(const pugi::xml_node& target, const pugi::xml_node& overrideChild)
{
    const AttribList keys = MatchingKeys(overrideChild);
    try {
        // A null key list asks for a match by name alone; this is the case when the child has no
        // key attribute with a value.
        return FindChildNode(target, overrideChild.name(), keys.empty() ? nullptr : &keys);
    } catch (const pugi::xpath_exception& e) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "FindChildNode", "", e.what());
        // The callers take the empty node as "no counterpart" and append the override child
        // instead of replacing anything.
        return pugi::xml_node();
    }
}

// Replaces old (a child of its parent) by a copy of source; empty on failure.
pugi::xml_node ReplaceByCopy(pugi::xml_node old, const pugi::xml_node& source)
{
    // The old handle is of no use after a successful replacement, so callers have to go on with
    // the returned node.
    return xpugi::replace_child(old.parent(), source, old);
}

// Writes into the scope of the calling function, which must have opened ORVAN_LOG_SCOPE before.
void LogReplaceFailed(LogScope& scope, const pugi::xml_node& node)
{
    if (!LogRecordWanted(LOG_LEVEL_ERROR))
        return;
    LogArgBuffer text;
    text.AppendFormat("Replacing of Node has failed const char* p1.name() = '%s' (0x" ORVAN_PTR "),", node.name(),
                      ORVAN_PTR_ARG(node.name()));
    ORVAN_LOG_IN(scope, LOG_LEVEL_ERROR, text.c_str());
}

// A whole unsigned decimal number after optional blanks; anything else
// (empty, a sign, letters) reads as 0, and a number too large for 32 bits as
// the largest value.
uint32_t ReadUnsigned(const char* text)
{
    // text must not be null. pugixml returns "" for a missing attribute, so its values can be
    // passed in unchecked.
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    const char* end = text + std::strlen(text);
    const char* digits = text;
    while (digits != end && *digits >= '0' && *digits <= '9')
        ++digits;
    // Without a digit at the front there is no number: "x7" and "-7" both give 0, while " 7" gives
    // 7.
    if (digits == text)
        return 0;
    uint32_t value = 0;
    const auto [last, error] = std::from_chars(text, digits, value);
    // The largest value is above kMaxBlockCount, so a BlockCnt of 5000000000 is refused as too
    // large instead of wrapping to a small count.
    if (error == std::errc::result_out_of_range)
        return UINT32_MAX;
    return last == digits ? value : 0;
}

// Counts the node itself and the elements below it, walking by handles instead of recursion. For
// <a><b/>text<c><d/></c></a> the result is 4; the text is passed but not counted.
size_t ElementsIn(const pugi::xml_node& node)
{
    size_t count = 0;
    for (pugi::xml_node n = node; n;) {
        if (IsElement(n))
            ++count;
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        // Climbs to the nearest ancestor that has a next sibling, but never above the start node,
        // whose own siblings must not be counted.
        while (n && n != node && !n.next_sibling())
            n = n.parent();
        if (!n || n == node)
            break;
        n = n.next_sibling();
    }
    return count;
}

// Elements an expansion may still create.
struct BlockBudget {
    // Passed by reference through all nesting levels of one call and only ever lowered. Copies
    // made for an inner block are charged first, then charged again as part of each outer copy: an
    // inner count of 10 inside an outer count of 4 costs 10 + (1 + 10) * 4 = 54.
    uint64_t remaining = kMaxBlockElements;
};

void ExpandBlocksWithin(pugi::xml_node node, BlockBudget& budget);

// Puts the copies in front of the element, removes the element and points the caller's handle at a
// node that still exists. The element needs a parent to hold the copies.
void ExpandBlockNode(pugi::xml_node& element, BlockBudget& budget)
{
    const pugi::xml_attribute countAttribute = element.attribute("BlockCnt");
    // An element with a missing or empty BlockCnt stays as it is, including its BlockStart.
    if (!countAttribute || !*countAttribute.value())
        return;
    uint32_t count = ReadUnsigned(countAttribute.value());
    // A missing BlockStart reads as "" and so the numbering begins at 0.
    const uint32_t first = ReadUnsigned(element.attribute("BlockStart").value());
    // Both attributes go before any copy is made; otherwise every copy would be a block again and
    // the next expansion would multiply it.
    element.remove_attribute("BlockCnt");
    element.remove_attribute("BlockStart");

    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" pugi::xml_node pNode = %s, uint32 BlockCnt = %u,", element.name(), count);
    ORVAN_LOG_SCOPE("expandBlockNode", args.c_str());
    // A refused count becomes 0 and takes the same path as a BlockCnt of "0" or "abc": no copy is
    // made and the element is removed.
    if (count > kMaxBlockCount) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "BlockCnt exceeds the largest block count; the block is removed");
        count = 0;
    }
    if (count > 0) {
        // The inner blocks have to be expanded before the count below, so that ElementsIn sees the
        // real size of one copy.
        ExpandBlocksWithin(element, budget);
        // The product is formed in 64 bits and checked before the first copy exists, so a refused
        // block adds no copies of its own.
        const uint64_t needed = static_cast<uint64_t>(ElementsIn(element)) * count;
        if (needed > budget.remaining) {
            ORVAN_LOG(LOG_LEVEL_ERROR, "Expanded blocks exceed the largest document size; the block is removed");
            count = 0;
        } else {
            budget.remaining -= needed;
        }
    }

    pugi::xml_node parent = element.parent();
    const std::string name = element.name();
    pugi::xml_node last;
    // Each copy lands directly before the original and so after the earlier copies, which keeps
    // the numbers ascending: a "Port" with BlockCnt 3 and BlockStart 5 becomes Port5, Port6,
    // Port7. The sum is 64 bits wide and cannot wrap for a start near the 32-bit limit.
    for (uint32_t i = 0; i < count; ++i) {
        pugi::xml_node copy = parent.insert_copy_before(element, element);
        if (!copy)
            break;
        // Names are kept whole, also beyond 255 characters: a cut name could
        // make two blocks alike.
        copy.set_name((name + std::to_string(static_cast<uint64_t>(first) + i)).c_str());
        last = copy;
    }
    parent.remove_child(element);
    // The removed element must not stay in the caller's handle. ExpandBlocksWithin ignores this
    // value, as it has already chosen its next node.
    if (last)
        element = last;
    else if (parent.first_child())
        element = parent.first_child();
    else
        element = parent;
}

// The next node after the subtree of node, inside root; empty at the end.
pugi::xml_node NextOutside(pugi::xml_node node, const pugi::xml_node& root)
{
    // Stopping at root keeps the walk inside the subtree: in <r><a><b/></a><c/></r> with root r, b
    // leads up to a and on to c, and c leads to the end.
    while (node && node != root) {
        if (pugi::xml_node next = node.next_sibling())
            return next;
        node = node.parent();
    }
    return pugi::xml_node();
}

// Walks the descendants of node in document order. A block is replaced by
// its copies, whose own blocks are already expanded, so the walk goes on
// after them; the node following a removed block is visited like any other.
void ExpandBlocksWithin(pugi::xml_node node, BlockBudget& budget)
{
    pugi::xml_node current = node.first_child();
    while (current) {
        if (IsElement(current) && *current.attribute("BlockCnt").value()) {
            // The successor has to be found first, because the call removes current from the tree.
            // The copies are inserted ahead of it and are therefore not visited again.
            const pugi::xml_node next = NextOutside(current, node);
            ExpandBlockNode(current, budget);
            current = next;
            continue;
        }
        current = current.first_child() ? current.first_child() : NextOutside(current, node);
    }
}

} // namespace

bool HasNodeOnlyLeafs(const pugi::xml_node& node)
{
    LogArgBuffer args;
    LogNodeArgs(args, " pugi::xml_node node = %s,", node, nullptr, node);
    ORVAN_LOG_SCOPE("HasNodeOnlyLeafs", args.c_str());
    // An empty handle is not an element either, so it counts as a leaf.
    if (!IsElement(node)) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, "   Node is a Leaf by itself");
        return true;
    }
    for (const pugi::xml_node child : node.children()) {
        if (!IsElement(child))
            continue;
        // Text below a child does not count: <a><b>1</b></a> has only leaves, <a><b><c/></b></a>
        // does not. Nothing deeper needs a look, since any deeper element lies below such a
        // grandchild.
        for (const pugi::xml_node grandChild : child.children()) {
            if (IsElement(grandChild)) {
                ORVAN_LOG(LOG_LEVEL_DEBUG, "Found a Non-Leaf-Element");
                return false;
            }
        }
    }
    return true;
}

int32_t ReplaceOrAddChilds(pugi::xml_node target, const pugi::xml_node& source)
{
    LogArgBuffer args;
    LogNodeArgs(args, " pugi::xml_node tPtr = %s,", target, " pugi::xml_node sPtr = %s,", source);
    ORVAN_LOG_SCOPE("ReplaceOrAddChilds", args.c_str());
    if (!IsElement(target) || !IsElement(source))
        return ERR_PARAM_INVALID;
    // Attributes and text of the target itself stay untouched; only its child elements change.
    for (const pugi::xml_node child : source.children()) {
        if (!IsElement(child))
            continue;
        // The search sees the target as already changed, so a later source child can replace the
        // copy made for an earlier one with the same name and keys.
        const pugi::xml_node found = FindCounterpart(target, child);
        const pugi::xml_node copy = found ? ReplaceByCopy(found, child) : target.append_copy(child);
        // A failed copy is logged and the loop goes on. The return code reports unusable arguments
        // only.
        if (!copy)
            LogReplaceFailed(orvanLogScope, child);
    }
    return ERR_NONE;
}

void replaceGeneralNode(pugi::xml_node& resultNode, const pugi::xml_node& overrideNode)
{
    LogArgBuffer args;
    LogNodeArgs(args, " pugi::xml_node pResultNode = %s,", resultNode, " pugi::xml_node pOverrideNode = %s,",
                overrideNode);
    ORVAN_LOG_SCOPE("replaceGeneralNode", args.c_str());
    if (!resultNode || !overrideNode) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "pResultNode == NULL || pOverrideNode == NULL");
        return;
    }

    if (HasNodeOnlyLeafs(overrideNode)) {
        if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
            const std::string text = std::string("Override Node is a Leaf by itself ") + overrideNode.name();
            ORVAN_LOG(LOG_LEVEL_DEBUG, text.c_str());
        }
        // Both sides have only leaves, so the override wins as a whole and leaves it does not name
        // disappear: <P><A>1</A><B>2</B></P> overridden by <P><A>9</A></P> becomes
        // <P><A>9</A></P>.
        if (HasNodeOnlyLeafs(resultNode)) {
            ORVAN_LOG(LOG_LEVEL_DEBUG, " Target has only Leafes - so simply replace it");
            if (const pugi::xml_node copy = ReplaceByCopy(resultNode, overrideNode))
                resultNode = copy;
            else
                LogReplaceFailed(orvanLogScope, overrideNode);
        } else {
            ORVAN_LOG(LOG_LEVEL_DEBUG, " Target has childs other than Leafes - copy elements in");
            // The target has deeper structure that a replacement would lose, so only the children
            // named by the override are exchanged.
            if (ReplaceOrAddChilds(resultNode, overrideNode) != ERR_NONE)
                LogReplaceFailed(orvanLogScope, overrideNode);
        }
        return;
    }

    // From here on the override has deeper elements and its children are merged one at a time.
    // Attributes and text of overrideNode itself are not carried over.
    for (const pugi::xml_node child : overrideNode.children()) {
        if (!IsElement(child))
            continue;
        if (HasNodeOnlyLeafs(child)) {
            ORVAN_LOG(LOG_LEVEL_DEBUG, "Found a Target Node with Leafs only");
            const pugi::xml_node target = FindCounterpart(resultNode, child);
            pugi::xml_node copy;
            if (!target) {
                copy = resultNode.append_copy(child);
            } else if (HasNodeOnlyLeafs(target)) {
                ORVAN_LOG(LOG_LEVEL_DEBUG, " Target has only Leafes - so simply replace it");
                copy = ReplaceByCopy(target, child);
            } else {
                ORVAN_LOG(LOG_LEVEL_DEBUG, " Target has childs other than Leafes - copy elements in");
                // copy only signals success here; the target was changed in place.
                copy = ReplaceOrAddChilds(target, child) == ERR_NONE ? target : pugi::xml_node();
            }
            if (!copy)
                LogReplaceFailed(orvanLogScope, child);
            continue;
        }

        ORVAN_LOG(LOG_LEVEL_DEBUG, "Did not find a Target Node with Leafs only");
        // The handles are collected before any merge, because replaceGeneralNode may exchange
        // these nodes while the group is being worked through.
        std::vector<pugi::xml_node> results;
        for (const pugi::xml_node same : resultNode.children(child.name()))
            results.push_back(same);
        size_t overrides = 0;
        for (const pugi::xml_node same : overrideNode.children(child.name())) {
            (void)same;
            ++overrides;
        }
        // Pairing by position needs equal counts. With two base nodes and three overrides of one
        // name, each override goes through FindCounterpart below instead.
        if (GetNodeKeyAttributes(child).empty() && results.size() > 1 &&
            overrides == results.size()) {
            // Same-named children without keys pair by position; the mark
            // keeps the later override children of that name from merging
            // the group again.
            pugi::xml_node overrideSame = overrideNode.child(child.name());
            for (pugi::xml_node result : results) {
                if (!result.attribute("__merged")) {
                    // result may refer to a replacement after this call, and the mark has to be
                    // set on that node, not on the discarded one.
                    replaceGeneralNode(result, overrideSame);
                    xpugi::set_attribute(result, "__merged", "true");
                }
                // Advances also past marked results, so that both sequences stay in step; equal
                // counts guarantee a partner for each result.
                overrideSame = overrideSame.next_sibling(child.name());
            }
            continue;
        }
        pugi::xml_node target = FindCounterpart(resultNode, child);
        if (!target) {
            target = resultNode.append_copy(child);
            if (!target) {
                ORVAN_LOG(LOG_LEVEL_ERROR, "Appended node not found again");
                continue;
            }
        }
        replaceGeneralNode(target, child);
    }
}

void mergeNodes(const pugi::xml_node& baseNode, const pugi::xml_node& overrideNode, pugi::xml_node target)
{
    LogArgBuffer args;
    LogNodeArgs(args, " xpugi::xml_element pBaseNode = %s,", baseNode, " xpugi::xml_element pOverrideNode = %s,",
                overrideNode);
    ORVAN_LOG_SCOPE("mergeNodes", args.c_str());
    if (!baseNode && !overrideNode) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Neither Base nor OverrideNode given");
        pugi::xml_node none;
        // Called with two empty nodes, this only adds its own error record; nothing is changed.
        replaceGeneralNode(none, overrideNode);
        return;
    }
    if (!overrideNode) {
        target.append_copy(baseNode);
        return;
    }
    if (!baseNode) {
        target.append_copy(overrideNode);
        return;
    }
    // The merge works on a copy, so the base stays unchanged. The scratch document also serves as
    // the parent that replaceGeneralNode needs when it exchanges the whole node, and it must live
    // until the result has been copied to target.
    pugi::xml_document scratch;
    pugi::xml_node result = scratch.append_copy(baseNode);
    replaceGeneralNode(result, overrideNode);
    target.append_copy(result);
}

xpugi::shared_document mergeGeneralWithSubType(const pugi::xml_node& generalNode, const pugi::xml_node& subTypeNode)
{
    xpugi::shared_document document = xpugi::create_document();
    LogArgBuffer args;
    LogNodeArgs(args, " xpugi::xml_element pGeneralNode = %s,", generalNode, " xpugi::xml_element pSubTypeNode = %s,",
                subTypeNode);
    ORVAN_LOG_SCOPE("mergeGeneralWithSubType", args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Merge");

    // Each pair holds a general child and its sub-type child. One half may be empty, never both,
    // so mergeNodes always has something to append.
    std::vector<std::pair<pugi::xml_node, pugi::xml_node>> pairs;
    for (const pugi::xml_node child : generalNode.children())
        if (IsElement(child))
            pairs.emplace_back(child, pugi::xml_node());

    for (const pugi::xml_node sub : subTypeNode.children()) {
        if (!IsElement(sub))
            continue;
        const AttribList keys = GetNodeKeyAttributes(sub);
        // An entry without a general half belongs to an earlier unmatched sub-type child and must
        // not attract another one.
        auto fits = [&](const pugi::xml_node& general) {
            if (!general || std::strcmp(general.name(), sub.name()) != 0)
                return false;
            if (!general.first_attribute() || keys.empty())
                return true;
            // One equal key is enough here, while FindCounterpart asks for all: keys a="1" b="2"
            // fit a general child with a="1" b="5".
            for (const auto& [name, value] : keys)
                for (const pugi::xml_attribute attribute : general.attributes())
                    if (name == attribute.name() && value == attribute.value())
                        return true;
            return false;
        };
        bool paired = false;
        // The first general child that fits takes the sub-type child, and a later sub-type child
        // that fits the same one takes over its place.
        for (auto& pair : pairs) {
            if (fits(pair.first)) {
                pair.second = sub;
                paired = true;
                break;
            }
        }
        if (!paired)
            pairs.emplace_back(pugi::xml_node(), sub);
    }

    pugi::xml_node properties = document->append_child("Properties");
    for (const auto& [general, sub] : pairs)
        mergeNodes(general, sub, properties);
    return document;
}

bool expandBlocks(pugi::xml_node node)
{
    LogArgBuffer args;
    LogNodeArgs(args, " pugi::xml_node pNode = %s,", node, nullptr, node);
    ORVAN_LOG_SCOPE("expandBlocks", args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Expand");
    if (!node)
        return true;
    BlockBudget budget;
    // node is held by value: if it is a block itself, the caller's handle still refers to the
    // removed element afterwards. expandBlockNode hands the new position back.
    if (IsElement(node) && *node.attribute("BlockCnt").value()) {
        ExpandBlockNode(node, budget);
        return true;
    }
    ExpandBlocksWithin(node, budget);
    return true;
}

void expandBlockNode(pugi::xml_node& element)
{
    // Every call starts with the full budget, so the limit applies to one call and not to a
    // document expanded in several calls.
    BlockBudget budget;
    ExpandBlockNode(element, budget);
}
