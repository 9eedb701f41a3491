#pragma once
// Unit-test fixture: the simulated boards of SimulatedBoardsTest with the
// recording back end and fake clocks of board_traffic.h installed for each
// test.

#include "../../tests/unit_support/simulated_boards.h"
#include "board_traffic.h"

#include <cstring>
#include <memory>

class BoardTrafficTest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        SimulatedBoardsTest::SetUp();
        m_traffic = std::make_unique<BoardTraffic>();
    }
    void TearDown() override
    {
        m_traffic.reset();
        SimulatedBoardsTest::TearDown();
    }

    // Gives the record the board name that the model choices read.
    static void SetBoardName(BOARD_PROP& record, const char* name)
    {
        std::memset(record.identity.boardName, 0, sizeof record.identity.boardName);
        std::strncpy(record.identity.boardName, name, sizeof record.identity.boardName - 1);
    }

private:
    std::unique_ptr<BoardTraffic> m_traffic;
};
