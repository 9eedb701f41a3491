/*
 * Runs the declared I2C tests of a board's base and connector part and has their outcome written
 * as check documents. The entry point empties a part's test list in the board's check record,
 * loads the declarations into it, runs them and then calls the writer, so that order has to stay.
 * A test runs its steps in sequence and folds their codes into one. Base tests named as
 * potentiometer tests take another path, because an expander has to be switched before and after
 * each transfer.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "HardwareChecks.h"
#include "HwCheckDeclarations.h"
#include "HwCheckDocuments.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "I2C_SPI.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "orvan_i2c.h"

#include <algorithm>
#include <strings.h>

namespace {

// The expanders that select the potentiometers of the dACC inputs: one
// PCA9535 per channel (pins = channel) on bus 10; bits 12 and 13 of its
// output port select the channel's potentiometer.
constexpr uint32_t kPotiExpanderBus = 0x4000000;
constexpr uint16_t kPotiSelectBits = 0x3000;
// Room the procedure keeps for the channels' saved port values.
constexpr int kPotiChannels = 10;
constexpr char kPotiTestPrefix[] = "CMR Poti dACC";

// The compared length leaves out the literal's closing zero, so this is a prefix match that
// ignores letter case: "cmr poti dacc 3" counts as a potentiometer test.
bool IsPotiTest(const I2CTest& test)
{
    return strncasecmp(test.name.c_str(), kPotiTestPrefix, sizeof kPotiTestPrefix - 1) == 0;
}

// The code of the last failed operation of a sequence, or 0.
void KeepLastFailure(int32_t& result, int32_t rc)
{
    // A success never clears an earlier failure, and a later failure replaces it: the codes 0, -5,
    // 0 give -5, while -5, 0, -7 give -7.
    if (rc != 0)
        result = rc;
}

// Runs the potentiometer tests that start at index first, one per channel
// of the board; answers the index the walk goes on with.
size_t RunPotiTests(int board, std::vector<I2CTest>& tests, size_t first)
{
    ORVAN_LOG_SCOPE("I2CCheck_S", "");
    I2CTest& trigger = tests[first];
    // A potentiometer test is a single transfer. Answering first + 1 lets the walk in RunBaseTests
    // go on with the test after this one.
    if (trigger.steps.size() != 1) {
        trigger.result = ERR_INTERNAL_ERROR;
        return first + 1;
    }
    // A step that declares a response is passed over and its step result stays as loaded, just as
    // in I2CTest::Step::execute.
    if (trigger.steps[0].response != 0)
        return first + 1;
    // A negative code is logged as a warning and the run goes on. A positive one fails this test
    // alone; the walk then tries again with the next potentiometer test as the trigger.
    const int32_t selected = I2C_SetChnClkSource(board, kPotiExpanderBus);
    if (selected < 0) {
        ORVAN_LOG(LOG_LEVEL_WARNING, ErrorConstantToString(selected));
    } else if (selected > 0) {
        ORVAN_LOG(LOG_LEVEL_ERROR, ErrorConstantToString(selected));
        trigger.steps[0].result = selected;
        trigger.combine();
        return first + 1;
    }

    const int aiChannels = static_cast<int>(RecordChannelCount(BoardProps[board], KIND_AI));
    const int left = static_cast<int>(tests.size() - first);
    // The smallest of the three bounds keeps h inside saved and inside the test list. With 8 AI
    // channels and 9 tests left it is 8, so the ninth test goes back to the ordinary walk.
    const int channels = std::min({aiChannels, kPotiChannels, left});
    if (aiChannels > kPotiChannels && left > kPotiChannels)
        ORVAN_LOG(LOG_LEVEL_WARNING, "Potentiometer tests of channels beyond the tenth are not run");
    uint16_t saved[kPotiChannels] = {};
    // Deselects the potentiometers of all these channels before the first test selects one. The
    // port value read here is the base for the later writes, so it has to be kept: 0x3F0F is
    // written back as 0x0F0F.
    for (int h = 0; h < channels; ++h) {
        const uint8_t pins = static_cast<uint8_t>(h);
        i2c_generic::PCA9535::GetPCA9535InputPort(board, pins, kPotiExpanderBus, &saved[h]);
        i2c_generic::PCA9535::SetPCA9535OutputPort(board, pins, kPotiExpanderBus,
                                                  static_cast<uint16_t>(saved[h] & ~kPotiSelectBits));
    }

    size_t next = first;
    size_t consumed = first;
    bool any = false;
    // Tests are taken by their position, not by name, so the declarations must list one test per
    // channel, one after another in channel order.
    for (int h = 0; h < channels && next < tests.size(); ++h) {
        I2CTest& test = tests[next];
        if (test.steps.size() != 1) {
            test.result = ERR_INTERNAL_ERROR;
            continue;
        }
        const uint8_t pins = static_cast<uint8_t>(h);
        I2CTest::Step& step = test.steps[0];
        int32_t result = 0;
        // Selects this channel's potentiometer, for example 0x0F0F | 0x3000 = 0x3F0F. The calls
        // that follow run even after a failure, so the transfer still gets its closing byte with
        // the stop.
        KeepLastFailure(result, i2c_generic::PCA9535::SetPCA9535OutputPort(
                                    board, pins, kPotiExpanderBus, static_cast<uint16_t>(saved[h] | kPotiSelectBits)));
        // The expander write above names a bus of its own, so the bus of the test has to be
        // selected after it.
        KeepLastFailure(result, I2C_SetChnClkSource(board, static_cast<uint32_t>(step.sclSource)));
        KeepLastFailure(result, VantI2C_WriteStartNoStop(board, static_cast<uint32_t>(step.address) & 0xFF));
        KeepLastFailure(result, VantI2C_WriteNoStartStop(board, static_cast<uint32_t>(step.command) & 0xFF));
        step.result = result;
        test.combine();
        // Deselects the channel whatever the test gave, so that the next channel's command does
        // not reach this potentiometer too. The code of this write does not enter the result.
        i2c_generic::PCA9535::SetPCA9535OutputPort(board, pins, kPotiExpanderBus,
                                                  static_cast<uint16_t>(saved[h] & ~kPotiSelectBits));
        consumed = next;
        any = true;
        ++next;
    }
    // The answer is always beyond first, which keeps the caller's loop moving. Eight tests run
    // from index 0 leave consumed at 7 and answer 8.
    return any ? consumed + 1 : first + 1;
}

void RunBaseTests(int board, std::vector<I2CTest>& tests)
{
    size_t i = 0;
    while (i < tests.size()) {
        if (IsPotiTest(tests[i])) {
            i = RunPotiTests(board, tests, i);
        } else {
            tests[i].execute(board);
            ++i;
        }
    }
}

} // namespace

// Writes result only when a transfer was tried or the command length is not supported. The two
// early returns leave it as it was, and since a loaded step starts with an error code, a step that
// did not run counts as failed.
void I2CTest::Step::execute(int board)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int board_no = %d,", board);
        args.AppendFormat(" int I2C_addr = 0x%08.8X,", static_cast<unsigned>(address));
        args.AppendFormat(" int I2C_cmd = 0x%08.8X,", static_cast<unsigned>(command));
        args.AppendFormat(" int I2C_cmdlen = %d,", commandLength);
        args.AppendFormat(" int I2C_resp = 0x%08.8X,", static_cast<unsigned>(response));
        args.AppendFormat(" int I2C_scl = 0x%08.8X,", static_cast<unsigned>(sclSource));
    }
    ORVAN_LOG_SCOPE("I2CTest::Step::execute", args.c_str());
    if (response != 0) {
        ORVAN_LOG(LOG_LEVEL_WARNING, "Checking for I2C response match not implemented");
        return;
    }
    if (I2C_SetChnClkSource(board, static_cast<uint32_t>(sclSource)) != 0) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "I2C clock source selection failed");
        return;
    }
    const uint32_t addressByte = static_cast<uint32_t>(address) & 0xFF;
    // The length counts the hex digits of the command text, so 2 means one byte and 4 means two.
    if (commandLength == 2) {
        const int32_t first = VantI2C_WriteStartNoStop(board, addressByte);
        const int32_t last = VantI2C_WriteNoStartStop(board, static_cast<uint32_t>(command) & 0xFF);
        result = last != 0 ? last : first;
    } else if (commandLength == 4) {
        // The high byte goes out first: 0x1234 is sent as 0x12 and then 0x34, the last one with
        // the stop.
        const int32_t first = VantI2C_WriteStartNoStop(board, addressByte);
        const int32_t middle = VantI2C_WriteNoStartNoStop(board, (static_cast<uint32_t>(command) >> 8) & 0xFF);
        const int32_t last = VantI2C_WriteNoStartStop(board, static_cast<uint32_t>(command) & 0xFF);
        // The latest failing write gives the code, so an error on the address shows only when the
        // bytes after it went through.
        result = last != 0 ? last : middle != 0 ? middle : first;
    } else {
        ORVAN_LOG(LOG_LEVEL_ERROR, "I2C command length not supported");
        result = ERR_INTERNAL_ERROR;
    }
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        char text[80];
        FormatString(text, sizeof text, "I2C test step result int I2CTest_result = %d,", result);
        ORVAN_LOG(LOG_LEVEL_DEBUG, text);
    }
}

void I2CTest::execute(int board)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int board_no = %d,", board);
        args.AppendFormat(" std::string I2C_name = '%s',", name.c_str());
    }
    ORVAN_LOG_SCOPE("I2CTest::execute", args.c_str());
    for (Step& step : steps) {
        step.execute(board);
        if (step.result != 0) {
            ORVAN_LOG(LOG_LEVEL_ERROR, "Stop test sequence since this step has failed");
            break;
        }
    }
    combine();
}

// An empty test keeps the result it had. Steps that a stopped sequence did not reach take part
// with the code they were loaded with.
void I2CTest::combine()
{
    ORVAN_LOG_SCOPE("I2CTest::combine", "");
    if (steps.empty()) {
        ORVAN_LOG(LOG_LEVEL_WARNING, "No test steps");
        return;
    }
    int32_t greatest = steps.front().result;
    int32_t smallest = steps.front().result;
    for (const Step& step : steps) {
        greatest = std::max(greatest, step.result);
        smallest = std::min(smallest, step.result);
    }
    // A positive code wins over negative ones, otherwise the most negative one is taken: 0, -5, 3
    // give 3, and 0, -5, -7 give -7. Zero needs all steps at zero.
    result = greatest > 0 ? greatest : smallest;
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        char text[80];
        FormatString(text, sizeof text, "I2C test result int I2CTest_result = %d,", result);
        ORVAN_LOG(LOG_LEVEL_DEBUG, text);
    }
}

// Answers ERR_NONE even when tests fail; their outcome is in the records and documents. The value
// argument is only logged.
int32_t I2CCheck_S(int board, int partIndex, const std::string& part, const std::string& value)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int BrdNo = %d,", board);
        args.AppendFormat(" int TargetNo = %d,", partIndex);
        args.AppendFormat(" std::string Target = '%s',", part.c_str());
        args.AppendFormat(" std::string Val = '%s',", value.c_str());
    }
    ORVAN_LOG_SCOPE("I2CCheck_S", args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    const CheckPart which = ClassifyCheckPart(part);
    if (which == CheckPart::Unknown)
        return ERR_TARGET_UNKNOWN;
    std::vector<int> boards;
    ExpandIndexList(&boards, board, 0);
    for (const int b : boards) {
        HwCheckBoardRecord* record = GetHwCheckRecord(b);
        if (!record)
            continue;
        if (which != CheckPart::Con) {
            // Emptied before loading, so that a part without declarations is not documented with
            // the tests of an earlier run.
            record->baseTests.clear();
            LoadBaseTestDefinitions(static_cast<unsigned>(b), "I2C");
            RunBaseTests(b, record->baseTests);
            GenerateResultXML_I2C(b, 0, "Base");
        }
        if (which != CheckPart::Base) {
            record->conTests.clear();
            // Connector tests are executed directly; the potentiometer path is for the base list
            // alone.
            LoadConTestDefinitions(static_cast<unsigned>(b), "I2C");
            for (I2CTest& test : record->conTests)
                test.execute(b);
            GenerateResultXML_I2C(b, 0, "Con");
        }
    }
    return ERR_NONE;
}
