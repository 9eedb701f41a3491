/*
 * Programs ranges, ADC modes, convert skip and filters of the 52xx power boards. Channels 0 to 3
 * have range bits and ADC bytes in BAR 1 registers, while channels 4 to 7 each have a low pass
 * switch reached through an I2C multiplexer. UpdateChannel runs the steps for one channel, and
 * steps that do not apply to it return success without touching the hardware. The filter settings
 * are worked out once and drive both the IIR filter and the low pass switch. UpdateAdcConvertSkip
 * is not part of that sequence and has to be called separately, once the sample rate and ADC mode
 * are in the record.
 */
#include "ChannelUpdateAIModels.h"

#include "ApiErrorCodes.h"
#include "I2C_SPI.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_dev.h"
#include "source_tag.h"

#include <algorithm>
#include <cmath>

ORVAN_SOURCE_TAG();

namespace paramupdateai {

namespace {

constexpr uint32_t kRangeRegister = 0xF4;
constexpr uint32_t kAdcModeRegister = 0x310;
constexpr uint32_t kConvertSkipAdcModeRegister = 0x304;
constexpr uint32_t kConvertSkipRegister = 0x308;
constexpr uint8_t kMultiplexerAddress = 0xE0;
constexpr uint8_t kExpanderAddress = 0x44;
constexpr uint32_t kPowerBus = 0x40000;
// The bit is active for off: setting it disables the low pass, clearing it enables it.
constexpr uint32_t kLowPassOffBit = 0x10000;
constexpr double kLowPassMaxCorner = 330000.0;
constexpr int kPowerChannelFirst = 4;
constexpr int kPowerChannelLast = 7;

// Together with IsVoltageChannel this splits channels 0 to 7 into two groups of four; a channel
// outside that range belongs to neither.
bool IsPowerChannel(int channel) { return channel >= kPowerChannelFirst && channel <= kPowerChannelLast; }
bool IsVoltageChannel(int channel) { return channel >= 0 && channel < kPowerChannelFirst; }

BOARD_PROP& Record(int board) { return UpdaterRecord(board); }

LogArgBuffer& Arguments(LogArgBuffer& args, const char* board, int boardno, const char* channel, int channelno)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(board, boardno);
        args.AppendFormat(channel, channelno);
    }
    return args;
}

// Replaces byte n of a BAR 1 register; 100010 when the write fails.
int32_t ReplaceRegisterByte(int board, uint32_t offset, int n, uint32_t byte)
{
    // n must be 0 to 3, which the callers ensure by letting only channels 0 to 3 through. With n =
    // 2 and byte 0x05, a register value of 0x11223344 becomes 0x11053344.
    const uint32_t shift = 8u * static_cast<uint32_t>(n);
    const uint32_t value = (BoardRegRead(board, 1, offset) & ~(0xFFu << shift)) | ((byte & 0xFFu) << shift);
    return BoardRegWrite(board, 1, offset, value) ? ERR_NONE : ERR_INTERNAL_ERROR;
}

int32_t updateLowPassFilter(int board_no, int channel_no, const IIRFilterSettings* settings)
{
    static constexpr const char* kFunction = "paramupdateai::updateLowPassFilter";
    LogArgBuffer args;
    ORVAN_LOG_SCOPE(kFunction, Arguments(args, " int board_no = %d,", board_no, " int channel_no = %d,", channel_no).c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (!IsPowerChannel(channel_no))
        return ERR_NONE;
    // The expanders of all four channels answer at the same address, so the multiplexer position
    // decides which one is reached. Channel 4 selects position 0 and channel 7 position 3. This
    // must come before the read and the write.
    int32_t result = MergeStep(ERR_NONE,
                               i2c_generic::PCA9546::selectChannel(board_no, kMultiplexerAddress, kPowerBus,
                                                                   channel_no - kPowerChannelFirst),
                               kFunction);
    // Going on after a failed selection could switch the filter of another channel.
    if (result > 0)
        return result;
    // The current outputs are read first so that only the low pass bit changes. If the read fails
    // nothing is written, since the other outputs would be overwritten with zeros.
    uint32_t value = 0;
    result = MergeStep(result, i2c_generic::Get_TCA6424_Data(board_no, kExpanderAddress, kPowerBus, &value), kFunction);
    if (result > 0)
        return result;
    // The low pass needs active, non-bypassed settings with a corner of at most 330000. Null
    // settings or a higher corner switch it off.
    const bool on = settings && settings->active && !settings->bypass && settings->freq.f_low <= kLowPassMaxCorner;
    value = on ? value & ~kLowPassOffBit : value | kLowPassOffBit;
    return MergeStep(result, i2c_generic::Set_TCA6424_Data(board_no, kExpanderAddress, kPowerBus, value), kFunction);
}

} // namespace

int32_t ChannelUpdateAI_52xx_Power::UpdateChannelFactor(int boardno, int channelno)
{
    return SetChannelFactorOne(boardno, channelno, false);
}

int32_t ChannelUpdateAI_52xx_Power::UpdateChannelOffset(int boardno, int channelno)
{
    return SetChannelOffsetZero(boardno, channelno, false);
}

int32_t ChannelUpdateAI_52xx_Power::PostUpdateChannel(int boardno, int channelno)
{
    return LogArgumentsOnly("paramupdateai::ChannelUpdateAI_52xx_Power::PostUpdateChannel", LOG_LEVEL_DEBUG, boardno,
                            channelno);
}

int32_t ChannelUpdateAI_52xx_Power::finalizeUpdate(int boardno)
{
    return LogArgumentsOnly("paramupdateai::ChannelUpdateAI_52xx_Power::finalizeUpdate", LOG_LEVEL_DEBUG, boardno, 0);
}

int32_t ChannelUpdateAI_52xx_Power::UpdateAiOrvanIIR(int board_no, int chn_no, const IIRFilterSettings& settings)
{
    return StandardUpdateAiOrvanIIR("paramupdateai::ChannelUpdateAI_52xx_Power::UpdateAiOrvanIIR", 0x200, board_no,
                                    chn_no, settings);
}

int32_t ChannelUpdateAI_52xx_Power::UpdateChannel(int boardno, int channelno)
{
    static constexpr const char* kFunction = "paramupdateai::ChannelUpdateAI_52xx_Power::UpdateChannel";
    LogArgBuffer args;
    ORVAN_LOG_SCOPE(kFunction, Arguments(args, " int boardno = %d,", boardno, " int channelno = %d,", channelno).c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    int32_t result = MergeStep(ERR_NONE, UpdateRange(boardno, channelno), kFunction);
    result = MergeStep(result, UpdateInputType(boardno, channelno), kFunction);
    result = MergeStep(result, UpdateAdcMode(boardno, channelno), kFunction);
    // Filled by the next call and then used by both filter steps, so that they work from the same
    // corner. For a channel number out of range that call reports no error and leaves this object
    // as constructed.
    IIRFilterSettings settings;
    result = MergeStep(result, GetEffectivePowerIIRFilter(boardno, channelno, &settings), kFunction);
    result = MergeStep(result, UpdateAiOrvanIIR(boardno, channelno, settings), kFunction);
    return MergeStep(result, updateLowPassFilter(boardno, channelno, &settings), kFunction);
}

int32_t ChannelUpdateAI_52xx_Power::UpdateRange(int boardno, int channelno)
{
    LogArgBuffer args;
    ORVAN_LOG_SCOPE("paramupdateai::ChannelUpdateAI_52xx_Power::UpdateRange",
                    Arguments(args, " int boardno = %d,", boardno, " int channelno = %d,", channelno).c_str());
    if (!IsVoltageChannel(channelno))
        return ERR_NONE;
    const BOARD_PROP& record = Record(boardno);
    const uint32_t bit = 1u << channelno;
    uint32_t value = BoardRegRead(boardno, 1, kRangeRegister);
    // Ranges above 5 clear the bit, 5 and below set it: 10 clears it, 5 and 2.5 set it.
    value = record.channels.ai[channelno].AmplRange > 5.0f ? value & ~bit : value | bit;
    if (!BoardRegWrite(boardno, 1, kRangeRegister, value)) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

int32_t ChannelUpdateAI_52xx_Power::UpdateInputType(int boardno, int channelno)
{
    LogArgBuffer args;
    ORVAN_LOG_SCOPE("paramupdateai::ChannelUpdateAI_52xx_Power::UpdateInputType",
                    Arguments(args, " int boardno = %d,", boardno, " int channelno = %d,", channelno).c_str());
    BOARD_PROP& record = Record(boardno);
    if (channelno < 0 || channelno >= kAiChannels)
        return ERR_AI_CHANNEL_NOT_VALID;
    int32_t result = ERR_NONE;
    // The conflict is reported, yet the routing word below is still updated.
    if (IsAnyChannelInputType(boardno, kAiInputShort) && IsAnyChannelCalSource(boardno)) {
        result = ERROR_AI_INPUTTYPE_NOT_VALID;
        ORVAN_LOG_RESULT(result);
    }
    uint32_t& word = record.channelStates.ai[channelno].HwShadow0;
    switch (record.channels.ai[channelno].InputType) {
    case kAiInputShort:
    case kAiInputCalSource:
        // The low half is replaced, bit 19 is set and the other upper bits are kept. Channel 5
        // with an empty word gives 0x80020.
        word = (word & ~0xFFFFu) | 0x80000u | (1u << channelno);
        break;
    case kAiInputDIFF:
        word = (word & ~0xFFFFu) | 0x80000u;
        break;
    default:
        result = ERR_INTERNAL_ERROR;
        break;
    }
    return result;
}

int32_t ChannelUpdateAI_52xx_Power::UpdateAdcMode(int boardno, int channelno)
{
    LogArgBuffer args;
    ORVAN_LOG_SCOPE("paramupdateai::ChannelUpdateAI_52xx_Power::UpdateAdcMode",
                    Arguments(args, " int boardno = %d,", boardno, " int channelno = %d,", channelno).c_str());
    const BOARD_PROP& record = Record(boardno);
    if (channelno < 0 || channelno >= kAiChannels)
        return ERR_AI_CHANNEL_NOT_VALID;
    const uint32_t mode = record.channels.ai[channelno].AdcMode;
    // An unused mode leaves the register byte as it is. Channels from 4 up have to stop here
    // because the register has just four bytes.
    if (IsParamNotUsed(mode) || !IsVoltageChannel(channelno))
        return ERR_NONE;
    // Each channel owns one byte, so channel 2 changes bits 16 to 23 and leaves its neighbours
    // alone.
    const int32_t result = ReplaceRegisterByte(boardno, kAdcModeRegister, channelno, mode);
    ORVAN_LOG_RESULT(result);
    return result;
}

int32_t ChannelUpdateAI_52xx_Power::UpdateAdcConvertSkip(int boardno, int channelno)
{
    LogArgBuffer args;
    ORVAN_LOG_SCOPE("paramupdateai::ChannelUpdateAI_52xx_Power::UpdateAdcConvertSkip",
                    Arguments(args, " int boardno = %d,", boardno, " int channelno = %d,", channelno).c_str());
    if (channelno < 0 || channelno >= 8) {
        ORVAN_LOG_RESULT(ERR_INVALID_CHANNEL_NO);
        return ERR_INVALID_CHANNEL_NO;
    }
    // Power channels have no convert skip byte, so the request succeeds without a write.
    if (IsPowerChannel(channelno))
        return ERR_NONE;
    const BOARD_PROP& record = Record(boardno);
    const BOARD_AI_CHANNEL_PROP& ai = record.channels.ai[channelno];
    if (IsParamNotUsed(ai.AdcMaxSampleRate))
        return ERR_NONE;
    const int n = CalcConvertSkip(record.AcqProp.SampleRate, ai.AdcMaxSampleRate, record.AcqProp.Oversampling == 1,
                                  ai.AdcMaxSampleRate == 1000000);
    // Catches results such as a sample rate of 0 without oversampling, where n is 0. Storing n - 1
    // would then put 0xFF in the byte.
    if (n < 1) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer skip;
        skip.AppendFormat(" int channelno = %d,", channelno);
        skip.AppendFormat(" int convert_skip = %d,", n - 1);
        skip.AppendFormat(" uint32 raw_board->AcqProp.Oversampling = %d,", record.AcqProp.Oversampling);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "paramupdateai::ChannelUpdateAI_52xx_Power::UpdateAdcConvertSkip", skip.c_str(),
                       "Setting convert skip");
    }
    // The ADC mode decides which of the two registers takes the value, so this has to be repeated
    // after the mode in the record changes between zero and non-zero. The byte in the other
    // register is not cleared.
    const bool adcMode = !IsParamNotUsed(ai.AdcMode) && ai.AdcMode != 0;
    // The register counts skipped conversions, one less than the divider: n = 3 is stored as 2 and
    // n = 1 as 0.
    const int32_t result = ReplaceRegisterByte(boardno, adcMode ? kConvertSkipAdcModeRegister : kConvertSkipRegister,
                                               channelno, static_cast<uint32_t>(n - 1));
    ORVAN_LOG_RESULT(result);
    return result;
}

// Returns the smallest whole divider that brings the rate down to what the ADC can take. Without
// oversampling, 2500000 on a 1000000 ADC gives 2.5, rounded up to 3. rate and adcRate must be
// above zero.
int CalcConvertSkip(double rate, double adcRate, bool oversampling, bool adcRateIs1MHz)
{
    if (!oversampling)
        return static_cast<int>(std::ceil(rate / adcRate));
    // With oversampling the divider applies to the largest multiple of the rate that fits into
    // 10000000. A rate of 3000000 gives 9000000, so a 1000000 ADC starts with n = 9.
    const double scaled = std::floor(10000000.0 / rate) * rate;
    double n = std::ceil(scaled / adcRate);
    if (adcRateIs1MHz) {
        // For the 1 MHz ADC n must also be divisible by q. In the example q is 2 and 9 / 2 is not
        // whole, so n becomes 10. While scaled is at most 10000000, q does not exceed 2 and one
        // step is enough.
        const double q = std::ceil(scaled / 5000000.0);
        if (std::floor(n / q) != n / q)
            n += 1.0;
    }
    return static_cast<int>(n);
}

// Derives the filter from the channel's record, limiting the corner to 0.3 times both the ADC rate
// and the sample rate. A null out, a missing record or a bad channel returns ERR_NONE with nothing
// written.
int32_t GetEffectivePowerIIRFilter(int board, int channel, IIRFilterSettings* out)
{
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoard(board);
    const BOARD_PROP* record = object->getBoardRecord();
    if (!out || !record || channel < 0 || channel >= kAiChannels)
        return ERR_NONE;
    const BOARD_AI_CHANNEL_PROP& ai = record->channels.ai[channel];
    const uint32_t maxRate = ai.AdcMaxSampleRate;
    // Without an ADC limit there is nothing to cap by, so the general IIR calculation takes over.
    if (IsParamNotUsed(maxRate))
        return orvan_iir::GetEffectiveIIRFilter(board, channel, out);
    // The board's current rate is preferred; the configured one stands in while the current rate
    // is zero or negative.
    double rate = object->getCurrentSampleRate();
    if (rate <= 0.0)
        rate = record->AcqProp.SampleRate;
    out->samplingrate = rate;
    out->order = static_cast<int32_t>(ai.IIRFilterOrder);
    out->type = ai.IIRFilterType;
    // The filter is marked active even for KEYWORD_OFF, so with these settings the corner alone
    // decides the low pass switch.
    out->active = 1;
    out->bypass = 0;
    const float value = ai.IIRFilterVal;
    const float cap = static_cast<float>(0.3 * maxRate);
    // The markers are tested before the value is used as a number, and both automatic and off
    // select the cap. With an ADC limit of 1000000 the cap is 300000; a requested 200000 at a
    // sample rate of 500000 ends at 150000.
    const float corner = value == MarkerFloat(KEYWORD_AUTO) || value == MarkerFloat(KEYWORD_OFF) ? cap : std::min(value, cap);
    out->freq.f_low = std::min(corner, static_cast<float>(0.3 * rate));
    return ERR_NONE;
}

} // namespace paramupdateai
