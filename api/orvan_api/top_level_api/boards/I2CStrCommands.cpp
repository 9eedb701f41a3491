#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "I2CStrCommands.h"

#include "ApiConfig.h"
#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "I2C_SPI.h"
#include "logging.h"
#include "orvan_i2c.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"

#include <cctype>
#include <initializer_list>

namespace {

constexpr int kCombinedAttempts = 11;

int32_t CheckBoard(int board) { return board < 0 || board >= kBoardRecordCount ? ERR_BOARD_NOT_FOUND : ERR_NONE; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads hexadecimal fields of at most the given widths, each after optional
// white space, as "%<w>X" does; answers how many fields were read. Never
// reads past the text.
int ScanHexFields(const char* text, std::initializer_list<int> widths, uint32_t* out)
{
    if (!text)
        return 0;
    int fields = 0;
    const char* p = text;
    for (const int width : widths) {
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        uint32_t value = 0;
        int digits = 0;
        while (digits < width && *p && HexDigit(*p) >= 0) {
            value = value * 16 + static_cast<uint32_t>(HexDigit(*p));
            ++p;
            ++digits;
        }
        if (digits == 0)
            return fields;
        out[fields++] = value;
    }
    return fields;
}

// The serial EEPROMs of the base board (bus 9) and of the connector panel
// (bus 11) answer at 0x50; they hold the board's identity and calibration.
constexpr uint8_t kEEPROMAddress = 0x50;
constexpr uint32_t kEEPROMBuses = 0x2000000u | 0x8000000u;

// A control byte that addresses an EEPROM on the bus code given, or on the
// bus the controller has selected (0 to read it), is refused unless the
// configuration allows raw EEPROM access: the raw items would otherwise
// overwrite what the board's documents are read from.
int32_t CheckEEPROMAccess(int board, uint32_t controlByte, uint32_t busCode = 0)
{
    if (((controlByte >> 1) & 0x7F) != kEEPROMAddress)
        return ERR_NONE;
    if (OrvanConfig::Obtain().getBool(config_keys::I2CRawEEPROMAccess))
        return ERR_NONE;
    // A controller whose register cannot be read reaches no chip either:
    // the transfer that follows fails on its own.
    if (busCode == 0)
        busCode = BoardRegRead(board, kI2CControlBar, kI2CControlOffset);
    if ((busCode & kEEPROMBuses) == 0)
        return ERR_NONE;
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "CheckEEPROMAccess", "",
                   "Raw I2C access to an EEPROM refused (configuration key i2c/raw_eeprom_access)");
    return ERR_COMMAND_NOT_ALLOWED;
}

// The bus primitives of one board.
struct Bus {
    int board;
    int32_t Control(uint32_t byte) const { return VantI2C_WriteStartNoStop(board, byte); }
    int32_t Data(uint32_t byte, bool stop) const
    {
        return stop ? VantI2C_WriteNoStartStop(board, byte) : VantI2C_WriteNoStartNoStop(board, byte);
    }
    int32_t Read(int& byte, bool stop) const
    {
        return stop ? VantI2C_ReadNoStartStop(board, &byte) : VantI2C_ReadNoStartNoStop(board, &byte);
    }
    // A word, high byte first, the stop after the low byte when asked.
    bool Word(uint32_t word, bool stop) const
    {
        return Data((word >> 8) & 0xFF, false) == ERR_NONE && Data(word & 0xFF, stop) == ERR_NONE;
    }
};

// How a setter reports a text that does not give its fields.
struct Malformed {
    int32_t noText;
    int32_t unreadable;
};

constexpr Malformed kParamInvalid{ERR_PARAM_INVALID, ERR_PARAM_INVALID};
constexpr Malformed kBusCode{ERR_PARAM_INVALID, kI2CInvalidBusCode};

// Checks the board and reads the fields; 0 when all were read.
int32_t Prepare(int board, const char* text, std::initializer_list<int> widths, uint32_t* fields,
                const Malformed& malformed)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    if (!text)
        return malformed.noText;
    if (ScanHexFields(text, widths, fields) != static_cast<int>(widths.size()))
        return malformed.unreadable;
    return ERR_NONE;
}

int32_t SetI2CChannel_Str(int board, int, const char* text)
{
    uint32_t code = 0;
    const int32_t rc = Prepare(board, text, {8}, &code, kBusCode);
    return rc != ERR_NONE ? rc : I2C_SetChnClkSource(board, code);
}

int32_t GetI2CChannel_Str(int board, int, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    char text[16];
    FormatString(text, sizeof text, "%08X", BoardRegRead(board, kI2CControlBar, kI2CControlOffset));
    result = text;
    return ERR_NONE;
}

int32_t SetCtrlNoStop_Str(int board, int, const char* text)
{
    uint32_t control = 0;
    int32_t rc = Prepare(board, text, {2}, &control, kParamInvalid);
    if (rc == ERR_NONE)
        rc = CheckEEPROMAccess(board, control);
    return rc != ERR_NONE ? rc : Bus{board}.Control(control);
}

template <bool Stop>
int32_t SetCtrlByte_Str(int board, int, const char* text)
{
    uint32_t fields[2] = {};
    int32_t rc = Prepare(board, text, {2, 2}, fields, kParamInvalid);
    if (rc == ERR_NONE)
        rc = CheckEEPROMAccess(board, fields[0]);
    if (rc != ERR_NONE)
        return rc;
    const Bus bus{board};
    return bus.Control(fields[0]) == ERR_NONE && bus.Data(fields[1], Stop) == ERR_NONE ? ERR_NONE : ERR_SET_VALUE;
}

template <bool Stop>
int32_t SetCtrlWord_Str(int board, int, const char* text)
{
    uint32_t fields[2] = {};
    int32_t rc = Prepare(board, text, {2, 4}, fields, Stop ? kBusCode : kParamInvalid);
    if (rc == ERR_NONE)
        rc = CheckEEPROMAccess(board, fields[0]);
    if (rc != ERR_NONE)
        return rc;
    const Bus bus{board};
    return bus.Control(fields[0]) == ERR_NONE && bus.Word(fields[1], Stop) ? ERR_NONE : ERR_SET_VALUE;
}

template <bool Stop>
int32_t SetByte_Str(int board, int, const char* text)
{
    uint32_t byte = 0;
    const int32_t rc = Prepare(board, text, {2}, &byte, Stop ? kParamInvalid : kBusCode);
    return rc != ERR_NONE ? rc : Bus{board}.Data(byte, Stop);
}

template <bool Stop>
int32_t GetByte_Str(int board, int, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    int byte = 0;
    if (Bus{board}.Read(byte, Stop) != ERR_NONE)
        return ERR_GET_VALUE;
    char text[8];
    FormatString(text, sizeof text, "%02X", static_cast<unsigned>(byte & 0xFF));
    result = text;
    return ERR_NONE;
}

template <bool Stop>
int32_t SetWord_Str(int board, int, const char* text)
{
    uint32_t word = 0;
    const int32_t rc = Prepare(board, text, {4}, &word, kBusCode);
    return rc != ERR_NONE ? rc : (Bus{board}.Word(word, Stop) ? ERR_NONE : ERR_SET_VALUE);
}

template <bool Stop>
int32_t GetWord_Str(int board, int, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    const Bus bus{board};
    int high = 0, low = 0;
    if (bus.Read(high, false) != ERR_NONE || bus.Read(low, Stop) != ERR_NONE)
        return ERR_GET_VALUE;
    char text[8];
    FormatString(text, sizeof text, "%02X%02X", static_cast<unsigned>(high & 0xFF), static_cast<unsigned>(low & 0xFF));
    result = text;
    return ERR_NONE;
}

// Bus selection, control byte and data as one transfer, started again from
// the selection until it goes through or the attempts are used up.
template <bool Word>
int32_t SetChannelCtrlStop_Str(int board, int, const char* text)
{
    uint32_t fields[3] = {};
    int32_t rc = Prepare(board, text, {8, 2, Word ? 4 : 2}, fields, Word ? kBusCode : kParamInvalid);
    if (rc == ERR_NONE)
        rc = CheckEEPROMAccess(board, fields[1], fields[0]);
    if (rc != ERR_NONE)
        return rc;
    const Bus bus{board};
    for (int attempt = 0; attempt < kCombinedAttempts; ++attempt) {
        if (I2C_SetChnClkSource(board, fields[0]) != ERR_NONE || bus.Control(fields[1]) != ERR_NONE)
            continue;
        const bool sent = Word ? bus.Word(fields[2], true) : bus.Data(fields[2], true) == ERR_NONE;
        if (sent)
            return ERR_NONE;
    }
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, Word ? "SetClkCtrlWordStop_str" : "SetClkCtrlByteStop_str", "",
                   ErrorConstantToString(ERR_SET_VALUE));
    return ERR_SET_VALUE;
}

constexpr ItemTableEntry Row(int32_t (*setter)(int, int, const char*), int32_t (*getter)(int, int, std::string&),
                             const char* name)
{
    return ItemRow(OperationByIndex<const char*>(setter), getter ? OperationByIndex<std::string&>(getter) : GetOperation(),
                   name);
}

} // namespace

const ItemTableEntry I2CItemTable[] = {
    Row(SetI2CChannel_Str, GetI2CChannel_Str, "i2cchannel"),
    Row(SetCtrlNoStop_Str, nullptr, "ctrlnostop"),
    Row(SetCtrlByte_Str<false>, nullptr, "ctrlbytenostop"),
    Row(SetCtrlByte_Str<true>, nullptr, "ctrlbytestop"),
    Row(SetCtrlWord_Str<false>, nullptr, "ctrlwordnostop"),
    Row(SetCtrlWord_Str<true>, nullptr, "ctrlwordstop"),
    Row(SetByte_Str<true>, GetByte_Str<true>, "bytestop"),
    Row(SetByte_Str<false>, GetByte_Str<false>, "bytenostop"),
    Row(SetWord_Str<true>, GetWord_Str<true>, "wordstop"),
    Row(SetWord_Str<false>, GetWord_Str<false>, "wordnostop"),
    Row(SetChannelCtrlStop_Str<false>, nullptr, "i2cchannel_ctrlbytestop"),
    Row(SetChannelCtrlStop_Str<true>, nullptr, "i2cchannel_ctrlwordstop"),
    kItemTableEnd,
};

int32_t SetClkSource_str(int board, int index, const char* text) { return SetI2CChannel_Str(board, index, text); }

int32_t SetCtrlByteStop_str(int board, int index, const char* text)
{
    return SetCtrlByte_Str<true>(board, index, text);
}
