/*
 * Decides from a node's kind, system and children whether an action can run on it, and words the
 * reason if not.
 */
#include "RemoteServiceLimits.h"

#include "ModelNode.h"

#include <algorithm>

namespace {

bool announcedOnly(const ModelNode* node)
{
    // A single summary slot among the children is enough; a node other than an enclosure never
    // counts.
    return node->nodeKind == NODE_ENCLOSURE &&
           std::any_of(node->children.begin(), node->children.end(),
                       [](const ModelNode* child) { return child->nodeKind == NODE_SUMMARY_SLOT; });
}

} // namespace

QString remoteServiceLimit(const ModelNode* node, const QString& action, bool firmware)
{
    if (!node || node->systemKind != SYSTEM_REMOTE)
        return {};
    // Tested before the firmware case, so this text wins when both apply.
    if (announcedOnly(node))
        return action + " is not available for this remote system:\nits boards are known only from its announcement.";
    if (firmware && node->simulated)
        return action + " is not available on a simulated remote system:\nits boards report no firmware revision.";
    return {};
}
