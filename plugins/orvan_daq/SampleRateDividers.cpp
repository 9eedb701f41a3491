/*
 * Works out how far a board and its channels divide the host's sample rate, and keeps the result
 * in a host channel's settings text. The board divider is chosen first, as the smallest allowed
 * one that brings the rate under the board's limit; the channel dividers are then corrected
 * against it. Stored values pass through an XML "Board" element, and read or write errors become
 * plain return values instead of exceptions. The functions share no state but two constant tables,
 * built on first use.
 */
#include "SampleRateDividers.h"

#include <algorithm>
#include <cmath>

#include "XMLSetupUnit.h"

namespace orvan {

const std::vector<int32_t>& AllowedDividers()
{
    static const std::vector<int32_t> dividers = {1,  2,   4,   5,   8,   10,  16,  20,  25,  32,  40,  50,
                                                  64, 80,  100, 125, 128, 160, 200, 250, 256, 320, 400, 500};
    return dividers;
}

int32_t RoundDownToAllowed(int32_t value)
{
    int32_t result = -1;
    // Relies on the ascending order: the last divider that fits wins, so 130 gives 128.
    for (int32_t d : AllowedDividers())
        if (d <= value)
            result = d;
    return result;
}

const std::vector<double>& StandardRates()
{
    // MHz; 0.24 stands twice as in the series the hosts offer.
    static const std::vector<double> rates = [] {
        const double mhz[] = {3,      2.6,   2.5,   2,     1.9,   1.8,    1.7,   1.6,    1.5,   1.4,    1.3,
                              1.2,    1.1,   1,     0.999, 0.99,  0.95,   0.85,  0.8,    0.75,  0.7,    0.666,
                              0.66,   0.65,  0.6,   0.55,  0.5,   0.49,   0.45,  0.44,   0.41,  0.4,    0.39,
                              0.35,   0.333, 0.31,  0.3,   0.29,  0.28,   0.25,  0.24,   0.22,  0.21,   0.24,
                              0.2,    0.19,  0.18,  0.17,  0.16,  0.15,   0.14,  0.13,   0.12,  0.11,   0.1,
                              0.099,  0.095, 0.09,  0.088, 0.085, 0.08,   0.075, 0.07,   0.065, 0.06,   0.055,
                              0.05,   0.045, 0.0441, 0.04, 0.035, 0.03,   0.025, 0.02,   0.0192, 0.019, 0.018,
                              0.016,  0.015, 0.014, 0.013, 0.012, 0.01,   0.0096, 0.009, 0.008, 0.007,  0.006,
                              0.005,  0.0048, 0.004, 0.003, 0.0024, 0.002048, 0.002, 0.001024, 0.001, 0.0009,
                              0.0008, 0.0005, 0.0004, 0.0002, 0.0001};
        std::vector<double> hz;
        // Rounding to a thousandth of a hertz removes the binary noise of the multiplication, so
        // that the rates compare as the decimal values they stand for.
        for (double m : mhz)
            hz.push_back(std::round(m * 1e6 * 1000) / 1000);
        return hz;
    }();
    return rates;
}

double SnapToStandardRate(double x)
{
    const std::vector<double>& rates = StandardRates();
    // Walks from the low end of the table. 150 Hz is above 101.5, so 100 is passed over and 200 is
    // returned.
    for (size_t i = rates.size(); i-- > 0;) {
        const double p = rates[i];
        if (x > 1.015 * p)
            continue;
        // Within the 1.5 % margin the entry before may still be nearer: 1013 Hz passes for 1000
        // but lies 11 from 1024 and 13 from 1000, so the walk goes on and gives 1024.
        if (i > 0 && std::fabs(x - rates[i - 1]) < std::fabs(x - p))
            continue;
        return p;
    }
    // Reached when x is more than 1.5 % above the first rate, that is above 3.045 MHz.
    return rates.front();
}

int32_t NextHigherRate(const std::vector<int32_t>& selectable, int32_t rate)
{
    // Takes the first hit in list order; it is the nearest higher rate only if the caller's list
    // ascends.
    for (int32_t r : selectable)
        if (r > rate)
            return r;
    return 0;
}

namespace {

NodePtr Root(TXMLSetup& xml) { return NodePtr(xml.DOMDoc ? xml.DOMDoc->DocumentElement().Get() : nullptr); }

}  // namespace

bool ReadStoredDividers(const std::string& text, TStoredDividers& stored)
{
    stored = TStoredDividers{};
    try {
        TXMLSetup xml(TXMLSetup::Lenient);
        xml.LoadFromString(text);
        const NodePtr root = Root(xml);
        if (!root)
            return false;
        const NodePtr board = xml.FindNode(root, "Board");
        // A document without a "Board" element still counts as read: the divider becomes 1 and
        // both rates stay -1.
        TStoredDividers read{-1, -1, -1};
        if (board) {
            xml.ReadInteger(board, "SRDiv", read.Divider, -1);
            xml.ReadDouble(board, "BoardSR", read.BoardRate, -1);
            xml.ReadDouble(board, "DynSR", read.HostRate, -1);
        }
        read.Divider = std::max(read.Divider, 1);
        // Assigned only after the reads are through, so a caller never sees a half-filled record.
        stored = read;
        return true;
    } catch (...) {
        stored = TStoredDividers{};
        return false;
    }
}

std::string WriteBoardDividers(const std::string& text, int32_t divider, double boardRate, double hostRate)
{
    try {
        TXMLSetup xml(TXMLSetup::Lenient);
        // Empty text is a channel without settings yet and starts a new document; other text is
        // loaded so that its remaining elements survive.
        if (text.empty())
            xml.CreateXmlDocument("AdvSettings", 1);
        else
            xml.LoadFromString(text);
        const NodePtr root = Root(xml);
        if (!root)
            return {};
        xml.Write = true;
        xml.WriteDefault = true;
        const NodePtr board = xml.CreateNode(root, "Board", false);
        xml.WriteInteger(board, "SRDiv", divider, 1);
        xml.WriteDouble(board, "BoardSR", boardRate, 0);
        xml.WriteDouble(board, "DynSR", hostRate, 0);
        std::string out;
        xml.SaveToString(out);
        return out;
    } catch (...) {
        return {};
    }
}

TBoardDivider ChooseBoardDivider(double x, double limit, int32_t stored, bool rateChanged)
{
    TBoardDivider result{1, x};
    if (limit > 0 && x > limit) {
        // The result if the loop finds nothing, even with the largest divider, 500.
        result = {0, x / 500};
        const std::vector<int32_t>& dividers = AllowedDividers();
        // Starts at index 1 because divider 1 is already ruled out. The first hit keeps the rate
        // highest: 1,000,000 under a limit of 300,000 fails with 2 (500,000) and gives divider 4
        // with 250,000.
        for (size_t i = 1; i < dividers.size(); ++i)
            if (x / dividers[i] <= limit) {
                result = {dividers[i], x / dividers[i]};
                break;
            }
    }
    if (result.Divider != stored && !rateChanged)
        result.Divider = stored;
    return result;
}

int32_t CorrectChannelDivider(int32_t current, int32_t boardDivider, int32_t stored, bool rateChanged, bool& report)
{
    const int32_t d = std::max(boardDivider, 1);
    report = false;
    // Keeps the channel's ratio to the board: 20 against a stored 4 is 5, so a new board divider
    // of 8 gives 40. A product between allowed dividers goes down: 10 against 4 with a new 5 is
    // 12.5, cut to 12, then 10. Nothing is reported here.
    if (rateChanged)
        return RoundDownToAllowed(static_cast<int32_t>(d * (static_cast<double>(current) / std::max(stored, 1))));
    // A channel cannot run faster than its board, so its divider is raised to the board's.
    if (current < d) {
        report = true;
        return d;
    }
    // With a board divider of 4, a channel divider of 25 first drops to 24 and then to the allowed
    // 20.
    if (current % d != 0) {
        report = true;
        return RoundDownToAllowed((current / d) * d);
    }
    return current;
}

}  // namespace orvan
