/*
 * Turns the wanted sample rate into oversampling, divider and synthesiser values and programs the
 * synthesiser over I2C. An update first raises the wanted rate by an oversampling factor, then
 * looks up the clock factor for the raised rate in the board's "ADCFeatures" table and searches
 * synthesiser values that produce it. The results go into the board record before the chip is
 * written. The ADC delay lookup reads the stored factor and achieved rate, so it needs an earlier
 * update. Positive codes from the calculation stop the update, while negative ones are logged as
 * warnings.
 */
#include "ParamUpdateAcqSampleRate.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "InstalledOnce.h"
#include "I2C_SPI.h"
#include "SynthesiserSearch.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "orvan_i2c.h"
#include "source_tag.h"

#include <algorithm>
#include <cmath>

ORVAN_SOURCE_TAG();

namespace {

int32_t CheckBoard(int board) { return IsBoardRecordIndex(board) ? ERR_NONE : ERR_BOARD_NOT_FOUND; }

// The sign of the code selects the level: negative is a warning, positive an error, and 0 is not
// logged.
void LogBoardResult(int32_t rc, const char* function, int board)
{
    if (rc == 0)
        return;
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int nBoardNo = %d,", board);
    ORVAN_LOG_ONCE(rc < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, function, args.c_str(), ErrorConstantToString(rc));
}

const Prop::Attribute* FeatureAttribute(const Prop::Element& element, const char* name)
{
    return Prop::findAttributeNoCase(element.attributes, name);
}

// ---------------------------------------------------------------------------
// Synthesiser

constexpr double kReferenceHz = 12800000.0;
// The 7-bit device address 0x69 shifted left by one, with the read/write bit at 0 for writing.
constexpr uint8_t kWriteAddress = 0xD2;
constexpr uint32_t kClockBus = 0x1000000;
constexpr int kSharedAttempts = 10;

// Gives the upper bits of register 0x40 for a P value; the two lowest bits stay 0 for the high
// bits of the P counter. The limits are exclusive: 44 gives 0xC0, 45 gives 0xC4, and 800 or more
// gives 0xD0.
uint8_t ChargePump(uint32_t p)
{
    if (p < 45)
        return 0xC0;
    if (p < 480)
        return 0xC4;
    if (p < 640)
        return 0xC8;
    if (p < 800)
        return 0xCC;
    return 0xD0;
}

int32_t setSampleRate(int board, const PLL_VALUES* pll)
{
    if (CheckBoard(board) != ERR_NONE)
        return ERR_BOARD_NOT_FOUND;
    const int32_t rc = setSampleRate_CY22150(board, pll);
    LogBoardResult(rc, "setSampleRate", board);
    return rc;
}

} // namespace

// ---------------------------------------------------------------------------
// ADC feature lookups

Prop::Element GetADCFeatureElement(int board, float rate)
{
    const Prop::Property* table = Prop::findAcqProperty(GetBoardModel(board), "ADCFeatures");
    if (table) {
        // Takes the first float entry, in table order, that is not below the rate, so the table
        // has to be in ascending order for the nearest one to be found. With entries 50000 and
        // 100000, a rate of 51200 selects 100000.
        for (const Prop::Element& element : table->elements)
            if (element.value.type() == Prop::Attribute::Float && !(element.value.toFloat() < rate))
                return element;
    }
    // Reached without a table or with a rate above its entries. The element carries no attributes,
    // so the delay lookup falls back to 0 and the span lookup to 0.8, while the clock lookup
    // reports an error.
    return Prop::Element{};
}

int32_t GetADCDelayForRate(int board, float rate, int32_t* delay)
{
    if (CheckBoard(board) != ERR_NONE)
        return ERR_BOARD_NOT_FOUND;
    if (!delay)
        return ERR_PARAM_INVALID;
    const Prop::Element element = GetADCFeatureElement(board, rate);
    const Prop::Attribute* value = FeatureAttribute(element, "Delay");
    *delay = value ? value->toInt() : 0;
    return ERR_NONE;
}

int32_t GetADCAFSpan(int board, float rate, float* span)
{
    if (CheckBoard(board) != ERR_NONE)
        return ERR_BOARD_NOT_FOUND;
    if (!span)
        return ERR_PARAM_INVALID;
    const Prop::Element element = GetADCFeatureElement(board, rate);
    const Prop::Attribute* value = FeatureAttribute(element, "AFSpan");
    *span = value ? value->toFloat() : 0.8f;
    return ERR_NONE;
}

int32_t GetADCClockInfo(int board, float rate, ADC_CLOCK_INFO* info)
{
    if (!info)
        return ERR_PARAM_INVALID;
    // Cleared ahead of the board check, so both are 0 after an early error. AcqOverClock is not
    // cleared here; callers pass a structure that is already zeroed.
    info->ADCMode = 0;
    info->PLLOverClock = 0;
    if (CheckBoard(board) != ERR_NONE)
        return ERR_BOARD_NOT_FOUND;
    const Prop::Element element = GetADCFeatureElement(board, rate);
    const struct {
        const char* name;
        int32_t* field;
    } fields[] = {{"ADCMode", &info->ADCMode}, {"AcqOverClock", &info->AcqOverClock}, {"PLLOverClock", &info->PLLOverClock}};
    // The fields are filled in this order and the first missing attribute ends the loop, so
    // earlier fields may already hold values when an error is returned.
    for (const auto& f : fields) {
        const Prop::Attribute* value = FeatureAttribute(element, f.name);
        if (!value)
            return ERR_INTERNAL_ERROR;
        *f.field = value->toInt();
    }
    return ERR_NONE;
}

int32_t GetBoardADCDelay(int board, int32_t* out)
{
    if (CheckBoard(board) != ERR_NONE)
        return ERR_BOARD_NOT_FOUND;
    if (!out)
        return ERR_PARAM_INVALID;
    // The feature table gives the delay in converter samples; dividing by the factor turns it into
    // wanted samples, with the fraction dropped. A delay of 39 with a factor of 4 gives 9. The
    // test for 0 also protects that division.
    const uint32_t factor = BoardProps[board].AcqProp.OversamplingFactor;
    if (factor == 0 || !OrvanBoardMgr::Exists()) {
        // No sample-rate update has run: the delay in wanted samples is not known yet.
        LogBoardResult(ERR_INTERNAL_ERROR, "GetBoardADCDelay", board);
        return ERR_INTERNAL_ERROR;
    }
    const double rate = OrvanBoardMgr::Instance().getBoard(board)->getCurrentSampleRate();
    int32_t delay = 0;
    const int32_t rc = GetADCDelayForRate(board, static_cast<float>(rate), &delay);
    if (rc == ERR_NONE)
        *out = static_cast<int32_t>(static_cast<uint32_t>(delay) / factor);
    return rc;
}

// ---------------------------------------------------------------------------
// Oversampling

uint32_t getMaxSkipper(int board)
{
    // A limit of 1 means no oversampling, since the limit caps the factor.
    if (CheckBoard(board) != ERR_NONE)
        return 1;
    // Keyed on the model's whole name.
    return BoardModelOf(board).whole().maxSkipper;
}

// True only when the setting is 1 and the model states a "ProgMax" for its "SampleRate". maxsr is
// written only on success.
bool supports_oversampling(int board, double* maxsr)
{
    if (CheckBoard(board) != ERR_NONE || BoardProps[board].AcqProp.Oversampling != 1)
        return false;
    const Prop::Property* property = Prop::findAcqProperty(GetBoardModel(board), "SampleRate");
    if (!property) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "supports_oversampling", "", "SampleRate not found");
        return false;
    }
    const Prop::Attribute* max = Prop::findAttributeNoCase(property->attributes, "ProgMax");
    if (!max) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "supports_oversampling", "", "Max SampleRate not found");
        return false;
    }
    if (maxsr)
        *maxsr = max->toFloat();
    return true;
}

int32_t calc_oversampling(int board, double wanted, double* rate, int* factor)
{
    double maxsr = 0.0;
    int64_t chosen = 1;
    if (supports_oversampling(board, &maxsr) && wanted > 0.0) {
        const double ratio = std::trunc(maxsr / wanted);
        // Limited while still a double, because a very small wanted rate can give a ratio too
        // large for a defined conversion to an integer.
        const double m = ratio < 1.0 ? 0.0 : std::min(ratio, static_cast<double>(INT32_MAX));
        chosen = std::min<int64_t>(static_cast<int64_t>(m), getMaxSkipper(board));
        if (chosen < 1)
            chosen = 1;
    }
    if (factor)
        *factor = static_cast<int>(chosen);
    if (rate)
        *rate = static_cast<double>(chosen) * wanted;
    return ERR_NONE;
}

// ---------------------------------------------------------------------------
// Synthesiser search and programming

int32_t calcPLL_CY22150(int board, double rate, double* realRate, PLL_VALUES* pll, int* plldivider,
                        uint64_t* candidates)
{
    if (!realRate || !pll || !plldivider)
        return ERR_PARAM_INVALID;
    if (CheckBoard(board) != ERR_NONE)
        return ERR_BOARD_NOT_FOUND;
    ADC_CLOCK_INFO clock{};
    const int32_t info = GetADCClockInfo(board, static_cast<float>(rate), &clock);
    if (info > 0)
        return info;
    LogBoardResult(info, "calcPLL_CY22150", board);
    // The clock the converter needs is its rate times the over-clock: 100000 with an over-clock of
    // 256 asks for 25.6 MHz.
    const double x = static_cast<double>(clock.AcqOverClock) * rate;
    const SynthesiserChoice choice = SearchSynthesiser(x);
    // Set even when the search found nothing; the other outputs are written only on success.
    if (candidates)
        *candidates = choice.tried;
    // An over-clock of 0 or less is refused here, as the achieved rate is divided by it further
    // down.
    if (!choice.found || clock.AcqOverClock <= 0)
        return ERROR_SAMPLERATE_NOT_VALID;
    PLL_VALUES chosen{choice.p, choice.q, choice.pdiv, 0.0};
    // For example, P 100, Q 5 and PDiv 10 turn the 12.8 MHz reference into 25.6 MHz. With a
    // divider of 1 and an over-clock of 256 the achieved rate is 100000.
    chosen.PllClk = chosen.P * kReferenceHz / chosen.Q / chosen.PDiv;
    *pll = chosen;
    *plldivider = choice.divider;
    *realRate = chosen.PllClk / (static_cast<double>(choice.divider) * clock.AcqOverClock);
    return ERR_NONE;
}

// The rate and the synthesiser values are optional here, but the calculation requires both
// pointers, so local ones stand in. A negative code is logged and turned into success.
int32_t ParamUpdateAcq_CalcPLL(int board, float wanted, double* realRate, PLL_VALUES* pll, int* plldivider)
{
    if (!plldivider)
        return ERR_PARAM_INVALID;
    if (CheckBoard(board) != ERR_NONE)
        return ERR_BOARD_NOT_FOUND;
    double scratchRate = 0.0;
    PLL_VALUES scratchPll{};
    int32_t rc = calcPLL_CY22150(board, wanted, realRate ? realRate : &scratchRate, pll ? pll : &scratchPll, plldivider);
    LogBoardResult(rc, "ParamUpdateAcq_CalcPLL", board);
    if (rc < 0)
        rc = ERR_NONE;
    return rc;
}

int32_t setSampleRate_CY22150(int board, const PLL_VALUES* pll)
{
    if (CheckBoard(board) != ERR_NONE)
        return ERR_BOARD_NOT_FOUND;
    if (!pll)
        return ERR_PARAM_INVALID;
    if (pll->P >= 1024) {
        LogArgBuffer args;
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
            args.AppendFormat(" uint32 PLLValues.P = %u,", pll->P);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "setSampleRate_CY22150", args.c_str(), "Invalid P-Factor");
        return ERR_INTERNAL_ERROR;
    }
    // The chip takes P in two parts, with P = 2 * (pb + 4) + po. P 101 gives pb 46 and po 1; with
    // Q 5, registers 0x40 to 0x42 become 0xC4, 0x2E and 0x83. The subtractions are unsigned, so P
    // has to be at least 8 and Q at least 2.
    const uint32_t pb = (pll->P & ~1u) / 2 - 4;
    const uint32_t po = pll->P & 1u;
    const uint8_t registers[][2] = {
        {0x09, 0x11},
        {0x0C, static_cast<uint8_t>(pll->PDiv & 0x7F)},
        {0x40, static_cast<uint8_t>(ChargePump(pll->P) | ((pb >> 8) & 3))},
        {0x41, static_cast<uint8_t>(pb & 0xFF)},
        {0x42, static_cast<uint8_t>((po << 7) | (pll->Q - 2))},
        {0x44, 0x3F},
        {0x45, 0xF3},
        {0x46, 0xFF},
        {0x12, 0x20},
    };
    // A failed bus selection does not stop the writes; its code is logged and becomes the return
    // value if no write error replaces it.
    const int32_t bus = I2C_SetChnClkSource(board, kClockBus);
    LogBoardResult(bus, "setSampleRate_CY22150", board);
    // The attempts are shared by the whole sequence: once ten are used up,
    // every remaining register gets one try.
    int attempts = 0;
    bool lastFailed = false;
    for (const auto& reg : registers) {
        bool written = false;
        do {
            ++attempts;
            // One transfer is the start with the device address, the register number, and the
            // value with the stop. The first failing part skips the rest, and a retry begins again
            // with the start.
            written = VantI2C_WriteStartNoStop(board, kWriteAddress) == 0 &&
                      VantI2C_WriteNoStartNoStop(board, reg[0]) == 0 && VantI2C_WriteNoStartStop(board, reg[1]) == 0;
        } while (!written && attempts < kSharedAttempts);
        lastFailed = !written;
    }
    if (lastFailed) {
        LogBoardResult(ERR_SET_VALUE, "setSampleRate_CY22150", board);
        return ERR_SET_VALUE;
    }
    return bus;
}

namespace {

// Constant initialised, so a follower installed during another file's static initialisation is not
// overwritten later.
constinit InstalledOnce<SampleRateFollower> g_aiFollower;

// The follower receives the result of the programming and its answer replaces it; with none
// installed the result passes through.
int32_t FollowSampleRateAI(int board, int32_t result)
{
    const SampleRateFollower* follower = g_aiFollower.get();
    return follower && *follower ? (*follower)(board, result) : result;
}

} // namespace

void InstallSampleRateFollowerAI(SampleRateFollower follower) { g_aiFollower.install(follower); }

// ---------------------------------------------------------------------------
// Sample-rate update

int32_t ParamUpdateAcqSampleRate(int board, int32_t* plldivider)
{
    if (CheckBoard(board) != ERR_NONE)
        return ERR_BOARD_NOT_FOUND;
    BOARD_PROP& record = BoardProps[board];
    BOARD_ACQUISITION_PROP& acq = record.AcqProp;
    double adcRate = 0.0;
    int factor = 1;
    int32_t rc = calc_oversampling(board, acq.SampleRate, &adcRate, &factor);
    if (rc > 0) {
        LogBoardResult(rc, "ParamUpdateAcqSampleRate", board);
        return rc;
    }
    {
        // Polls read the factor under the sample-count mutex.
        std::lock_guard<std::mutex> lock(BoardSampleCountMutex());
        acq.OversamplingFactor = static_cast<uint32_t>(factor);
    }
    int divider = plldivider ? *plldivider : 0;
    double achieved = 0.0;
    PLL_VALUES pll{};
    // The calculation gets the oversampled rate, so the achieved value is the converter's rate,
    // not the wanted one. A positive code returns before the synthesiser values or the current
    // rate change, but the new oversampling factor is already stored.
    rc = ParamUpdateAcq_CalcPLL(board, static_cast<float>(adcRate), &achieved, &pll, &divider);
    if (rc > 0) {
        LogBoardResult(rc, "ParamUpdateAcqSampleRate", board);
        return rc;
    }
    if (plldivider)
        *plldivider = divider;
    if (OrvanBoardMgr::Exists())
        OrvanBoardMgr::Instance().getBoard(board)->setCurrentSampleRate(achieved);
    // Stored before the chip is written, so the record shows the calculated values even when
    // programming fails.
    acq.PllP = pll.P;
    acq.PllQ = pll.Q;
    acq.PllPDiv = pll.PDiv;
    acq.PllClk = pll.PllClk;
    int32_t result = setSampleRate(board, &pll);
    // Called for boards with analog inputs even after failed programming, since the follower is
    // given the code.
    if (record.propChannelCount[KIND_AI] != 0)
        result = FollowSampleRateAI(board, result);
    return result;
}
