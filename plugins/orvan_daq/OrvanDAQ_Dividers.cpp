// The board divider and board rate of a used board for the host rate, and
// the correction of its analog channels' dividers in the host.

#include <algorithm>
#include <cmath>

#include "FloatFormat.h"
#include "OrvanDAQ.h"
#include "SampleRateDividers.h"

namespace orvan {

namespace {

// A failed host call leaves UpdateBoardDivider by exception. BoardSampleRate is assigned last
// there, so it then keeps its earlier value.
void Check(HRESULT hr)
{
    if (com::Failed(hr))
        throw com::EComError(hr);
}

// Equal within the relative tolerance the host's own rate comparison uses.
bool SameRate(double a, double b)
{
    // Scales with the smaller magnitude and never falls below 1e-12: 200000 Hz gets a tolerance of
    // 2e-7, while a comparison with 0 still has 1e-12.
    const double tolerance = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= tolerance;
}

}  // namespace

void TOrvanDAQ::UpdateBoardDivider(int32_t usedIndex, bool rateChanged, double hostRate)
{
    TBoard& board = *boards_.UsedBoard(usedIndex);
    // A board without analog channels goes on with these starting values, because there is no
    // channel text to read.
    TStoredDividers stored{1, 0, 0};
    if (board.AICount() > 0) {
        const com::ComPtr<host::IChannel> first = HostAIChannel(board.AI(0)->FlatIndex);
        std::string text;
        if (first)
            Check(first->Get_AdvSettings(&text));
        ReadStoredDividers(text, stored);
    }
    // The caller's flag can only be cleared here, never set: a reported change counts only when
    // the host rate differs from the one stored with the board's first channel.
    if (rateChanged)
        rateChanged = !SameRate(hostRate, stored.HostRate);
    const double limit = board.SampleRates.Limit > 0 ? board.SampleRates.Limit : board.SampleRates.ProgMax;
    const TBoardDivider chosen = ChooseBoardDivider(hostRate, limit, stored.Divider, rateChanged);
    // This only reports; the chosen divider is still applied below.
    if (limit > 0 && hostRate / AllowedDividers().back() > limit)
        ReportText(board.Target + ": the sample rate " + keld::FormatGeneral(hostRate) +
                   " is not supported: no board divider brings it under the sampling limit " + keld::FormatGeneral(limit));
    board.RateDivisor = chosen.Divider;
    for (int32_t i = 0; i < board.AICount(); ++i) {
        TAIProps& ai = *board.AI(i);
        const com::ComPtr<host::IChannel> channel = HostAIChannel(ai.FlatIndex);
        if (!channel)
            continue;
        int32_t current = 1;
        Check(channel->Get_SRDiv(&current));
        bool report = false;
        const int32_t next =
            std::max(CorrectChannelDivider(current, chosen.Divider, stored.Divider, rateChanged, report), 1);
        // The host's divider is written only after a real rate change or a reported correction;
        // otherwise the channel keeps its own.
        if (rateChanged || report) {
            Check(channel->Set_SRDiv(next));
            ai.RateDivider = next;
        }
        if (report && app_)
            app_->AddDebugText(ai.Name + " SRDiv adjusted from " + std::to_string(current) + " to " +
                               std::to_string(next));
        std::string text;
        Check(channel->Get_AdvSettings(&text));
        Check(channel->Set_AdvSettings(WriteBoardDividers(text, chosen.Divider, chosen.BoardRate, hostRate)));
        // Read back after both writes, so RateDivider holds what the host answers and not merely
        // what was requested.
        Check(channel->Get_SRDiv(&ai.RateDivider));
    }
    board.BoardSampleRate = chosen.BoardRate;
}

}  // namespace orvan
