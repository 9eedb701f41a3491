#pragma once
// Small pieces shared by the system model's sources.

#include "ModelNode.h"

#include <string>

namespace v2e::model {

// A plain node of the parent's system kind appended to the parent.
inline ModelNode* addChild(ModelNode* parent, int32_t kind, const std::string& caption)
{
    auto* node = new ModelNode(parent->systemKind, kind);
    node->text = caption;
    node->parent = parent;
    node->position = parent->getChildCount();
    parent->children.push_back(node);
    return node;
}

// The same with one line.
inline ModelNode* addChild(ModelNode* parent, int32_t kind, const std::string& caption, const std::string& line)
{
    ModelNode* node = addChild(parent, kind, caption);
    node->lines = {line};
    return node;
}

} // namespace v2e::model
