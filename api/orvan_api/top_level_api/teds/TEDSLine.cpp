/*
 * Talks to the chip on a sensor's 1-Wire line through the bridge and routes a channel's line to
 * that bridge beforehand. TEDS_PRE_ADJUSTS switches the line and hands back the clock source that
 * RecogniceTEDS, GetIO and SetIO take as their bus; TEDS_POST_ADJUSTS then undoes the one kind of
 * switching that changes the channel's own settings. GetIO and SetIO run the recognition first and
 * go on only with a DS2406. The prepare and restore steps share one static flag, so their calls
 * must come in pairs and not overlap.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

// The sensor's 1-Wire line driven straight through the bridge, for the
// switches of a DS2406, and the per-family line selection of the
// "TedsInOut" items.

#include "TEDS.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "ChannelPropAiBackup.h"
#include "ChannelPropAiGet.h"
#include "ChannelPropSupport.h"
#include "NestedCalls.h"
#include "CommandIds.h"
#include "I2C_SPI.h"
#include "TEDSData.h"
#include "TEDSHWAccess.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"

namespace {

using namespace i2c_generic::DS2482;

constexpr uint8_t kBridge = teds::kDS2482Address;

// Logs the code and hands it back, so a caller can log and return in one statement. A code passed
// up through several functions is logged at each level under that function's name.
int32_t Fail(int32_t code, const char* function)
{
    LogResultCode(code, s_SourceTag, function);
    return code;
}

// Reset of the line and wait for idle.
bool ResetLine(int board, uint32_t clock, bool fast)
{
    // The wait is skipped when the reset itself fails. The fast flag only selects which idle check
    // is used.
    return OW_ResetLine(board, kBridge, clock) == ERR_NONE &&
           (fast ? OW_CheckLine_Fast(board, kBridge, clock) : OW_CheckLine(board, kBridge, clock)) == ERR_NONE;
}

// One byte onto the line, then wait for idle: its code, or 200008.
int32_t SendByte(int board, uint32_t clock, uint8_t byte)
{
    const int32_t rc = OW_WriteRegister(board, kBridge, clock, 0xA5, byte);
    if (rc != ERR_NONE)
        return ERROR_TEDS_COMMUNICATION;
    return OW_CheckLine(board, kBridge, clock) == ERR_NONE ? static_cast<int32_t>(ERR_NONE)
                                                           : static_cast<int32_t>(ERROR_TEDS_COMMUNICATION);
}

// One byte from the line: 200008 for a failed command or wait, the read's
// own code for a failed data-register read.
int32_t ReceiveByte(int board, uint32_t clock, uint8_t& byte, bool fast)
{
    // The order is fixed: the command starts the read on the line, the wait lets it finish, and
    // only then does the data register hold the new byte.
    if (OW_SetRegister(board, kBridge, clock, 0x96) != ERR_NONE)
        return ERROR_TEDS_COMMUNICATION;
    if ((fast ? OW_CheckLine_Fast(board, kBridge, clock) : OW_CheckLine(board, kBridge, clock)) != ERR_NONE)
        return ERROR_TEDS_COMMUNICATION;
    return OW_ReadRegister(board, kBridge, clock, 0xE1, &byte);
}

// Recognition, then the chip must be a DS2406.
int32_t RecogniseSwitchChip(int board, uint32_t clock, int32_t* recognised)
{
    // Two results leave here: recognised takes the recognition's own code, the return value the
    // verdict on the chip. An empty rom means recognition ended before all ROM bytes had arrived;
    // otherwise the first byte is the family code, 0x12 for a DS2406.
    std::string rom;
    *recognised = RecogniceTEDS(board, clock, rom);
    if (rom.empty())
        return ERR_INTERNAL_ERROR;
    return static_cast<uint8_t>(rom[0]) == 0x12 ? static_cast<int32_t>(ERR_NONE)
                                                : static_cast<int32_t>(ERROR_TEDS_WRITE_SUPPORT);
}

// One flag for all boards and channels: it tells the restore whether the last prepare changed a
// channel's range and excitation.
bool s_channelAdjusted = false;

} // namespace

// Turns a page number counted across all regions into a region and the page within it. With
// regions of 4 and 1 pages, page 3 gives {0, 3} and page 4 gives {1, 0}. A negative page or one
// past the end, such as 5, gives {2, 0}: a region index equal to the region count means not found,
// so callers must test for it before using the pair.
std::pair<int, int> MapTEDSPage(const teds::IfTEDSData& image, int page)
{
    int before = 0;
    const int regions = image.getMemRegionCount();
    for (int region = 0; region < regions; ++region) {
        const int count = image.getMemRegionPageCount(region);
        if (page >= 0 && page < before + count)
            return {region, page - before};
        before += count;
    }
    return {regions, 0};
}

// Reads the ROM code of the chip on the line. The rom text is filled before the closing reset and
// the CRC check, so a non-empty rom does not prove success; the return code does.
int32_t RecogniceTEDS(int board, uint32_t clock, std::string& rom)
{
    static const char* const kFunction = "RecogniceTEDS";
    rom.clear();
    // A line that fails the opening reset yields the warning, unlogged, whereas the same failure
    // after the ROM was read is a logged error.
    if (!ResetLine(board, clock, true))
        return WARNING_TEDS_NOT_FOUND;
    // Polls the status until bit 1 reports a presence pulse. The pulse must show within the first
    // nine reads, as the tenth ends the search with the warning. A short, bit 2, is looked at only
    // once presence is set.
    for (int reads = 1;; ++reads) {
        uint8_t status = 0;
        const int32_t rc = OW_ReadRegister(board, kBridge, clock, 0xF0, &status);
        if (rc != ERR_NONE)
            return Fail(rc, kFunction);
        if (reads >= 10)
            return WARNING_TEDS_NOT_FOUND;
        if (!(status & 0x02))
            continue;
        if (status & 0x04)
            return Fail(ERROR_TEDS_SHORT_WIRE, kFunction);
        break;
    }
    // The bridge takes a configuration nibble only with its complement in the upper half: 0xA5 is
    // the nibble 5 below its complement A.
    if (const int32_t rc = OW_WriteRegister(board, kBridge, clock, 0xD2, 0xA5); rc != ERR_NONE)
        return Fail(rc, kFunction);
    if (const int32_t rc = OW_WriteRegister(board, kBridge, clock, 0xA5, 0x33); rc != ERR_NONE)
        return Fail(rc, kFunction);
    if (OW_CheckLine(board, kBridge, clock) != ERR_NONE)
        return Fail(ERROR_TEDS_COMMUNICATION, kFunction);
    uint8_t bytes[8] = {};
    for (uint8_t& b : bytes) {
        if (const int32_t rc = ReceiveByte(board, clock, b, true); rc != ERR_NONE)
            return Fail(rc, kFunction);
    }
    // The chip sends the family code, the serial number lowest byte first, then the CRC. The text
    // keeps the two ends in place and reverses the serial: 12 01 02 03 04 05 06 CRC becomes 12 06
    // 05 04 03 02 01 CRC.
    rom.push_back(static_cast<char>(bytes[0]));
    for (int i = 6; i >= 1; --i)
        rom.push_back(static_cast<char>(bytes[i]));
    rom.push_back(static_cast<char>(bytes[7]));
    if (!ResetLine(board, clock, true))
        return Fail(ERROR_TEDS_NOT_FOUND, kFunction);
    // Running the CRC over all eight bytes, the stored CRC included, gives 0 for an intact code,
    // so no separate comparison is needed. It must use bytes in line order, not the reversed rom.
    if (teds::OneWireCrc8(bytes, sizeof bytes) != 0)
        return Fail(ERROR_TEDS_CRC, kFunction);
    return ERR_NONE;
}

int32_t GetIO(int board, uint32_t clock, int* state)
{
    static const char* const kFunction = "GetIO";
    if (!state)
        return Fail(ERROR_TEDS_DATA_INVALID, kFunction);
    int32_t recognised = 0;
    if (const int32_t rc = RecogniseSwitchChip(board, clock, &recognised); rc != ERR_NONE)
        return Fail(rc, kFunction);
    if (!ResetLine(board, clock, false))
        return Fail(ERROR_TEDS_COMMUNICATION, kFunction);
    // Skip ROM, Channel Access and its two control bytes.
    for (uint8_t byte : {uint8_t{0xCC}, uint8_t{0xF5}, uint8_t{0xDC}, uint8_t{0xFF}})
        if (const int32_t rc = SendByte(board, clock, byte); rc != ERR_NONE)
            return Fail(rc, kFunction);
    uint8_t info = 0;
    if (const int32_t rc = ReceiveByte(board, clock, info, false); rc != ERR_NONE)
        return Fail(rc, kFunction);
    if (!ResetLine(board, clock, false))
        return Fail(ERROR_TEDS_COMMUNICATION, kFunction);
    // The state is accepted only when both bit pairs of the low nibble agree: 0x5 is 01 01 and
    // gives state 1, while 0x4 is 01 00 and fails the read check. On failure the caller's state is
    // left untouched.
    switch (info & 0x0F) {
    case 0x0: *state = 0; return ERR_NONE;
    case 0x5: *state = 1; return ERR_NONE;
    case 0xA: *state = 2; return ERR_NONE;
    case 0xF: *state = 3; return ERR_NONE;
    default: return Fail(ERROR_TEDS_READ_CHECK, kFunction);
    }
}

int32_t SetIO(int board, uint32_t clock, int state)
{
    static const char* const kFunction = "SetIO";
    int32_t recognised = 0;
    const int32_t chip = RecogniseSwitchChip(board, clock, &recognised);
    // The recognition's code goes first, so a missing or shorted sensor is reported as such and
    // not as the wrong chip type.
    if (recognised != ERR_NONE)
        return Fail(recognised, kFunction);
    if (chip != ERR_NONE)
        return Fail(chip, kFunction);
    if (!ResetLine(board, clock, false))
        return Fail(ERROR_TEDS_COMMUNICATION, kFunction);
    // Skip ROM, Write Status at address 7.
    for (uint8_t byte : {uint8_t{0xCC}, uint8_t{0x55}, uint8_t{0x07}, uint8_t{0x00}})
        if (const int32_t rc = SendByte(board, clock, byte); rc != ERR_NONE)
            return Fail(rc, kFunction);
    static const uint8_t kStatus[] = {0x9B, 0xBB, 0xDB, 0xFB};  // bit 5 switch A, bit 6 switch B
    // Must stay ahead of the table access below, since state is used directly as the index. State
    // 2, for example, sends 0xDB, with bit 6 set and bit 5 clear.
    if (state < 0 || state > 3)
        return Fail(ERROR_TEDS_WRITE_CHECK, kFunction);
    if (const int32_t rc = SendByte(board, clock, kStatus[state]); rc != ERR_NONE)
        return Fail(rc, kFunction);
    for (int i = 0; i < 2; ++i) {
        uint8_t crc = 0;  // the chip's CRC16, not checked
        if (const int32_t rc = ReceiveByte(board, clock, crc, false); rc != ERR_NONE)
            return Fail(rc, kFunction);
    }
    if (!ResetLine(board, clock, false))
        return Fail(ERROR_TEDS_COMMUNICATION, kFunction);
    return ERR_NONE;
}

int32_t TEDS_PRE_ADJUSTS(int board, int channel, uint32_t* clockSource)
{
    static const char* const kFunction = "TEDS_PRE_ADJUSTS";
    // Cleared before any early return, so a failed prepare cannot leave the restore acting on an
    // earlier channel.
    s_channelAdjusted = false;
    if (!IsChannelAIFeatureSupported(board, channel, "SupportTEDS"))
        return Fail(ERROR_TEDS_NOT_SUPPORTED, kFunction);
    int32_t rc = PushChannelPropAi(board, channel);
    const uint32_t bus10 = I2C_GetClkSourceBus10();
    constexpr uint8_t kOutputPort = 1;
    switch (BoardModelOf(board)->tedsItemLine) {
    case board_model::TedsItemLineKind::Dstg: {
        *clockSource = bus10;
        uint8_t port = 0;
        const int32_t read = i2c_generic::PCA9554::GetPCA9554(board, 2, bus10, kOutputPort, &port);
        // The channel goes into bits 5 to 7 and the other five bits keep their value: port 0x1A
        // with channel 5 becomes 0xBA.
        const int32_t write = i2c_generic::PCA9554::SetPCA9554(
            board, 2, bus10, kOutputPort, static_cast<uint8_t>((port & 0x1F) | ((channel & 7) << 5)));
        if (read != ERR_NONE)
            rc = read;
        if (write != ERR_NONE)
            rc = write;
        teds::TedsWait(board, 5);
        break;
    }
    case board_model::TedsItemLineKind::Dacc: {
        s_channelAdjusted = true;
        const std::string target = "BoardID" + std::to_string(board) + "/AI" + std::to_string(channel);
        // Both settings take effect through the update call after them. The steps continue after a
        // failure, with each result merged into rc.
        rc = CombineResults(rc, nested::SetParamStruct_str(target, "range", "10 V"));
        rc = CombineResults(rc, nested::SetParamStruct_str(target, "Excitation", "0 mA"));
        rc = CombineResults(rc, nested::SetParam_i32(board, CMD_UPDATE_PARAM_AI, channel, true));
        uint8_t port = 0;
        rc = CombineResults(rc, i2c_generic::PCA9554::GetPCA9554(board, 2, bus10, kOutputPort, &port));
        rc = CombineResults(rc, i2c_generic::PCA9554::SetPCA9554(board, 2, bus10, kOutputPort,
                                                                 static_cast<uint8_t>(port & ~0x40)));
        uint16_t word = 0;
        const uint32_t expanderBus = I2C_TedsClkSourceOfChannel(channel);
        const auto pins = static_cast<uint8_t>(channel);
        rc = CombineResults(rc, i2c_generic::PCA9535::GetPCA9535InputPort(board, pins, expanderBus, &word));
        // The mask clears bits 0, 2 and 3 and keeps the rest, so 0x00FF becomes 0x00F2.
        rc = CombineResults(rc, i2c_generic::PCA9535::SetPCA9535OutputPort(board, pins, expanderBus,
                                                                           static_cast<uint16_t>(word & 0xFFF2)));
        *clockSource = bus10;
        break;
    }
    case board_model::TedsItemLineKind::Multi:
        *clockSource = I2C_ChannelToClkSource(channel);
        break;
    case board_model::TedsItemLineKind::Lv31xx: {
        const uint32_t bus11 = I2C_GetClkSourceBus11();
        *clockSource = bus11;
        uint8_t first = 0, second = 0;
        rc = CombineResults(rc, i2c_generic::PCA9554::GetPCA9554(board, 1, bus11, kOutputPort, &first));
        rc = CombineResults(rc, i2c_generic::PCA9554::GetPCA9554(board, 3, bus11, kOutputPort, &second));
        // The channel number is split over two expanders, its lowest bit in bit 6 of the first and
        // the next two in bits 6 and 7 of the second. Channel 5 (binary 101) puts 0x40 in the
        // first and 0x80 in the second.
        rc = CombineResults(rc, i2c_generic::PCA9554::SetPCA9554(
                                    board, 1, bus11, kOutputPort, static_cast<uint8_t>((first & 0x3F) | ((channel & 1) << 6))));
        rc = CombineResults(rc, i2c_generic::PCA9554::SetPCA9554(
                                    board, 3, bus11, kOutputPort,
                                    static_cast<uint8_t>((second & 0x3F) | (((channel >> 1) & 3) << 6))));
        teds::TedsWait(board, 5);
        break;
    }
    case board_model::TedsItemLineKind::Power52xx: {
        *clockSource = 0x10000u;
        // The power boards' module channels 5, 6 and 7 on the bridge's
        // 1-Wire channels 1, 2 and 3; every other channel on channel 0.
        const uint8_t code = channel == 5 ? 0xE1 : channel == 6 ? 0xD2 : channel == 7 ? 0xC3 : 0xF0;
        // The low nibble of the code is the bridge channel and the high nibble its complement, so
        // channel 6 sends 0xD2 for bridge channel 2. The result is only logged; rc stays that of
        // the saved properties.
        LogResultCode(OW_WriteRegister(board, kBridge, 0x10000u, 0xC3, code), s_SourceTag, kFunction);
        teds::TedsWait(board, 15);
        return rc;
    }
    case board_model::TedsItemLineKind::None:
        return Fail(ERROR_TEDS_NOT_SUPPORTED, kFunction);
    }
    // Adds to the 5 ms already waited in two of the cases, which makes 20 ms there.
    teds::TedsWait(board, 15);
    return rc;
}

// Expects the board and channel of the last prepare, because the flag records neither. Every step
// runs even if an earlier one failed, and the last failure is the one returned.
int32_t TEDS_POST_ADJUSTS(int board, int channel)
{
    if (!s_channelAdjusted)
        return ERR_NONE;
    int32_t rc = ERR_NONE;
    uint32_t token = 0;
    if (const int32_t step = PopChannelPropAi(board, channel, &token); step != ERR_NONE)
        rc = step;
    // Must follow the pop, so that the update applies the restored properties to the channel.
    if (const int32_t step = nested::SetParam_i32(board, CMD_UPDATE_PARAM_AI, channel, true); step != ERR_NONE)
        rc = step;
    const uint32_t bus10 = I2C_GetClkSourceBus10();
    uint8_t port = 0;
    if (const int32_t step = i2c_generic::PCA9554::GetPCA9554(board, 2, bus10, 1, &port); step != ERR_NONE)
        rc = step;
    // Sets bit 6 again, the bit the prepare cleared on this expander, and leaves the other bits as
    // read.
    if (const int32_t step = i2c_generic::PCA9554::SetPCA9554(board, 2, bus10, 1, static_cast<uint8_t>(port | 0x40));
        step != ERR_NONE)
        rc = step;
    return rc;
}
