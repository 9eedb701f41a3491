#pragma once
// The data-transfer check: board counter 0 counts acquisition-clock events
// as the only acquired channel, and the ring buffer must show consecutive
// values that differ by exactly 1 until the declared number of samples has
// been seen. Set up with "ConfigBrds", measured with "ExecuteBrds" (several
// boards together), both with "TransferCheck".

#include <cstdint>
#include <string>
#include <vector>

// Where a board's acquired entries lie in its scans, filled after the
// configuration and read by the measurement loop. The flag lists are sized
// by the board's channel counts.
struct DataTransferScanLayout {
    uint32_t aiCount = 0;
    uint32_t counterCount = 0;
    uint32_t boardCounterCount = 0;
    uint32_t diPortCount = 0;
    std::vector<int> aiFlags;           // 1 used
    std::vector<int> counterFlags;      // main 2, sub 3 (two per counter)
    std::vector<int> boardCounterFlags; // main 4, sub 5 (two per board counter)
    std::vector<int> diPortFlags;       // 6 when an input of the port is used
    uint32_t bufferStart = 0;
    uint32_t bufferEnd = 0;
    uint32_t totalSize = 0;
    uint32_t blockSize = 0;
    uint32_t scanSize = 0;

    // The slots in scan order: AI, counters, board counters, DI ports.
    std::vector<int> slots() const;
};

// The layout entry of a board (0 to 128); null outside.
DataTransferScanLayout* GetDataTransferScanLayout(int board);

// Fills the board's layout entry; the OR of the read results (those of the
// digital inputs excepted).
int32_t BuildDataTransferScanLayout(int board);

// The time the measurement loop runs on: a test moves a clock of its own
// (null puts the system's back).
class IfDataTransferClock {
public:
    virtual ~IfDataTransferClock() = default;
    // The poll's pause while the boards acquire.
    virtual void SleepMs(const std::vector<int>& boards, uint32_t ms) const = 0;
    virtual uint64_t NowNs() const = 0;
};
void SetDataTransferClock(const IfDataTransferClock* clock);

// What the per-sample check keeps of one board across batches.
struct CounterTrack {
    int64_t seen = 0;
    double previous = 0.0;
    bool dataError = false;
};

// Checks count counter values of one slot, the first at address, one per
// scan of scanSize bytes, folding addresses at or beyond end back by total;
// samples beyond `target` (the number that decides a pass) are checked too.
// Sets outcome to "False" at a step other than 1 and to "True" when the
// target is reached without an error.
void CheckCounterSamples(uint64_t address, uint64_t end, uint64_t total, uint32_t scanSize, int64_t count,
                         int64_t target, CounterTrack& track, std::string& outcome);

// The measurement loop over the boards that declare the check; always 0.
int32_t CalculateData_(const std::vector<int>& boards, uint32_t timeoutSeconds);
