/*
 * Turns channel numbers, codes and calibration data into byte sequences on a board's I2C bus and
 * into writes to its control registers. The I2C writers build a short command, which WriteTransfer
 * or Repeat sends again from its first byte until it goes through or the attempts run out. A chip
 * reached through a channel's clock source needs I2C_SetChnClkSource beforehand; some functions
 * here call it, others leave it to their caller. The SPI writes and ShiftReg_Write first wait,
 * with a time limit, for a busy bit to clear.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

// Drivers of the converters of the analog front ends: I2C DACs and
// potentiometers, the SPI DAC behind the FPGA's SPI master, the FPGA's shift
// register, the trim sequences of the low-voltage boards and the input
// limit monitor.

#include "I2C_SPI.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "I2CPrimitives.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "uni_threadpool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace i2c_bytes;

namespace {

// The line number recorded is the one in this helper, the same for all callers, so a log entry is
// traced by its function name.
void LogResult(int32_t rc, const char* function, int board)
{
    LogBoardResult(rc, s_SourceTag, function, board, __LINE__);
}

// An operation of one transfer repeated up to its attempts: 0, or 776.
template <class Attempt>
int32_t WriteTransfer(int board, int attempts, const char* function, const char* retryMessage, Attempt attempt)
{
    // The code of the last attempt goes no further than LogRetries: whatever the bus answered,
    // callers see ERR_SET_VALUE. The retry message is recorded only when a later attempt went
    // through.
    int retries = 0;
    const int32_t rc = Repeat(attempts, retries, attempt);
    LogRetries(s_SourceTag, function, retryMessage, rc, retries);
    if (rc == ERR_NONE)
        return ERR_NONE;
    LogResult(ERR_SET_VALUE, function, board);
    return ERR_SET_VALUE;
}

// The channel code of an AD5627R address: DAC A, DAC B, both; -1 for another.
int AD5627RChannelCode(int dacAddress)
{
    // Both DACs together have the code 7, not 2, so the number cannot go straight into a command
    // byte. Callers test for -1 before they touch the bus.
    switch (dacAddress) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return 7;
    default:
        return -1;
    }
}

} // namespace

namespace AD5XX7 {

// Sends address, command, high byte and low byte, with the mask applied before the value is split.
// An unknown DAC or update number is refused before any bus traffic. If extra is set and the low
// byte of the unmasked value is 0x5D, a second transfer follows and both must succeed.
int32_t I2C_SetAD5XX7(int board, uint8_t address, int dacAddress, uint32_t value, uint32_t mask, int update,
                      bool extra)
{
    const int ch = AD5627RChannelCode(dacAddress);
    // The update numbers 0, 1 and 2 become 0, 3 and 2 and are placed above the three bits of the
    // channel code: update 1 on both DACs gives 3 * 8 | 7 = 0x1F.
    const int u = update == 0 ? 0 : update == 1 ? 3 : update == 2 ? 2 : -1;
    if (ch < 0 || u < 0)
        return ERR_SET_VALUE;
    const uint8_t command = static_cast<uint8_t>((u * 8) | ch);
    const uint32_t masked = value & mask;
    const bool extraWrite = extra && (value & 0xFF) == 0x5D;
    const int32_t first = WriteTransfer(board, 11, "I2C_SetAD5XX7", "I2C_SetAD5XX7 ok after retires: ", [&] {
        int32_t rc = WS(board, address);
        if (rc == ERR_NONE)
            rc = WN(board, command);
        if (rc == ERR_NONE)
            rc = WN(board, static_cast<uint8_t>((masked >> 8) & 0xFF));
        // With a second transfer to come, the last byte goes out without STOP, so the next START
        // is a repeated one on a bus that is still held.
        if (rc == ERR_NONE)
            rc = extraWrite ? WN(board, static_cast<uint8_t>(masked & 0xFF)) : WP(board, static_cast<uint8_t>(masked & 0xFF));
        return rc;
    });
    if (!extraWrite)
        return first;
    // Runs even when the first transfer failed, since its last byte carries the STOP that the
    // first one leaves out.
    const int32_t second = WriteTransfer(board, 11, "I2C_SetAD5XX7", "I2C_SetAD5XX7 ok after retires: ",
                                         [&] { return WriteSequence(board, {address, 0x06, 0x00, 0x00}); });
    return first != ERR_NONE || second != ERR_NONE ? ERR_SET_VALUE : ERR_NONE;
}

int32_t I2C_SetAD5627R(int board, uint8_t address, int dacAddress, uint32_t value, int update, bool extra)
{
    return I2C_SetAD5XX7(board, address, dacAddress, value, 0xFFFFFFFFu, update, extra);
}

int32_t I2C_SetAD5627RChannel(int board, uint8_t address, int dacAddress, uint32_t value, int update)
{
    // The mask clears the low four bits, so the value is expected left-aligned in sixteen bits:
    // 0x1234 goes out as 0x12, 0x30.
    return I2C_SetAD5XX7(board, address, dacAddress, value, 0xFFF0u, update, false);
}

int32_t I2C_PowerUpDownAD5627R(int board, uint8_t address, int dacAddress, bool powerUp)
{
    const int ch = AD5627RChannelCode(dacAddress);
    if (ch < 0)
        return ERR_SET_VALUE;
    // The channel code is part of the command, 0x27 for both DACs; the power state is in the last
    // byte alone.
    return WriteTransfer(board, 11, "I2C_PowerUpDownAD5627R", "I2C_PowerUpDownAD5627R ok after retires: ", [&] {
        return WriteSequence(board, {address, static_cast<uint8_t>(0x20 | ch), 0x00,
                                     static_cast<uint8_t>(powerUp ? 0x00 : 0x30)});
    });
}

int32_t I2C_SetIntRefAD5627R(int board, uint8_t address, int dacAddress, bool on)
{
    const int ch = AD5627RChannelCode(dacAddress);
    if (ch < 0)
        return ERR_SET_VALUE;
    // Both DACs give the command 0x3F here, and only the last byte tells on from off.
    return WriteTransfer(board, 11, "I2C_SetIntRefAD5627R", "I2C_SetIntRefAD5627R ok after retires: ", [&] {
        return WriteSequence(board, {address, static_cast<uint8_t>(0x38 | ch), 0x00, static_cast<uint8_t>(on ? 1 : 0)});
    });
}

} // namespace AD5XX7

int32_t I2C_SetAD5245(int board, uint8_t pins, uint8_t value)
{
    // The seven-bit address moves up by one to leave the read/write bit at 0 for writing: pins 1
    // gives 0x2D * 2 = 0x5A.
    const uint8_t address = static_cast<uint8_t>((pins | 0x2C) * 2);
    return WriteTransfer(board, 11, "I2C_SetAD5245", "I2C_SetAD5245 ok after retires: ",
                         [&] { return WriteSequence(board, {address, 0x00, value}); });
}

namespace orvan_multi_hw {

int32_t I2C_SetTPL0401A(int board, uint8_t address, uint8_t value)
{
    // WriteSequence would end at the first failing byte. Sending the bytes one by one makes sure
    // that each attempt also issues the one with STOP; the earliest failure decides whether the
    // attempt counts as failed.
    return WriteTransfer(board, 10, "I2C_SetTPL0401A", "", [&] {
        // All three bytes go out in every attempt.
        const int32_t a = WS(board, address);
        const int32_t b = WN(board, 0x00);
        const int32_t c = WP(board, value);
        return a != ERR_NONE ? a : b != ERR_NONE ? b : c;
    });
}

} // namespace orvan_multi_hw

namespace i2c_generic {
namespace DAC7678 {

namespace {

// The clock source is chosen once, outside the repeated attempts. If that fails, its own code is
// answered and no byte is sent; a failed transfer answers ERR_SET_VALUE instead.
int32_t WriteDAC7678(int board, uint8_t pins, uint32_t code, uint8_t command, uint8_t high, uint8_t low,
                     const char* function, const char* retryMessage)
{
    const int32_t bus = I2C_SetChnClkSource(board, code);
    if (bus != ERR_NONE) {
        LogResult(bus, function, board);
        return bus;
    }
    // With pins 0 the address byte is 0x48 * 2 = 0x90.
    const uint8_t address = static_cast<uint8_t>((pins | 0x48) * 2);
    return WriteTransfer(board, 11, function, retryMessage,
                         [&] { return WriteSequence(board, {address, command, high, low}); });
}

} // namespace

int32_t SetDAC7678(int board, uint8_t pins, uint32_t code, int channel, uint32_t value, bool update)
{
    // Channel 8 stands for all eight outputs, which the chip knows as code 0xF.
    const uint8_t channelCode = channel >= 0 && channel <= 7 ? static_cast<uint8_t>(channel) : channel == 8 ? 0xF : 0;
    // The twelve-bit value travels left-aligned over two bytes: 0xABC becomes 0xAB and 0xC0. Bits
    // above the twelfth are lost.
    return WriteDAC7678(board, pins, code, static_cast<uint8_t>((update ? 0x30 : 0x00) | channelCode),
                        static_cast<uint8_t>((value >> 4) & 0xFF), static_cast<uint8_t>((value << 4) & 0xFF),
                        "SetDAC7678", "SetDAC7678 ok after retires: ");
}

int32_t PowerUpDownDAC7678(int board, uint8_t pins, uint32_t code, int channel, int state)
{
    // Together the two bytes form a word in which channel n owns bit 5 + n, so channels 0 to 2
    // fall into the second byte and 3 to 7 into the first. Entry 8 has all eight bits, 0x1F and
    // 0xE0. Channel 3 with state 1 gives 0x61, 0x00.
    static constexpr uint8_t kFirst[9] = {0, 0, 0, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F};
    static constexpr uint8_t kSecond[9] = {0x20, 0x40, 0x80, 0, 0, 0, 0, 0, 0xE0};
    const bool known = channel >= 0 && channel <= 8;
    const uint8_t first = static_cast<uint8_t>((state == 1 ? 0x60 : 0x00) | (known ? kFirst[channel] : 0));
    const uint8_t second = known ? kSecond[channel] : 0;
    return WriteDAC7678(board, pins, code, 0x40, first, second, "PowerUpDownDAC7678",
                        "PowerUpDownDAC7678 ok after retires: ");
}

int32_t SetIntRefDAC7678(int board, uint8_t pins, uint32_t code, bool on)
{
    return WriteDAC7678(board, pins, code, 0x80, 0x00, static_cast<uint8_t>(on ? 0x10 : 0x00), "SetIntRefDAC7678",
                        "SetIntRefDAC7678 ok after retires: ");
}

} // namespace DAC7678
} // namespace i2c_generic

// --- SPI DAC ------------------------------------------------------------------

namespace {

// Register offsets in kI2CControlBar, a data and a control register for the SPI master and the
// same pair for the shift register.
constexpr uint32_t kSpiData = 144;
constexpr uint32_t kSpiControl = 148;
constexpr uint32_t kShiftData = 512;
constexpr uint32_t kShiftControl = 516;

// Waits up to 8 ms for busyBit to clear, then writes the data word and after it the start word. A
// timeout answers 1 with nothing written; a refused register write answers ERR_SET_VALUE.
int32_t WriteDAC8568(int board, uint32_t channel, uint32_t value, uint32_t busyBit, uint32_t start,
                     const char* function)
{
    ORVAN_LOG_SCOPE(function, "");
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Polling SPI-State");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(8);
    bool busy = true;
    // The register is read at least once, and a read that finds the bit clear counts even if the
    // deadline has passed by then. The loop polls without sleeping.
    do {
        busy = (BoardRegRead(board, kI2CControlBar, kSpiControl) & busyBit) != 0;
    } while (busy && std::chrono::steady_clock::now() < deadline);
    if (busy) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, "TimeoutCondition");
        ORVAN_LOG(LOG_LEVEL_DEBUG, "Error on Timeout an Busy");
        return 1;
    }
    ORVAN_LOG(LOG_LEVEL_DEBUG, "BusyCleared");
    int32_t rc = ERR_NONE;
    // The channel sits from bit 20 and the value from bit 4: channel 2 with 0x1234 gives
    // 0x3212340. The value must fit sixteen bits, or it would run into the channel.
    if (!BoardRegWrite(board, kI2CControlBar, kSpiData, (channel << 20) | (value << 4) | 0x3000000u))
        rc = ERR_SET_VALUE;
    if (!BoardRegWrite(board, kI2CControlBar, kSpiControl, start))
        rc = ERR_SET_VALUE;
    LogResult(rc, function, board);
    return rc;
}

} // namespace

int32_t SPI_SetDAC8568(int board, uint32_t channel, uint32_t value)
{
    return WriteDAC8568(board, channel, value, 0x2, 1, "SPI_SetDAC8568");
}

int32_t SPI_SetDAC8568_STG_I(int board, uint32_t channel, uint32_t value)
{
    // Polls the same bit as SPI_SetDAC8568_STG_V and differs from it only in the start word, so
    // each of the two waits for a transfer of the other as well.
    return WriteDAC8568(board, channel, value, 0x10, 2, "SPI_SetDAC8568_STG_I");
}

int32_t SPI_SetDAC8568_STG_V(int board, uint32_t channel, uint32_t value)
{
    return WriteDAC8568(board, channel, value, 0x10, 1, "SPI_SetDAC8568_STG_V");
}

// --- Shift register -------------------------------------------------------------

int32_t ShiftReg_Init(int board, int /*channel*/, uint32_t bitCount)
{
    // Read, change, write: the channel bits in the low half and the busy bit 28 are carried over
    // as read.
    const uint32_t control = BoardRegRead(board, kI2CControlBar, kShiftControl);
    // The field holds the bit count less one in bits 16 to 19, so 1 to 16 can be expressed: 8 bits
    // give 0x70000, and with bit 20 set 0x170000.
    const uint32_t value = (control & 0xDE10FFFFu) | (((bitCount - 1) & 0xF) << 16) | 0x100000u;
    if (BoardRegWrite(board, kI2CControlBar, kShiftControl, value))
        return ERR_NONE;
    LogResult(ERR_SET_VALUE, "ShiftReg_Init", board);
    return ERR_SET_VALUE;
}

// Polls busy bit 28 about once a millisecond for up to 50 ms. The bit is tested before the
// deadline, so an idle register returns at once without a sleep.
int32_t waitShiftRegBusy_Clear(int board)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    for (;;) {
        if ((BoardRegRead(board, kI2CControlBar, kShiftControl) & 0x10000000u) == 0)
            return ERR_NONE;
        if (std::chrono::steady_clock::now() >= deadline) {
            LogResult(ERR_SET_VALUE, "waitShiftRegBusy_Clear", board);
            return ERR_SET_VALUE;
        }
        uni::SleepMs(1);
    }
}

// Shifts data out to one channel or, with INDEX_ALL_CHANNELS, to all sixteen channel bits. The bit
// count is not given here: it is whatever the control register holds, normally from ShiftReg_Init.
int32_t ShiftReg_Write(int board, int channel, uint32_t data, uint32_t flag)
{
    // Must come first, because the board number indexes BoardProps below.
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    uint32_t mask = 0xFFFF;
    if (channel != INDEX_ALL_CHANNELS) {
        if (channel < 0)
            return ERR_INVALID_CHANNEL_NO;
        // A channel the board does not have is skipped as a success, without a register access.
        if (static_cast<uint32_t>(channel) >= BoardProps[board].hwChannelCount[KIND_AI])
            return ERR_NONE;
        // The control word has sixteen channel bits; a higher bit would land
        // in the bit count.
        if (channel > 15)
            return ERR_INVALID_CHANNEL_NO;
        mask = 1u << channel;
    }
    const int32_t wait = waitShiftRegBusy_Clear(board);
    if (wait != ERR_NONE)
        return wait;
    int32_t rc = ERR_NONE;
    // Only the low byte of flag counts; if it is not zero, bit 5 of the data is forced on.
    if (!BoardRegWrite(board, kI2CControlBar, kShiftData, (flag & 0xFF) ? (data | 0x20u) : data))
        rc = ERR_SET_VALUE;
    // The data is in place before this write sets bit 28, the one waitShiftRegBusy_Clear polls.
    // The upper half keeps the bit count, and the lower half is replaced by the channel mask:
    // channel 3 gives 0x0008.
    const uint32_t control = BoardRegRead(board, kI2CControlBar, kShiftControl);
    if (!BoardRegWrite(board, kI2CControlBar, kShiftControl, (control & 0xFFFF0000u) | mask | 0x10000000u))
        rc = ERR_SET_VALUE;
    LogResult(rc, "ShiftReg_Write", board);
    return rc;
}

// --- Low-voltage boards ------------------------------------------------------------

namespace {

constexpr uint8_t kLVExpander = 0x44;

// Guards the two array indexes in ExpanderShadow, so it has to pass before the shadow is read.
bool IsLVChannel(int board, int channel)
{
    return IsBoardRecordIndex(board) && channel >= 0 && channel < kAiChannels;
}

// The port value kept for the channel's expander. The trim functions start from it so that a
// change to bits 4 and 5 leaves the other outputs as they are.
uint32_t ExpanderShadow(int board, int channel) { return BoardProps[board].channelStates.ai[channel].HwShadow0; }

} // namespace

// Bit 4 of the port is the select line of the trim, bit 5 its data line.
int32_t OrvanLV_SelectCTrimm(int board, int channel)
{
    if (!IsLVChannel(board, channel))
        return ERR_INVALID_CHANNEL_NO;
    return i2c_generic::Set_TCA6424_Data(board, kLVExpander, I2C_ChannelToClkSource(channel),
                                         ExpanderShadow(board, channel) | 0x10u);
}

int32_t OrvanLV_DeselectCTrimm(int board, int channel)
{
    if (!IsLVChannel(board, channel))
        return ERR_INVALID_CHANNEL_NO;
    return i2c_generic::Set_TCA6424_Data(board, kLVExpander, I2C_ChannelToClkSource(channel),
                                         ExpanderShadow(board, channel) & ~0x10u);
}

int32_t OrvanLV_SetCTrimDat(int board, int channel, bool high, bool selected)
{
    if (!IsLVChannel(board, channel))
        return ERR_INVALID_CHANNEL_NO;
    // Both trim bits are cleared first and then set from the arguments, so the result does not
    // depend on what the shadow held in them: a shadow of 0x31 with high and not selected gives
    // 0x21.
    const uint32_t port = (ExpanderShadow(board, channel) & ~0x30u) | (high ? 0x20u : 0u) | (selected ? 0x10u : 0u);
    return i2c_generic::Set_TCA6424_Data(board, kLVExpander, 0, port);
}

// Trims by a count of pulses: data low and unselected, select, settle for 1 ms, one high-low pulse
// per step, deselect. With steps 0 the chip is only selected and deselected. A failing write does
// not break the sequence off.
int32_t OrvanLV_SetCTRIMM(int board, int channel, uint32_t steps)
{
    if (!IsLVChannel(board, channel))
        return ERR_INVALID_CHANNEL_NO;
    LogResult(I2C_SetChnClkSource(board, I2C_ChannelToClkSource(channel)), "OrvanLV_SetCTRIMM", board);
    int32_t firstError = ERR_NONE;
    const auto keep = [&](int32_t rc) {
        // Only positive codes are kept, and of these the first, so later failures do not hide
        // where the trouble began.
        if (rc > 0 && firstError == ERR_NONE)
            firstError = rc;
        return rc;
    };
    keep(OrvanLV_SetCTrimDat(board, channel, false, false));
    keep(OrvanLV_SelectCTrimm(board, channel));
    BoardSettle(board, 1);
    // Select stays set through both halves of a pulse and just the data line moves; 3 steps make 6
    // expander writes.
    for (uint32_t step = 0; step < steps; ++step) {
        keep(OrvanLV_SetCTrimDat(board, channel, true, true));
        keep(OrvanLV_SetCTrimDat(board, channel, false, true));
    }
    // Runs whatever happened before, so that the trim input is not left selected after an error.
    const int32_t last = keep(OrvanLV_DeselectCTrimm(board, channel));
    return firstError != ERR_NONE ? firstError : last;
}

namespace {

// I2C_SetAD5245 does not choose a clock source, so it is done here first. The gain potentiometer
// has pins 1 and answers at 0x5A, the offset one has pins 0 and answers at 0x58.
int32_t SetLVPoti(int board, int channel, uint8_t pins, uint8_t value, const char* function)
{
    if (!IsLVChannel(board, channel))
        return ERR_INVALID_CHANNEL_NO;
    LogResult(I2C_SetChnClkSource(board, I2C_ChannelToClkSource(channel)), function, board);
    const int32_t rc = I2C_SetAD5245(board, pins, value);
    LogResult(rc, function, board);
    return rc;
}

} // namespace

int32_t OrvanLV_SetGainPoti(int board, int channel, uint8_t value)
{
    return SetLVPoti(board, channel, 1, value, "OrvanLV_SetGainPoti");
}

int32_t OrvanLV_SetOffsetPoti(int board, int channel, uint8_t value)
{
    return SetLVPoti(board, channel, 0, value, "OrvanLV_SetOffsetPoti");
}

// --- Limit monitor -------------------------------------------------------------------

namespace {

// An integer item of an XML target; the later failure wins.
void ReadCalInteger(const std::string& target, const char* item, int32_t* out, int32_t& rc, const char* function,
                    int board)
{
    std::string text;
    const int32_t read = nested::GetParamXML_str(target, item, text);
    // On failure the output keeps its earlier value, which is why callers set their variables
    // beforehand, and rc is touched only then, so an earlier error survives later successes.
    if (read != ERR_NONE) {
        LogResult(read, function, board);
        rc = read;
        return;
    }
    // A null output is allowed; the item is still read and its error reported. Text that does not
    // start with a number yields 0.
    if (out)
        *out = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

std::string CalTarget(const char* format, int board, int channel = 0)
{
    char target[128];
    // A format with a single conversion uses the board and ignores the channel, as printf allows.
    // Longer targets are cut at 127 characters.
    std::snprintf(target, sizeof target, format, board, channel);
    return target;
}

} // namespace

// ID0 is the high bound and ID1 the low one, the reverse of the parameter order.
int32_t Get_HighLowValues(int board, int32_t* low, int32_t* high)
{
    const std::string target = CalTarget("BoardId%02d/BaseEEPROM/CalMethod/AI_Monitor/Table", board);
    int32_t rc = ERR_NONE;
    ReadCalInteger(target, "ID0", high, rc, "Get_HighLowValues", board);
    ReadCalInteger(target, "ID1", low, rc, "Get_HighLowValues", board);
    return rc;
}

// As in Get_HighLowValues, ID0 belongs to the high point and ID1 to the low point, for each of the
// two inputs.
int32_t Get_LMonCalValues(int board, int channel, int32_t* posLow, int32_t* posHigh, int32_t* negLow,
                          int32_t* negHigh)
{
    const std::string pos = CalTarget("BoardId%02d/BaseEEPROM/BaseCal/AI%i/MonitorInPos", board, channel);
    const std::string neg = CalTarget("BoardId%02d/BaseEEPROM/BaseCal/AI%i/MonitorInNeg", board, channel);
    int32_t rc = ERR_NONE;
    ReadCalInteger(pos, "ID1", posLow, rc, "Get_LMonCalValues", board);
    ReadCalInteger(pos, "ID0", posHigh, rc, "Get_LMonCalValues", board);
    ReadCalInteger(neg, "ID1", negLow, rc, "Get_LMonCalValues", board);
    ReadCalInteger(neg, "ID0", negHigh, rc, "Get_LMonCalValues", board);
    return rc;
}

namespace {

// Straight line through the calibration point (high, base), cut to an integer. With high 100, base
// 3000 and slope 20, x = 50 gives 2000; x = 200 gives 5000, held to 4095 as an upper limit; x =
// -100 gives -1000, held to 0 as a lower one.
int32_t MonitorCode(double x, double high, double base, double slope, bool upper)
{
    const double code = base + (x - high) * slope;
    return upper ? static_cast<int32_t>(std::min(code, 4095.0)) : static_cast<int32_t>(std::max(code, 0.0));
}

} // namespace

// Converts four input limits into monitor codes by the board's calibration and writes them to the
// channel's six registers. The bus is not touched until the codes are ready.
int32_t SetLimitMonitor(int board, int channel, double inPosHigh, double inPosLow, double inNegHigh,
                        double inNegLow)
{
    // Eight channels have a device and registers.
    if (channel < 0 || channel > 7)
        return ERR_INVALID_CHANNEL_NO;
    // Bit 1 of the channel picks the device and bit 0 the register block, 4 to 9 or 10 to 15.
    // Channel 5 thus uses 0x42 and registers 10 to 15, the same as channel 1; the clock source
    // chosen below tells them apart.
    const uint8_t device = (channel & 2) ? 0x44 : 0x42;
    const uint8_t first = (channel & 1) ? 10 : 4;
    const uint8_t second = (channel & 1) ? 13 : 7;

    int32_t high = 0, low = 0, posLow = 0, posHigh = 0, negLow = 0, negHigh = 0;
    int32_t rc = Get_HighLowValues(board, &low, &high);
    const int32_t cal = Get_LMonCalValues(board, channel, &posLow, &posHigh, &negLow, &negHigh);
    if (cal != ERR_NONE)
        rc = cal;
    // Equal bounds give no slope to scale with.
    if (low == high) {
        // Also reached when neither bound could be read, as both are then still 0.
        LogResult(ERR_INVALID_VALUE, "SetLimitMonitor", board);
        return ERR_INVALID_VALUE;
    }
    // Codes per unit of input, one slope for each input. The cast keeps the fraction that an
    // integer division would drop.
    const double vp = static_cast<double>(posLow - posHigh) / (low - high);
    const double vn = static_cast<double>(negLow - negHigh) / (low - high);
    const int32_t posUpper = MonitorCode(inPosHigh, high, posHigh, vp, true);
    const int32_t posLower = MonitorCode(inPosLow, high, posHigh, vp, false);
    const int32_t negUpper = MonitorCode(inNegHigh, high, negHigh, vn, true);
    const int32_t negLower = MonitorCode(inNegLow, high, negHigh, vn, false);

    const int32_t bus = I2C_SetChnClkSource(board, I2C_ChannelToClkSource(channel));
    if (bus != ERR_NONE)
        return bus;
    // Per input: lower limit, upper limit, then the constant 2, in consecutive registers. Each
    // code is sent as its upper four bits and its low byte, so 2000 (0x7D0) goes out as 0x07,
    // 0xD0.
    const struct {
        uint8_t reg;
        int32_t code;
    } writes[] = {{first, posLower},       {uint8_t(first + 1), posUpper},  {uint8_t(first + 2), 2},
                  {second, negLower},      {uint8_t(second + 1), negUpper}, {uint8_t(second + 2), 2}};
    int retries = 0;
    // An attempt covers the whole table: a failing register does not stop the ones after it, and
    // the next attempt writes all six again, including those that went through.
    const int32_t written = Repeat(10, retries, [&] {
        int32_t failed = ERR_NONE;
        for (const auto& w : writes) {
            const int32_t one = WriteSequence(board, {device, w.reg, static_cast<uint8_t>((w.code >> 8) & 0x0F),
                                                      static_cast<uint8_t>(w.code & 0xFF)});
            if (one != ERR_NONE)
                failed = one;
        }
        return failed;
    });
    if (written != ERR_NONE) {
        LogResult(ERR_SET_VALUE, "SetLimitMonitor", board);
        return ERR_SET_VALUE;
    }
    return rc;
}
