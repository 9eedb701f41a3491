#include "CheckResults.h"

#include <gtest/gtest.h>

#include <map>

namespace {

const char* const kBoard = R"(<Board BrdName="Orvan-3120 #1" Passed="True">
  <Check Target="Ai0" Passed="True"/>
  <Check Target="Cnt0" Passed="False"/>
  <Check Target="Led" Passed="True"/>
</Board>)";

struct CheckRow {
    const char* name;
    std::vector<std::string> documents; // parsed in turn, without clear
    std::vector<bool> parsed;
    std::map<std::string, std::string> lookups;
};

TEST(CheckResults, VerdictsByBoardAndTarget)
{
    const std::vector<CheckRow> rows = {
        {"one board with three checks", {kBoard}, {true},
         {{"orvan-3120 #1", "True"}, {"AI0", "True"}, {"cnt0", "False"}, {"LED", "True"}, {"AI1", "empty"}}},
        {"a root without Passed adds nothing", {R"(<Board BrdName="B"><Check Target="T" Passed="x"/></Board>)"},
         {false}, {{"B", "empty"}, {"T", "empty"}}},
        {"the later check of a target wins",
         {R"(<B BrdName="b" Passed="True"><Check Target="t" Passed="1"/><Check Target="T" Passed="2"/></B>)"},
         {true}, {{"t", "2"}}},
        {"a second document keeps what it does not overwrite",
         {kBoard, R"(<Board BrdName="Orvan-3120 #1" Passed="False"><Check Target="AI0" Passed="False"/></Board>)"},
         {true, true},
         {{"ORVAN-3120 #1", "False"}, {"AI0", "False"}, {"CNT0", "False"}, {"LED", "True"}}},
        {"a comment before the root is skipped",
         {R"(<?xml version="1.0"?><!-- check --><Board BrdName="b" Passed="True"><Check Target="x" Passed="y"/></Board>)"},
         {true}, {{"B", "True"}, {"X", "y"}}},
        {"two top-level elements: both boards, checks of the last",
         {R"(<A BrdName="a" Passed="1"><Check Target="ca" Passed="1"/></A><B BrdName="b" Passed="0"><Check Target="cb" Passed="0"/></B>)"},
         {true}, {{"A", "1"}, {"B", "0"}, {"CA", "empty"}, {"CB", "0"}}},
        {"a check without attributes counts as empty text",
         {R"(<B BrdName="b" Passed="1"><Check/></B>)"}, {true}, {{"", ""}}},
        {"not XML leaves the table unchanged", {kBoard, "<Board BrdName='x' Passed='y'"}, {true, false},
         {{"X", "empty"}, {"AI0", "True"}}},
        {"an empty text is no document", {""}, {false}, {{"", "empty"}}},
        {"a summary: every board below the root with its own checks",
         {R"(<?xml version="1.0"?><HardwareCheck><BoardId0 ID="BoardId0" BrdName="Orvan-3120" Slot="2" )"
          R"(SerialNumber="17" Passed="HardwareError"><Check Target="Base" Type="HardwareCheck" Passed="True">)"
          R"(<ID0 Device="EEPROM" Passed="True"/></Check><Check Target="AI0" Type="HardwareCheck" Passed="Undone"/>)"
          R"(</BoardId0><BoardId3 BrdName="Orvan-4711" Passed="False"><Check Target="Con" Passed="False"/>)"
          R"(</BoardId3></HardwareCheck>)"},
         {true},
         {{"orvan-3120", "HardwareError"}, {"BASE", "True"}, {"ai0", "Undone"}, {"Orvan-4711", "False"},
          {"CON", "False"}, {"EEPROM", "empty"}, {"ID0", "empty"}, {"HardwareCheck", "empty"}}},
        {"a summary: the later board's check of a target wins",
         {R"(<HardwareCheck><BoardId0 BrdName="a" Passed="1"><Check Target="AI0" Passed="True"/></BoardId0>)"
          R"(<BoardId1 BrdName="b" Passed="0"><Check Target="AI0" Passed="False"/></BoardId1></HardwareCheck>)"},
         {true}, {{"A", "1"}, {"B", "0"}, {"AI0", "False"}}},
        {"a summary board without Passed stops the parse; earlier boards stay",
         {R"(<HardwareCheck><BoardId0 BrdName="a" Passed="True"><Check Target="AI0" Passed="True"/></BoardId0>)"
          R"(<BoardId1 BrdName="b"><Check Target="AI1" Passed="x"/></BoardId1></HardwareCheck>)"},
         {false}, {{"A", "True"}, {"AI0", "True"}, {"B", "empty"}, {"AI1", "empty"}}},
        {"a summary without boards carries no verdict",
         {R"(<HardwareCheck EstDuration="12 msec"/>)"}, {false}, {{"HardwareCheck", "empty"}}},
        {"a board element named like the summary stays a board element",
         {R"(<HardwareCheck BrdName="x" Passed="True"><Check Target="t" Passed="1"/></HardwareCheck>)"}, {true},
         {{"X", "True"}, {"T", "1"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CheckResults table;
        for (size_t i = 0; i < row.documents.size(); ++i)
            EXPECT_EQ(table.parse(row.documents[i]), row.parsed[i]) << "document " << i;
        for (const auto& [key, value] : row.lookups)
            EXPECT_EQ(table.get(key), value) << key;
    }
}

TEST(CheckResults, ClearEmptiesTheTable)
{
    CheckResults table;
    ASSERT_TRUE(table.parse(kBoard));
    table.clear();
    EXPECT_EQ(table.get("AI0"), "empty");
    EXPECT_EQ(table.get("Orvan-3120 #1"), "empty");
}

} // namespace
