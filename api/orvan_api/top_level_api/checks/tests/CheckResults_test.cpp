// The outcome rule of the check documents and their date and time stamps.

#include "../../../tests/unit_support/memory_log.h"

#include "CheckResults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: the texts to fold and the single outcome expected from them.
struct OverallCase {
    std::vector<std::string> results;
    const char* overall;
};

// The rows fix the ranking. "NA" gives way to "True", "True" to "Undone" and "Undone" to "False",
// while "SetupError" outranks "HardwareError", which outranks "OverLimit". Texts are compared with
// their letter case, and unknown ones such as "Pending" or "true" count as "False".
TEST(OverallResultTest, FoldsTheOutcomeTextsByTheirRule)
{
    const OverallCase cases[] = {
        {{}, "NA"},
        {{"NA", "NA"}, "NA"},
        {{"True", "NA"}, "True"},
        {{"True", "Undone", "HardwareError"}, "HardwareError"},
        {{"Undone", "False"}, "False"},
        {{"OverLimit", "HardwareError"}, "HardwareError"},
        {{"SetupError", "HardwareError"}, "SetupError"},
        {{"True", "Undone"}, "Undone"},
        {{"True", "Pending"}, "False"},
        {{"true"}, "False"},
        {{"Timeout", "True"}, "False"},
        {{"eTR_Success"}, "True"},
        {{"eTR_Success", "eTR_Failure"}, "False"},
    };
    for (const OverallCase& c : cases) {
        std::string joined;
        for (const std::string& r : c.results)
            joined += r + ",";
        EXPECT_EQ(GetOverallResult(c.results), c.overall) << joined;
    }
}

TEST(OverallResultTest, AnUnknownTextIsLoggedOnce)
{
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    EXPECT_EQ(GetOverallResult(std::vector<std::string>{"True", "Pending"}), "False");
    int records = 0;
    // The searched text has to match the logged spelling letter for letter, or the count stays 0.
    for (const auto& record : log.records())
        if (record.message.find("Unknwon Result: ") != std::string::npos) {
            ++records;
            EXPECT_NE(record.message.find("'Pending'"), std::string::npos) << record.message;
        }
    EXPECT_EQ(records, 1) << log.text();
}

std::tm FifthOfMarch()
{
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so 124 and 2 stand for March 2024.
    local.tm_year = 124;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 7;
    local.tm_min = 4;
    local.tm_sec = 9;
    return local;
}

TEST(CheckDateTimeTest, StampsCarryTheLocalDateAndTime)
{
    SetCheckLocalTime(FifthOfMarch);
    UpdateCheckDateTime();
    EXPECT_EQ(CheckDateText(), "05.03.2024");
    EXPECT_EQ(CheckTimeText(), "07:04:09");
    pugi::xml_document document;
    pugi::xml_node check = document.append_child("Check");
    AppendDateTime(check);
    // Takes the fixed time out again before the test ends, so that later tests do not run on it.
    // The stamps compared below are already in the document.
    SetCheckLocalTime(nullptr);
    EXPECT_STREQ(check.child_value("Date"), "05.03.2024");
    EXPECT_STREQ(check.child_value("Time"), "07:04:09");
    // Consumers see the date as the first child, ahead of the time.
    EXPECT_STREQ(check.first_child().name(), "Date");
}

} // namespace
