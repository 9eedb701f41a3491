#pragma once
// Unit-test fixture: detected boards made by hand in the per-board records
// (open, channels available, with channel counts), and string-command
// helpers on them. The
// records and the board count are put back afterwards.

#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "orvan_board_prop.h"

#include <gtest/gtest.h>

#include <string>

class BoardRecordsTest : public ::testing::Test {
protected:
    void TearDown() override { Reset(); }

    static void Reset()
    {
        BoardCount = 0;
        for (BOARD_PROP& record : BoardProps)
            InitBoardProp(record);
    }

    // count open boards, each with the same channel counts per kind.
    static void SetBoards(int count, std::initializer_list<std::pair<BoardChannelKind, uint32_t>> channels)
    {
        Reset();
        for (int b = 0; b < count; ++b) {
            BoardProps[b].open = 1;
            BoardProps[b].channelAvailability = 1;
            for (const auto& [kind, n] : channels)
                BoardProps[b].propChannelCount[kind] = n;
        }
        BoardCount = count;
    }

    static int32_t Set(const std::string& target, const std::string& item, const std::string& value)
    {
        return InternalSetParamStruct_str(target, item, value);
    }

    // A get whose caller's buffer held input.
    static std::string Get(const std::string& target, const std::string& item, int32_t& rc,
                           const std::string& input = std::string())
    {
        std::string result = input;
        rc = InternalGetParamStruct_str(target, item, result);
        return result;
    }
};
