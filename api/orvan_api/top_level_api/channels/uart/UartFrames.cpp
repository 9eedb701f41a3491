#include "UartFrames.h"

namespace {

// Counts a wrap when the stamp went backwards and answers the 64-bit stamp.
uint64_t ExtendTimestamp(UartTimestampState& state, uint32_t stamp)
{
    if (stamp < state.lastTimestamp)
        ++state.wrapCount;
    state.lastTimestamp = stamp;
    return (uint64_t{state.wrapCount} << 32) | stamp;
}

void ClearTimes(UartFrame& frame)
{
    frame.ByteTimeLow = frame.ByteTimeHigh = 0;
    frame.TimeStampLow = frame.TimeStampHigh = 0;
}

void ConvertStandard(const UartConversion& conversion, UartTimestampState& state, const UartRawFrame& raw,
                     UartFrame& frame)
{
    frame.Data = static_cast<uint8_t>(raw.Word0 & 0xFF);
    const uint32_t sub = raw.Word0 >> 8;
    if (conversion.syncCounter == kSyncNone) {
        ClearTimes(frame);
        return;
    }
    const uint64_t stamp = ExtendTimestamp(state, raw.Word1);
    frame.TimeStampLow = raw.Word1;
    frame.TimeStampHigh = state.wrapCount;
    // The byte's 24-bit count is the low part of the stamp captured with
    // it; a count at or above the stamp's low part was taken before the
    // stamp's last carry into bit 24, one period of the time base earlier.
    uint64_t byteTime = stamp;
    if (sub >= (raw.Word1 & 0xFFFFFF)) {
        if (conversion.syncCounter == kSyncMHzCount)
            byteTime = stamp - 1000000u;
        else if (conversion.syncCounter == kSyncSampleCount)
            byteTime = stamp - conversion.samplesPerSecond;
        else
            return;
    }
    frame.ByteTimeLow = (static_cast<uint32_t>(byteTime) & 0xFF000000u) | sub;
    frame.ByteTimeHigh = static_cast<uint32_t>(byteTime >> 32) & 0xFFFFFFu;
}

// False for an entry that is not delivered.
bool ConvertDLV(const UartConversion& conversion, UartTimestampState& state, const UartRawFrame& raw,
                UartFrame& frame)
{
    if (conversion.syncCounter == kSyncSampleCount || conversion.syncCounter == kSync10MHzCount) {
        ExtendTimestamp(state, raw.Word1);
        if (raw.Word0 & 0x80000000u)
            return false;
        frame.TimeStampLow = raw.Word1;
        frame.TimeStampHigh = state.wrapCount;
    } else if (conversion.syncCounter == kSyncNone) {
        frame.TimeStampLow = frame.TimeStampHigh = 0;
    }
    frame.Data = static_cast<uint8_t>(raw.Word0 & 0xFF);
    frame.ByteTimeLow = frame.ByteTimeHigh = 0;
    return true;
}

} // namespace

uint32_t ConvertUartFrames(const UartConversion& conversion, UartTimestampState& state, const UartRawFrame* raw,
                           uint32_t count, UartFrame* frames)
{
    uint32_t produced = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (conversion.layout == UartFrameLayout::Standard) {
            ConvertStandard(conversion, state, raw[i], frames[produced++]);
        } else if (ConvertDLV(conversion, state, raw[i], frames[produced])) {
            ++produced;
        }
    }
    return produced;
}

int32_t SyncCounterCodeStandard(uint32_t syncCounter)
{
    switch (syncCounter) {
    case kSyncSampleCount:
        return 1;
    case kSyncMHzCount:
        return 2;
    case kSyncNone:
        return 0;
    default:
        return -1;
    }
}

int32_t SyncCounterCodeDLV(uint32_t syncCounter)
{
    switch (syncCounter) {
    case kSyncSampleCount:
        return 1;
    case kSyncNone:
        return 0;
    case kSync10MHzCount:
        return 3;
    default:
        return -1;
    }
}
