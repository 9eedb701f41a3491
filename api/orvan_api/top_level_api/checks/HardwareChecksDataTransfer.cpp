/*
 * Runs two kinds of board test through the same cycle of SetConfig, Setup and Run. The
 * data-transfer test does its work in Setup, where it keeps an idle board's configuration text;
 * its Run just counts. The I2C test selects a bus through the clock source call, sends the
 * configured control text and passes step codes to Note, which condenses them into one first error
 * and one first warning. Without a configuration of the matching kind, the data-transfer Setup and
 * the I2C Run return ERR_INTERNAL_ERROR before they reach the board.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "HardwareChecksDataTransfer.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "NestedCalls.h"
#include "ChannelExpanders.h"
#include "CheckBoardCalls.h"
#include "CommandIds.h"
#include "logging.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace hwtest {

namespace {

// Whether text contains part, letter case ignored.
bool ContainsNoCase(const std::string& text, const char* part)
{
    const std::string needle(part);
    const auto found = std::search(text.begin(), text.end(), needle.begin(), needle.end(), [](char a, char b) {
        // std::tolower is undefined for negative values other than EOF, so a char above 0x7F has
        // to become unsigned first.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return found != text.end();
}

// The bus of the channel port expanders as the bus command reads it.
constexpr char kPotiBusText[] = "04000000";

} // namespace

// --- data transfer -----------------------------------------------------------

void DataTransferTest::SetConfig(std::shared_ptr<IfTestConfig> config)
{
    // The cast gives null for a configuration of another kind. That null replaces an earlier
    // configuration, and Setup then refuses to work.
    m_config = std::dynamic_pointer_cast<DataTransferConfig>(config);
}

int DataTransferTest::Setup(int board)
{
    if (!m_config)
        return ERR_INTERNAL_ERROR;
    if (ContainsNoCase(m_config->GetName(), "SRAM"))
        SRAM_Setup(board);
    return ERR_NONE;
}

int DataTransferTest::Run(int)
{
    ++m_runCount;
    return ERR_NONE;
}

int32_t DataTransferTest::SRAM_Setup(int board)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int BoardNo = %d,", board);
    ORVAN_LOG_SCOPE("hwtest::DataTransferTest::SRAM_Setup", args.c_str());
    // Starts at -1 so that a read that leaves the value untouched is not mistaken for state 0,
    // which means idle below.
    int32_t state = -1;
    const int32_t rc = nested::GetParam_i32(board, CMD_ACQ_STATE, &state);
    ORVAN_LOG_RESULT(rc);
    // Codes above 0 are errors and codes below 0 are warnings, so a state read with a warning
    // still counts.
    if (rc <= 0 && state == 0) {
        // The saved text changes only when the read gave a configuration.
        std::string config;
        const int32_t read = nested::GetParamStruct_str("BoardID" + std::to_string(board), "Config", config);
        ORVAN_LOG_RESULT(read);
        if (read <= 0)
            m_savedConfig = std::move(config);
    }
    return rc;
}

// --- I2C ---------------------------------------------------------------------

void I2CTest::SetConfig(std::shared_ptr<IfTestConfig> config)
{
    m_config = std::dynamic_pointer_cast<I2CTestConfig>(config);
}

int I2CTest::Setup(int) { return ERR_NONE; }

void I2CTest::Note(int32_t code)
{
    // The codes -3, 5, 7, -2 in this order leave 5 as the first error and -3 as the first warning.
    if (code > 0 && m_firstError == 0)
        m_firstError = code;
    else if (code < 0 && m_firstWarning == 0)
        m_firstWarning = code;
}

int I2CTest::Run(int board)
{
    if (!m_config)
        return ERR_INTERNAL_ERROR;
    m_firstError = 0;
    const int32_t result =
        ContainsNoCase(m_config->GetName(), "CMR Poti dACC") ? TestCMRPoti(board) : TestEEPROM(board);
    PublishResult(board, result);
    return result;
}

int32_t I2CTest::TestCMRPoti(int board)
{
    // The port expanders sit on this bus, so it is selected before their outputs are read.
    int32_t result = check_board_calls::SetClkSource(board, 0, kPotiBusText);
    Note(result);
    const int expanders = ChannelPortExpanderCount(board);
    uint16_t saved[kMaxPotiExpanders] = {};
    ReadAndDeselectPotiExpanders(board, expanders, saved);
    const std::string scl = m_config->GetSCLSource();
    for (int i = 0; i < expanders; ++i) {
        // The entry in saved goes into both the select and the deselect write of its expander. The
        // deselect ends the pass, so the control text is sent with one expander selected at a
        // time.
        Note(WritePotiSelect(board, i, saved[i], true));
        Note(check_board_calls::SetClkSource(board, 0, scl.c_str()));
        result = check_board_calls::SetCtrlByteStop(board, 0, m_config->GetControlText().c_str());
        Note(result);
        WritePotiSelect(board, i, saved[i], false);
    }
    return result;
}

int32_t I2CTest::TestEEPROM(int board)
{
    Note(check_board_calls::SetClkSource(board, 0, m_config->GetSCLSource().c_str()));
    const int32_t result = check_board_calls::SetCtrlByteStop(board, 0, m_config->GetControlText().c_str());
    Note(result);
    return result;
}

void I2CTest::PublishResult(int board, int32_t result)
{
    // Publishing is optional: without a document Run still returns the result to its caller.
    // m_config is not tested here because Run has done so.
    if (!HardwareCheckDocument::Exists())
        return;
    HardwareCheckDocument::Instance().PublishTestResult(
        board, std::make_shared<DefaultResultData>(m_config->GetTarget(), m_config->GetName(), result, m_firstError,
                                                   m_firstWarning));
}

} // namespace hwtest
