#pragma once
// Each test gets its own data root, temporary folder and call log, and
// writes its scenario for the fake device API there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvan_test {

// The text of a file of the plug-in's test data folder.
std::string Fixture(const std::string& name);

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
