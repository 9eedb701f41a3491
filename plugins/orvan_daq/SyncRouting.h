#pragma once
// The synchronisation routing of a board: its sync input, sync output and
// AUX settings turned into lists of string writes on the board's
// acquisition, timing and signal-routing items, and the update commands
// that make the device apply them. The routines write through a
// TSyncTarget: the device (TDeviceSyncTarget) or a record of what would be
// written (TSyncRecorder), so the same code builds and applies a routing.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "OrvanBoard.h"

namespace host {
class IApp;
}

namespace orvan {

class TBoards;

// One write: Value to Item of the board's target joined with SubTarget by
// "/" (the board's target alone when SubTarget is empty).
struct TActionSequence {
    std::string SubTarget;
    std::string Item;
    std::string Value;
};
using TActionList = std::vector<TActionSequence>;
// A list as the routines hand it on: a constant table, a built list or a
// few writes on the stack.
using TActions = std::span<const TActionSequence>;

// Writes the list in order on the device, each checked with the text
// "VantSetParam_str( target, item, value)"; stops at the first positive
// result and answers it, else 0 or the last warning.
int ApplyActions(const std::string& boardTarget, TActions list, host::IApp* app);

// Where the routines' lists, commands and reads go.
class TSyncTarget {
public:
    virtual ~TSyncTarget() = default;
    // A list on a board target: the result ApplyActions would answer.
    virtual int Apply(const std::string& boardTarget, TActions list) = 0;
    // A numeric command (value 0), checked with the text of format (its
    // "%d" the board number).
    virtual int Command(int32_t board, int32_t command, const char* format) = 0;
    // A string read with value as input; the answer replaces value.
    virtual int Read(const std::string& target, const std::string& item, std::string& value) = 0;
    // A text for the plug-in log and the host's debug output.
    virtual void Report(const std::string& text) = 0;
    // A text for the host's debug output only.
    virtual void DebugText(const std::string& text) = 0;
};

// The device: ApplyActions, VantSetParam_i32 and VantGetParam_str, each
// checked; the texts to the log and the host.
class TDeviceSyncTarget final : public TSyncTarget {
public:
    explicit TDeviceSyncTarget(host::IApp* app) : app_(app) {}
    int Apply(const std::string& boardTarget, TActions list) override;
    int Command(int32_t board, int32_t command, const char* format) override;
    int Read(const std::string& target, const std::string& item, std::string& value) override;
    void Report(const std::string& text) override;
    void DebugText(const std::string& text) override;

private:
    host::IApp* app_;
};

// A record of what the routines write, command and read, in order; every
// write and command succeeds, a read answers from Answers (by item, else
// ERR_PARAM_INVALID).
class TSyncRecorder final : public TSyncTarget {
public:
    struct Entry {
        enum class Kind { Write, Command, Read } kind;
        std::string Target;  // the board target (Write, Read)
        std::string SubTarget, Item, Value;
        int32_t CommandId = 0;
    };
    std::vector<Entry> Entries;
    std::vector<std::string> Reports, DebugTexts;
    std::map<std::string, std::string> Answers;

    int Apply(const std::string& boardTarget, TActions list) override;
    int Command(int32_t board, int32_t command, const char* format) override;
    int Read(const std::string& target, const std::string& item, std::string& value) override;
    void Report(const std::string& text) override { Reports.push_back(text); }
    void DebugText(const std::string& text) override { DebugTexts.push_back(text); }
    // One line per entry: "SubTarget Item Value" for a write, "CMD n" for
    // a command, "READ target Item" for a read.
    std::vector<std::string> Lines() const;
    void Clear();
};

// What the routing takes of the plug-in besides the board.
struct TSyncSettings {
    double SampleRate = 0;   // the host rate of the acquisition
    bool SetupMode = false;  // the acquisition feeds the setup preview
    std::string SlaveExtClk = "False";
    bool StartOnTrigger = false;
    float VideoFrameRate = 0;
    // The least common multiple of the dividers of the used boards that
    // acquire (StartCounterLCM).
    int64_t DividerLCM = 1;
    // The host's current sample rate, for the acquisition clock that cannot
    // be derived from the board's clock.
    double HostSampleRate = 0;
};

// The least common multiple of RateDivisor over the used boards that are
// Active (a divisor of 0 counts as 1); 1 when there are none.
int64_t StartCounterLCM(const TBoards& boards);

// Writes all synchronisation settings of the board (nothing in DumbMode),
// then its four update commands. preview runs the setup-preview routing.
void UpdateSyncOptions(TBoard& board, bool preview, const TSyncSettings& settings, TSyncTarget& out);
// The free-running routing of the setup preview; false when a list failed.
bool SetupModeSync(const TBoard& board, TSyncTarget& out);
// The three outputs on connector "AUX" (IntSig0) or "Irig_IO" (IntSig1),
// case aside; false when they fail. OutputVideo sets the board's
// VideoFrequency and writes only when write is set.
bool OutputVideo(TBoard& board, const std::string& connector, bool write, const TSyncSettings& settings,
                 TSyncTarget& out);
bool OutputFrequency(const TBoard& board, const std::string& connector, const TSyncSettings& settings,
                     TSyncTarget& out);
bool OutputAcqClock(TBoard& board, const std::string& connector, const TSyncSettings& settings, TSyncTarget& out);

// The first used board with Master set starts on an outside signal ("Aux
// as Trigger", "IRIG as Trigger" or "PPS", case aside); false without one.
bool MasterStartsExternally(const TBoards& boards);
// The board takes or gives a time signal: its sync input is an IRIG code,
// "GPS" or "PPS", or its sync output "IrigB_DC" or "PPS".
bool HasTimingSignals(const TBoard& board);

}  // namespace orvan
