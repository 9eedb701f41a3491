#pragma once
// The publishers of the hardware-check framework: each writes the stored
// result of one configured test (HardwareCheckDocument) for one board into
// an XML node its caller gives, under a "Check" element with "Target",
// "Type" and "Passed". The registry maps test types to publishers and keeps
// a default one; created at start after the test runner, released at stop.
//
// No locks: every caller holds the API mutex of the exported functions.

#include "HardwareChecksCommon.h"
#include "uni_singleton.h"

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <string>

namespace hwtest {

class IfPublisher {
public:
    virtual ~IfPublisher() = default;
    virtual void SetConfig(std::shared_ptr<IfTestConfig> config) { m_config = std::move(config); }
    virtual std::shared_ptr<IfTestConfig> GetConfig() const { return m_config; }
    // Writes the board's stored result of the configured test below node;
    // on return node is the "Check" element used. True when a result was
    // found and written; false for a null node, no configuration, no result
    // document or no stored result of the publisher's kind.
    virtual bool Publish(int board, pugi::xml_node& node) = 0;
    // The last failure code a published result carried (0 at first).
    virtual int GetLastError() const { return m_lastError; }

protected:
    // False for a null node or no configuration; else replaces node by the
    // check element (GetCheckNode) and answers true.
    bool BeginPublish(pugi::xml_node& node) const;
    // The "Check" element for the configured target: node itself when it
    // is a "Check" of that target, a new sibling when it is a "Check" of
    // another target, a new child otherwise.
    pugi::xml_node GetCheckNode(pugi::xml_node node) const;
    // Appends "Check" with "Target", "Type" and "Passed" "True".
    pugi::xml_node AppendCheckNode(pugi::xml_node parent) const;
    // The board's stored result under the configuration's key, or null.
    std::shared_ptr<IfTestResultData> FindResult(int board) const;
    // Sets "Device" and "Passed" of an "ID" element from the result; a
    // failure also sets "Passed" "False" on the check and becomes the last
    // error.
    void WriteOutcome(const IfTestResultData& result, pugi::xml_node check, pugi::xml_node id);

    std::shared_ptr<IfTestConfig> m_config;
    int m_lastError = 0;
};

// The result's device and outcome as an "ID" element under the check.
class MinimumPublisher : public IfPublisher {
public:
    bool Publish(int board, pugi::xml_node& node) override;
};

// A DefaultResultData's outcome on the check. Its "ID" element is built in
// a scratch document and does not reach the caller's document.
class StandardPublisher : public IfPublisher {
public:
    bool Publish(int board, pugi::xml_node& node) override;
};

// An InfoResultData as "Date", "Time", "BaseBoardTemp" and "ConBoardTemp"
// under the check, which stays "Passed" "True".
class InfoPublisher : public IfPublisher {
public:
    bool Publish(int board, pugi::xml_node& node) override;
};

// The registry: "INFO" -> InfoPublisher, "I2C" -> StandardPublisher, and a
// MinimumPublisher for every other type.
class TestPublisher : public uni::Singleton<TestPublisher> {
public:
    using Publishers = std::map<std::string, std::shared_ptr<IfPublisher>>;

    TestPublisher();

    // The publisher registered for the type, else the default.
    std::shared_ptr<IfPublisher> GetPublisher(const std::string& type) const;
    const Publishers& GetPublishers() const { return m_publishers; }
    const std::shared_ptr<IfPublisher>& GetDefaultPublisher() const { return m_default; }

private:
    Publishers m_publishers;
    std::shared_ptr<IfPublisher> m_default;
};

} // namespace hwtest
