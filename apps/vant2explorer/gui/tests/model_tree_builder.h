#pragma once
// Builds small model trees by hand for the tree model's tests and
// benchmark: a child appended to its parent takes the next position.

#include "ModelNode.h"

template <typename Node>
Node* adopt(ModelNode& parent, Node* child)
{
    child->parent = &parent;
    child->position = parent.getChildCount();
    parent.children.push_back(child);
    return child;
}
