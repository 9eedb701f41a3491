/*
 * Works out a channel's low-pass settings from its board record, designs the filter by pole
 * placement and writes it to the FPGA as fixed-point words. UpdateIIRFilter runs the chain: the
 * decimation is chosen first, the poles are computed for the decimated rate, the stages are put
 * into a table of four, and setIIRRegister encodes and writes them. A positive result from a
 * design step ends the chain at the pass-through coefficients. GetEffectiveIIRFilter stands apart
 * from this chain, and its bypass flag is for the caller to act on, because UpdateIIRFilter does
 * not read it.
 */
#include "orvan_iir.h"

#include "ApiErrorCodes.h"
#include "BoardInitClock.h"
#include "ChannelPropSupport.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_dev.h"
#include "source_tag.h"

#include <boost/math/special_functions/hypot.hpp>
#include <boost/math/special_functions/round.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

ORVAN_SOURCE_TAG();

namespace orvan_iir {

namespace {

using Complex = std::complex<double>;

// The single-precision 0.3 of the corner rules.
constexpr double kCornerFactor = static_cast<double>(0.3f);

// The filter value of a channel is either a corner in Hz or one of these markers, so
// GetEffectiveIIRFilter has to compare with them before it uses the value as a frequency.
constexpr float kMarkerOff = MarkerFloat(KEYWORD_OFF);
constexpr float kMarkerAuto = MarkerFloat(KEYWORD_AUTO);
constexpr float kMarkerNotUsed = MarkerFloat(KEYWORD_PARAM_NOT_USED);

// Bessel prototype poles normalised to -3 dB at 1 rad/s, orders 1 to 10:
// one value per real pole or conjugate pair, order n from index n*n/4.
constexpr double kBesselPoles[30][2] = {
    {-1.00000000000e+00, 0.00000000000e+00}, {-1.10160133059e+00, 6.36009824757e-01},
    {-1.32267579991e+00, 0.00000000000e+00}, {-1.04740916101e+00, 9.99264436281e-01},
    {-1.37006783055e+00, 4.10249717494e-01}, {-9.95208764350e-01, 1.25710573945e+00},
    {-1.50231627145e+00, 0.00000000000e+00}, {-1.38087732586e+00, 7.17909587627e-01},
    {-9.57676548563e-01, 1.47112432073e+00}, {-1.57149040362e+00, 3.20896374221e-01},
    {-1.38185809760e+00, 9.71471890712e-01}, {-9.30656522947e-01, 1.66186326894e+00},
    {-1.68436817927e+00, 0.00000000000e+00}, {-1.61203876622e+00, 5.89244506931e-01},
    {-1.37890321680e+00, 1.19156677780e+00}, {-9.09867780623e-01, 1.83645135304e+00},
    {-1.75740840040e+00, 2.72867575103e-01}, {-1.63693941813e+00, 8.22795625139e-01},
    {-1.37384121764e+00, 1.38835657588e+00}, {-8.92869718847e-01, 1.99832584364e+00},
    {-1.85660050123e+00, 0.00000000000e+00}, {-1.80717053496e+00, 5.12383730575e-01},
    {-1.65239648458e+00, 1.03138956698e+00}, {-1.36758830979e+00, 1.56773371224e+00},
    {-8.78399276161e-01, 2.14980052431e+00}, {-1.92761969145e+00, 2.41623471082e-01},
    {-1.84219624443e+00, 7.27257597722e-01}, {-1.66181024140e+00, 1.22110021857e+00},
    {-1.36069227838e+00, 1.73350574267e+00}, {-8.65756901707e-01, 2.29260483098e+00},
};
// Order 10 starts at row 25 and uses five pairs, which ends exactly at the table's last row, 29.
// Orders 9 and 10 give five stages, more than BuildStageTable accepts.
constexpr int kBesselMaxOrder = 10;

double Magnitude(const Complex& value) { return boost::math::hypot(value.real(), value.imag()); }

void AddIfLeftHalf(std::vector<Complex>& poles, const Complex& pole)
{
    // Only a pole with a negative real part lands inside the unit circle after the bilinear
    // transform, which a stable stage needs.
    if (pole.real() < 0.0)
        poles.push_back(pole);
}

// An order outside 1 to 10 gives an empty list, and with it a design without stages.
std::vector<Complex> BesselPoles(int order)
{
    std::vector<Complex> poles;
    if (order < 1 || order > kBesselMaxOrder)
        return poles;
    // Integer division finds the first row: order 5 gives 25 / 4 = 6, so row 6 is the real pole
    // and rows 7 and 8 are the two pairs. An odd order keeps its real pole in front of its pairs.
    int index = order * order / 4;
    if (order % 2 != 0) {
        AddIfLeftHalf(poles, Complex(kBesselPoles[index][0], kBesselPoles[index][1]));
        ++index;
    }
    for (int pair = 0; pair < order / 2; ++pair, ++index) {
        const Complex pole(kBesselPoles[index][0], kBesselPoles[index][1]);
        AddIfLeftHalf(poles, pole);
        AddIfLeftHalf(poles, std::conj(pole));
    }
    return poles;
}

// Spreads 2 x order points evenly over the unit circle and keeps those in the left half. Order 2
// looks at 45, 135, 225 and 315 degrees and keeps 135 and 225; order 3 steps by 60 degrees from 0
// and keeps 120, 180 and 240. The half step for even orders keeps points off the real axis.
std::vector<Complex> ButterworthPoles(int order)
{
    std::vector<Complex> poles;
    for (int k = 0; k < 2 * order; ++k) {
        const double theta = std::numbers::pi * (k + (order % 2 != 0 ? 0.0 : 0.5)) / order;
        const Complex pole(std::cos(theta), std::sin(theta));
        if (pole.real() < 0.0)
            poles.push_back(pole);
    }
    return poles;
}

// A fixed-point word of the coefficient block: value x 2^bits, truncated
// toward zero or rounded half away from zero, as a two's-complement word.
bool ToFixedPoint(double value, int bits, bool round, uint32_t* word)
{
    // With 30 fraction bits a word reaches from -2 to just below 2: 1.0 becomes 0x40000000, -0.5
    // becomes 0xE0000000, and 2.0 is refused because 2^31 exceeds INT32_MAX.
    const double scaled = std::ldexp(value, bits);
    int64_t whole = 0;
    if (round) {
        // Boost's llround reports a NaN, an infinity or an overflow by throwing, which is turned
        // into the same false as the other refusals.
        try {
            whole = boost::math::llround(scaled);
        } catch (const std::exception&) {
            return false;
        }
    } else {
        // A NaN or an infinity has no integer value, so it must be refused before the cast.
        if (!std::isfinite(scaled))
            return false;
        whole = static_cast<int64_t>(std::trunc(scaled));
    }
    if (whole < INT32_MIN || whole > INT32_MAX)
        return false;
    *word = static_cast<uint32_t>(static_cast<int32_t>(whole));
    return true;
}

void Settle(int board, uint32_t ms) { BoardInitClock()->SettleMs(board, ms); }

} // namespace

int32_t GetEffectiveIIRFilter(int board, int channel, IIRFilterSettings* out)
{
    LogArgBuffer args;
    // The arguments are formatted only when developer debug records are wanted, which spares other
    // calls the work.
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int board = %d,", board);
        args.AppendFormat(" int channel = %d,", channel);
    }
    ORVAN_LOG_SCOPE("orvan_iir::GetEffectiveIIRFilter", args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoard(board);
    const BOARD_PROP* record = object->getBoardRecord();
    // A missing record or a channel out of range leaves *out untouched, so the caller's defaults,
    // with active 0, remain and the result is still 0.
    if (!out || !record || channel < 0 || channel >= kAiChannels)
        return ERR_NONE;
    const BOARD_AI_CHANNEL_PROP& ai = record->channels.ai[channel];
    const float recordRate = record->AcqProp.SampleRate;
    out->active = 0;
    // The board's current rate takes precedence; the recorded rate stands in when the board
    // reports none.
    double rate = object->getCurrentSampleRate();
    if (rate <= 0.0)
        rate = recordRate;
    out->samplingrate = rate;
    out->order = static_cast<int32_t>(ai.IIRFilterOrder);
    out->type = ai.IIRFilterType;
    const float value = ai.IIRFilterVal;
    out->active = 1;
    if (value == kMarkerOff || value == kMarkerNotUsed || rate <= 0.0 || value <= 0.0f) {
        out->bypass = 1;
        return ERR_NONE;
    }
    if (value == kMarkerAuto) {
        // The automatic corner follows the lower of the two rates: with 100 kHz recorded and 50
        // kHz current it is about 15 kHz.
        out->freq.f_low = kCornerFactor * std::min(static_cast<double>(recordRate), rate);
        out->bypass = 0;
        return ERR_NONE;
    }
    // A corner set by hand must lie below about 0.3 of the rate. At 50 kHz, 14000 Hz is taken,
    // while 16000 Hz switches to bypass and leaves f_low as it was.
    if (value < kCornerFactor * rate) {
        out->freq.f_low = value;
        out->bypass = 0;
    } else {
        out->bypass = 1;
    }
    return ERR_NONE;
}

// For fs = 1 MHz and f = 100 Hz the ratio is 10000; halving gives 5000, 2500, 1250, 625 and 312.5,
// so the exponent is 5 and the decimated rate 31250 Hz.
int32_t CalculateDecimation(double fs, double f, uint32_t* exponent, double* decimatedRate)
{
    uint32_t i = 0;
    if (fs / f > 500.0) {
        // Bounded: a zero corner never reaches the ratio.
        i = 1;
        while (i <= kMaxDecimationExponent && (fs / std::ldexp(1.0, static_cast<int>(i))) / f > 500.0)
            ++i;
        // Both outputs stay unwritten on this path, so the caller may use them only after a result
        // of 0.
        if (i > kMaxDecimationExponent)
            return ERR_INTERNAL_ERROR;
    }
    *exponent = i;
    *decimatedRate = fs / std::ldexp(1.0, static_cast<int>(i));
    return ERR_NONE;
}

// Takes the analog prototype poles, scales them to the corner, maps them to the z plane and joins
// them into stages. The rate passed in must be the one the stages run at, after decimation.
int32_t calculatefilterparams(uint32_t type, uint32_t characteristic, int order, const double* freq,
                              double samplingrate, std::vector<Triple>& denominators, Triple& numerator,
                              std::vector<double>& gains)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" uint32 type = 0x%08X,", type);
        args.AppendFormat(" uint32 characteristic = %d,", characteristic);
        args.AppendFormat(" int order = %d,", order);
        args.AppendFormat(" float freq.f_low = %f,", freq ? *freq : 0.0);
        args.AppendFormat(" float samplingrate = %f,", samplingrate);
    }
    ORVAN_LOG_SCOPE("orvan_iir::calculatefilterparams", args.c_str());
    // Cleared first, so that an early return cannot leave stages of a previous design in the
    // caller's vectors.
    denominators.clear();
    gains.clear();
    const bool highPass = characteristic == 1;
    numerator = highPass ? Triple{1.0, -2.0, 1.0} : Triple{1.0, 2.0, 1.0};
    if (!freq)
        return ERR_PARAM_INVALID;

    std::vector<Complex> poles;
    switch (type) {
    case 0:
        poles = BesselPoles(order);
        break;
    case 1:
        poles = ButterworthPoles(order);
        break;
    case 2:
        // The Chebyshev design needs a pass-band ripple below 0 dB; the
        // channel settings carry none.
        ORVAN_LOG_RESULT(1);
        return 1;
    // An unknown type succeeds with no stages, which BuildStageTable turns into a table of
    // pass-through stages.
    default:
        return ERR_NONE;
    }

    const double alpha = *freq / samplingrate;
    // This is 2 tan(pi x alpha), the corner bent in advance so that the bilinear transform below
    // puts it back at the wanted frequency. A corner at a quarter of the rate gives tan(pi / 4) =
    // 1 and so 2. The factor 2 belongs to the 2 in the transform, and the two must change
    // together.
    const double warped = 2.0 * std::numbers::pi * std::tan(std::numbers::pi * alpha) / std::numbers::pi;
    for (Complex& pole : poles) {
        // Dividing the corner by the pole turns the low-pass prototype into a high-pass;
        // multiplying only moves its corner.
        pole = highPass ? Complex(warped) / pole : pole * warped;
        pole = (2.0 + pole) / (2.0 - pole);
    }
    // Conjugate poles have equal magnitude, so sorting brings them together for the loop below.
    // ButterworthPoles delivers them by angle: order 4 gives 112.5, 157.5, 202.5 and 247.5
    // degrees, where the outer two and the inner two belong together. For an odd order the real
    // pole has the smallest magnitude and comes first.
    std::stable_sort(poles.begin(), poles.end(),
                     [](const Complex& a, const Complex& b) { return Magnitude(a) < Magnitude(b); });

    // |D(z0)| / |N(z0)| at z0 = 1 (low-pass) or -1 (high-pass).
    const double z0 = highPass ? -1.0 : 1.0;
    size_t next = 0;
    if (poles.size() % 2 != 0) {
        const double re = poles[0].real();
        denominators.push_back({1.0, -re, 0.0});
        gains.push_back(std::abs(1.0 - re * z0) / 2.0);
        next = 1;
    }
    // Reads one pole of each pair, as its conjugate adds nothing new: the product of both factors
    // has a1 = -2 Re and a2 = |pole|^2. A low-pass pole at 0.5 + 0.5i gives a1 = -1, a2 = 0.5 and
    // a gain of 0.5 / 4 = 0.125; the 4 is the numerator's size at z0.
    for (; next < poles.size(); next += 2) {
        const Complex& pole = poles[next];
        const double a1 = -2.0 * pole.real();
        const double a2 = pole.real() * pole.real() + pole.imag() * pole.imag();
        denominators.push_back({1.0, a1, a2});
        gains.push_back(std::abs(1.0 + a1 * z0 + a2) / 4.0);
    }
    return ERR_NONE;
}

// Needs one gain per denominator and a first numerator term other than zero. The numerators
// designed above yield b1 = 2 for a low-pass and -2 for a high-pass.
int32_t BuildStageTable(const std::vector<Triple>& denominators, const Triple& numerator,
                        const std::vector<double>& gains, IIRStageTable* table)
{
    if (!table || denominators.size() != gains.size())
        return ERR_PARAM_INVALID;
    // The block holds four stages (order 8); a longer design cannot be
    // written whole and is refused, which leaves the channel unfiltered.
    if (denominators.size() > static_cast<size_t>(kStageCount))
        return ERR_INTERNAL_ERROR;
    // Filling the whole table first gives the stages after the design defined contents; an empty
    // design leaves all four as pass-through, which UpdateIIRFilter_Bypass relies on.
    table->fill(kPassThroughStage);
    for (size_t k = 0; k < denominators.size(); ++k)
        (*table)[k] = IIRStage{gains[k], denominators[k][1], denominators[k][2], numerator[1] / numerator[0]};
    return ERR_NONE;
}

// The gain and the a terms carry 30 fraction bits, b1 only 22, because its value of 2 or -2 would
// leave no room at the upper end of a 30-bit format: 2 becomes 0x00800000. After a failure the
// words may be partly filled and must not be written.
int32_t EncodeIIRRegisters(const IIRStageTable& stages, uint32_t exponent, std::array<uint32_t, 17>* words)
{
    size_t n = 0;
    for (const IIRStage& stage : stages) {
        if (!ToFixedPoint(stage.a2, 30, false, &(*words)[n]) || !ToFixedPoint(stage.a1, 30, false, &(*words)[n + 1]) ||
            !ToFixedPoint(stage.b1, 22, true, &(*words)[n + 2]) || !ToFixedPoint(stage.gain, 30, false, &(*words)[n + 3]))
            return ERR_INTERNAL_ERROR;
        n += 4;
    }
    (*words)[16] = exponent;
    return ERR_NONE;
}

int32_t setIIRRegister(int board_no, int chn_no, const IIRStageTable& stages, uint32_t exponent,
                       const IIRRegisterPair& registers)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int board_no = %d,", board_no);
        args.AppendFormat(" int chn_no = %d,", chn_no);
    }
    ORVAN_LOG_SCOPE("orvan_iir::setIIRRegister", args.c_str());
    std::array<uint32_t, 17> words{};
    // Encoding comes before the first register access, so a value that does not fit changes
    // nothing on the board.
    int32_t result = EncodeIIRRegisters(stages, exponent, &words);
    if (result != ERR_NONE) {
        ORVAN_LOG_RESULT(result);
        return result;
    }
    // A failed write is remembered in result but does not end the sequence, so the channel is
    // still deselected at the end.
    auto write = [&](uint32_t offset, uint32_t value) {
        if (!BoardRegWrite(board_no, 1, offset, value)) {
            ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
            result = ERR_INTERNAL_ERROR;
        }
    };
    // One bit per channel: channel 5 selects 0x20. A number outside 0 to 31 must not reach the
    // shift, where it would be undefined, and selects no channel.
    write(registers.selectRegister, chn_no >= 0 && chn_no < 32 ? 1u << chn_no : 0u);
    Settle(board_no, 2);
    // Stages lie 16 bytes apart with four words each: the gain of stage 2 is word 4 x 2 + 3 = 11
    // at offset 0x2C. The exponent follows the last stage at 0x40.
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t w = 0; w < 4; ++w)
            write(registers.coefficientBase + 16 * k + 4 * w, words[4 * k + w]);
    write(registers.coefficientBase + 0x40, words[16]);
    Settle(board_no, 2);
    write(registers.selectRegister, 0);
    return result;
}

int32_t UpdateIIRFilter_Bypass(int brdno, int chnno, const IIRRegisterPair& registers)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int brdno = %d,", brdno);
        args.AppendFormat(" int chnno = %d,", chnno);
    }
    ORVAN_LOG_SCOPE("orvan_iir::UpdateIIRFilter_Bypass", args.c_str());
    IIRStageTable stages{};
    // With no denominators the numerator is never read; it only fills the parameter.
    BuildStageTable({}, Triple{1.0, 2.0, 1.0}, {}, &stages);
    const int32_t result = setIIRRegister(brdno, chnno, stages, 0, registers);
    ORVAN_LOG_RESULT(result);
    return result > 0 ? result : ERR_NONE;
}

int32_t UpdateIIRFilter(int BrdNo, int ChNo, uint32_t filter_characteristic, const IIRFilterSettings* settings,
                        const IIRRegisterPair& registers)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int BrdNo = %d,", BrdNo);
        args.AppendFormat(" int ChNo = %d,", ChNo);
        args.AppendFormat(" uint32 filter_characteristic = 0x%08X,", filter_characteristic);
    }
    ORVAN_LOG_SCOPE("orvan_iir::UpdateIIRFilter", args.c_str());
    if (!settings)
        return ERR_PARAM_INVALID;
    uint32_t exponent = 0;
    double decimated = 0.0;
    // The design below gets the decimated rate, not the sampling rate, because the stages follow
    // the decimator: 1 MHz with a 100 Hz corner is designed for 31250 Hz.
    int32_t result = CalculateDecimation(settings->samplingrate, settings->freq.f_low, &exponent, &decimated);
    ORVAN_LOG_RESULT(result);
    if (result <= 0) {
        std::vector<Triple> denominators;
        Triple numerator{};
        std::vector<double> gains;
        const int32_t design = calculatefilterparams(settings->type, filter_characteristic, settings->order,
                                                     &settings->freq.f_low, decimated, denominators, numerator, gains);
        ORVAN_LOG_RESULT(design);
        result = CombineResults(result, design);
        // The Chebyshev type's result of 1 is positive, so such a channel goes on to the bypass
        // below instead of getting a table.
        if (result <= 0) {
            IIRStageTable stages{};
            const int32_t table = BuildStageTable(denominators, numerator, gains, &stages);
            ORVAN_LOG_RESULT(table);
            result = CombineResults(result, table);
            if (result <= 0) {
                const int32_t written = setIIRRegister(BrdNo, ChNo, stages, exponent, registers);
                ORVAN_LOG_RESULT(written);
                return CombineResults(result, written);
            }
        }
    }
    // A refused design leaves the channel unfiltered rather than half written.
    return CombineResults(result, UpdateIIRFilter_Bypass(BrdNo, ChNo, registers));
}

} // namespace orvan_iir
