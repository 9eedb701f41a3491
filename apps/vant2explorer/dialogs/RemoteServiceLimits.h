#pragma once
// What the service dialogs cannot do on a remote system, and the text that
// says so in place of running nothing: a remote enclosure shown from the
// system's announcement alone (its boards' documents were not read, so no
// board of it can be addressed), and the firmware update of a simulated
// remote system (its boards are given no firmware revision to compare).

#include <QString>

class ModelNode;

// The text for action (the dialog's title) on node; empty when the action
// can run there. firmware: the action needs the boards' firmware revisions.
QString remoteServiceLimit(const ModelNode* node, const QString& action, bool firmware);
