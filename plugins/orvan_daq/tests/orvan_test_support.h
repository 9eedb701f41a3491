#pragma once
// Each test gets its own data root, temporary folder and call log, and
// writes its scenario for the fake device API there.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvan {
class TAIProps;
class TBoard;
class TBoards;
}  // namespace orvan

namespace orvan_test {

// The text of a file of the plug-in's test data folder.
std::string Fixture(const std::string& name);
// A text as an XML attribute value (in double or single quotes).
std::string Escape(const std::string& text);
// A scenario row of the fake: the read of target's item answers value
// with result.
std::string Answer(const std::string& target, const std::string& item, const std::string& value, int result = 0);
// text with the first from replaced by to (a failure when there is none).
std::string Replace(std::string text, const std::string& from, const std::string& to);
// Reads document into a new board n (target "BoardID<n>"), adds it to the
// boards and to the used boards; owned keeps it.
void AddUsedBoard(orvan::TBoards& boards, std::vector<std::unique_ptr<orvan::TBoard>>& owned, int n,
                  const std::string& document);
// Selects the channel's mode of that name (a failure when it has none).
void SelectMode(orvan::TAIProps& ai, const std::string& mode);

class OrvanTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the scenario and points the fake at it.
    void Scenario(const std::string& xml);
    // The call log's lines, each split at tabs.
    std::vector<std::vector<std::string>> Calls() const;
    // Lines of the call log whose function is name.
    std::vector<std::vector<std::string>> CallsOf(const std::string& name) const;
    std::string ReadFile(const std::string& path) const;

    std::string root_;
    std::string log_;
};

// With the plug-in's log "DaqLog.txt" on; the device API is unloaded and
// the log switched off after each test.
class LoggedOrvanTest : public OrvanTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string DaqLog() const { return ReadFile(root_ + "/docs/Vantelis/Orvan/VS.Daq/DaqLog.txt"); }
};

}  // namespace orvan_test
