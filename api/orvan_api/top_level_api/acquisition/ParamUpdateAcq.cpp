// The acquisition engine's set-up after the sample clock: the control word
// (role, external clock, start condition, converter mode, resolution), the
// converter register (skipper and converter clock ratio), the source divider
// with the start delay, the front-end converter mode of the high-voltage
// boards, and the start counter written at every start.

#include "ParamUpdateAcq.h"

#include "AcqClock.h"
#include "ApiErrorCodes.h"
#include "Board.h"
#include "ChannelPropSupport.h"
#include "I2C_SPI.h"
#include "ParamUpdateAcqSampleRate.h"
#include "Scalar.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "source_tag.h"

#include <cmath>

ORVAN_SOURCE_TAG();

namespace {

constexpr uint32_t kRegAcqControl = 0x7C;
constexpr uint32_t kRegStartCounter = 0x80;
constexpr uint32_t kRegSrcDiv = 0x84;
constexpr uint32_t kRegConverter = 0x144;
constexpr uint32_t kRegConverterLowVoltage = 0xFC;
// Written alone to the converter register ahead of its working word.
constexpr uint32_t kConverterReset = 0x100000;
// Same bit value as the converter reset, but it belongs to the control word at 0x7C, so the two
// must not be swapped.
constexpr uint32_t kResolutionFlag = 0x100000;

constexpr uint32_t kSourcePllClk = 13;
constexpr uint32_t kOperationModeSlave = 0;
constexpr uint32_t kStartIntSig0 = 1;
constexpr uint32_t kStartIntSig1 = 2;
constexpr uint32_t kStartAuto = 3;
// The marker of a float setting that is not in use. It is 2^31 - 1024, which a float holds
// exactly, so comparing it with == is reliable.
constexpr float kFloatNotUsed = 2147482624.0f;

// Positive codes are logged as errors and negative ones as warnings; ERR_NONE logs nothing.
// Logging does not change the control flow, so the caller still decides whether to return or go
// on.
void LogCode(int32_t code, const char* function, int board)
{
    if (code == ERR_NONE)
        return;
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int nBoardNo = %d,", board);
    ORVAN_LOG_ONCE(code > 0 ? LOG_LEVEL_ERROR : LOG_LEVEL_WARNING, function, args.c_str(),
                   ErrorConstantToString(code));
}

// The model row of a board whose name is the model's whole name.
const board_model::Row& WholeModel(int board) { return BoardModelOf(board).whole(); }

// One converter mode with its bits for two registers: controlBits goes into the control word,
// clockField into the converter register.
struct AdcModeRow {
    uint32_t mode;
    uint32_t controlBits;
    uint32_t clockField;
};

// Mode n has n * 4 as control bits and 0x7F shifted right by n, placed in bits 24 and up, as clock
// field. Mode 2 gives 0x08 and 0x1F000000. The clock field starts above the 24 bits of the
// skipper, so both can be joined with OR.
constexpr AdcModeRow kAdcModes[] = {
    {0, 0x00, 0x7F000000}, {1, 0x04, 0x3F000000}, {2, 0x08, 0x1F000000}, {3, 0x0C, 0x0F000000},
    {4, 0x10, 0x07000000}, {5, 0x14, 0x03000000}, {6, 0x18, 0x01000000},
};

// Returns a row of the static table, or null for a mode outside 0..6. A negative mode cast to
// unsigned becomes a large number and finds no row either.
const AdcModeRow* FindAdcMode(uint32_t mode)
{
    for (const AdcModeRow& row : kAdcModes)
        if (row.mode == mode)
            return &row;
    return nullptr;
}

// A model without a choice of acquisition clock (no "AcqClk" routing, the
// not-used marker in the setting) clocks its converter from its synthesiser,
// the only sample clock it has: it takes the synthesiser's divider and the
// converter's over-clock like a board routed to "PLL_CLK".
bool ClockFromPll(int board)
{
    const uint32_t source = BoardProps[board].SigRoute.AcqClk.Source;
    return source == kSourcePllClk || IsParamNotUsed(source);
}

const Prop::Board* Model(int board)
{
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoard(board);
    return object ? object->getPropBoard() : nullptr;
}

// Start-delay steps: the delay in the unit of the "StartDelay" property,
// divided by its resolution, rounded up; 0 for a delay not set.
int32_t StartDelaySteps(int board, uint32_t* steps)
{
    *steps = 0;
    const VALUEUNIT& delay = BoardProps[board].AcqProp.StartDelay;
    // Tested before the property lookup, so a model without "StartDelay" is accepted as long as no
    // delay is set.
    if (delay.Val == kFloatNotUsed || !Scalar(delay).IsValid())
        return ERR_NONE;
    const Prop::Property* property = Prop::findAcqProperty(Model(board), "StartDelay");
    if (!property) {
        LogCode(ERR_INTERNAL_ERROR, "SetAcqSrcDiv", board);
        return ERR_INTERNAL_ERROR;
    }
    const Prop::Attribute* unit = Prop::getAttribute(&property->attributes, "Unit");
    if (!unit)
        return ERR_INTERNAL_ERROR;
    const Prop::Attribute* resolution = Prop::getAttribute(&property->attributes, "Resolution");
    if (!resolution) {
        LogCode(ERR_INTERNAL_ERROR, "SetAcqSrcDiv", board);
        return ERR_INTERNAL_ERROR;
    }
    // The stored delay may be in another unit than the property, so it is converted before the
    // division. A converted delay of 2.5 with a resolution of 1 gives 3 steps. The range test
    // precedes the cast because a float outside the range of uint32_t has no defined conversion; a
    // negative or non-finite ratio ends as 0 steps.
    const float converted = Scalar(delay).ConvertTo(UnitCodeFromName(unit->toString())).Val;
    const float ratio = std::ceil(converted / resolution->toFloat());
    *steps = (std::isfinite(ratio) && ratio > 0.0f && ratio < 4294967296.0f ? static_cast<uint32_t>(ratio) : 0u) &
             0xFFFF;
    return ERR_NONE;
}

} // namespace

int32_t SetAcqSrcDiv(int boardno, int plldivider)
{
    BOARD_ACQUISITION_PROP& acq = BoardProps[boardno].AcqProp;
    // The synthesiser's divider counts only when the converter runs from the synthesiser; with an
    // external clock or another routed source, only the sample-rate divider remains.
    const uint32_t divider = (acq.ExtClk != 0 || !ClockFromPll(boardno)) ? 1u : static_cast<uint32_t>(plldivider);
    // A model without a sample-rate divider leaves the not-used marker in
    // the setting: the update treats it as absent and divides by 1.
    const uint32_t rateDivider = IsParamNotUsed(acq.SampleRateDivider) ? 1u : acq.SampleRateDivider;
    // Stored ahead of the delay lookup and the register write, so the record holds the new divider
    // even when one of them fails. With a rate divider of 2, a synthesiser divider of 5 and 3
    // delay steps, the register receives 0x0003000A.
    acq.AcqSrcDiv = rateDivider * divider;
    uint32_t steps = 0;
    const int32_t rc = StartDelaySteps(boardno, &steps);
    if (rc != ERR_NONE)
        return rc;
    // The divider has 16 bits; the start delay lies above it.
    if (!BoardRegWrite(boardno, 1, kRegSrcDiv, (acq.AcqSrcDiv & 0xFFFF) | (steps << 16))) {
        LogCode(ERR_INTERNAL_ERROR, "SetAcqSrcDiv", boardno);
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

int32_t Update_AdcMode_HV(int boardno, uint32_t adcMode)
{
    const board_model::AdcModeField field = WholeModel(boardno).adcModeField;
    if (field == board_model::AdcModeField::None)
        return ERR_NONE;
    const bool hv = field == board_model::AdcModeField::ShiftRegister;
    // Checked after the test for a mode field, so modes 3 to 6 still pass on models that have
    // none.
    if (adcMode > 2) {
        LogCode(ERR_INTERNAL_ERROR, "Update_AdcMode_HV", boardno);
        return ERR_INTERNAL_ERROR;
    }
    // The mode is a two-bit field: bits 6 and 7 of the shift register word, or bits 18 and 19 of
    // the expander word. Mode 2 gives 0x80 or 0x80000.
    const uint32_t mask = hv ? 0xC0u : 0xC0000u;
    const uint32_t value = (hv ? 0x40u : 0x40000u) * adcMode;
    BOARD_PROP& record = BoardProps[boardno];
    const int32_t count = static_cast<int32_t>(record.propChannelCount[KIND_AI]);
    int32_t result = ERR_NONE;
    for (int j = 0; j < count && j < kAiChannels; ++j) {
        uint32_t& shadow = record.channelStates.ai[j].HwShadow0;
        // The write sends the whole word, so the channel's other bits are taken from its shadow
        // and only the mode field is replaced.
        const uint32_t word = (shadow & ~mask) | value;
        int32_t rc;
        if (hv) {
            rc = ShiftReg_Write(boardno, j, word, 1);
        } else {
            const uint32_t bus = I2C_ChannelToClkSource(j);
            if (bus == 0)
                return ERR_INVALID_CHANNEL_NO;
            rc = i2c_generic::Set_TCA6424_Data(boardno, 0x44, bus, word);
        }
        LogCode(rc, "Update_AdcMode_HV", boardno);
        // A failed write does not end the loop; the remaining channels still get their mode and
        // the codes are combined.
        result = CombineResults(result, rc);
        shadow = word;
    }
    return result;
}

int32_t ParamUpdateAcqADC_Con(int nBoardNo, int plldivider)
{
    BOARD_PROP& record = BoardProps[nBoardNo];
    const BOARD_ACQUISITION_PROP& acq = record.AcqProp;
    int32_t kept = ERR_NONE;
    // Keeps the latest code that is not ERR_NONE and lets the update go on. The value is returned
    // only at the end, after the registers have been written.
    auto keep = [&kept, nBoardNo](int32_t rc) {
        LogCode(rc, "ParamUpdateAcqADC_Con", nBoardNo);
        if (rc != ERR_NONE)
            kept = rc;
    };

    // Bit 0 is set in each variant. Master and timing roles add 0x1000; the slave role and mode 2
    // add 0x20000 when an external clock is set. An unknown role records an error and goes on with
    // 0x0001.
    uint32_t control = 0x0001;
    if (acq.OperationMode == kOperationModeMaster || acq.OperationMode == kOperationModeTiming)
        control = 0x1001;
    else if (acq.OperationMode == kOperationModeSlave || acq.OperationMode == 2)
        control = acq.ExtClk != 0 ? 0x20001 : 0x0001;
    else
        keep(ERR_INTERNAL_ERROR);

    if (acq.StartCondition == kStartIntSig0)
        control |= 0x40;
    else if (acq.StartCondition == kStartIntSig1)
        control |= 0x80;
    else if (acq.StartCondition == kStartAuto && acq.OperationMode == kOperationModeMaster) {
        if (record.IntSig[0].StartSync)
            control |= 0x40;
        else if (record.IntSig[1].StartSync)
            control |= 0x80;
    }

    OrvanBoard* object = OrvanBoardMgr::Instance().getBoard(nBoardNo);
    // The rate stored by the sample-rate update, so that update has to run first. It also supplies
    // plldivider and the oversampling factor used below.
    const float rate = object ? static_cast<float>(object->getCurrentSampleRate()) : 0.0f;
    ADC_CLOCK_INFO clock{0, 0, 0};
    keep(GetADCClockInfo(nBoardNo, rate, &clock));
    // If the lookup found no "ADCMode", the mode is 0 and selects the first row: the update
    // continues and the lookup's error is returned at the end. A mode without a row returns here,
    // before a register is written.
    const AdcModeRow* mode = FindAdcMode(static_cast<uint32_t>(clock.ADCMode));
    if (!mode) {
        LogCode(ERR_INTERNAL_ERROR, "ParamUpdateAcqADC_Con", nBoardNo);
        return ERR_INTERNAL_ERROR;
    }
    control |= mode->controlBits;
    keep(Update_AdcMode_HV(nBoardNo, mode->mode));

    uint32_t converter = kRegConverter;
    // First-generation boards have their converter register at another offset and take the
    // resolution flag from the model and its 32 channels; the others take it from a 16-bit
    // ResolutionAI. Without analog inputs the default offset stays and the flag is clear.
    if (record.hwChannelCount[KIND_AI] != 0) {
        const board_model::Row& model = WholeModel(nBoardNo);
        if (model.firstGenerationLayout) {
            converter = kRegConverterLowVoltage;
            if (model.dlv && record.propChannelCount[KIND_AI] == 32)
                control |= kResolutionFlag;
        } else if (acq.ResolutionAI == 16) {
            control |= kResolutionFlag;
        }
    }

    // A positive code ends the update before the converter is reset; a negative one is only
    // logged.
    const int32_t divider = SetAcqSrcDiv(nBoardNo, plldivider);
    if (divider > 0)
        return divider;
    LogCode(divider, "ParamUpdateAcqADC_Con", nBoardNo);

    if (!BoardRegWrite(nBoardNo, 1, converter, kConverterReset)) {
        LogCode(ERR_INTERNAL_ERROR, "ParamUpdateAcqADC_Con", nBoardNo);
        return ERR_INTERNAL_ERROR;
    }
    // Gives the converter time between the reset word and the working word that replaces it.
    AcqClock()->SettleMs(nBoardNo, 2);
    // The register takes the number of samples to skip, one less than the factor. A factor of 4 in
    // mode 2 gives the word 0x1F000003. A converter not clocked by the synthesiser gets 0 for both
    // fields.
    const uint32_t skipper = (acq.OversamplingFactor > 1 && ClockFromPll(nBoardNo)) ? acq.OversamplingFactor - 1 : 0;
    record.AcqProp.Skipper = skipper;
    const uint32_t converterWord = (skipper & 0xFFFFFF) | (ClockFromPll(nBoardNo) ? mode->clockField : 0);
    if (!BoardRegWrite(nBoardNo, 1, converter, converterWord)) {
        LogCode(ERR_INTERNAL_ERROR, "ParamUpdateAcqADC_Con", nBoardNo);
        return ERR_INTERNAL_ERROR;
    }
    {
        LogArgBuffer args;
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
            args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        char text[48];
        std::snprintf(text, sizeof text, " uint32 dwRegVal = 0x%08X,", control);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "ParamUpdateAcqADC_Con", args.c_str(), text);
    }
    // Written last, when the source divider and the converter are already set up.
    if (!BoardRegWrite(nBoardNo, 1, kRegAcqControl, control)) {
        LogCode(ERR_INTERNAL_ERROR, "ParamUpdateAcqADC_Con", nBoardNo);
        return ERR_INTERNAL_ERROR;
    }
    return kept;
}

int32_t ParamUpdateAcqStartCount(int nBoardNo)
{
    if (!IsBoardRecordIndex(nBoardNo))
        return ERR_BOARD_NOT_FOUND;
    const BOARD_PROP& record = BoardProps[nBoardNo];
    uint64_t v = record.AcqProp.StartCounter;
    // A factor of 0 means it has not been worked out yet; the counter is then used unscaled
    // instead of being multiplied to 0.
    if (record.AcqProp.OversamplingFactor != 0)
        v *= record.AcqProp.OversamplingFactor;
    // The register holds the count less one: 1000 with a factor of 4 gives 3999. A count of 0
    // stays 0, since subtracting would wrap the unsigned value.
    if (v != 0)
        v -= 1;
    // The product is taken in 64 bits; one the register cannot hold would
    // start the acquisition at a wrapped count, so it is refused.
    const bool fits = v <= 0xFFFFFFFFull;
    if (!fits || !BoardRegWrite(nBoardNo, 1, kRegStartCounter, static_cast<uint32_t>(v))) {
        LogCode(ERR_INTERNAL_ERROR, "ParamUpdateAcqStartCount", nBoardNo);
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}
