/*
 * Writes stored test results into XML. A caller gets a publisher from the registry by test type,
 * gives it the test's configuration and calls Publish with a node. Publish first finds or creates
 * the check element through BeginPublish, then looks up the result and writes it there.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "HardwareChecksPublisher.h"

namespace hwtest {

pugi::xml_node IfPublisher::AppendCheckNode(pugi::xml_node parent) const
{
    pugi::xml_node check = parent.append_child("Check");
    check.append_attribute("Target") = m_config->GetTarget().c_str();
    check.append_attribute("Type") = m_config->GetType().c_str();
    // Starts as "True"; WriteOutcome can only turn it to "False".
    check.append_attribute("Passed") = "True";
    return check;
}

pugi::xml_node IfPublisher::GetCheckNode(pugi::xml_node node) const
{
    // A caller can pass the returned node back in. From a board element, target "Base" gives a new
    // child; passing that child with target "Con" gives a sibling beside it, not a nested check.
    if (std::string(node.name()) != "Check")
        return AppendCheckNode(node);
    if (m_config->GetTarget() == node.attribute("Target").value())
        return node;
    return AppendCheckNode(node.parent());
}

bool IfPublisher::BeginPublish(pugi::xml_node& node) const
{
    if (!node || !m_config)
        return false;
    // The element is created before the result is looked up, so it remains in the document even
    // when Publish then finds no result.
    node = GetCheckNode(node);
    return true;
}

std::shared_ptr<IfTestResultData> IfPublisher::FindResult(int board) const
{
    if (!HardwareCheckDocument::Exists())
        return nullptr;
    // m_config is used without a test, so BeginPublish must have succeeded before.
    return HardwareCheckDocument::Instance().GetTestResult(board, m_config->GetKey());
}

void IfPublisher::WriteOutcome(const IfTestResultData& result, pugi::xml_node check, pugi::xml_node id)
{
    id.append_attribute("Device") = result.GetName().c_str();
    const int32_t code = result.GetErrorCode();
    // Negative codes count as failures too. A success resets neither the check nor m_lastError, so
    // one failure stays visible on a check that several results share.
    if (code != 0) {
        check.attribute("Passed") = "False";
        m_lastError = code;
    }
    id.append_attribute("Passed") = code != 0 ? "False" : "True";
}

bool MinimumPublisher::Publish(int board, pugi::xml_node& node)
{
    if (!BeginPublish(node))
        return false;
    const std::shared_ptr<IfTestResultData> result = FindResult(board);
    if (!result)
        return false;
    WriteOutcome(*result, node, node.append_child("ID"));
    return true;
}

bool StandardPublisher::Publish(int board, pugi::xml_node& node)
{
    if (!BeginPublish(node))
        return false;
    // Null for a missing result and for one of another kind alike; both end in false.
    const auto result = std::dynamic_pointer_cast<DefaultResultData>(FindResult(board));
    if (!result)
        return false;
    pugi::xml_document scratch;
    WriteOutcome(*result, node, scratch.append_child("ID"));
    return true;
}

bool InfoPublisher::Publish(int board, pugi::xml_node& node)
{
    if (!BeginPublish(node))
        return false;
    const auto result = std::dynamic_pointer_cast<InfoResultData>(FindResult(board));
    if (!result)
        return false;
    node.append_child("Date").text() = result->GetDate().c_str();
    node.append_child("Time").text() = result->GetTime().c_str();
    node.append_child("BaseBoardTemp").text() = result->GetBaseBoardTemp().c_str();
    node.append_child("ConBoardTemp").text() = result->GetConPanelTemp().c_str();
    return true;
}

namespace {

// A new publisher needs a row here; a type without one gets the default.
const Registration<IfPublisher> kPublishers[] = {
    {"TEST_TYPE_INFO", TEST_TYPE_INFO, MakeEntry<IfPublisher, InfoPublisher>},
    {"TEST_TYPE_I2C", TEST_TYPE_I2C, MakeEntry<IfPublisher, StandardPublisher>},
};

} // namespace

TestPublisher::TestPublisher() : m_default(std::make_shared<MinimumPublisher>())
{
    RegisterEntries(m_publishers, std::span<const Registration<IfPublisher>>(kPublishers),
                    "Could not register publisher for ", "hwtest::TestPublisher::TestPublisher");
}

std::shared_ptr<IfPublisher> TestPublisher::GetPublisher(const std::string& type) const
{
    // The same object is handed out for a type each time, so SetConfig must precede each use, or
    // the configuration of the previous user still applies.
    const auto found = m_publishers.find(type);
    return found == m_publishers.end() ? m_default : found->second;
}

} // namespace hwtest
