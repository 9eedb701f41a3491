#pragma once
// Board and channel sample-rate dividers: the allowed dividers, the board
// divider chosen under a board's sampling limit, the channel-divider
// correction, the dividers kept in a host channel's advanced-settings text,
// and the snapping of rates to the standard series.

#include <cstdint>
#include <string>
#include <vector>

namespace orvan {

// The allowed dividers in ascending order (1 … 500).
const std::vector<int32_t>& AllowedDividers();
// The largest allowed divider not above value; -1 when value is below 1.
int32_t RoundDownToAllowed(int32_t value);

// The standard rates (Hz) in their stored order, 3 MHz first.
const std::vector<double>& StandardRates();
// The standard rate x snaps to (the 1.5 % rule, nearest above when closer).
double SnapToStandardRate(double x);
// The first of the selectable rates whose integer value is above rate; 0
// when there is none.
int32_t NextHigherRate(const std::vector<int32_t>& selectable, int32_t rate);

// The dividers a host channel's advanced-settings text keeps under "Board".
struct TStoredDividers {
    int32_t Divider = 0;
    double BoardRate = 0;
    double HostRate = 0;
};
// Reads "Board/SRDiv", "BoardSR" and "DynSR" (-1 when missing; a divider
// below 1 reads as 1). False, and all 0, when the text is not a document.
bool ReadStoredDividers(const std::string& text, TStoredDividers& stored);
// The text with "Board" holding the three values, its other elements kept;
// "" when the text cannot be read or written.
std::string WriteBoardDividers(const std::string& text, int32_t divider, double boardRate, double hostRate);

// The board divider and board rate for host rate x under limit (no limit
// when limit is not above 0). Divider 0 means no allowed divider brings the
// rate under the limit (the rate is then x / 500). Unless rateChanged, a
// stored divider that differs is kept, with the rate found.
struct TBoardDivider {
    int32_t Divider = 1;
    double BoardRate = 0;
};
TBoardDivider ChooseBoardDivider(double x, double limit, int32_t stored, bool rateChanged);

// The channel divider after the board divider became boardDivider (stored:
// the divider it was chosen against). report tells that the host gets the
// " SRDiv adjusted from … to …" text. A divider of 0 divides as 1.
int32_t CorrectChannelDivider(int32_t current, int32_t boardDivider, int32_t stored, bool rateChanged, bool& report);

}  // namespace orvan
