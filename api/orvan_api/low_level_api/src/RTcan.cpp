/*
 * Computes the three bit timing registers of an MCP2515 CAN controller for a requested baud rate.
 * CalcCAN_MCP2515 first looks for an exact match in a table of common rates and only then searches
 * prescaler and quanta counts for the closest rate. Both ways end in RegistersOf, which packs the
 * segments into register values. The result is the rate that was set, or 0 when no setting exists.
 */
#include "RTcan.h"

#include "logging.h"
#include "source_tag.h"

#include <cmath>
#include <vector>

ORVAN_SOURCE_TAG();

namespace {

constexpr uint32_t kMaxCanBaudRate = 1000000;

struct CanRegisters {
    uint8_t cnf1 = 0;
    uint8_t cnf2 = 0;
    uint8_t cnf3 = 0;
};

// The segment split of a bit of tq quanta: propagation, phase 1, phase 2.
struct SegmentSplit {
    uint8_t tq;
    uint8_t propSeg;
    uint8_t phaseSeg1;
    uint8_t phaseSeg2;
};

// The three segments plus one synchronisation quantum add up to tq, as in 6 + 5 + 4 + 1 = 16. A
// row of kCanRates needs a split with the same tq here, or FromTable does not find its rate.
constexpr SegmentSplit kSegmentSplits[] = {
    {8, 3, 2, 2}, {10, 4, 3, 2}, {12, 5, 3, 3}, {16, 6, 5, 4}, {20, 7, 6, 6}, {25, 8, 8, 8},
};

struct CanRateRow {
    uint32_t rate;
    uint8_t brp;
    uint8_t tq;
};

// Each rate is 8000000 / ((brp + 1) * tq), rounded in places: 83333 comes from 8000000 / (8 * 12).
// The brp column holds the register value, one less than the divisor.
constexpr CanRateRow kCanRates[] = {
    {1000000, 0, 8}, {800000, 0, 10}, {500000, 0, 16}, {400000, 1, 10}, {250000, 1, 16}, {200000, 1, 20},
    {160000, 4, 10}, {125000, 3, 16}, {100000, 4, 16}, {83333, 7, 12},  {62500, 7, 16},  {80000, 9, 10},
    {50000, 9, 16},  {40000, 9, 20},  {33330, 14, 16}, {32000, 24, 10}, {31250, 15, 16}, {25000, 15, 20},
    {20000, 24, 16}, {16000, 24, 20}, {15625, 31, 16}, {12500, 31, 20}, {10000, 49, 16}, {8000, 49, 20},
    {6400, 49, 25},  {7813, 63, 16},  {6250, 63, 20},  {5000, 63, 25},
};

// The segments are stored less one in three bits, so each must lie in 1 to 8. The top bit of CNF2
// makes the controller take phase segment 2 from CNF3. For 500000 (brp 0, segments 6, 5, 4) the
// registers are 0x00, 0xA5 and 0x03.
CanRegisters RegistersOf(uint8_t brp, uint8_t propSeg, uint8_t phaseSeg1, uint8_t phaseSeg2)
{
    CanRegisters r;
    r.cnf1 = static_cast<uint8_t>(brp & 0x3F);
    r.cnf2 = static_cast<uint8_t>(0x80 | ((phaseSeg1 - 1) << 3) | (propSeg - 1));
    r.cnf3 = static_cast<uint8_t>(phaseSeg2 - 1);
    return r;
}

bool FromTable(uint32_t rate, CanRegisters& registers)
{
    for (const CanRateRow& row : kCanRates) {
        if (row.rate != rate)
            continue;
        for (const SegmentSplit& split : kSegmentSplits)
            if (split.tq == row.tq) {
                registers = RegistersOf(row.brp, split.propSeg, split.phaseSeg1, split.phaseSeg2);
                return true;
            }
    }
    return false;
}

struct Candidate {
    uint32_t brp;
    uint32_t tq;
    double difference;
    double rate;
};

// The closest setting: for each prescaler the quanta count whose rate lies
// nearest the requested one, then the prescaler with the smallest
// difference (the lower one on a tie). False when none reaches the rate.
bool GetBaudRateReg(uint32_t requested, CanRegisters& registers, double& configured)
{
    ORVAN_LOG_SCOPE("GetBaudRateReg", "");
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    const double wanted = requested;
    std::vector<Candidate> candidates;
    for (uint32_t brp = 0; brp < 64; ++brp) {
        const double divisor = brp + 1;
        double previous = 1000000.0;
        for (uint32_t tq = 8; tq <= 25; ++tq) {
            const double rate = 1000000.0 / (divisor * 0.125 * tq);
            // Rates fall as tq grows, so the first one at or below the request and the one before
            // it enclose it. A tie goes to the faster rate. For 300000 and brp 2, tq 8 gives
            // 333333 and tq 9 gives 296296, so tq 9 is kept.
            if (rate <= wanted) {
                if (std::ceil(previous) - wanted <= wanted - std::ceil(rate))
                    candidates.push_back({brp, tq - 1, previous - wanted, previous});
                else
                    candidates.push_back({brp, tq, wanted - rate, rate});
                break;
            }
            previous = rate;
        }
    }
    // The slowest rate is 8000000 / (64 * 25) = 5000, so a request below that leaves no candidate.
    if (candidates.empty())
        return false;
    size_t best = 0;
    for (size_t i = 1; i < candidates.size(); ++i)
        if (candidates[i].difference < candidates[best].difference)
            best = i;
    const Candidate& chosen = candidates[best];
    // Both phase segments take ceil(0.3 x T) quanta, the propagation segment
    // the rest after the synchronisation quantum.
    const uint32_t phase = (3 * chosen.tq + 9) / 10;
    // For tq 8 to 25 this stays within 1 to 8, as RegistersOf needs: tq 8 gives phase 3 and
    // propagation 1, tq 25 gives 8 and 8.
    const uint32_t propSeg = chosen.tq - 1 - 2 * phase;
    registers = RegistersOf(static_cast<uint8_t>(chosen.brp), static_cast<uint8_t>(propSeg),
                            static_cast<uint8_t>(phase), static_cast<uint8_t>(phase));
    configured = chosen.rate;
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer args;
        args.AppendFormat(" float aResult[nMinDiff].BaudRate = %f,", chosen.rate);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "GetBaudRateReg", args.c_str(), "Returning");
    }
    return true;
}

} // namespace

uint32_t CalcCAN_MCP2515(uint32_t baudRate, uint8_t* cnf1, uint8_t* cnf2, uint8_t* cnf3)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" uint32 nBaudRate = %u, uint8* pCNF1 = 0x" ORVAN_PTR ", uint8* pCNF2 = 0x" ORVAN_PTR
                          ", uint8* pCNF3 = 0x" ORVAN_PTR ",",
                          baudRate, ORVAN_PTR_ARG(cnf1), ORVAN_PTR_ARG(cnf2), ORVAN_PTR_ARG(cnf3));
    ORVAN_LOG_SCOPE("CalcCAN_MCP2515", args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");

    CanRegisters registers;
    // A table hit returns the requested rate itself, even where the divisors give a slightly
    // different one, such as 33333 for 33330.
    uint32_t configured = baudRate;
    if (!FromTable(baudRate, registers)) {
        // The controller runs at most 1 Mbit/s; a faster request has no setting.
        double rate = 0;
        if (baudRate > kMaxCanBaudRate || !GetBaudRateReg(baudRate, registers, rate)) {
            ORVAN_LOG(LOG_LEVEL_ERROR, "No bit timing for this baud rate");
            // The output registers are not written on failure, so the caller has to check for 0
            // before using them.
            return 0;
        }
        configured = static_cast<uint32_t>(rate);
        if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
            LogArgBuffer result;
            result.AppendFormat(" int nSetBaudRate = %d,", static_cast<int>(configured));
            ORVAN_LOG(LOG_LEVEL_DEBUG, result.c_str());
        }
    }
    // A null pointer means that the caller does not want that register.
    if (cnf1)
        *cnf1 = registers.cnf1;
    if (cnf2)
        *cnf2 = registers.cnf2;
    if (cnf3)
        *cnf3 = registers.cnf3;
    return configured;
}
