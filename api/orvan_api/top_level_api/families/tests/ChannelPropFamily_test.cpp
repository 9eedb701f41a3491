// The handlers that every channel family with a descriptor shares, reached
// through each family's item table: the refusal of a channel beyond the
// family's records, the family targets' channel counts, and the error record
// of a setter whose property is missing, which names the family's source file
// and setter rather than the shared code.

#include "../../../log/tests/log_test_folder.h"
#include "../../../tests/unit_support/board_records.h"

#include "ApiErrorCodes.h"
#include "orvan_board_prop.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// The board helpers of the record fixture, for a fixture of the log's.
struct Boards : BoardRecordsTest {
    using BoardRecordsTest::Get;
    using BoardRecordsTest::Reset;
    using BoardRecordsTest::Set;
    using BoardRecordsTest::SetBoards;
};

class ChannelFamilyTest : public BoardRecordsTest {};

} // namespace

// Every family holds fewer records than a board may count channels; the
// grammar and the expansion pass such a channel, the family's handlers refuse
// it with the family's code.
TEST_F(ChannelFamilyTest, AChannelBeyondTheRecordsGetsTheFamilyCode)
{
    const struct {
        BoardChannelKind kind;
        const char* target;
        const char* item;
        const char* scanTarget; // every channel of the family, for its scan descriptor; or null
        int32_t code;
    } cases[] = {
        {KIND_CNT, "BoardId0/CNT8", "used", "BoardId0/CNTall", ERR_CNT_CHANNEL_NOT_VALID},
        {KIND_BOARDCNT, "BoardId0/BoardCNT1", "reset", "BoardId0/BoardCNTall", ERR_BOARDCNT_CHANNEL_NOT_VALID},
        {KIND_DI, "BoardId0/Discret64", "direction", "BoardId0/Discretall", ERR_DI_CHANNEL_NOT_VALID},
        {KIND_CAN, "BoardId0/CAN4", "termination", nullptr, ERR_CAN_CHANNEL_NOT_VALID},
        // The UART channels answer with the CAN ports' code.
        {KIND_UART, "BoardId0/uart4", "SyncCounter", nullptr, ERR_CAN_CHANNEL_NOT_VALID},
        {KIND_AREF, "BoardId0/ARef16", "mode", nullptr, ERR_AREF_CHANNEL_NOT_VALID},
    };
    for (const auto& c : cases) {
        SetBoards(1, {{c.kind, 70}});
        int32_t rc = 0;
        Get(c.target, c.item, rc);
        EXPECT_EQ(rc, c.code) << c.target;
        EXPECT_EQ(Set(c.target, c.item, "1"), c.code) << c.target;
        if (c.scanTarget) {
            Get(c.scanTarget, "scandescriptor", rc);
            EXPECT_EQ(rc, c.code) << c.scanTarget;
        }
    }
}

TEST_F(ChannelFamilyTest, EachFamilyTargetCountsItsOwnKind)
{
    SetBoards(1, {{KIND_AI, 3}, {KIND_CNT, 5}, {KIND_DI, 7}, {KIND_CAN, 2}, {KIND_BOARDCNT, 1}});
    const struct {
        const char* target;
        const char* count;
    } cases[] = {
        {"BoardId0/AI", "3"}, {"BoardId0/CNT", "5"}, {"BoardId0/Discret", "7"},
        {"BoardId0/CAN", "2"}, {"BoardId0/BoardCNT", "1"},
    };
    for (const auto& c : cases) {
        int32_t rc = -1;
        EXPECT_EQ(Get(c.target, "channels", rc), c.count) << c.target;
        EXPECT_EQ(rc, ERR_NONE) << c.target;
    }
}

class ChannelFamilyLogTest : public LogFolderTest {
protected:
    void TearDown() override
    {
        Boards::Reset();
        LogFolderTest::TearDown();
    }
};

// The record names the file that holds the family's handlers (the board
// counter's are the counters') and the setter, with the family's text.
TEST_F(ChannelFamilyLogTest, AMissingPropertyIsLoggedUnderTheFamilysFileAndSetter)
{
    const struct {
        const char* target;
        const char* item;
        const char* value;
        const char* record; // source tag, setter and message of the error record
    } cases[] = {
        {"BoardId0/CNT0", "inverted_z", "True", "ChannelPropCnt.cpp SetChannelPropCntInvertedZ Mode not found"},
        {"BoardId0/BoardCNT0", "filter_a", "1.5", "ChannelPropCnt.cpp SetChannelPropBdCntFilterA Mode not found"},
        {"BoardId0/Discret1", "direction", "input", "ChannelPropDi.cpp SetChannelPropDiDirection Mode not found"},
        {"BoardId0/CAN1", "baudrate", "500000", "ChannelPropCAN.cpp SetChannelPropCANBaudRate Property not found"},
        {"BoardId0/uart1", "SyncCounter", "none",
         "ChannelPropUART.cpp SetChannelPropUARTSyncCounter Property not found"},
        {"BoardId0/uart0", "gga_updaterate", "1",
         "ChannelPropUART.cpp SetChannelPropUARTNMEMsgUpdateRate Property not found"},
    };
    for (const auto& c : cases) {
        Boards::SetBoards(1, {{KIND_CNT, 2}, {KIND_BOARDCNT, 1}, {KIND_DI, 2}, {KIND_CAN, 2}, {KIND_UART, 2}});
        LogStartup();
        LogSetDevLogFile("dev.log");
        EXPECT_EQ(Boards::Set(c.target, c.item, c.value), ERR_INTERNAL_ERROR) << c.target << " " << c.item;
        LogShutdown();
        const std::string log = Read(logFolder / "dev.log");
        std::smatch found;
        const std::regex record(R"(\) +(\S+)\(\d+\) +\*E\* (\w+)\([^\n]*\):\n {75}([^\r]*)\r\n)");
        std::string seen;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), record); it != std::sregex_iterator(); ++it) {
            const std::string text = (*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str();
            if (text.find("SetChannelProp") != std::string::npos)
                seen = text;
        }
        EXPECT_EQ(seen, c.record) << c.target << " " << c.item;
    }
}
