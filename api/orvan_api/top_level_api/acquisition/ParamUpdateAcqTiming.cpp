// The timing engine's registers: system time, correction limit, external
// clock divider, delay compensation, control loop and the timing mode
// word, and the re-synchronisation pulse.

#include "ParamUpdateAcq.h"

#include "AcquisitionProp.h"
#include "ApiErrorCodes.h"
#include "Board.h"
#include "Scalar.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "source_tag.h"

#include <cmath>
#include <cstdio>

// Turns a board's timing record into the values of the timing engine's registers and writes them
// in one pass, the mode word last. ParamUpdateAcqTiming reads the shared BoardProps record, with
// CorrLimitSteps and ModeWord working out the two values that need lookups or case decisions.
// Fields that hold the not-used marker mostly leave their register untouched. AcqTimingResync
// works apart from that pass: it reads the mode register back and changes only bit 0, so it relies
// on a mode word already being in place.
ORVAN_SOURCE_TAG();

namespace {

constexpr uint32_t kRegTime = 0xA0;
constexpr uint32_t kRegYear = 0xA4;
constexpr uint32_t kRegSecOfDay = 0xA8;
constexpr uint32_t kRegCorrLimit = 0xAC;
constexpr uint32_t kRegExtClkDiv = 0xC8;
constexpr uint32_t kRegDelayComp = 0xCC;
constexpr uint32_t kRegCoefficients = 0xD0;
constexpr uint32_t kRegControlValue = 0xD4;
constexpr uint32_t kRegMode = 0xBC;

constexpr uint32_t kNotUsed = 0x7FFFFC00u;
// The same number as kNotUsed, 0x7FFFFC00, which a float holds exactly; that is why fields can be
// compared with it by plain equality.
constexpr float kFloatNotUsed = 2147482624.0f;

constexpr uint32_t kTsIrig = 0, kTsGps = 1, kTsSystem = 2, kTsPps = 3;
constexpr uint32_t kSourceDisable = 255, kSourceIrigGen = 21, kSourcePps = 23;

void LogText(int32_t level, const char* function, int board, const char* text)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int nBoardNo = %d,", board);
    ORVAN_LOG_ONCE(level, function, args.c_str(), text);
}

// Positive codes are logged as errors and negative ones as warnings; ERR_NONE logs nothing, so
// callers may pass any result.
void LogCode(int32_t code, const char* function, int board)
{
    if (code != ERR_NONE)
        LogText(code > 0 ? LOG_LEVEL_ERROR : LOG_LEVEL_WARNING, function, board, ErrorConstantToString(code));
}

void LogWarningWithField(int board, const char* warning, const char* field, uint32_t value)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s uint32 pBoard->AcqProp.Timing.%s = 0x%08X,", warning, field, value);
    LogText(LOG_LEVEL_DEBUG, "ParamUpdateAcqTiming", board, text);
}

// Floats reach the registers as unsigned integers, truncated; what has no
// unsigned value counts as 0.
uint32_t Truncate(double value)
{
    // The range test comes before the cast because converting a NaN, a negative or a too large
    // double to uint32_t is undefined behaviour.
    return std::isfinite(value) && value >= 0.0 && value < 4294967296.0 ? static_cast<uint32_t>(value) : 0u;
}

const Prop::Board* Model(int board)
{
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoard(board);
    return object ? object->getPropBoard() : nullptr;
}

// Expresses the correction limit as a count of the model's resolution steps. An unset or invalid
// limit succeeds with 0 steps, which the caller still writes to the register.
int32_t CorrLimitSteps(int board, uint32_t* steps)
{
    *steps = 0;
    const VALUEUNIT& limit = BoardProps[board].AcqProp.Timing.CorrLimit;
    if (limit.Val == kFloatNotUsed || !Scalar(limit).IsValid())
        return ERR_NONE;
    const Prop::Property* property = Prop::findAcqTimingProperty(Model(board), "CorrLimit");
    if (!property) {
        LogText(LOG_LEVEL_ERROR, "ParamUpdateAcqTiming", board, "Timing.CorrLimit not found");
        return ERR_INTERNAL_ERROR;
    }
    if (!Prop::getAttribute(&property->attributes, "Unit"))
        return ERR_INTERNAL_ERROR;
    const Prop::Attribute* resolution = Prop::getAttribute(&property->attributes, "Resolution");
    const Prop::Attribute* resolutionUnit =
        resolution ? Prop::getAttribute(&property->attributes, "ResolutionUnit") : nullptr;
    if (!resolution || !resolutionUnit) {
        LogCode(ERR_INTERNAL_ERROR, "ParamUpdateAcqTiming", board);
        return ERR_INTERNAL_ERROR;
    }
    // The limit is first brought to the unit the resolution is given in, then rounded up so that a
    // partial step counts whole: a converted limit of 10 at a resolution of 4 gives 2.5, hence 3
    // steps.
    const float converted = Scalar(limit).ConvertTo(UnitCodeFromName(resolutionUnit->toString())).Val;
    *steps = Truncate(std::ceil(converted / resolution->toFloat()));
    return ERR_NONE;
}

bool IsIn(uint32_t value, std::initializer_list<uint32_t> set)
{
    for (uint32_t v : set)
        if (v == value)
            return true;
    return false;
}

// Builds the mode word from the time source, the IRIG line's routing and the IRIG option. For
// example, an enabled board on IRIG with the IRIG line disabled and option 2 gets 0x2 + 0x10 +
// 0x100 + 0x1000 = 0x1112. Bit 0 is never set here; AcqTimingResync owns it.
uint32_t ModeWord(int board)
{
    const BOARD_ACQUISITION_PROP& acq = BoardProps[board].AcqProp;
    const BOARD_TIMING_PROP& t = acq.Timing;
    const uint32_t ts = t.TimeSource;
    const uint32_t io = BoardProps[board].SigRoute.IrigIO.Source;
    const uint32_t oi = t.OptionIrig;
    uint32_t word = 0;
    if (t.Enable != 0 && ts != kTsSystem)
        word |= 0x2;
    if (ts == kTsIrig && io == kSourceDisable) {
        if (oi == 0 || oi == 2)
            word |= 0x10;
        else if (oi == 4 || oi == 5)
            word |= 0x20;
        else if (oi > 5)
            LogWarningWithField(board, "Warning: Invalid IRIG_Coupling ", "OptionIrig", oi);
    } else if (ts == kTsSystem && io == kSourceIrigGen && oi != 1 && oi != 3) {
        LogWarningWithField(board, "Warning: Invalid IRIG_Coupling ", "OptionIrig", oi);
    }
    // The option decides bit 8 only when IRIG is received or generated; other set-ups always have
    // the bit set.
    if (ts == kTsIrig || (ts == kTsSystem && io == kSourceIrigGen)) {
        if (IsIn(oi, {2, 3, 5}))
            word |= 0x100;
        else if (oi > 5) {
            word |= 0x100;
            LogWarningWithField(board, "Warning: Invalid TIME_FORMAT ", "OptionIrig", oi);
        }
    } else {
        word |= 0x100;
    }
    // Bits 12 and 13 select the source: 0 for GPS, 1 for IRIG input, 2 for IRIG output, 3 for PPS.
    // The order matters for system time, where a generated IRIG output wins over a PPS used
    // elsewhere.
    if (ts == kTsGps) {
    } else if (ts == kTsIrig && io == kSourceDisable) {
        word |= 0x1000;
    } else if (ts == kTsSystem && io == kSourceIrigGen) {
        word |= 0x2000;
    } else if (ts == kTsPps && io == kSourceDisable) {
        word |= 0x3000;
    } else if (ts == kTsSystem && isPpsUsed(board)) {
        word |= 0x3000;
    } else {
        word |= 0x1000;
        LogWarningWithField(board, "Warning: Inconclusive Timing Mode - Defaulting to IRIG-IN ", "TimeSource", ts);
    }
    return word;
}

} // namespace

// Packs four decimal digits into one nibble each, so 365 becomes 0x365. The result is decimal only
// up to 9999.
uint32_t toBcd(uint32_t n)
{
    return (((n / 1000) & 0xF) << 12) | (((n % 1000) / 100) << 8) | (((n % 100) / 10) << 4) | (n % 10);
}

bool isPpsUsed(int board)
{
    if (!IsBoardRecordIndex(board))
        return false;
    const BOARD_PROP& record = BoardProps[board];
    const BoardSignalRoutes& r = record.SigRoute;
    if (r.AcqStart.Source == kSourcePps || r.AcqSync.Source == kSourcePps || r.IrigIO.Source == kSourcePps)
        return true;
    for (int i = 0; i < 4; ++i)
        if (r.ExtSync[i].Source == kSourcePps)
            return true;
    for (const BOARD_SIG_ROUTE_PROP& trig : r.Trig)
        if (trig.Source == kSourcePps)
            return true;
    // The board counter's record follows the counters' records.
    const uint32_t counters = record.hwChannelCount[KIND_BOARDCNT];
    // The second condition limits the loop to one record, whatever the channel count says.
    for (uint32_t i = 0; i < counters && kCntChannels + i < kCntChannels + 1; ++i) {
        const BOARD_CNT_CHANNEL_PROP& counter = record.channels.cnt[kCntChannels + i];
        if (counter.SourceA == kSourcePps || counter.SourceB == kSourcePps || counter.SourceZ == kSourcePps)
            return true;
    }
    return false;
}

int32_t ParamUpdateAcqTiming(int nBoardNo)
{
    if (!HasBoardTiming(nBoardNo))
        return ERR_NONE;
    const BOARD_ACQUISITION_PROP& acq = BoardProps[nBoardNo].AcqProp;
    const BOARD_TIMING_PROP& t = acq.Timing;
    int32_t result = ERR_NONE;
    // A failed write is logged and remembered but does not stop the writes after it.
    auto write = [&result, nBoardNo](uint32_t offset, uint32_t value) {
        if (!BoardRegWrite(nBoardNo, 1, offset, value)) {
            LogCode(ERROR_REGISTER_WRITE_FAILED, "ParamUpdateAcqTiming", nBoardNo);
            result = ERROR_REGISTER_WRITE_FAILED;
        }
    };

    const BOARD_SYSTEM_TIME& time = t.SystemTime;
    if (time.Year != kFloatNotUsed && time.Day != kFloatNotUsed && time.Sec != kFloatNotUsed) {
        // Second 45296 of the day splits into 12, 34 and 56, packed as BCD 0x12, 0x34 and 0x56
        // into 7-bit fields below the day, which starts at bit 21.
        const uint32_t s = Truncate(time.Sec);
        const uint32_t h = s / 3600, m = (s % 3600) / 60, sec = s % 60;
        write(kRegTime, ((toBcd(Truncate(time.Day)) & 0x3FF) << 21) | ((toBcd(h) & 0x7F) << 14) |
                            ((toBcd(m) & 0x7F) << 7) | (toBcd(sec) & 0x7F));
        write(kRegYear, toBcd(Truncate(time.Year - 2000.0)));
        write(kRegSecOfDay, s);
    }

    uint32_t steps = 0;
    const int32_t rc = CorrLimitSteps(nBoardNo, &steps);
    // Failing here ends the update with the time registers possibly written, but the mode word and
    // the other registers left as they were.
    if (rc != ERR_NONE)
        return rc;
    write(kRegCorrLimit, steps);

    if (t.OptionExtClkDiv != kFloatNotUsed)
        write(kRegExtClkDiv, Truncate(t.OptionExtClkDiv) & 0xFFFFFF);

    if (t.DelayComp != kFloatNotUsed) {
        double x = BoardProps[nBoardNo].SigRoute.IrigIO.Source == kSourceIrigGen ? t.IrigOutDelayComp : t.DelayComp;
        // A negative compensation wraps round a period of 1000: -0.25 becomes 999.75. The whole
        // part, 999, goes to bits 20 to 31 and the fraction to the low 20 bits as clock ticks;
        // with a SystemClk of 100, 0.75 gives 75000.
        if (x < 0.0)
            x += 1000.0;
        double whole = 0.0;
        const double fraction = std::modf(x, &whole);
        const float ticksScaled = acq.SystemClk * static_cast<float>(fraction) * 1000000.0f;
        const uint32_t ticks = Truncate(static_cast<double>(ticksScaled) * 0.001) & 0xFFFFF;
        write(kRegDelayComp, ticks | ((Truncate(whole) & 0xFFF) << 20));
    }

    if (t.PropCoef != kFloatNotUsed || t.IntCoef != kFloatNotUsed)
        write(kRegCoefficients, ((Truncate(t.IntCoef) & 0xFFFF) << 16) | (Truncate(t.PropCoef) & 0xFFFF));

    if (t.ControlValue != kFloatNotUsed)
        write(kRegControlValue, Truncate(t.ControlValue));

    // Skipped only when all four fields are unset; a single set one causes the whole word to be
    // rebuilt.
    if (!(t.Enable == kNotUsed && t.TimeSource == kNotUsed && t.OptionIrig == kNotUsed && acq.ExtClk == kNotUsed))
        write(kRegMode, ModeWord(nBoardNo));
    return result;
}

int32_t AcqTimingResync(int nBoardNo)
{
    if (!IsBoardRecordIndex(nBoardNo))
        return ERR_BOARD_NOT_FOUND;
    uint32_t value = BoardRegRead(nBoardNo, 1, kRegMode);
    // Zero is taken as a failed read. ModeWord never yields 0, since even GPS without enable gives
    // 0x100.
    if (value == 0) {
        LogCode(ERROR_REGISTER_READ_FAILED, "AcqTimingResync", nBoardNo);
        return ERROR_REGISTER_READ_FAILED;
    }
    int32_t result = ERR_NONE;
    if (!BoardRegWrite(nBoardNo, 1, kRegMode, value | 1u)) {
        LogCode(ERROR_REGISTER_WRITE_FAILED, "AcqTimingResync", nBoardNo);
        result = ERROR_REGISTER_WRITE_FAILED;
    }
    const uint32_t ts = BoardProps[nBoardNo].AcqProp.Timing.TimeSource;
    const uint32_t io = BoardProps[nBoardNo].SigRoute.IrigIO.Source;
    // For these sources bit 0 stays set; for the rest it is cleared again below, which makes a
    // pulse.
    if (ts == kTsGps || (ts == kTsIrig && (io == kSourceDisable || io == kSourceIrigGen)) ||
        (ts == kTsPps && io == kSourceDisable))
        return result;
    value = BoardRegRead(nBoardNo, 1, kRegMode);
    if (value == 0) {
        LogCode(ERROR_REGISTER_READ_FAILED, "AcqTimingResync", nBoardNo);
        return ERROR_REGISTER_READ_FAILED;
    }
    if (!BoardRegWrite(nBoardNo, 1, kRegMode, value & ~1u)) {
        LogCode(ERROR_REGISTER_WRITE_FAILED, "AcqTimingResync", nBoardNo);
        result = ERROR_REGISTER_WRITE_FAILED;
    }
    return result;
}
