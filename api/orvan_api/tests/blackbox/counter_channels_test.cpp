// The counters and board counters of the demo boards as a client sees them:
// opening a board resets every counter to its default mode and applies the
// board's default configuration, and no counter item of it fails.

#include "simulated_system.h"

#include <chrono>
#include <iterator>
#include <thread>

#include <string>
#include <vector>

namespace {

class DemoCountersTest : public DemoSystemTest {
protected:
    void ExpectItem(const std::string& target, const char* item, const char* text)
    {
        int rc = -1;
        EXPECT_EQ(Get(target, item, rc), text) << target << " " << item;
        EXPECT_EQ(rc, 0) << target << " " << item;
    }
};

// The counters each demo board has (every board has one board counter).
constexpr int kDemoCounters[] = {0, 0, 0, 0, 8, 0, 0};

} // namespace

TEST_F(DemoCountersTest, EveryDemoCounterTakesItsDefaultConfiguration)
{
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    for (int b = 0; b < static_cast<int>(std::size(kDemoCounters)); ++b) {
        SCOPED_TRACE(b);
        const std::string board = "BoardId" + std::to_string(b);
        const int opened = api.VantSetParam_i32(b, kOpenBoard, 0);
        int rc = -1;
        const std::string results = Get(board, "configresult", rc);
        ASSERT_EQ(rc, 0);
        // The demo configuration asks for every item's result: each counter
        // element lists its items, none of them failed. Without a default
        // document (400002: an item of another family could not be read) the
        // answer is the result of building it, with the same elements.
        std::vector<std::string> counters{"BoardCNT0"};
        for (int c = 0; c < kDemoCounters[b]; ++c)
            counters.push_back("CNT" + std::to_string(c));
        for (const std::string& name : counters) {
            const size_t from = results.find("<" + name + ">");
            const size_t to = results.find("</" + name + ">");
            ASSERT_NE(from, std::string::npos) << name << " " << results;
            ASSERT_NE(to, std::string::npos) << name;
            const std::string items = results.substr(from, to - from);
            EXPECT_NE(items.find("<Mode>OK</Mode>"), std::string::npos) << items;
            EXPECT_NE(items.find("<Used>OK</Used>"), std::string::npos) << items;
            EXPECT_EQ(items.find("Error"), std::string::npos) << items;
        }

        EXPECT_EQ(Get(board + "/CNT", "channels", rc), std::to_string(kDemoCounters[b]));
        if (opened == 400002)
            continue;  // nothing was applied
        for (int c = 0; c < kDemoCounters[b]; ++c) {
            const std::string counter = board + "/CNT" + std::to_string(c);
            ExpectItem(counter, "mode", "Events");
            ExpectItem(counter, "used", "False");
            ExpectItem(counter, "usedsub", "False");
            // The default mode's defaults: input A from the counter's own
            // input, the levels of the board's listing; a setting the mode
            // does not use is marked unused.
            ExpectItem(counter, "source_a", "Input_A");
            ExpectItem(counter, "inverted_a", "False");
            ExpectItem(counter, "threshold", "1.5");
            ExpectItem(counter, "retrigger", "0.5");
            ExpectItem(counter, "source_b", "PARAM_NOT_USED");
            EXPECT_EQ(api.VantSetParamStruct_str(counter.c_str(), "encodermode", "X4"), -133510);
        }
        const std::string boardCounter = board + "/BoardCNT0";
        ExpectItem(boardCounter, "countermode", "Events");
        ExpectItem(boardCounter, "used", "False");
        ExpectItem(boardCounter, "usedsub", "False");
        // A setting the mode does not use is refused with its warning.
        EXPECT_EQ(api.VantSetParamStruct_str(boardCounter.c_str(), "countdown", "True"), -162010);
        EXPECT_EQ(api.VantSetParamStruct_str(boardCounter.c_str(), "used", "True"), 0);
        ExpectItem(boardCounter, "used", "True");
        // The sub-counter takes the modes and sources the board's listing
        // offers (the acquisition plug-in's edge separation with the
        // automatic source among them) and refuses another with its code.
        EXPECT_EQ(api.VantSetParamStruct_str(boardCounter.c_str(), "modesub", "TwoPulseEdgeSep"), 0);
        ExpectItem(boardCounter, "modesub", "TwoPulseEdgeSep");
        EXPECT_EQ(api.VantSetParamStruct_str(boardCounter.c_str(), "inputsub", "Auto"), 0);
        ExpectItem(boardCounter, "inputsub", "Auto");
        EXPECT_EQ(api.VantSetParamStruct_str(boardCounter.c_str(), "modesub", "Encoder"), 163712);
        ExpectItem(boardCounter, "modesub", "TwoPulseEdgeSep");
        EXPECT_EQ(api.VantSetParamStruct_str(boardCounter.c_str(), "inputsub", "Input_A"), 163812);
        ExpectItem(boardCounter, "inputsub", "Auto");
    }
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// The demo counter board acquires its counters once they are in use and the
// counter update has put them into the board's buffer configuration.
TEST_F(DemoCountersTest, CounterBoardDeliversCounterSamplesAfterTheCounterUpdate)
{
    constexpr int kCounterBoard = 4;
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    ASSERT_EQ(api.VantSetParam_i32(kCounterBoard, kOpenBoard, 0), 0);
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId4/CNTAll", "Used", "True"), 0);
    ASSERT_EQ(api.VantSetParam_i32(kCounterBoard, kUpdateCounters, 100000), 0);
    // The open leaves the ring's block size to the client.
    ASSERT_EQ(api.VantSetParam_i32(kCounterBoard, kBlockSize, 100), 0);
    ASSERT_EQ(api.VantSetParam_i32(kCounterBoard, kUpdateAcquisition, 0), 0);
    int scanSize = 0;
    ASSERT_EQ(api.VantGetParam_i32(kCounterBoard, kOneScanSize, &scanSize), 0);
    EXPECT_GE(scanSize, 8 * 4) << "eight counters of four bytes";
    ASSERT_EQ(api.VantSetParam_i32(kCounterBoard, kStartAcquisition, 0), 0);
    int available = 0;
    for (int attempt = 0; attempt < 200 && available == 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(api.VantGetParam_i32(kCounterBoard, kAvailableSamples, &available), 0);
    }
    EXPECT_GT(available, 0);
    EXPECT_LE(api.VantSetParam_i32(kCounterBoard, kStopAcquisition, 0), 0);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}
