/*
 * Switches a board's I2C controller to one of its buses and drives expanders, a multiplexer,
 * temperature sensors and a 1-Wire master with byte transfers on that bus. A chip call typically
 * selects the bus through I2C_SetChnClkSource, then hands a list of byte steps to Transfer or
 * WriteSequence, and Repeat runs the whole list again when a step fails. The selected bus is state
 * held in the controller, so a call that selects nothing goes out on the bus chosen last.
 * Functions built on SelectIfGiven take a code of 0 as "keep the bus", while those that call
 * I2C_SetChnClkSource directly get an error for it. The board functions at the end combine these
 * drivers with the board's property record.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "I2C_SPI.h"

#include "ApiErrorCodes.h"
#include "logging.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "orvan_i2c.h"
#include "I2CPrimitives.h"
#include "uni_threadpool.h"

#include <chrono>
#include <initializer_list>

namespace {

void LogFailure(const char* text)
{
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "I2C_SetChnClkSource", "", text);
}

// The low and top bits may be set only together with bit 31; in every case exactly one of bits 16
// to 27 must be set. Clearing the lowest set bit has to leave 0: 0x4000000 gives buses 0x400, and
// 0x400 & 0x3FF is 0, so it passes. 0x30000 gives 3 & 2 = 2 and is refused, as is a code of 0.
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
    // A refused code never reaches the register, so the bus selected before stays in use.
    if (!SelectsOneBus(code)) {
        LogFailure("Invalid I2C channel selection");
        return kI2CInvalidBusCode;
    }
    bool written = false;
    for (int attempt = 0; attempt < 5 && !written; ++attempt) {
        written = BoardRegWrite(board, kI2CControlBar, kI2CControlOffset, code);
        // The pause lies only between attempts; after the fifth failure the error is returned at
        // once.
        if (!written && attempt < 4)
            uni::SleepMs(5);
    }
    if (!written) {
        LogFailure(ErrorConstantToString(ERR_SET_VALUE));
        return ERR_SET_VALUE;
    }
    // The range test must come before BoardProps is indexed. A board without a record, or whose
    // base model has no busy wait, is done as soon as the write succeeds.
    if (board < 0 || board >= kBoardRecordCount ||
        !board_model::FindByBaseModel(BoardProps[board].identity.baseModelId).i2cBusyWait)
        return ERR_NONE;
    // The controller of these boards reports busy in bit 31 until the bus
    // is switched.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // The register is read before the time is checked, so even a thread that was held up for
        // longer than 100 ms sees the state once before it gives up. In simulation the first read
        // ends the wait, whatever bit 31 shows.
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

// Channel 3 gives 0x80000. The 0 for a channel out of range is an invalid code to
// I2C_SetChnClkSource, but to the functions with an optional selection it means "stay on the
// current bus", so a caller has to check the channel itself.
uint32_t I2C_ChannelToClkSource(int channel)
{
    return channel >= 0 && channel <= 7 ? 0x10000u << channel : 0u;
}

uint32_t I2C_TypeToClkSource(int type)
{
    if (type >= 0 && type <= 3)
        return 0x10000u;
    if (type >= 4 && type <= 7)
        return 0x100000u;
    return 0u;
}

uint32_t I2C_TedsClkSourceOfChannel(int channel) { return channel >= 0 && channel <= 7 ? 0x4000000u : 0u; }

// --- Chip drivers over the byte primitives -----------------------------------

using namespace i2c_bytes;

namespace {

// __LINE__ is taken here, so the logged line is the same for every caller; the function name tells
// the records apart.
void LogResult(int32_t rc, const char* function, int board)
{
    LogBoardResult(rc, s_SourceTag, function, board, __LINE__);
}

void LogCall(const char* function, int board)
{
    // Tested first so that the argument text is not formatted when function logging is off.
    if (!LogRecordWanted(LOG_LEVEL_FUNC))
        return;
    LogArgBuffer args;
    args.AppendFormat(" int nBoardNo = %d,", board);
    bool first = false;
    LogWrite(LOG_LEVEL_FUNC, "Call", s_SourceTag, function, args.c_str(), __LINE__, first);
}

void LogDone(const char* function, int board)
{
    if (!LogRecordWanted(LOG_LEVEL_FUNC))
        return;
    LogArgBuffer args;
    args.AppendFormat(" int nBoardNo = %d,", board);
    bool first = false;
    LogWrite(LOG_LEVEL_FUNC, "Done", s_SourceTag, function, args.c_str(), __LINE__, first);
}

// Selects the bus when a code is given.
int32_t SelectIfGiven(int board, uint32_t code) { return code ? I2C_SetChnClkSource(board, code) : ERR_NONE; }

// Pins 1 with prefix 0x20 give 0x21 x 2 = 0x42, the write address; the read address is one higher.
// Pins may hold only bits that the prefix leaves free, or they merge with it and address another
// device.
uint8_t PinAddress(uint8_t pins, uint8_t prefix) { return static_cast<uint8_t>((pins | prefix) * 2); }

} // namespace

namespace i2c_generic {

// Writes the register number first, then starts again with address + 1, whose low bit asks for a
// read. The address passed must therefore be the even write address.
int32_t I2C_ReadReg8B(int board, uint8_t address, uint8_t reg, uint8_t* value, uint32_t code)
{
    LogCall("I2C_ReadReg8B", board);
    if (!value)
        return 1;
    int retries = 0;
    const int32_t rc = Repeat(25, retries, [&] {
        // The selection is part of the attempt, so a failed one uses up one of the 25 tries and is
        // reported as ERR_GET_VALUE, not with its own code.
        if (SelectIfGiven(board, code) != ERR_NONE)
            return static_cast<int32_t>(ERR_GET_VALUE);
        I2CStep steps[] = {StartWrite(address), StopWrite(reg), StartWrite(static_cast<uint8_t>(address + 1)),
                           StopRead()};
        // The byte is stored after each transfer, also a failed one, so *value means something
        // only when the answer is ERR_NONE.
        const int32_t step = Transfer(board, steps);
        *value = steps[3].byte;
        return step;
    });
    if (rc == ERR_NONE)
        return ERR_NONE;
    LogResult(ERR_GET_VALUE, "I2C_ReadReg8B", board);
    return ERR_GET_VALUE;
}

int32_t I2C_ReadReg16B(int board, uint8_t address, uint8_t reg, uint16_t* value, uint32_t code)
{
    LogCall("I2C_ReadReg16B", board);
    if (!value)
        return 1;
    int retries = 0;
    const int32_t rc = Repeat(26, retries, [&] {
        if (SelectIfGiven(board, code) != ERR_NONE)
            return static_cast<int32_t>(ERR_GET_VALUE);
        // PlainRead keeps the transfer open for the second byte and StopRead closes it. Bytes 0x34
        // and then 0x12 give 0x1234.
        I2CStep steps[] = {StartWrite(address), StopWrite(reg), StartWrite(static_cast<uint8_t>(address + 1)),
                           PlainRead(), StopRead()};
        const int32_t step = Transfer(board, steps);
        // Unlike the 8-bit read, a failed attempt leaves *value as it was; GetPCA9535InputPort
        // relies on this to return 0 on failure.
        if (step == ERR_NONE)
            *value = static_cast<uint16_t>(steps[4].byte * 256 + steps[3].byte);
        return step;
    });
    if (rc == ERR_NONE)
        return ERR_NONE;
    LogResult(ERR_GET_VALUE, "I2C_ReadReg16B", board);
    return ERR_GET_VALUE;
}

// Goes out on the bus that is selected at the time, and the retries do not select it again; the
// caller must have done so just before.
int32_t I2C_WriteReg8B(int board, uint8_t address, uint8_t reg, uint8_t value)
{
    LogCall("I2C_WriteReg8B", board);
    int retries = 0;
    if (Repeat(11, retries, [&] { return WriteSequence(board, {address, reg, value}); }) == ERR_NONE)
        return ERR_NONE;
    LogResult(ERR_SET_VALUE, "I2C_WriteReg8B", board);
    return ERR_SET_VALUE;
}

int32_t I2C_WriteReg16B(int board, uint8_t address, uint8_t reg, uint16_t value)
{
    LogCall("I2C_WriteReg16B", board);
    int retries = 0;
    const auto attempt = [&] {
        // Low byte first, matching I2C_ReadReg16B: 0x1234 is sent as 0x34, 0x12. A chip that
        // expects the high byte first, as in InitTMP112, needs its own sequence.
        return WriteSequence(board, {address, reg, static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
    };
    if (Repeat(11, retries, attempt) == ERR_NONE)
        return ERR_NONE;
    LogResult(ERR_SET_VALUE, "I2C_WriteReg16B", board);
    return ERR_SET_VALUE;
}

namespace PCA9535 {

// A code of 0 reads on the current bus, whereas the output and init functions of this chip refuse
// it, because they call I2C_SetChnClkSource directly.
int32_t GetPCA9535InputPort(int board, uint8_t pins, uint32_t code, uint16_t* value)
{
    if (!value)
        return ERR_INTERNAL_ERROR;
    *value = 0;
    return I2C_ReadReg16B(board, PinAddress(pins, 0x20), 0, value, code) == ERR_NONE
               ? static_cast<int32_t>(ERR_NONE)
               : static_cast<int32_t>(ERR_SET_VALUE);
}

int32_t SetPCA9535OutputPort(int board, uint8_t pins, uint32_t code, uint16_t value)
{
    // A selection error is returned with its own code and nothing is sent to the chip.
    const int32_t bus = I2C_SetChnClkSource(board, code);
    if (bus != ERR_NONE)
        return bus;
    return I2C_WriteReg16B(board, PinAddress(pins, 0x20), 2, value);
}

int32_t InitPCA9535(int board, uint8_t pins, uint32_t code, uint16_t configuration, uint16_t polarity)
{
    const int32_t bus = I2C_SetChnClkSource(board, code);
    if (bus != ERR_NONE)
        return bus;
    const uint8_t address = PinAddress(pins, 0x20);
    // The polarity is written even when the configuration write failed; CombineResults makes one
    // answer of the two.
    const int32_t first = I2C_WriteReg16B(board, address, 6, configuration);
    return CombineResults(first, I2C_WriteReg16B(board, address, 4, polarity));
}

} // namespace PCA9535

namespace PCA9554 {

// The null check and the optional bus selection are those of I2C_ReadReg8B, so a null output
// answers 1 here, not ERR_INTERNAL_ERROR as for the PCA9535.
int32_t GetPCA9554(int board, uint8_t pins, uint32_t code, uint8_t reg, uint8_t* value)
{
    return I2C_ReadReg8B(board, PinAddress(pins, 0x38), reg, value, code);
}

int32_t SetPCA9554(int board, uint8_t pins, uint32_t code, uint8_t reg, uint8_t value)
{
    const int32_t bus = I2C_SetChnClkSource(board, code);
    if (bus != ERR_NONE)
        return bus;
    return I2C_WriteReg8B(board, PinAddress(pins, 0x38), reg, value);
}

int32_t InitPCA9554(int board, uint8_t pins, uint32_t code, uint8_t configuration, uint8_t polarity)
{
    const int32_t bus = I2C_SetChnClkSource(board, code);
    if (bus != ERR_NONE)
        return bus;
    const uint8_t address = PinAddress(pins, 0x38);
    // As for the PCA9535, both registers are written whatever the first answer, on the one bus
    // selection made above.
    const int32_t first = I2C_WriteReg8B(board, address, 3, configuration);
    return CombineResults(first, I2C_WriteReg8B(board, address, 2, polarity));
}

} // namespace PCA9554

// Reads with command 0x84, the same one Set_TCA6424_Data writes with, and joins the three bytes
// lowest first: 0x01, 0x02, 0x03 give 0x030201. The output pointer may be null; the transfers
// still run and the answer tells whether they worked.
int32_t Get_TCA6424_Data(int board, uint8_t address, uint32_t code, uint32_t* value)
{
    LogCall("Get_TCA6424_Data", board);
    uint32_t result = 0;
    int retries = 0;
    const int32_t rc = Repeat(11, retries, [&] {
        // Each attempt starts from 0, and the result is set only after all three reads, so bytes
        // of different attempts are never mixed.
        result = 0;
        int32_t step = SelectIfGiven(board, code);
        uint8_t b0 = 0, b1 = 0, b2 = 0;
        if (step == ERR_NONE)
            step = WS(board, address);
        if (step == ERR_NONE)
            step = WN(board, 0x84);
        if (step == ERR_NONE) {
            WS(board, static_cast<uint8_t>(address | 1));  // its answer shows in the reads
            step = RN(board, b0);
        }
        if (step == ERR_NONE)
            step = RN(board, b1);
        if (step == ERR_NONE)
            step = RP(board, b2);
        if (step == ERR_NONE)
            result = b0 | (uint32_t{b1} << 8) | (uint32_t{b2} << 16);
        return step;
    });
    if (value)
        *value = rc == ERR_NONE ? result : 0;
    LogRetries(s_SourceTag, "Get_TCA6424_Data", "Get_TCA6424_Data ok after retires: ", rc, retries);
    LogResult(rc, "Get_TCA6424_Data", board);
    return rc;
}

namespace {

// Sends the low 24 bits of the value, lowest byte first, and drops bits 24 to 31. The last error
// of the selection or transfer is returned unchanged, not turned into ERR_SET_VALUE.
int32_t WriteTCA6424(int board, uint8_t address, uint32_t code, uint8_t command, uint32_t value, int attempts,
                     const char* function, const char* retryMessage)
{
    LogCall(function, board);
    int retries = 0;
    const int32_t rc = Repeat(attempts, retries, [&] {
        const int32_t bus = SelectIfGiven(board, code);
        if (bus != ERR_NONE)
            return bus;
        return WriteSequence(board, {address, command, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                     static_cast<uint8_t>(value >> 16)});
    });
    LogRetries(s_SourceTag, function, retryMessage, rc, retries);
    LogResult(rc, function, board);
    return rc;
}

} // namespace

int32_t Set_TCA6424_Data(int board, uint8_t address, uint32_t code, uint32_t value)
{
    return WriteTCA6424(board, address, code, 0x84, value, 11, "Set_TCA6424_Data",
                        "Set_TCA6424_Data ok after retires: ");
}

int32_t Set_TCA6424_Direction(int board, uint8_t address, uint32_t code, uint32_t value)
{
    return WriteTCA6424(board, address, code, 0x8C, value, 10, "Set_TCA6424_Direction",
                        "Set_TCA6424_Direction ok after retires: ");
}

namespace PCA9546 {

int32_t selectChannel(int board, uint8_t address, uint32_t code, int channel)
{
    // Only outputs 0 to 3 exist; another number would shift the mask away.
    if (channel < 0 || channel > 3)
        return ERR_INVALID_CHANNEL_NO;
    LogCall("PCA9546::selectChannel", board);
    int retries = 0;
    const int32_t rc = Repeat(11, retries, [&] {
        // Selected again in every attempt. This driver has no "keep the bus" form: a code of 0
        // fails all attempts and ends as ERR_SET_VALUE.
        const int32_t bus = I2C_SetChnClkSource(board, code);
        if (bus != ERR_NONE)
            return bus;
        // The mask runs against the channel number: channel 0 writes 0x08 and channel 3 writes
        // 0x01. With only one bit set, the other outputs are disconnected.
        return WriteSequence(board, {address, static_cast<uint8_t>(1u << (3 - channel))});
    });
    if (rc == ERR_NONE)
        return ERR_NONE;
    LogResult(ERR_SET_VALUE, "PCA9546::selectChannel", board);
    return ERR_SET_VALUE;
}

} // namespace PCA9546

namespace {

// The two bytes of a temperature register (MSB first) at register 0.
int32_t ReadTemperatureBytes(int board, uint8_t address, uint32_t code, uint8_t& msb, uint8_t& lsb,
                             const char* function)
{
    LogCall(function, board);
    int retries = 0;
    const int32_t rc = Repeat(11, retries, [&] {
        const int32_t select = SelectIfGiven(board, code);
        if (select != ERR_NONE)
            return select;
        // The start with the read bit follows the write of register number 0, so the sensor
        // answers from that register on every attempt, wherever its pointer stood before.
        I2CStep steps[] = {StartWrite(address), StopWrite(0), StartWrite(static_cast<uint8_t>(address | 1)),
                           PlainRead(), StopRead()};
        // Counts the steps that went through; the two reads are steps 3 and 4, so they are valid
        // from counts of 4 and 5.
        uint32_t done = 0;
        const int32_t step = Transfer(board, steps, done);
        // A byte keeps its former value unless its read went through.
        if (done > 3)
            msb = steps[3].byte;
        if (done > 4)
            lsb = steps[4].byte;
        return step;
    });
    LogRetries(s_SourceTag, function, "LM73::GetTemperature ok after retires: ", rc, retries);
    LogResult(rc, function, board);
    return rc;
}

} // namespace

double LM73::ToDegrees(uint8_t msb, uint8_t lsb)
{
    // The bytes go to the top of the 32-bit word so that the cast takes the sign from bit 7 of
    // msb; the division brings the value back to 16-bit scale. Bytes 0x0C, 0x80 are 3200 steps of
    // 0.0078125, about 25 degrees.
    const int32_t raw = static_cast<int32_t>((uint32_t{msb} << 24) | (uint32_t{lsb} << 16));
    return raw / 65535.0 * 0.0078125;
}

double TMP112::ToDegrees(uint8_t msb, uint8_t lsb)
{
    // The reading is 12 bits, with the low four bits of lsb dropped. 0x19, 0x00 gives 400, or 25.0
    // degrees; 0xE7, 0x00 gives 3696, whose bit 11 is set, so 4096 is taken off and -400 gives
    // -25.0.
    int32_t t = (msb << 4) | (lsb >> 4);
    if (t & 0x800)
        t -= 4096;
    return t * 0.0625;
}

int32_t LM73::GetTemperature(int board, uint8_t address, uint32_t code, double* out)
{
    if (!out)
        return ERR_PARAM_INVALID;
    *out = 0.0;
    uint8_t msb = 0, lsb = 0;
    const int32_t rc = ReadTemperatureBytes(board, address, code, msb, lsb, "LM73::GetTemperature");
    // Converted only after a complete read; otherwise *out keeps the 0.0 set above, which is also
    // a valid temperature, so the caller must look at the answer.
    if (rc == ERR_NONE)
        *out = ToDegrees(msb, lsb);
    return rc;
}

int32_t TMP112::GetTemperature(int board, uint8_t address, uint32_t code, double* out)
{
    if (!out)
        return ERR_PARAM_INVALID;
    *out = 0.0;
    uint8_t msb = 0, lsb = 0;
    const int32_t rc = ReadTemperatureBytes(board, address, code, msb, lsb, "TMP112::GetTemperature");
    if (rc == ERR_NONE)
        *out = ToDegrees(msb, lsb);
    return rc;
}

int32_t TMP112::InitTMP112(int board, uint8_t address, uint32_t code, uint16_t value)
{
    LogCall("InitTMP112", board);
    int retries = 0;
    const int32_t rc = Repeat(11, retries, [&] {
        const int32_t bus = SelectIfGiven(board, code);
        if (bus != ERR_NONE)
            return bus;
        // Register 1, high byte first: 0x1234 is sent as 0x12, 0x34.
        return WriteSequence(board, {address, 1, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
    });
    LogRetries(s_SourceTag, "InitTMP112", "InitTMP112 ok after retires: ", rc, retries);
    LogResult(rc, "InitTMP112", board);
    return rc;
}

namespace DS2482 {

namespace {

constexpr uint8_t kStatusBusy = 0x01;
constexpr int kStatusReads = 201;

// The bus selection that starts every DS2482 operation; its failure ends
// the call.
template <class Attempts>
int32_t OnSelectedBus(int board, uint32_t code, const char* function, Attempts attempts)
{
    LogCall(function, board);
    // Selected once for the whole operation; the retries inside the attempts do not repeat it. A
    // code of 0 is an error here, and a selection error keeps its own code even where the
    // operation maps its transfer errors.
    int32_t rc = I2C_SetChnClkSource(board, code);
    if (rc == ERR_NONE)
        rc = attempts();
    LogResult(rc, function, board);
    LogDone(function, board);
    return rc;
}

} // namespace

// Only starts the reset and does not wait for it; the line may still be busy on return, which
// OW_CheckLine or OW_CheckLine_Fast can wait out.
int32_t OW_ResetLine(int board, uint8_t address, uint32_t code)
{
    return OnSelectedBus(board, code, "DS2482::OW_ResetLine", [&] {
        int retries = 0;
        return Repeat(11, retries, [&] { return WriteSequence(board, {address, 0xB4}); }) == ERR_NONE
                   ? static_cast<int32_t>(ERR_NONE)
                   : static_cast<int32_t>(ERR_SET_VALUE);
    });
}

int32_t OW_SetRegister(int board, uint8_t address, uint32_t code, uint8_t command)
{
    return OnSelectedBus(board, code, "DS2482::OW_SetRegister", [&] {
        int retries = 0;
        // The last transfer error is returned as it is, unlike in OW_ResetLine, which turns it
        // into ERR_SET_VALUE.
        return Repeat(11, retries, [&] { return WriteSequence(board, {address, command}); });
    });
}

int32_t OW_WriteRegister(int board, uint8_t address, uint32_t code, uint8_t command, uint8_t value)
{
    return OnSelectedBus(board, code, "DS2482::OW_WriteRegister", [&] {
        int retries = 0;
        return Repeat(11, retries, [&] { return WriteSequence(board, {address, command, value}); });
    });
}

int32_t OW_ReadRegister(int board, uint8_t address, uint32_t code, uint8_t reg, uint8_t* value)
{
    return OnSelectedBus(board, code, "DS2482::OW_ReadRegister", [&] {
        int retries = 0;
        uint8_t b = 0;
        const int32_t rc = Repeat(101, retries, [&] {
            // Command 0xE1 with the register number moves the chip's read pointer, and the second
            // start then reads one byte from there.
            I2CStep steps[] = {StartWrite(address), PlainWrite(0xE1), StopWrite(reg),
                               StartWrite(static_cast<uint8_t>(address + 1)), StopRead()};
            uint32_t done = 0;
            const int32_t step = Transfer(board, steps, done);
            if (done == 5)
                b = steps[4].byte;
            return step;
        });
        // After failed attempts this stores 0, or the byte of an attempt in which all five steps
        // ran. If the bus selection fails, this code is not reached and *value stays untouched.
        if (value)
            *value = b;
        return rc == ERR_NONE ? static_cast<int32_t>(ERR_NONE) : static_cast<int32_t>(ERR_SET_VALUE);
    });
}

namespace {

// Reads the status until the line is idle: 776 when the last transfer
// failed, else 775 while the status still shows busy.
int32_t PollStatus(int board, uint8_t address, uint32_t code, bool setPointer, const char* function)
{
    return OnSelectedBus(board, code, function, [&] {
        // Starting as "not busy" means that a failure before the first good read ends the loop at
        // once with ERR_SET_VALUE. After a busy status has been read, failures are retried
        // instead.
        uint8_t status = 0;
        bool pointerSet = false;
        bool lastFailed = false;
        // Every pass counts, also one spent on a failed pointer write, so a disturbed bus leaves
        // fewer than 201 status reads.
        for (int pass = 0; pass < kStatusReads; ++pass) {
            // The pointer is written once and stays on the status register while reads succeed;
            // only a failed read makes the next pass write it again.
            if (setPointer && !pointerSet) {
                if (WriteSequence(board, {address, 0xE1, 0xF0}) != ERR_NONE) {
                    lastFailed = true;
                    if (!(status & kStatusBusy))
                        break;
                    continue;
                }
            }
            I2CStep steps[] = {StartWrite(static_cast<uint8_t>(address + 1)), StopRead()};
            const bool ok = Transfer(board, steps) == ERR_NONE;
            lastFailed = !ok;
            if (ok) {
                status = steps[1].byte;
                pointerSet = true;
            } else {
                pointerSet = false;
            }
            // After a failed read this tests the last good status. Busy, then a failed read, then
            // idle therefore takes three passes and ends with ERR_NONE.
            if (!(status & kStatusBusy))
                break;
        }
        // Busy is tested first: if the last good status was busy and the final transfer failed,
        // the answer is ERR_GET_VALUE, not ERR_SET_VALUE.
        if (status & kStatusBusy)
            return static_cast<int32_t>(ERR_GET_VALUE);
        return lastFailed ? static_cast<int32_t>(ERR_SET_VALUE) : static_cast<int32_t>(ERR_NONE);
    });
}

} // namespace

int32_t OW_CheckLine(int board, uint8_t address, uint32_t code)
{
    return PollStatus(board, address, code, true, "DS2482::OW_CheckLine");
}

int32_t OW_CheckLine_Fast(int board, uint8_t address, uint32_t code)
{
    // Reads wherever the chip's pointer stands, so it must already be on the status register, as
    // the DS2482 leaves it after a 1-Wire command such as the reset.
    return PollStatus(board, address, code, false, "DS2482::OW_CheckLine_Fast");
}

} // namespace DS2482

} // namespace i2c_generic

int32_t I2C_SetPortBits(int flag17, int flag16, uint32_t* port)
{
    // A null port counts as nothing to do, not as an error. The function changes only the caller's
    // word and sends nothing to the board.
    if (!port)
        return ERR_NONE;
    const auto apply = [&](int flag, uint32_t bit) {
        if (flag == 1)
            *port &= ~bit;
        else if (flag == 0)
            *port |= bit;
    };
    apply(flag17, 1u << 17);
    apply(flag16, 1u << 16);
    return ERR_NONE;
}

int32_t I2C_SetExpanderChannelBits(int board, int channel, int x, int y)
{
    // Eight channels have a field; another number would shift out of the byte.
    if (channel < 0 || channel > 7)
        return ERR_INVALID_CHANNEL_NO;
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    // With four analog channels, all fields are in the expander at pins 3, two bits each: channel
    // 2 has bits 4 and 5. Otherwise the channel's low bit picks the expander and the rest the
    // field: channel 5 is at pins 1, bits 4 and 5.
    const bool fourChannels = BoardProps[board].propChannelCount[KIND_AI] == 4;
    const uint8_t pins = fourChannels ? 3 : static_cast<uint8_t>(channel & 1);
    const int shift = fourChannels ? 2 * channel : (channel & ~1);
    // Refuses channels 4 to 7 on a four-channel board, where channel 4 would give shift 8, beyond
    // the 8-bit port.
    if (shift > 6)
        return ERR_INVALID_CHANNEL_NO;
    const uint8_t field = static_cast<uint8_t>((((x != 1) ? 1 : 0) << 1) | ((y != 1) ? 1 : 0));
    uint8_t port = 0;
    const int32_t read = i2c_generic::PCA9554::GetPCA9554(board, pins, I2C_GetClkSourceBus10(), 1, &port);
    // Stops before the write, since the byte also holds the fields of other channels and a port
    // value that was not read would change them.
    if (read > 0)
        return read;
    // Only the channel's two bits change: port 0xFF with shift 4 and x = 1, y = 0 has field 1 and
    // becomes 0xCF | 0x10 = 0xDF.
    port = static_cast<uint8_t>((port & ~(3u << shift)) | (field << shift));
    const int32_t write = i2c_generic::PCA9554::SetPCA9554(board, pins, I2C_GetClkSourceBus10(), 1, port);
    return write > 0 ? write : ERR_NONE;
}

bool ReadBoardSlotNo(int board, int32_t* slot)
{
    uint8_t byte = 0;
    // A null slot is accepted, so the call can also serve just to see whether the device answers.
    if (i2c_generic::I2C_ReadReg8B(board, 0x74, 0, &byte, 0x4000000) != ERR_NONE) {
        if (slot)
            *slot = -1;
        return false;
    }
    // The upper three bits are masked off: 0xE5 gives slot 5, and a good read lies between 0 and
    // 31, never at the -1 of a failure.
    if (slot)
        *slot = byte & 0x1F;
    return true;
}
