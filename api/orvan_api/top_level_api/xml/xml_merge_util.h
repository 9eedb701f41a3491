#pragma once
// Merging the general description of a board model with its sub-type
// descriptions, and the expansion of repeated blocks ("BlockCnt") into
// numbered copies.

#include "XMLSupport.h"

#include <cstdint>

// A new document whose root "Properties" holds the merge of the children of
// the general node with those of the sub-type node: every general child, in
// order, merged with the sub-type child of the same name that fits it, then
// the sub-type children that fit none, as copies. Either node may be empty.
xpugi::shared_document mergeGeneralWithSubType(const pugi::xml_node& generalNode, const pugi::xml_node& subTypeNode);

// Appends to target the merge of the override into a copy of the base (or a
// copy of the one of the two that is given).
void mergeNodes(const pugi::xml_node& baseNode, const pugi::xml_node& overrideNode, pugi::xml_node target);

// Merges the override into resultNode in place. When the result is replaced
// as a whole, resultNode refers to the replacement afterwards.
void replaceGeneralNode(pugi::xml_node& resultNode, const pugi::xml_node& overrideNode);

// Every child element of source replaces the child of target that
// corresponds to it, or is appended as a copy. 0, or 100007 when either node
// is empty or not an element.
int32_t ReplaceOrAddChilds(pugi::xml_node target, const pugi::xml_node& source);

// True when no child element of the node has a child element of its own
// (also for an empty node and for nodes that are not elements).
bool HasNodeOnlyLeafs(const pugi::xml_node& node);

// Most copies one block element may ask for; a larger count is refused and
// the element removed, as an unreadable count is.
constexpr uint32_t kMaxBlockCount = 1024;
// Most elements one expandBlocks call creates, blocks inside blocks
// included; a block that would pass it is refused and removed.
constexpr uint64_t kMaxBlockElements = 1u << 18;

// Replaces every element below the node (the node first) that has a
// "BlockCnt" attribute by that many numbered copies; blocks inside a block
// are expanded first, so every copy carries them. Always true.
bool expandBlocks(pugi::xml_node node);

// The step of expandBlocks for one element: element refers to the last copy
// afterwards, or, when no copy was made, to the parent's first child (the
// parent itself when it has none left).
void expandBlockNode(pugi::xml_node& element);
