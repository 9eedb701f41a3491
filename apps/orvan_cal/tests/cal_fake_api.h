#pragma once
// Test support of the calibration server's device access: the scripted fake
// device API with a scenario and a call log of the test's own, and the texts
// of the server's log records.

#include "OrvanAccess.h"
#include "cal_log_lines.h"
#include "cal_scenario_text.h"
#include "cal_test_support.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The fake device API: a scenario per case and the call log of the case.
class CalAccessFake : public CalLogTest {
protected:
    void SetUp() override
    {
        CalLogTest::SetUp();
        SetEnv("VTPXI_API_LIBRARY", FAKE_API);
        journal = temp / "calls.log";
        SetEnv("ORVAN_NETAPI_LOG", journal.c_str());
    }

    // Writes a scenario of its own file and makes it the current one.
    void Scenario(int boards, const std::string& rows)
    {
        const fs::path file = temp / ("scenario" + std::to_string(++scenarios) + ".xml");
        std::ofstream(file) << "<Scenario boards=\"" << boards << "\">" << rows << "</Scenario>";
        SetEnv("ORVAN_NETAPI_SCENARIO", file.c_str());
        fs::remove(journal);
    }

    static std::string Answer(const std::string& target, const std::string& item, const std::string& value,
                              int result = 0)
    {
        return scenario_text::answer(target, item, value, result);
    }
    static std::string Escaped(const std::string& text) { return scenario_text::escaped(text); }

    // The call log, each line's fields without the result.
    std::vector<std::string> Calls() const { return ReadLines(journal); }
    bool Called(const std::string& prefix) const
    {
        for (const std::string& line : Calls())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    // Starts with the current scenario and no boards, to read strings.
    void StartEmpty(const std::string& rows)
    {
        Scenario(0, rows);
        ASSERT_EQ(access.initSystem(false), 0);
        fs::remove(journal);
    }

    fs::path journal;
    int scenarios = 0;
    OrvanAccess access;
};

