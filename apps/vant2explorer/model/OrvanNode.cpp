#include "OrvanNode.h"

void NodeBoardInfo::clear() { *this = NodeBoardInfo{}; }

void NodeEnclosureInfo::clear() { *this = NodeEnclosureInfo{}; }

void ORVANNode::clear() { *this = ORVANNode{}; }
