#pragma once
// The two layouts of the UART receive ring and their conversion into the
// caller's 24-byte frames. Every received byte is one 8-byte raw frame:
// word 0 holds the byte in bits 0-7 and, on standard boards, the 24-bit time
// count captured with it in bits 8-31 (dLV boards mark an entry that is not
// to be delivered with bit 31); word 1 is the 32-bit stamp of the time base
// the sync counter chose. The stamp is extended to 64 bits by counting its
// wraps across reads.

#include "vtpxi_api.h"

#include <cstdint>

// Which ring layout a board's UART writes: the boards whose model row has
// the dLV layout their own, every other board the standard one.
enum class UartFrameLayout : int { Standard = 0, DLV = 1 };

// Sync counter values of the UART channel record.
enum UartSyncCounter : uint32_t {
    kSyncSampleCount = 1, // "samplecount"
    kSyncMHzCount = 2,    // "1 MHzcount"
    kSyncNone = 3,        // "none"
    kSync10MHzCount = 4,  // "10 MHzcount"
};

// The wrap state of the stamp extension.
struct UartTimestampState {
    uint32_t lastTimestamp = 0;
    uint32_t wrapCount = 0;
};

struct UartConversion {
    UartFrameLayout layout = UartFrameLayout::Standard;
    uint32_t syncCounter = kSyncNone;
    // The sample rate truncated to an integer: the period of the
    // "samplecount" time base in counts.
    uint64_t samplesPerSecond = 0;
};

// Converts count raw frames into frames[0...] and answers the number of
// frames produced (the raw count on standard boards; without the skipped
// entries on dLV boards). frames must hold count elements.
uint32_t ConvertUartFrames(const UartConversion& conversion, UartTimestampState& state, const UartRawFrame* raw,
                           uint32_t count, UartFrame* frames);

// The hardware counter code of a stored sync counter value, or -1 when the
// layout has no counter for it.
int32_t SyncCounterCodeStandard(uint32_t syncCounter);
int32_t SyncCounterCodeDLV(uint32_t syncCounter);
