#pragma once
// The check of the device API configuration document: a walk over its
// elements that hands the elements the explorer relies on to the checker of
// their name.

#include "ElementCheckers.h"
#include "xpugi/xpugi.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace v2e {

// Accepts the elements that have a checker; every other node is skipped
// (the walk still goes below it).
class OrvanCfgNodeFilter : public xpugi::Traversal::NodeFilter {
public:
    OrvanCfgNodeFilter();
    int32_t acceptNode(const pugi::xml_node& node) override;

private:
    std::set<std::string, std::less<>> acceptedNames;
};

class OrvanCfgCheck {
public:
    OrvanCfgCheck();
    // Walks the subtree below the node (the handler passes its document)
    // and answers whether every checked element passed.
    bool check(const pugi::xml_node& root);
    void visitElement(const pugi::xml_node& element);

private:
    std::map<std::string, std::shared_ptr<IfElementCheck>, std::less<>> checkers;
    bool verdict = true;
};

} // namespace v2e
