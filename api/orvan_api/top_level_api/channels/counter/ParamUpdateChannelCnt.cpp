/*
 * Translates the counter settings held in the board record into a pair of 32-bit register words
 * per counter and writes them out. ParamUpdateChannelCNT walks the selected counters, hands those
 * due for an update to UpdateCntRegister and afterwards refreshes the buffer configuration once.
 * The word builders depend on nothing but their arguments and take the counter kind as a
 * parameter, so the board counter can share them with its own input codes. The helpers that take a
 * board number index BoardProps without a check, so the entry points must validate the board
 * first.
 */
#include "ParamUpdateChannelCnt.h"

#include "ApiErrorCodes.h"
#include "CntThresHold.h"
#include "DriverInitXML.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "source_tag.h"

#include <algorithm>

ORVAN_SOURCE_TAG();

namespace {

constexpr uint32_t kRegBar = 1;
// The registers are four bytes apart, so counter 3 uses 0x400C and 0x404C; the 0x40 between the
// two bases leaves room for 16 counters.
constexpr uint32_t kRegCntSel = 0x4000;
constexpr uint32_t kRegCntMode = 0x4040;

// Index of the counters' switch in the forced-update flags.
constexpr int kForceCounters = 2;

// Source values of category 0x2 with their input-select codes. A fixed
// source (a level, or no input) ignores the inversion.
struct InputCodeRow {
    uint32_t source;
    uint32_t code;
    bool fixed;
};

// 0x0C and 0x0F share code 0x00 but differ in the fixed flag: 0x0C stays 0x00 whatever the
// inversion, while 0x0F becomes 0x80 plain or 0xC0 inverted.
constexpr InputCodeRow kCounterInputs[] = {
    {0x0C, 0x00, true},  {0xF0, 0x40, true},  {kParamNotUsed, 0x40, true}, {0xA0, 0x0A, false}, {0xE0, 0x0E, false},
    {0x130, 0x13, false}, {0x0F, 0x00, false}, {0x10, 0x01, false},         {0x20, 0x02, false},
};

constexpr InputCodeRow kBoardCounterFixedInputs[] = {
    {0x0C, 0x00, true}, {0xF0, 0x40, true}, {kParamNotUsed, 0x40, true}, {0xFF, 0x00, false},
};

// The board counter's routed lines: source 0x100 x n selects line n.
constexpr uint32_t kBoardCounterLines[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 14, 15,
                                           16, 17, 18, 20, 22, 23, 24, 25, 26, 27};

// Looks a source up in the table of its kind. A source without a row is not an error: it yields
// code 0 and still takes the inversion bits, so it encodes like the non-fixed code 0x00.
InputCodeRow FindInput(CntRegisterKind kind, uint32_t source)
{
    if (kind == CntRegisterKind::Counter) {
        for (const InputCodeRow& row : kCounterInputs)
            if (row.source == source)
                return row;
        return {source, 0x00, false};
    }
    for (const InputCodeRow& row : kBoardCounterFixedInputs)
        if (row.source == source)
            return row;
    if (source % 0x100 == 0)
        for (const uint32_t line : kBoardCounterLines)
            if (source == line * 0x100)
                return {source, line, false};
    return {source, 0x00, false};
}

// Bit 7 marks an input with a known inversion and bit 6 adds the inversion itself. Other values
// give no bits, which includes an unused inversion on the board counter.
uint32_t InversionBits(CntRegisterKind kind, uint32_t inverted)
{
    if (inverted == 0)
        return 0x80;
    if (inverted == 1)
        return 0xC0;
    // Only the counters treat an unused inversion as inverted.
    if (inverted == kParamNotUsed && kind == CntRegisterKind::Counter)
        return 0xC0;
    return 0;
}

struct FilterRow {
    float value;
    uint32_t code;
};

// The codes must stay within 0..7, because BuildCntDataMode packs three of them side by side in
// three-bit fields.
constexpr FilterRow kFilters[] = {{0.1f, 1}, {0.2f, 2}, {0.5f, 3}, {1.0f, 4}, {5.0f, 5}, {10.0f, 6}, {100.0f, 7}};

// Mode code (bits 5..2), the up/down bit (1) and the count-up bit (0).
struct ModeBits {
    uint32_t code;
    bool upDown;
    bool countUp;
};

// Splits the mode into its register code and direction bits. An unknown mode becomes code 0 rather
// than an error.
ModeBits CounterModeBits(CntRegisterKind kind, const BOARD_CNT_CHANNEL_PROP& record)
{
    // Anything but an explicit 1 counts up, so a channel whose mode has no count direction (the
    // not-used marker) counts up too.
    const bool up = record.CountDown != 1;
    // The board counter counts up in every mode that measures time.
    const bool timedUp = kind == CntRegisterKind::BoardCounter || up;
    // Repeating the last value selects the next higher code, so Period is 6 without it and 7 with
    // it. The base codes are even, which keeps the pairs apart.
    const auto timed = [&record](uint32_t code) { return record.RepeatLastValue == 1 ? code + 1 : code; };
    switch (record.Mode) {
    case 1:  // Events
        return {record.Reset == 3 ? 14u : 15u, false, up};
    case 2:  // GatedEvents
        // Reset on signal (3) changes the code for a counter here, but the board counter keeps 15,
        // unlike in the Events case above.
        return {kind == CntRegisterKind::Counter && record.Reset == 3 ? 14u : 15u, false, up};
    case 3:  // Period
        return {timed(6), false, timedUp};
    case 4:  // PulseWidth
        return {timed(4), false, timedUp};
    case 5:  // TwoPulseEdgeSep
        return {timed(8), false, timedUp};
    case 6:  // Encoder
        return {record.EncoderMode <= 2 ? record.EncoderMode : 3u, false, timedUp};
    case 7:  // Up/Down
        return {15, true, up};
    default:
        return {0, false, timedUp};
    }
}

// What the sub-counter measures against (bits 10..9).
uint32_t SubCounterInput(const BOARD_CNT_CHANNEL_PROP& record)
{
    switch (record.InputSub) {
    case 0:
    case 1:
    case 2:
        return record.InputSub + 1;
    case 3:  // Auto: time for the timed modes, the encoder for the encoder
        if (record.Mode >= 3 && record.Mode <= 5)
            return 2;
        return record.Mode == 6 ? 3 : 1;
    default:
        return 0;
    }
}

} // namespace

// For a counter, source 0xA0 inverted gives 0x0A | 0xC0 = 0xCA, and source 0x130 not inverted
// gives 0x13 | 0x80 = 0x93.
uint32_t CntInputSelectCode(CntRegisterKind kind, uint32_t source, uint32_t inverted)
{
    const InputCodeRow row = FindInput(kind, source);
    return row.fixed ? row.code : row.code | InversionBits(kind, inverted);
}

uint32_t CntFilterCode(float filter)
{
    // The comparison is exact, so a value between two rows, such as 0.3, gets code 0 and is not
    // rounded to a neighbour.
    for (const FilterRow& row : kFilters)
        if (row.value == filter)
            return row.code;
    return 0;
}

uint32_t CntUsedBits(const BOARD_CNT_CHANNEL_PROP& record)
{
    return (record.UsedSub == 1 ? kCntUsedSubBit : 0) | (record.Used == 1 ? kCntUsedBit : 0);
}

// A used counter with A on 0x0F, not inverted, and B and Z not used gives 0x04000000 | 0x800000 |
// 0x4000 | 0x40 = 0x04804040. The used bits are passed in, since during an acquisition they come
// from the register and not from the record.
uint32_t BuildCntDataSel(CntRegisterKind kind, const BOARD_CNT_CHANNEL_PROP& record, uint32_t usedBits)
{
    const uint32_t a = CntInputSelectCode(kind, record.SourceA, record.InvertedA);
    const uint32_t b = CntInputSelectCode(kind, record.SourceB, record.InvertedB);
    // The sub-counter measuring edge separation takes the Z input, unless
    // Z resets the count.
    const uint32_t z = record.ModeSub == 1 && record.Reset != 3
                           ? CntInputSelectCode(kind, kParamNotUsed, 0)
                           : CntInputSelectCode(kind, record.SourceZ, record.InvertedZ);
    return (usedBits & (kCntUsedBit | kCntUsedSubBit)) | (a & 0xFF) << 16 | (z & 0xFF) << 8 | (b & 0xFF);
}

// Events mode counting up with Reset 2, no filters and no sub-counter gives 1 | 15 << 2 | 1 << 13
// = 0x203D.
uint32_t BuildCntDataMode(CntRegisterKind kind, const BOARD_CNT_CHANNEL_PROP& record)
{
    const ModeBits mode = CounterModeBits(kind, record);
    uint32_t word = (mode.countUp ? 1u : 0u) | (mode.upDown ? 2u : 0u) | (mode.code & 0xF) << 2;
    // The reset levels apply to encoder mode with reset on signal. EncoderReset holds A in its
    // high digit and B in its low one, so 0x10 raises bit 8 alone and 0x00 neither level bit.
    if (record.Mode == 6 && record.Reset == 3) {
        word |= 1u << 6;
        if (record.EncoderReset == 0x01 || record.EncoderReset == 0x11)
            word |= 1u << 7;
        if (record.EncoderReset == 0x10 || record.EncoderReset == 0x11)
            word |= 1u << 8;
    }
    // ModeSub is masked to two bits so that it cannot spill into the reset bit 13. ModeSub 2 with
    // InputSub 1 gives 2 << 9 | 2 << 11 = 0x1400.
    if (record.UsedSub == 1)
        word |= SubCounterInput(record) << 9 | (record.ModeSub & 3) << 11;
    if (record.Reset == 2)
        word |= 1u << 13;
    if (record.Reset == 1)
        word |= 1u << 14;
    word |= CntFilterCode(record.FilterB) << 16 | CntFilterCode(record.FilterZ) << 19 |
            CntFilterCode(record.FilterA) << 22;
    return word;
}

bool IsUpdateChannelSelected(int index, int channel, const std::vector<int32_t>& group)
{
    if (channel == index || channel == 100000)
        return true;
    if (channel != 100001)
        return false;
    // An empty group selects nothing, and a channel listed twice is still handled once because the
    // caller loops over indices, not over members.
    for (const int32_t member : group)
        if (member == index)
            return true;
    return false;
}

int32_t CountUsedCounterRecords(const BOARD_CNT_CHANNEL_PROP* records, int count, BOARD_CHANNEL_CONFIG* main,
                                BOARD_CHANNEL_CONFIG* sub)
{
    if (!main || !sub)
        return ERR_PARAM_INVALID;
    *main = {0, 4};
    *sub = {0, 4};
    // Null records are accepted and leave both counts at 0.
    for (int i = 0; records && i < count; ++i) {
        if (records[i].Used == 1)
            ++main->count;
        if (records[i].UsedSub == 1)
            ++sub->count;
    }
    return ERR_NONE;
}

// On false the output is left untouched, so the caller must not write the registers. The board
// index has to be valid already.
bool CntUsedBitsForWrite(int board, uint32_t selOffset, const BOARD_CNT_CHANNEL_PROP& record, uint32_t* bits)
{
    const BOARD_PROP& props = BoardProps[board];
    // While the board acquires, a changed Used or UsedSub in the record has no effect on the word;
    // the other settings are still taken from the record.
    if (!props.acqRunning) {
        *bits = CntUsedBits(record);
        return true;
    }
    // A running acquisition keeps the set of running counters.
    uint32_t current = 0;
    if (DevRegRead(props.handle, kRegBar, selOffset, &current) != ApiSuccess)
        return false;
    *bits = current & (kCntUsedBit | kCntUsedSubBit);
    return true;
}

void WriteCntRegisterPair(LogScope& scope, int board, const char* selName, uint32_t selOffset, uint32_t dataSel,
                          const char* modeName, uint32_t modeOffset, uint32_t dataMode)
{
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        char text[64];
        const auto line = [&](const char* name, uint32_t value) {
            FormatString(text, sizeof text, " uint32 %s = 0x%08X,", name, value);
            ORVAN_LOG_IN(scope, LOG_LEVEL_DEBUG, text);
        };
        line(selName, selOffset);
        line("DataSel", dataSel);
        line(modeName, modeOffset);
        line("DataMode", dataMode);
    }
    BoardRegWrite(board, kRegBar, selOffset, dataSel);
    BoardRegWrite(board, kRegBar, modeOffset, dataMode);
}

int32_t UpdateCounterBufferConfig(LogScope& scope, int board, uint32_t channelType,
                                  const BOARD_CNT_CHANNEL_PROP* records, int count)
{
    BOARD_CHANNEL_CONFIG main{};
    BOARD_CHANNEL_CONFIG sub{};
    int32_t rc = CountUsedCounterRecords(records, count, &main, &sub);
    // Negative codes are warnings and positive ones errors, which decides the log level here and
    // below.
    if (rc != ERR_NONE)
        ORVAN_LOG_IN(scope, rc < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, ErrorConstantToString(rc));
    const int32_t config = UpdateChannelConfig(board, channelType, main, sub);
    if (config != ERR_NONE) {
        ORVAN_LOG_IN(scope, config < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, ErrorConstantToString(config));
        return config;
    }
    return rc;
}

int32_t UpdateCntRegister(int board, int channel)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nChannelNo = %d,", channel);
    }
    ORVAN_LOG_SCOPE("UpdateCntRegister", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (board < 0 || board >= kBoardRecordCount) {
        ORVAN_LOG_RESULT(ERR_BOARD_NOT_FOUND);
        return ERR_BOARD_NOT_FOUND;
    }
    // Both indices are checked before the record is touched, because the reference below goes
    // straight into the arrays.
    if (channel < 0 || channel >= kCntChannels) {
        ORVAN_LOG_RESULT(ERR_CNT_CHANNEL_NOT_VALID);
        return ERR_CNT_CHANNEL_NOT_VALID;
    }
    const BOARD_CNT_CHANNEL_PROP& record = BoardProps[board].channels.cnt[channel];
    const uint32_t selOffset = kRegCntSel + 4 * static_cast<uint32_t>(channel);
    const uint32_t modeOffset = kRegCntMode + 4 * static_cast<uint32_t>(channel);
    uint32_t used = 0;
    // The used bits are fetched before anything is written, so a failed read leaves both registers
    // as they were.
    if (!CntUsedBitsForWrite(board, selOffset, record, &used)) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    WriteCntRegisterPair(orvanLogScope, board, "CNT_SEL", selOffset,
                         BuildCntDataSel(CntRegisterKind::Counter, record, used), "CNT_MODE", modeOffset,
                         BuildCntDataMode(CntRegisterKind::Counter, record));
    // The level DACs come last and supply the result: an error code from here means that the
    // register pair has been written already.
    const int32_t rc = SetThresholdTriggerDAC(board, channel);
    ORVAN_LOG_RESULT(rc);
    return rc;
}

int32_t ParamUpdateChannelCNT(int board, int channel)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nChannelNo = %d,", channel);
    }
    ORVAN_LOG_SCOPE("ParamUpdateChannelCNT", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (board < 0 || board >= kBoardRecordCount) {
        ORVAN_LOG_RESULT(ERR_BOARD_NOT_FOUND);
        return ERR_BOARD_NOT_FOUND;
    }
    BOARD_PROP& record = BoardProps[board];
    const int count = static_cast<int>(record.propChannelCount[KIND_CNT]);
    if (count == 0)
        return ERR_NONE;
    const bool force = GetApiConfigData().forceUpdateChannel[kForceCounters] != 0;
    int32_t rc = ERR_NONE;
    bool written = false;
    for (int i = 0; i < count; ++i) {
        if (!IsUpdateChannelSelected(i, channel, record.channelGroups[GROUP_CNT]))
            continue;
        // The count comes from the board record, so the array bound is checked separately before
        // the state and settings arrays are indexed.
        if (i < kCntChannels && (force || record.channelStates.cnt[i].Changed == 1)) {
            const int32_t one = UpdateCntRegister(board, i);
            ORVAN_LOG_RESULT(one);
            // A failing counter does not stop the loop; the remaining selected counters are still
            // written and a later failure replaces the code.
            if (one != ERR_NONE)
                rc = one;
            // Set even when the update failed, so the buffer configuration below is refreshed in
            // that case as well.
            written = true;
        }
        if (channel == i)
            break;
    }
    // A channel number that selects no counter also ends here, with ERR_NONE.
    if (!written)
        return rc;
    // All records up to the count are passed, not just those written above, since the
    // configuration holds totals.
    const int32_t config = UpdateCounterBufferConfig(orvanLogScope, board, CHANNEL_TYPE_CNT, record.channels.cnt,
                                                     std::min(count, kCntChannels));
    return config != ERR_NONE ? config : rc;
}
