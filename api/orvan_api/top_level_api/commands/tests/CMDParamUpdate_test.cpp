// The parameter-update commands that run other update commands: the order
// in which they run them, and how the results of the steps are merged. The
// channel updates all answer 100011 on this build, so the merge of id 18
// shows only once they differ.

#include "CMDParamUpdate.h"

#include "ApiErrorCodes.h"
#include "CMDFunctions.h"
#include "CommandIds.h"
#include "orvan_board_prop.h"

#include "../../../tests/unit_support/memory_log.h"
#include "../../../tests/unit_support/simulated_boards.h"
#include "../../tests/board_traffic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

// Board 0 simulated and open; the records of the dispatcher show which
// commands ran, in order.
class ParamUpdateOrderTest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        SimulatedBoardsTest::SetUp();
        MarkOpen(0);
    }

    // "id/value" of every command the dispatcher ran, from its records.
    static std::vector<std::string> Dispatched(const DevLogCapture& log)
    {
        static const std::regex call(
            "^InternalSetParam_i32\\( int nBoardNo = 0, .* \\(0x([0-9A-F]{8})\\),  int nVal = (-?[0-9]+),\\)$");
        std::vector<std::string> commands;
        for (const auto& record : log.records()) {
            std::smatch match;
            if (std::regex_match(record.head, match, call))
                commands.push_back(std::to_string(std::stoul(match[1].str(), nullptr, 16)) + "/" + match[2].str());
        }
        return commands;
    }
};

TEST_F(ParamUpdateOrderTest, UpdateAllRunsTheChannelsFirstThenTheAcquisition)
{
    DevLogCapture log(LOG_FUNC_CALLS);
    Set(0, CMD_UPDATE_PARAM_ALL, 0);
    // 18: AI, analog reference, counter, digital input, board counter, CAN,
    // UART for all channels; 17: acquisition (which runs the multiplexer
    // itself), multiplexer, internal signals 0 and 1.
    EXPECT_THAT(Dispatched(log), ElementsAre("16/0", "18/0", "23/100000", "51/100000", "24/100000", "25/100000",
                                             "26/100000", "27/100000", "82/100000", "17/0", "19/0", "20/0", "20/0",
                                             "21/0", "22/0"));
}

TEST_F(ParamUpdateOrderTest, TheFirstErrorOfTheAcquisitionUpdatesSticks)
{
    // The steps' results differ, so that the first error and the last one
    // are not the same: a running acquisition refuses the acquisition update
    // (100015), a board
    // without an "ADCFeatures" table has no converter mode for its rate
    // (100010), and a board without a scan layout gets no ring (1025).
    const struct {
        const char* what;
        uint32_t command;
        bool running, routingChanged, acquisitionChanged, intSig1Changed;
        int32_t result;
    } cases[] = {
        {"17: refused acquisition, then routing", CMD_UPDATE_PARAM_ACQ_ALL, true, true, false, false,
         ERR_COMMAND_NOT_ALLOWED},
        {"17: no ring, then internal signal 1", CMD_UPDATE_PARAM_ACQ_ALL, false, false, false, true,
         ERR_DMA_CANNOT_START},
        {"19: ADC control without converter mode, then no ring", CMD_UPDATE_PARAM_ACQ, false, false, true, false,
         ERR_INTERNAL_ERROR},
        {"16: channels answer, then the refused acquisition", CMD_UPDATE_PARAM_ALL, true, false, false, false,
         ERR_COMMAND_NOT_ALLOWED},
    };
    for (const auto& c : cases) {
        BOARD_PROP& record = BoardProps[0];
        record.acqRunning = c.running ? 1 : 0;
        record.SigRouteChanged = c.routingChanged ? 1 : 0;
        record.AcqPropChanged = c.acquisitionChanged ? 1 : 0;
        record.IntSigChanged[1] = c.intSig1Changed ? 1 : 0;
        EXPECT_EQ(Set(0, c.command, 0), c.result) << c.what;
    }
}

TEST_F(ParamUpdateOrderTest, TheAcquisitionUpdatesLogEachFailedStep)
{
    BoardProps[0].acqRunning = 1;
    BoardProps[0].SigRouteChanged = 1;
    // The IRIG routing register does not read: the multiplexer update fails.
    BoardTraffic traffic;
    BoardTraffic::State().failReadAt = 0xE0;
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_ACQ_ALL, 0), ERR_COMMAND_NOT_ALLOWED);
    std::vector<std::string> failures;
    for (const auto& record : log.records())
        if (record.head == "CmdUpdateParamAcqAll( int nBoardNo = 0,)")
            failures.push_back(record.level + " " + record.message);
    EXPECT_THAT(failures, ElementsAre(std::string("*E* ") + ErrorConstantToString(ERR_COMMAND_NOT_ALLOWED),
                                      std::string("*E* ") + ErrorConstantToString(ERR_INTERNAL_ERROR)));
}

} // namespace
