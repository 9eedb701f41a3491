#pragma once
// A board's synchronisation choices (sync input, sync output, AUX line)
// offered from its capabilities and roles, the repair of its stored
// settings against them, the rule a slave follows its master by, and the
// timing-state checks run on timing boards.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "OrvanBoard.h"

namespace host {
class IApp;
}
namespace platform {
class Clock;
}

namespace orvan {

using TStringList = std::vector<std::string>;

// True when list holds text, without regard to case.
bool ListContains(const TStringList& list, const std::string& text);

void SyncInChoices(const TBoard& board, TStringList& list);
// For options' sync input (the board's own options when none is given).
void SyncOutChoices(const TBoard& board, TStringList& list, const TOrvanSyncOptions* options = nullptr);
void AUXChoices(const TBoard& board, TStringList& list, const TOrvanSyncOptions& options);
// Replaces each of the board's three signals that is not among its choices
// by the first choice; true when nothing had to change.
bool ValidateSyncOptions(TBoard& board);
// Sets follower's sync input to the one the board follows from source's
// settings; false (follower unchanged) when none of its choices fits.
bool FollowSyncSource(const TBoard& board, TOrvanSyncOptions& follower, const TOrvanSyncOptions& source);

// Reads the record's fields from the children of node named like them;
// a missing or unreadable child keeps the field.
void ReadSyncOptions(TXMLSetup& xml, const NodePtr& node, TOrvanSyncOptions& options);

// The timing-state checks. The clock gives the deadlines' time; the host,
// when there is one, gets the failures the result check reports.
struct TTimingEnv {
    const platform::Clock& clock;
    host::IApp* app = nullptr;
};

void RecordTimingState(TBoard& board, int32_t state);
// True when the board's timing is in order (state 1); a board that is not a
// timing device is in order without asking. A failed read counts as in
// order, is logged and counted in TimingFailedReads.
bool TestTimingState(TBoard& board, const TTimingEnv& env, int32_t& state);
bool TimingStateOK(TBoard& board, const TTimingEnv& env);
// Re-issues the board's synchronisation when its time source is lost
// (state 5 or 6) and the resync deadline has passed.
void ResyncTiming(TBoard& board, const TTimingEnv& env);
// True only when the state read succeeded and is 6 (out of range).
bool IsTimingStateOOR(TBoard& board, const TTimingEnv& env);

}  // namespace orvan
