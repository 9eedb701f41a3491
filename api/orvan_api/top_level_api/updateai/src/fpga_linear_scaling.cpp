/*
 * Converts a channel's calibration into gain and offset register values, writes them to the FPGA
 * and, on board models that need it, sets the gain and offset potentiometers. SetCalData is the
 * entry: it turns the two group numbers into calls for single channels. A single channel goes
 * through calibration lookup, conversion, register write and potentiometers in that order, the
 * last step only when the registers were written. Positive results are errors and negative ones
 * warnings, which mostly let the work go on.
 */
#include "fpga_linear_scaling.h"

#include "ApiErrorCodes.h"
#include "CalAccess.h"
#include "CalPoints.h"
#include "ChannelPropAi.h"
#include "ChannelUpdateAI.h"
#include "I2C_SPI.h"
#include "XMLBase.h"
#include "XMLSupport.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "source_tag.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

ORVAN_SOURCE_TAG();

namespace fpga_linear_scaling {

namespace {

constexpr int kAllChannels = 100000;
constexpr int kChannelList = 100001;
constexpr uint32_t kUnitGainMantissa = 0x7FFFF;
// The mantissa has 24 bits; the bits above it hold the shift.
constexpr uint32_t kMaxMantissa = 0xFFFFFF;
// The largest positive offset. Bit 23 above it marks a negative value.
constexpr uint32_t kMaxOffset = 0x7FFFFF;

// An integer text of the calibration node; 128 when it does not read.
uint8_t PotiValue(const pugi::xml_node& node)
{
    int value = 0;
    char tail = 0;
    // The extra %c catches text after the number: "12" converts one item and is taken, "12x"
    // converts two and gives 128, and an empty text converts none and gives 128 too.
    if (std::sscanf(xpugi::node_text(node).c_str(), "%d%c", &value, &tail) != 1)
        return 0x80;
    return static_cast<uint8_t>(value);
}

int32_t SetOneChannel(int nBoardNo, int nChannelNo, LogScope& scope)
{
    const BOARD_AI_CHANNEL_PROP& ai = BoardProps[nBoardNo].channels.ai[nChannelNo];
    // Unused channels and those in CAN mode count as done, with no register touched.
    if (ai.Used == 0 || ai.Mode == kAiModeCAN)
        return ERR_NONE;
    cal::AmpParameters parameters{1.0, 0.0};
    int32_t result = cal::GetCalAccess(nBoardNo)->determineCalData(nBoardNo, nChannelNo, parameters);
    if (result != ERR_NONE)
        ORVAN_LOG_IN(scope, result < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, ErrorConstantToString(result));
    // An error ends here and leaves the old registers in place; a warning goes on with the
    // parameters found.
    if (result > 0)
        return result;
    const uint32_t offset = OffsetRegisterValue(static_cast<float>(parameters.offset));
    uint32_t gain = 0;
    // An error of the conversion is recorded but does not stop the write below.
    int32_t step = determineGainRegisterVal(nBoardNo, static_cast<float>(parameters.gain), &gain);
    if (step != ERR_NONE)
        ORVAN_LOG_IN(scope, step < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, ErrorConstantToString(step));
    result = CombineResults(result, step);
    step = writeFPGAGainOffsetRegister(nBoardNo, nChannelNo, gain, offset);
    if (step != ERR_NONE)
        ORVAN_LOG_IN(scope, step < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, ErrorConstantToString(step));
    result = CombineResults(result, step);
    // Here step is the result of the register write, so the potentiometers follow only registers
    // that were really written.
    if (step <= 0) {
        const int32_t board = SetBoardSpecCalData(nBoardNo, nChannelNo);
        // An error replaces the combined result; a warning is dropped.
        if (board > 0) {
            ORVAN_LOG_IN(scope, LOG_LEVEL_ERROR, ErrorConstantToString(board));
            result = board;
        }
        ORVAN_LOG_IN(scope, LOG_LEVEL_DEBUG, "Caldata setting done");
    }
    return result;
}

} // namespace

// The group numbers come back into this function once per channel, so a listed channel passes the
// same range check as one named directly. One channel's failure does not keep the others from
// being set.
int32_t SetCalData(int nBoardNo, int nChannelNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
    }
    ORVAN_LOG_SCOPE("fpga_linear_scaling::SetCalData", args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (!IsBoardRecordIndex(nBoardNo))
        return ERR_BOARD_NOT_FOUND;
    if (nChannelNo == kAllChannels || nChannelNo == kChannelList) {
        std::vector<int> channels;
        if (nChannelNo == kAllChannels) {
            const uint32_t count = BoardProps[nBoardNo].propChannelCount[KIND_AI];
            // Bounded by kAiChannels as well, so a larger count in the record cannot lead past the
            // channel array.
            for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(kAiChannels); ++i)
                channels.push_back(static_cast<int>(i));
        } else {
            for (const int32_t c : BoardProps[nBoardNo].channelGroups[GROUP_AI])
                channels.push_back(c);
        }
        int32_t result = ERR_NONE;
        for (const int channel : channels) {
            const int32_t step = SetCalData(nBoardNo, channel);
            ORVAN_LOG_RESULT(step);
            result = CombineResults(result, step);
        }
        return result;
    }
    // A single channel outside the record's channels answers like the other
    // AI routines.
    if (nChannelNo < 0 || nChannelNo >= kAiChannels)
        return ERR_AI_CHANNEL_NOT_VALID;
    // The scope is handed on so that the messages of the channel step appear under this call.
    return SetOneChannel(nBoardNo, nChannelNo, orvanLogScope);
}

bool SupportsGainShift(int nBoardNo)
{
    if (!IsBoardRecordIndex(nBoardNo))
        return false;
    const int32_t minimum = BoardModelOf(nBoardNo)->gainShiftMinFpgaVersion;
    // A negative minimum marks a model without gain shift. It must be sorted out before the cast
    // below, which would turn it into a huge version.
    if (minimum < 0)
        return false;
    const uint32_t version = static_cast<uint32_t>(BoardProps[nBoardNo].identity.boardIdLow) & 0xFFFFu;
    return version >= static_cast<uint32_t>(minimum);
}

// The register holds the mantissa in bits 0 to 23, with 524287 for a gain of 1, and the number of
// halvings from bit 24 up. A gain of 100 on a board with gain shift is halved twice to 25 and
// becomes 0x02C7FFE7; without gain shift it is limited to 0xFFFFFF.
int32_t determineGainRegisterVal(int nBoardNo, float desiredGain, uint32_t* gain_register_value)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" float desiredGain = %f,", static_cast<double>(desiredGain));
        if (gain_register_value)
            args.AppendFormat(" uint32* gain_register_value = %d (0x%p),", *gain_register_value,
                              static_cast<void*>(gain_register_value));
        else
            args.Append(" uint32* gain_register_value = *NA*,");
    }
    ORVAN_LOG_SCOPE("fpga_linear_scaling::determineGainRegisterVal", args.c_str());
    if (!gain_register_value)
        return ERR_INTERNAL_ERROR;
    int32_t result = ERR_NONE;
    uint32_t shift = 0;
    float gain = desiredGain;
    if (SupportsGainShift(nBoardNo)) {
        // Halving down to below 30 leaves a mantissa of at most about 15.7 million, which fits in
        // 24 bits.
        while (gain >= 30.0f && shift < 15) {
            gain /= 2.0f;
            ++shift;
        }
        // Gains from 491520 (30 times 2 to the 14th) upward need the fifteenth halving and are
        // answered with an error, though the register value is still filled in.
        if (shift == 15)
            result = ERROR_AI_RANGE_NOT_VALID;
    }
    const double scaled = static_cast<double>(gain) * 524287.0;
    // Limits the value before the cast, since converting a double outside the range of uint32_t is
    // undefined. A negative gain becomes 0.
    uint32_t mantissa = scaled <= 0.0 ? 0u : scaled >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(scaled);
    // A larger mantissa would run into the shift bits.
    if (mantissa > kMaxMantissa) {
        mantissa = kMaxMantissa;
        ORVAN_LOG(LOG_LEVEL_DEBUG, "need to limit gain. gain will be wrong");
    }
    *gain_register_value = (shift << 24) | mantissa;
    return result;
}

// Drops the fraction and gives a 24-bit value: 5.7 becomes 5, while -5 has its bits inverted and
// bit 23 set and becomes 0xFFFFFA. The ends are held at 0x7FFFFF and 0x800000.
uint32_t OffsetRegisterValue(float offset)
{
    const double magnitude = std::fabs(static_cast<double>(offset));
    const uint32_t v = magnitude >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(magnitude);
    if (offset >= 0.0f)
        return v < kMaxOffset ? v : kMaxOffset;
    return v < kMaxOffset ? ((~v & kMaxOffset) | 0x800000u) : 0x800000u;
}

int32_t writeFPGAGainOffsetRegister(int board_no, int chn_no, uint32_t gain_register_value,
                                    uint32_t offset_register_value)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int board_no = %d,", board_no);
        args.AppendFormat(" int chn_no = %d,", chn_no);
        args.AppendFormat(" uint32 gain_register_value = 0x%08X,", gain_register_value);
        args.AppendFormat(" uint32 offset_register_value = 0x%08X,", offset_register_value);
    }
    ORVAN_LOG_SCOPE("fpga_linear_scaling::writeFPGAGainOffsetRegister", args.c_str());
    // Each channel owns eight bytes, offset first and gain four bytes later. Channel 3 has its
    // offset at 0x118 and its gain at 0x11C.
    const uint32_t gainAddress = 0x104 + 8 * static_cast<uint32_t>(chn_no);
    const uint32_t offsetAddress = 0x100 + 8 * static_cast<uint32_t>(chn_no);
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer gain;
        gain.AppendFormat(" uint32 dwAddrGain = 0x%08X,", gainAddress);
        gain.AppendFormat(" uint32 gain_register_value = 0x%08X,", gain_register_value);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "fpga_linear_scaling::writeFPGAGainOffsetRegister", gain.c_str(), "Gain: ");
        LogArgBuffer offset;
        offset.AppendFormat(" uint32 dwAddrOffset = 0x%08X,", offsetAddress);
        offset.AppendFormat(" uint32 offset_register_value = 0x%08X,", offset_register_value);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "fpga_linear_scaling::writeFPGAGainOffsetRegister", offset.c_str(),
                       "Offset: ");
    }
    // The gain goes first, and if it fails the offset is not tried. If the offset fails, the new
    // gain is already in place.
    if (!BoardRegWrite(board_no, 1, gainAddress, gain_register_value) ||
        !BoardRegWrite(board_no, 1, offsetAddress, offset_register_value)) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

int32_t SetBoardSpecCalData(int nBoardNo, int nChannelNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
    }
    ORVAN_LOG_SCOPE("fpga_linear_scaling::SetBoardSpecCalData", args.c_str());
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    if (!IsBoardRecordIndex(nBoardNo))
        return ERR_INTERNAL_ERROR;
    // Models without such data answer ERR_NONE before the channel is even checked.
    if (!BoardModelOf(nBoardNo)->boardSpecCalData)
        return ERR_NONE;
    if (nChannelNo < 0 || nChannelNo >= kAiChannels)
        return ERR_AI_CHANNEL_NOT_VALID;
    const pugi::xml_node channel = GetAIChannelCalNode(nBoardNo, nChannelNo);
    if (!manager.getBoard(nBoardNo)->getBaseE2PromXML().document || !channel) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    _sValNode node{-1, NAN};
    const int32_t range = cal::GetCalAccess(nBoardNo)->getHWRangeNode(nBoardNo, nChannelNo, cal::kHWRangeSourceBaseCal, node);
    // Unlike the steps in SetOneChannel, a warning also ends this one, because node.ID is needed
    // for the path below.
    if (range != ERR_NONE) {
        ORVAN_LOG_RESULT(range);
        return range;
    }
    const pugi::xml_node settings = SelectSingleNode(channel, "ADC/Range/ID" + std::to_string(node.ID));
    // A range without an entry is no error; the potentiometers keep their values.
    if (!settings)
        return ERR_NONE;
    const pugi::xml_node gain = settings.child("GainDAC");
    // The offset entry depends on the coupling of the channel, the gain entry does not.
    const pugi::xml_node offset =
        settings.child(cal::IsACCoupled(BoardProps[nBoardNo], nChannelNo) ? "OffsetPotiAC" : "OffsetPoti");
    // Both entries are required before either potentiometer is written, so a half-filled range
    // changes nothing.
    if (!gain || !offset) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    int32_t result = ERR_NONE;
    const int32_t g = OrvanLV_SetGainPoti(nBoardNo, nChannelNo, PotiValue(gain));
    if (g > 0) {
        ORVAN_LOG_RESULT(g);
        result = g;
    }
    // Tried even when the gain potentiometer failed; an error here replaces that of the gain.
    const int32_t o = OrvanLV_SetOffsetPoti(nBoardNo, nChannelNo, PotiValue(offset));
    if (o > 0) {
        ORVAN_LOG_RESULT(o);
        result = o;
    }
    return result;
}

} // namespace fpga_linear_scaling
