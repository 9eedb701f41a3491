/*
 * Turns the trim values of a board's calibration XML into I2C writes, and passes the other
 * calibration commands on to the reference, self-calibration and LED code. The two trim commands
 * find the board's model row and switch on its kind; the chosen family routine expands the channel
 * selection into a list, reads the trim nodes and programs the channels in turn. What a caller
 * learns of a failure depends on the family: the power routine merges its results, while others
 * send most of theirs to the log only. The reference commands share refMode and refValue in the
 * board record.
 */
#include "CMDCalibration.h"

#include "ApiErrorCodes.h"
#include "CMDFunctions.h"
#include "CMDSupport.h"
#include "ChannelPropARef.h"
#include "ChannelPropAi.h"
#include "CommandIds.h"
#include "I2C_SPI.h"
#include "IntCal.h"
#include "ParamUpdateChannelARef.h"
#include "SelfCal.h"
#include "XMLSupport.h"
#include "idled.h"
#include "logging.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "uni_convert.h"

#include <cstring>

#include <string>
#include <vector>

// The handlers' records name the command dispatcher's file, as they did
// before the handlers moved to files of their own.
namespace { [[maybe_unused]] const char* const s_SourceTag = "CMDFunctions.cpp"; }

using namespace cmd_support;

// Writes its own call record instead of using LogHandlerCall, so that the value appears as ledcol
// and the command id stays out.
int32_t CmdIDLEDBoard_On(int board, int /*commandId*/, int value)
{
    LogArgBuffer args;
    if (ArgsWanted()) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int ledcol = %d,", value);
    }
    ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, "CmdIDLEDBoard_On", args.c_str(), "Call");
    return idled_board::UpdateIDLed(board, static_cast<uint32_t>(value));
}

int32_t CmdIDLEDBoard_Off(int board, int commandId, int value)
{
    LogHandlerCall("CmdIDLEDBoard_Off", board, commandId, value);
    // Off is the same update with 0; the value passed in reaches only the log.
    return idled_board::UpdateIDLed(board, 0);
}

// --- Calibration trims --------------------------------------------------------

namespace {

// The model row of the board's property-document name. The model names
// carry the channel count and connector panel after the family name: the
// row is the family's whatever follows.
const board_model::Row& DocumentModel(int board)
{
    return *board_model::Find(Manager().getBoard(board)->getBoardName());
}

// Three of the trim routines ask this before they touch a calibration node, and answer
// ERR_INTERNAL_ERROR when the document is not loaded.
bool HasBaseE2Prom(int board) { return static_cast<bool>(BoardObject(board)->getBaseE2PromXML().document); }

// The path is relative to the channel's node: "CMR/ID0" goes to the child CMR and then to its
// child ID0. A missing step gives a null node, which callers can test like a bool.
pugi::xml_node CalValueNode(const pugi::xml_node& channelNode, const char* path)
{
    return channelNode.first_element_by_path(path);
}

// The parse's success is not looked at: value starts as the fallback, which ParseInt also
// receives, so callers get a number to write and no error code.
int32_t CalInt(const pugi::xml_node& node, int32_t fallback)
{
    int32_t value = fallback;
    uni::ParseInt(xpugi::node_text(node), value, fallback);
    return value;
}

// A nibble of the power boards' trims: empty text 7; above 15 or below 0
// clamped with the warning; unreadable text 0 with 771.
int32_t ParseNibble(const pugi::xml_node& node, int32_t warning, uint32_t& nibble)
{
    const std::string text = xpugi::node_text(node);
    // Tested ahead of the parse, so a blank trim gives 7 without an error or a warning.
    if (text.empty()) {
        nibble = 7;
        return ERR_NONE;
    }
    int32_t value = 0;
    if (!uni::ParseInt(text, value, 0)) {
        nibble = 0;
        return ERR_INVALID_VALUE;
    }
    // The expander has four bits per trim, so "20" becomes 15 and "-3" becomes 0, both with the
    // caller's warning, while "9" passes as it is.
    if (value > 15) {
        nibble = 15;
        return warning;
    }
    if (value < 0) {
        nibble = 0;
        return warning;
    }
    nibble = static_cast<uint32_t>(value);
    return ERR_NONE;
}

// The bus argument and the device addresses that OrvanPower_apply uses for the PCA9546 multiplexer
// and the TCA6424 port expander.
constexpr uint32_t kPowerBus = 0x40000;
constexpr uint8_t kPowerMux = 224;
constexpr uint8_t kPowerExpander = 68;

// Programs one channel's pair of nibbles by read, modify and write. The multiplexer has to be
// switched first, because the expander calls that follow carry no channel. Its input is channel -
// 4, so channel 4 is input 0 and lower channels have no place here.
int32_t OrvanPower_apply(int board, int channel, uint32_t lo, uint32_t hi, bool cmr)
{
    int32_t rc = i2c_generic::PCA9546::selectChannel(board, kPowerMux, kPowerBus, channel - 4);
    LogResult(rc, "OrvanPower_apply", board);
    // Only positive codes stop the sequence; a negative warning is kept in rc and the work goes
    // on.
    if (rc > 0)
        return rc;
    uint32_t port = 0;
    const int32_t read = i2c_generic::Get_TCA6424_Data(board, kPowerExpander, kPowerBus, &port);
    LogResult(read, "OrvanPower_apply", board);
    rc = CombineResults(rc, read);
    // Without the present port value nothing is written, since the write would overwrite the bits
    // of the other trim.
    if (read > 0)
        return rc;
    // Both trims share one port, so only the own nibbles are replaced. With port 0x1234, lo 5 and
    // hi 9, the CMR branch keeps 0x0204 and gives 0x9254; the other branch keeps 0x1030 and gives
    // 0x1935. Bits 16 and up stay as read.
    if (cmr)
        port = (port & ~0xF0F0u) | ((lo & 0xF) << 4) | ((hi & 0xF) << 12);
    else
        port = (port & ~0x0F0Fu) | (lo & 0xF) | ((hi & 0xF) << 8);
    const int32_t write = i2c_generic::Set_TCA6424_Data(board, kPowerExpander, kPowerBus, port);
    LogResult(write, "OrvanPower_apply", board);
    return CombineResults(rc, write);
}

// Serves both power trims; cmr selects the node names, the warning and the nibbles of the port. A
// failing channel does not end the loop, and its result is merged into the one returned. A nibble
// that ParseNibble had to replace is still written.
int32_t OrvanPower_Update(int board, int channel, bool cmr)
{
    const char* function = cmr ? "OrvanPower_UpdateCMR" : "OrvanPower_UpdateHfTune";
    const int32_t warning = cmr ? WARNING_AI_CAL_CMR_ADJUSTED : WARNING_AI_CAL_HF_TUNE_ADJUSTED;
    std::vector<int> channels;
    int32_t rc = GetPowerChannelList(&channels, board, channel);
    LogResult(rc, function, board);
    for (int c : channels) {
        const pugi::xml_node node = GetAIChannelCalNode(board, c);
        uint32_t lo = 0, hi = 0;
        const int32_t a = ParseNibble(CalValueNode(node, cmr ? "CMR_Lo/ID0" : "HfTune_Lo/ID0"), warning, lo);
        LogResult(a, function, board);
        rc = CombineResults(rc, a);
        const int32_t b = ParseNibble(CalValueNode(node, cmr ? "CMR_Hi/ID0" : "HfTune_Hi/ID0"), warning, hi);
        LogResult(b, function, board);
        rc = CombineResults(rc, b);
        const int32_t applied = OrvanPower_apply(board, c, lo, hi, cmr);
        LogResult(applied, function, board);
        rc = CombineResults(rc, applied);
    }
    return rc;
}

// Works in three passes: save the ports and lower bits 12 and 13 on the listed channels, then
// raise them for one channel at a time while its potentiometer is written, then put the saved
// ports back. I2C results are only logged; a missing base EEPROM document or CMR node is returned
// as an error.
int32_t Orvan7402dACC_UpdateCMR(int board, int channel)
{
    constexpr uint32_t kBus = 0x4000000;
    LogResult(I2C_SetChnClkSource(board, kBus), "Orvan7402dACC_UpdateCMR", board);
    std::vector<int> channels;
    LogResult(ExpandChannelListAI(&channels, board, channel), "Orvan7402dACC_UpdateCMR", board);
    if (!HasBaseE2Prom(board)) {
        LogResult(ERR_INTERNAL_ERROR, "Orvan7402dACC_UpdateCMR", board);
        return ERR_INTERNAL_ERROR;
    }
    // Runs parallel to channels: kept[i] is the port of channels[i] as it was before the first
    // pass.
    std::vector<uint16_t> kept(channels.size(), 0);
    for (size_t i = 0; i < channels.size(); ++i) {
        const uint8_t pins = static_cast<uint8_t>(channels[i]);
        LogResult(i2c_generic::PCA9535::GetPCA9535InputPort(board, pins, kBus, &kept[i]), "Orvan7402dACC_UpdateCMR",
                  board);
        // The mask 0xCFFF clears bits 12 and 13 only. A saved 0x1A05 is lowered to 0x0A05 here,
        // raised to 0x3A05 in the second pass and restored to 0x1A05 in the last.
        LogResult(i2c_generic::PCA9535::SetPCA9535OutputPort(board, pins, kBus, kept[i] & 0xCFFF),
                  "Orvan7402dACC_UpdateCMR", board);
    }
    for (size_t i = 0; i < channels.size(); ++i) {
        const uint8_t pins = static_cast<uint8_t>(channels[i]);
        LogResult(i2c_generic::PCA9535::SetPCA9535OutputPort(board, pins, kBus, kept[i] | 0x3000),
                  "Orvan7402dACC_UpdateCMR", board);
        const pugi::xml_node node = GetAIChannelCalNode(board, channels[i]);
        const pugi::xml_node cmr = node ? CalValueNode(node, "CMR/ID0") : pugi::xml_node();
        if (!cmr) {
            LogResult(ERR_INTERNAL_ERROR, "Orvan7402dACC_UpdateCMR", board);
            return ERR_INTERNAL_ERROR;
        }
        // The AD5245 has 256 positions, so the fallback 128 is its middle.
        const int32_t wiper = CalInt(cmr, 128);
        // The call names no channel; the two port bits raised just before are what single this one
        // out, which is why the first pass lowers them on the whole list.
        LogResult(I2C_SetAD5245(board, 1, static_cast<uint8_t>(wiper)), "Orvan7402dACC_UpdateCMR", board);
        LogResult(i2c_generic::PCA9535::SetPCA9535OutputPort(board, pins, kBus, kept[i] & 0xCFFF),
                  "Orvan7402dACC_UpdateCMR", board);
    }
    for (size_t i = 0; i < channels.size(); ++i)
        LogResult(i2c_generic::PCA9535::SetPCA9535OutputPort(board, static_cast<uint8_t>(channels[i]), kBus, kept[i]),
                  "Orvan7402dACC_UpdateCMR", board);
    return ERR_NONE;
}

// Here the channels are told apart by the I2C clock source, which is switched before the
// potentiometer is written. A failed switch or a missing CMR value skips the channel, while a
// missing calibration node ends the call with an error.
int32_t ORVAN7402MULTI_UpdateCMR(int board, int channel)
{
    std::vector<int> channels;
    LogResult(ExpandChannelListAI(&channels, board, channel), "ORVAN7402MULTI_UpdateCMR", board);
    if (!HasBaseE2Prom(board)) {
        LogResult(ERR_INTERNAL_ERROR, "ORVAN7402MULTI_UpdateCMR", board);
        return ERR_INTERNAL_ERROR;
    }
    for (int c : channels) {
        const int32_t bus = I2C_SetChnClkSource(board, I2C_ChannelToClkSource(c));
        if (bus != ERR_NONE) {
            LogResult(bus, "ORVAN7402MULTI_UpdateCMR", board);
            continue;
        }
        const pugi::xml_node node = GetAIChannelCalNode(board, c);
        if (!node) {
            LogResult(ERR_INTERNAL_ERROR, "ORVAN7402MULTI_UpdateCMR", board);
            return ERR_INTERNAL_ERROR;
        }
        const pugi::xml_node cmr = CalValueNode(node, "CMR/ID0");
        if (!cmr) {
            LogResult(ERR_INTERNAL_ERROR, "ORVAN7402MULTI_UpdateCMR", board);
            continue;
        }
        // Unreadable text gives 64, the middle of the TPL0401A's 128 positions.
        LogResult(orvan_multi_hw::I2C_SetTPL0401A(board, 92, static_cast<uint8_t>(CalInt(cmr, 64))),
                  "ORVAN7402MULTI_UpdateCMR", board);
    }
    return ERR_NONE;
}

int32_t OrvanLV_UpdateCMR(int /*board*/, int /*channel*/)
{
    // The low-voltage boards have no common-mode potentiometers.
    return ERR_NONE;
}

// Writes the capacitive trim of the listed channels. A channel without a CMRCap value is logged
// and skipped, so it keeps its present setting.
int32_t OrvanLV_UpdateCTrimm(int board, int channel)
{
    std::vector<int> channels;
    LogResult(ExpandChannelListAI(&channels, board, channel), "OrvanLV_UpdateCTrimm", board);
    if (!HasBaseE2Prom(board)) {
        LogResult(ERR_INTERNAL_ERROR, "OrvanLV_UpdateCTrimm", board);
        return ERR_INTERNAL_ERROR;
    }
    int32_t rc = ERR_NONE;
    for (int c : channels) {
        const pugi::xml_node node = GetAIChannelCalNode(board, c);
        if (!node) {
            LogResult(ERR_INTERNAL_ERROR, "OrvanLV_UpdateCTrimm", board);
            return ERR_INTERNAL_ERROR;
        }
        const pugi::xml_node cap = CalValueNode(node, "CMRCap/ID0");
        if (!cap) {
            LogResult(ERR_INTERNAL_ERROR, "OrvanLV_UpdateCTrimm", board);
            continue;
        }
        // 16 steps stand in when the node's text cannot be read.
        uint32_t steps = 16;
        uni::ParseUInt(xpugi::node_text(cap), steps, 16);
        rc = OrvanLV_SetCTRIMM(board, c, steps);
        // The precise code goes to the log and the caller gets ERR_INTERNAL_ERROR; channels later
        // in the list are not written.
        if (rc > 0) {
            LogResult(rc, "OrvanLV_UpdateCTrimm", board);
            return ERR_INTERNAL_ERROR;
        }
    }
    return rc;
}

int32_t OrvanPower_UpdateCMR(int board, int channel) { return OrvanPower_Update(board, channel, true); }

int32_t OrvanPower_UpdateHfTune(int board, int channel) { return OrvanPower_Update(board, channel, false); }

} // namespace

int32_t CmdUpdateCMRPotis(int board, int channel)
{
    LogHandlerCall("CmdUpdateCMRPotis", board, CMD_UPDATE_CMR, channel);
    // A model of kind None leaves this answer in place. That differs from Lv31xx, whose routine
    // has nothing to write and reports success.
    int32_t rc = ERR_TARGET_UNKNOWN;
    switch (DocumentModel(board).cmr) {
    case board_model::CmrKind::Dacc7402:
        rc = Orvan7402dACC_UpdateCMR(board, channel);
        break;
    case board_model::CmrKind::Lv31xx:
        rc = OrvanLV_UpdateCMR(board, channel);
        break;
    case board_model::CmrKind::Power52xx:
        rc = OrvanPower_UpdateCMR(board, channel);
        break;
    case board_model::CmrKind::Multi7402:
        rc = ORVAN7402MULTI_UpdateCMR(board, channel);
        break;
    case board_model::CmrKind::None:
        break;
    }
    LogResult(rc, "CmdUpdateCMRPotis", board);
    return rc;
}

int32_t CmdUpdateCTRIMM(int board, int channel)
{
    LogHandlerCall("CmdUpdateCTRIMM", board, CMD_UPDATE_CTRIMM, channel);
    // Same scheme as CmdUpdateCMRPotis, but with the cTrim column of the model row. For the power
    // boards this command writes the HfTune nibbles.
    int32_t rc = ERR_TARGET_UNKNOWN;
    switch (DocumentModel(board).cTrim) {
    case board_model::CTrimKind::Lv31xx:
        rc = OrvanLV_UpdateCTrimm(board, channel);
        break;
    case board_model::CTrimKind::Power52xx:
        rc = OrvanPower_UpdateHfTune(board, channel);
        break;
    case board_model::CTrimKind::None:
        break;
    }
    LogResult(rc, "CmdUpdateCTRIMM", board);
    return rc;
}

int32_t CmdResetSelfCal(int board)
{
    const int32_t reset = ResetSelfCal(board);
    // A failed reset returns before the write, so the EEPROM keeps its earlier content.
    if (reset > 0)
        return reset;
    // The write goes through the set dispatcher with lockHeld true, so the caller must already
    // hold the API lock. Any non-zero answer counts as a failed write, a negative warning
    // included.
    return InternalSetParam_i32(board, CMD_BOARD_BASEEEPROM_SELFCAL_WRITE, 0, true) != ERR_NONE
               ? static_cast<int32_t>(ERROR_BASEEEPROM_WRITE_ERROR)
               : static_cast<int32_t>(ERR_NONE);
}

int32_t CmdUpdateCalPwm(int board, int32_t value)
{
    const auto updater = param_update_a_ref::GetARefUpdater(board);
    if (!updater)
        return ERR_INTERNAL_ERROR;
    return updater->setCalPWM(board, value);
}

namespace {

// The older reference commands answer that they are deprecated whatever
// their steps did; a failed step is still logged as the error it is.
int32_t Deprecated(int32_t first, int32_t second, const char* function, int board)
{
    // Warnings among the step results are dropped here; only positive codes are logged.
    for (const int32_t rc : {first, second})
        if (rc > 0)
            LogResult(rc, function, board);
    return WARNING_FUNCTION_DEPRECATED;
}

} // namespace

int32_t CmdSetIntRefValue(int board, int32_t value)
{
    BOARD_PROP& record = BoardProps[board];
    record.refValue = value;
    // Called in a statement of its own because C++ leaves the order of argument evaluation open:
    // this way the mode is applied before the value.
    const int32_t mode = SetARef0Mode(board, record.refMode);
    return Deprecated(mode, SetARef0Val(board, value), "CmdSetIntRefValue", board);
}

int32_t CmdSetRefMode(int board, int32_t mode)
{
    BOARD_PROP& record = BoardProps[board];
    // Stored before the hardware calls, so the record holds the new mode even if they fail, and a
    // later CmdSetIntRefValue applies it again.
    record.refMode = mode;
    const int32_t set = SetARef0Mode(board, mode);
    return Deprecated(set, SetARef0Val(board, record.refValue), "CmdSetRefMode", board);
}

int32_t CmdUpdateParamIntCal(int board)
{
    // There is just one step; ERR_NONE fills the second place and is never logged.
    return Deprecated(ParamUpdateIntCal(board), ERR_NONE, "CmdUpdateParamIntCal", board);
}
