#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "I2C_SPI.h"

#include "ApiErrorCodes.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "orvan_i2c.h"
#include "uni_threadpool.h"

#include <chrono>
#include <initializer_list>

namespace {

constexpr int32_t kModel5202Family = 0x020D5202;

void LogFailure(const char* text)
{
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "I2C_SetChnClkSource", "", text);
}

bool SelectsOneBus(uint32_t code)
{
    if ((code & 0xF000FFFFu) != 0 && (code & 0x80000000u) == 0)
        return false;
    const uint32_t buses = (code >> 16) & 0xFFFu;
    return buses != 0 && (buses & (buses - 1)) == 0;
}

} // namespace

int32_t I2C_SetChnClkSource(int board, uint32_t code)
{
    if (!SelectsOneBus(code)) {
        LogFailure("Invalid I2C channel selection");
        return kI2CInvalidBusCode;
    }
    bool written = false;
    for (int attempt = 0; attempt < 5 && !written; ++attempt) {
        written = BoardRegWrite(board, kI2CControlBar, kI2CControlOffset, code);
        if (!written && attempt < 4)
            uni::SleepMs(5);
    }
    if (!written) {
        LogFailure(ErrorConstantToString(ERR_SET_VALUE));
        return ERR_SET_VALUE;
    }
    if (board < 0 || board >= kBoardRecordCount || BoardProps[board].identity.baseModelId != kModel5202Family)
        return ERR_NONE;
    // The controller of these boards reports busy in bit 31 until the bus
    // is switched.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const uint32_t control = BoardRegRead(board, kI2CControlBar, kI2CControlOffset);
        if ((control & 0x80000000u) == 0 || SimulationActive)
            return ERR_NONE;
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(100)) {
            LogFailure("I2C controller not ready");
            return kI2CBusNotReady;
        }
        uni::SleepMs(1);
    }
}

uint32_t I2C_ChannelToClkSource(int channel)
{
    return channel >= 0 && channel <= 7 ? 0x10000u << channel : 0u;
}

namespace {

// A sensor read starts with the control byte that addresses the chip. The
// byte transfers of the board's I2C bus are not part of this build (neither
// towards the driver nor towards simulated chips), so the control byte is
// never acknowledged and every read fails as a write failure does.
int32_t ReadTemperatureRegister(int board, uint8_t /*address*/, uint32_t /*clockSource*/, double* out)
{
    if (!out)
        return ERR_PARAM_INVALID;
    const int32_t rc = CheckBoardNumber(board);
    if (rc != ERR_NONE)
        return rc;
    return ERR_SET_VALUE;
}

} // namespace

namespace i2c_generic {

int32_t LM73::GetTemperature(int board, uint8_t address, uint32_t clockSource, double* out)
{
    return ReadTemperatureRegister(board, address, clockSource, out);
}

int32_t TMP112::GetTemperature(int board, uint8_t address, uint32_t clockSource, double* out)
{
    return ReadTemperatureRegister(board, address, clockSource, out);
}

} // namespace i2c_generic

// --- Chip drivers over the byte primitives -----------------------------------

namespace {

void LogResult(int32_t rc, const char* function, int board)
{
    LogBoardResult(rc, s_SourceTag, function, board, __LINE__);
}

// The byte primitives, 0 or their error code.
int32_t WS(int board, uint8_t b) { return VantI2C_WriteStartNoStop(board, b); }
int32_t WN(int board, uint8_t b) { return VantI2C_WriteNoStartNoStop(board, b); }
int32_t WP(int board, uint8_t b) { return VantI2C_WriteNoStartStop(board, b); }
int32_t RN(int board, uint8_t& b)
{
    int value = 0;
    const int32_t rc = VantI2C_ReadNoStartNoStop(board, &value);
    if (rc == ERR_NONE)
        b = static_cast<uint8_t>(value);
    return rc;
}
int32_t RP(int board, uint8_t& b)
{
    int value = 0;
    const int32_t rc = VantI2C_ReadNoStartStop(board, &value);
    if (rc == ERR_NONE)
        b = static_cast<uint8_t>(value);
    return rc;
}

// Writes the bytes, the first with START and the last with STOP; the first
// failing byte ends the transfer with its code.
int32_t WriteSequence(int board, std::initializer_list<uint8_t> bytes)
{
    size_t i = 0;
    for (uint8_t b : bytes) {
        const bool last = ++i == bytes.size();
        const int32_t rc = i == 1 ? WS(board, b) : (last ? WP(board, b) : WN(board, b));
        if (rc != ERR_NONE)
            return rc;
    }
    return ERR_NONE;
}

} // namespace

namespace i2c_generic {

int32_t I2C_ReadReg8B(int board, uint8_t address, uint8_t reg, uint8_t* value, uint32_t code)
{
    if (!value)
        return 1;
    for (int attempt = 0; attempt < 25; ++attempt) {
        if (code && I2C_SetChnClkSource(board, code) != ERR_NONE)
            continue;
        uint8_t b = 0;
        if (WS(board, address) == ERR_NONE && WP(board, reg) == ERR_NONE &&
            WS(board, static_cast<uint8_t>(address + 1)) == ERR_NONE && RP(board, b) == ERR_NONE) {
            *value = b;
            return ERR_NONE;
        }
        *value = b;
    }
    LogResult(ERR_GET_VALUE, "I2C_ReadReg8B", board);
    return ERR_GET_VALUE;
}

int32_t I2C_ReadReg16B(int board, uint8_t address, uint8_t reg, uint16_t* value, uint32_t code)
{
    if (!value)
        return 1;
    for (int attempt = 0; attempt < 26; ++attempt) {
        if (code && I2C_SetChnClkSource(board, code) != ERR_NONE)
            continue;
        uint8_t low = 0, high = 0;
        if (WS(board, address) == ERR_NONE && WP(board, reg) == ERR_NONE &&
            WS(board, static_cast<uint8_t>(address + 1)) == ERR_NONE && RN(board, low) == ERR_NONE &&
            RP(board, high) == ERR_NONE) {
            *value = static_cast<uint16_t>(high * 256 + low);
            return ERR_NONE;
        }
    }
    LogResult(ERR_GET_VALUE, "I2C_ReadReg16B", board);
    return ERR_GET_VALUE;
}

int32_t I2C_WriteReg16B(int board, uint8_t address, uint8_t reg, uint16_t value)
{
    for (int attempt = 0; attempt < 11; ++attempt)
        if (WriteSequence(board, {address, reg, static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)}) ==
            ERR_NONE)
            return ERR_NONE;
    LogResult(ERR_SET_VALUE, "I2C_WriteReg16B", board);
    return ERR_SET_VALUE;
}

namespace PCA9535 {

int32_t GetPCA9535InputPort(int board, uint8_t pins, uint32_t code, uint16_t* value)
{
    if (!value)
        return ERR_INTERNAL_ERROR;
    *value = 0;
    const uint8_t address = static_cast<uint8_t>((pins | 0x20) * 2);
    return I2C_ReadReg16B(board, address, 0, value, code) == ERR_NONE ? static_cast<int32_t>(ERR_NONE)
                                                                      : static_cast<int32_t>(ERR_SET_VALUE);
}

int32_t SetPCA9535OutputPort(int board, uint8_t pins, uint32_t code, uint16_t value)
{
    const int32_t bus = I2C_SetChnClkSource(board, code);
    if (bus != ERR_NONE)
        return bus;
    const uint8_t address = static_cast<uint8_t>((pins | 0x20) * 2);
    return I2C_WriteReg16B(board, address, 2, value);
}

} // namespace PCA9535

int32_t Get_TCA6424_Data(int board, uint8_t address, uint32_t code, uint32_t* value)
{
    int32_t rc = ERR_NONE;
    uint32_t result = 0;
    for (int attempt = 0; attempt < 11; ++attempt) {
        result = 0;
        rc = code ? I2C_SetChnClkSource(board, code) : static_cast<int32_t>(ERR_NONE);
        uint8_t b0 = 0, b1 = 0, b2 = 0;
        if (rc == ERR_NONE)
            rc = WS(board, address);
        if (rc == ERR_NONE)
            rc = WN(board, 0x84);
        if (rc == ERR_NONE) {
            WS(board, static_cast<uint8_t>(address | 1));
            rc = RN(board, b0);
        }
        if (rc == ERR_NONE)
            rc = RN(board, b1);
        if (rc == ERR_NONE)
            rc = RP(board, b2);
        if (rc == ERR_NONE) {
            result = b0 | (uint32_t{b1} << 8) | (uint32_t{b2} << 16);
            break;
        }
    }
    if (value)
        *value = rc == ERR_NONE ? result : 0;
    LogResult(rc, "Get_TCA6424_Data", board);
    return rc;
}

int32_t Set_TCA6424_Data(int board, uint8_t address, uint32_t code, uint32_t value)
{
    int32_t rc = ERR_NONE;
    for (int attempt = 0; attempt < 11; ++attempt) {
        rc = code ? I2C_SetChnClkSource(board, code) : static_cast<int32_t>(ERR_NONE);
        if (rc == ERR_NONE)
            rc = WriteSequence(board, {address, 0x84, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                       static_cast<uint8_t>(value >> 16)});
        if (rc == ERR_NONE)
            break;
    }
    LogResult(rc, "Set_TCA6424_Data", board);
    return rc;
}

namespace PCA9546 {

int32_t selectChannel(int board, uint8_t address, uint32_t code, int channel)
{
    // Only outputs 0 to 3 exist; another number would shift the mask away.
    if (channel < 0 || channel > 3)
        return ERR_INVALID_CHANNEL_NO;
    for (int attempt = 0; attempt < 11; ++attempt) {
        if (I2C_SetChnClkSource(board, code) != ERR_NONE)
            continue;
        if (WriteSequence(board, {address, static_cast<uint8_t>(1u << (3 - channel))}) == ERR_NONE)
            return ERR_NONE;
    }
    LogResult(ERR_SET_VALUE, "PCA9546::selectChannel", board);
    return ERR_SET_VALUE;
}

} // namespace PCA9546

} // namespace i2c_generic

int32_t I2C_SetAD5245(int board, uint8_t pins, uint8_t value)
{
    const uint8_t address = static_cast<uint8_t>((pins | 0x2C) * 2);
    for (int attempt = 0; attempt < 11; ++attempt)
        if (WriteSequence(board, {address, 0x00, value}) == ERR_NONE)
            return ERR_NONE;
    LogResult(ERR_SET_VALUE, "I2C_SetAD5245", board);
    return ERR_SET_VALUE;
}

namespace orvan_multi_hw {

int32_t I2C_SetTPL0401A(int board, uint8_t address, uint8_t value)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        // All three bytes go out in every attempt.
        const int32_t a = WS(board, address);
        const int32_t b = WN(board, 0x00);
        const int32_t c = WP(board, value);
        if (a == ERR_NONE && b == ERR_NONE && c == ERR_NONE)
            return ERR_NONE;
    }
    LogResult(ERR_SET_VALUE, "I2C_SetTPL0401A", board);
    return ERR_SET_VALUE;
}

} // namespace orvan_multi_hw

int32_t OrvanLV_SetCTRIMM(int board, int /*channel*/, uint32_t /*steps*/)
{
    // The trim sequence of the low-voltage boards addresses the channels'
    // front-end chips, which the boards' property models describe; no board
    // holds one on this build.
    return IsBoardRecordIndex(board) ? static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED)
                                     : static_cast<int32_t>(ERR_BOARD_NOT_FOUND);
}

namespace {

// The device probe reads each board's slot number through this layer.
const bool s_slotReaderInstalled = [] {
    SetBoardSlotReader(&ReadBoardSlotNo);
    return true;
}();

} // namespace

bool ReadBoardSlotNo(int board, int32_t* slot)
{
    uint8_t byte = 0;
    if (i2c_generic::I2C_ReadReg8B(board, 0x74, 0, &byte, 0x4000000) != ERR_NONE) {
        if (slot)
            *slot = -1;
        return false;
    }
    if (slot)
        *slot = byte & 0x1F;
    return true;
}
