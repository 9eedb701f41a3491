#pragma once
// Background averaging: while a board fills its DMA ring, the samples about
// to be freed are read in place. Per logical channel a set number of
// samples is discarded (settling) and a set number folded into a running
// mean and sum of squared deviations; samples close to the ends of the
// converter's range set an overload flag. The checks that measure this way
// (balance checks, AI self-measurements) fill the board's averaging record,
// register the callbacks in the board's BackgroundRecord and read the
// averages when the processing callback runs.
//
// Everything here runs under the API lock: inside the free-samples command
// of a board with a registered record, or in the pump loop of a string item.

#include "orvan_board.h"
#include "scandescriptor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One logical channel's part of the averaging: where its sample lies in a
// scan and how many samples are still to skip and to average.
struct AvgAcqChannelEntry {
    ScanDescriptorEntry scanEntry;  // bit position and width (16, 24, 32) of the sample
    int32_t scanSize = 0;           // bytes between two samples of the channel
    int32_t channel = 0;
    uint32_t samplesToSkip = 0;
    uint32_t samplesSkipped = 0;
    uint32_t samplesToAverage = 0;
    uint32_t samplesAveraged = 0;
};

// Fills the entry's descriptor, scan size and channel; the counters stay as
// they are.
void SetAvgAcqChannelEntry(AvgAcqChannelEntry& entry, int32_t channel, int32_t scanSize,
                           const ScanDescriptorEntry& descriptor);

// The running average of one channel; the test case belongs to the check.
struct AvgEntry {
    int32_t board = 0;
    int32_t channel = 0;
    uint64_t count = 0;
    double sumSquaredDeviations = 0.0;
    double mean = 0.0;
    bool overload = false;
    void* testCase = nullptr;
};

// The averaging record of a board.
struct AvgDataAcq_tag {
    int32_t board = 0;
    int32_t reserved = 0;
    int32_t bAPIBoard = 0;  // the library set the board up and started it
    std::map<std::string, AvgAcqChannelEntry> acqEntries;
    std::map<std::string, AvgEntry> avgEntries;
};

// The board's DMA ring as the averaging sees it: addresses in the low 4 GiB.
struct BufferInfo {
    uint64_t start = 0;
    uint64_t end = 0;       // first address behind the ring
    uint32_t totalSize = 0;
    uint64_t position = 0;  // oldest scan not yet freed
};

// A raw sample r is the value r * scale + offset.
struct ChannelScaling {
    double scale = 0.0;
    double offset = 0.0;
    double span = 0.0;
};

// The board's record, made {board, 0, 0, empty maps} on first use. The
// records live until the library is unloaded.
AVGDATAACQ& GetAvgDataAcq(int board);

// The acquisition callback: folds the samples about to be freed into the
// record's averages. 0; 100010 for a null record; the error of the ring
// read-out, after ending the board's background acquisition with it.
int32_t BackgroundAvgAcq_v2(uint32_t consumable, AVGDATAACQ* record);

// Every acquisition entry has skipped and averaged all it should (true for
// none).
bool IsAvgDataAcqComplete(const AVGDATAACQ& record);

// Start, size, end and current position of the board's ring. 0; 100010 for
// a null info or a position, size or end of 0; an error of the buffer
// commands.
int32_t getBoardBufferInfo(int board, BufferInfo* info);

// Where the acquisition callback takes the ring's figures from
// (getBoardBufferInfo); tests put a reader of their own buffer in, null
// puts the commands back.
using BufferInfoReader = int32_t (*)(int board, BufferInfo* info);
void SetBufferInfoReader(BufferInfoReader reader);

// Ends the board's background acquisition: when an acquisition callback is
// registered, stores code as the end code and drops the acquisition and
// processing callbacks; then calls the error callback with the board (when
// one is set) and drops it. Nothing for a board outside 0..128. 0.
int32_t EndBackgroundAcq(int board, int32_t code);

// True when none of the listed boards has an acquisition callback.
bool BackgroundAcqFinished(const std::vector<int>& boards);

// For each listed board: reads the available samples and frees that many
// (also none), passing the callback flag on; failures are only logged. 0.
int32_t pumpOtherBoards(const std::vector<int>& boards, bool callbacks);

// What the pump loop needs of the check that registered: its terminator
// (run when the loop fails or runs out of time) and the expected duration
// of the whole run, from which the loop's time limit follows.
struct PumpRunner {
    std::function<void(int board)> terminate;
    uint64_t expectedMs = 0;
};

// The pump loop's time limit: a few times the expected duration, never
// less than kPumpLimitFloorMs.
constexpr uint64_t kPumpLimitFloorMs = 5000;
constexpr uint64_t kPumpLimitFactor = 4;
uint64_t PumpTimeLimitMs(uint64_t expectedMs);

// Pumps a board the library started itself, with its partner boards, until
// none of them has an acquisition callback: every 33 ms its available
// samples are freed with the callbacks running. A failing buffer command,
// or the time limit passing, ends the board's background acquisition with
// that code (ERR_TIMEOUT for the limit) and calls the runner's terminator;
// a requested stop does the same with -100201, the code of a background
// acquisition whose board was stopped. 0.
int32_t PerformDataAcq(int board, const PumpRunner& runner);

// Asks every running pump loop to end its run at its next step, as a cancel
// of its check would (the library's stop does so before it waits for the
// API lock the loop holds); false lets pump loops run again.
void RequestBackgroundStop(bool stop);
bool BackgroundStopRequested();

// The sleep and the clock of the pump loop; tests put fake ones in (a
// sleep that moves a fake clock), null puts the real ones back.
struct PumpLoopHooks {
    // The pause between two polls of the boards acquiring.
    void (*sleepMs)(const std::vector<int>& boards, uint32_t ms) = nullptr;
    uint64_t (*nowMs)() = nullptr;
};
void SetPumpLoopHooks(const PumpLoopHooks* hooks);

// True and the entry, or false when the name has none.
bool FindAvgAcqChannelEntry(AVGDATAACQ& record, const std::string& name, AvgAcqChannelEntry*& entry);
bool FindAvgEntry(AVGDATAACQ& record, const std::string& name, AvgEntry*& entry);

// From the channel's range: span = max - min, offset = span / 2 - max,
// scale = (span / 2) / (2^(w-1) - 1) for the entry's sample width w.
ChannelScaling GetChannelScaling(int board, int channel, const AvgAcqChannelEntry& entry);

// Reads count samples of the channel behind skip scans from the ring's
// current position, in whole runs up to the ring's end and on from its
// start; overload is set (never cleared) by a sample beyond 0.9 of full
// scale. A width other than 16, 24 or 32 gives no values.
std::vector<double> ExtractChannelSamples(uint32_t count, uint32_t skip, const BufferInfo& info,
                                          const AvgAcqChannelEntry& entry, uint32_t scanSize,
                                          const ChannelScaling& scaling, bool& overload);
