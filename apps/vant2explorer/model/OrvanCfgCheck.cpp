#include "OrvanCfgCheck.h"

namespace v2e {

namespace {

const char* const kCheckedNames[] = {"vtpxi_api_config", "Configuration",       "Logger",
                                     "ParamUpdate",      "Misc",                "Simulation",
                                     "SimulationMode",   "SimulatedEnclosures", "SimulatedBoards"};

} // namespace

OrvanCfgNodeFilter::OrvanCfgNodeFilter() : acceptedNames(std::begin(kCheckedNames), std::end(kCheckedNames)) {}

int32_t OrvanCfgNodeFilter::acceptNode(const pugi::xml_node& node)
{
    return acceptedNames.find(std::string_view(node.name())) != acceptedNames.end() ? FILTER_ACCEPT : FILTER_SKIP;
}

OrvanCfgCheck::OrvanCfgCheck()
{
    using Names = std::vector<std::string>;
    checkers["vtpxi_api_config"] = std::make_shared<GenericElementChecker>(Names{}, Names{"Definition", "Configuration"});
    checkers["Configuration"] =
        std::make_shared<GenericElementChecker>(Names{}, Names{"Logger", "ParamUpdate", "Misc", "Simulation"});
    checkers["Logger"] = std::make_shared<GenericElementCheckerWithPath>(
        Names{}, Names{"LogLevel", "LogType", "LogAppend", "LogFile", "CmdLogFile"},
        "/vtpxi_api_config/Configuration/Logger");
    checkers["ParamUpdate"] = std::make_shared<GenericElementCheckerWithPath>(
        Names{}, Names{"ForceUpdateChannel", "ForceUpdateAcquisition"}, "/vtpxi_api_config/Configuration/ParamUpdate");
    checkers["Misc"] = std::make_shared<GenericElementCheckerWithPath>(Names{}, Names{"ResultType"},
                                                                       "/vtpxi_api_config/Configuration/Misc");
    checkers["Simulation"] =
        std::make_shared<GenericElementChecker>(Names{}, Names{"SimulatedEnclosures", "SimulatedBoards"});
    checkers["SimulationMode"] = std::make_shared<ElementTextValueChecker>(
        std::set<std::string>{"SIMMODE_NORMAL", "SIMMODE_OFF", "SIMMODE_FORCE"});
    checkers["SimulatedEnclosures"] = std::make_shared<SimulatedEnclosureCheck>();
    checkers["SimulatedBoards"] = std::make_shared<SimulatedBoardCheck>();
}

bool OrvanCfgCheck::check(const pugi::xml_node& root)
{
    // Each check judges the document it is given: an earlier failure does
    // not carry over.
    verdict = true;
    OrvanCfgNodeFilter filter;
    xpugi::Traversal::FilterTreeWalker walker(xpugi::Traversal::MASK_ELEMENT, &filter,
                                              [this](pugi::xml_node& element) { visitElement(element); });
    pugi::xml_node start = root;
    start.traverse(walker);
    return verdict;
}

void OrvanCfgCheck::visitElement(const pugi::xml_node& element)
{
    const auto found = checkers.find(std::string_view(element.name()));
    if (found != checkers.end() && !found->second->check(element))
        verdict = false;
}

} // namespace v2e
