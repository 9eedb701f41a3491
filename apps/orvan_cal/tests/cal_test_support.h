#pragma once
// Test support of the calibration server: a scratch folder of the test's
// own with the server's log file in it, and a printable command value.

#include "CalCommand.h"
#include "CalLog.h"

#include "uni_test_scratch.h"

#include <ostream>
#include <string>
#include <vector>

// Logging switched on into temp/cal.log (every severity, every channel).
class CalLogTest : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        ASSERT_TRUE(uni::log::init());
        logFile = temp / "cal.log";
        ASSERT_TRUE(uni::log::addFileSink(logFile.string(), true, UNI_LOG_DEBUG, ""));
    }
    std::vector<std::string> logLines() const { return ReadLines(logFile); }

    std::filesystem::path logFile;
};

std::string describe(const CalCommandValue& value);

inline void PrintTo(const CalCommandValue& value, std::ostream* out) { *out << describe(value); }
