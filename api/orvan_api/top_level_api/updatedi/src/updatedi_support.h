#pragma once
// What the digital update objects share: the board's digital channel count,
// the register writes and the bus count of the buffer configuration.

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "updatedi.h"

#include <algorithm>
#include <cstdint>

namespace paramupdatedi {

// The board's digital channels, at most the 64 of its record.
inline int DigitalChannelCount(int boardno)
{
    return static_cast<int>(std::min<uint32_t>(BoardProps[boardno].propChannelCount[KIND_DI], kDiChannels));
}

// Writes a BAR 1 register: 0, or 100010 (written to the log under the
// caller's name) when the write fails.
inline int32_t WriteDioRegister(int boardno, uint32_t offset, uint32_t value, const char* sourceTag,
                                const char* function)
{
    if (BoardRegWrite(boardno, 1, offset, value))
        return ERR_NONE;
    LogResultCode(ERR_INTERNAL_ERROR, sourceTag, function);
    return ERR_INTERNAL_ERROR;
}

// Stores the two bus flags and writes them to the bus enable register.
inline int32_t WriteBusEnable(int boardno, bool bus0, bool bus1, const char* sourceTag, const char* function)
{
    BOARD_PROP& record = BoardProps[boardno];
    record.DioBusEnable[0] = bus0 ? 1 : 0;
    record.DioBusEnable[1] = bus1 ? 1 : 0;
    const uint32_t value = (bus1 ? 2u : 0u) | (bus0 ? 1u : 0u);
    return WriteDioRegister(boardno, kDioBusEnableReg, value, sourceTag, function);
}

// The number of buses the last update enabled (0, 1 or 2).
inline uint32_t EnabledBusCount(int boardno)
{
    const BOARD_PROP& record = BoardProps[boardno];
    return (record.DioBusEnable[0] ? 1u : 0u) + (record.DioBusEnable[1] ? 1u : 0u);
}

// True when one of the channels first..end-1 has Used 1.
inline bool AnyUsed(int boardno, int first, int end)
{
    const BOARD_PROP& record = BoardProps[boardno];
    for (int n = first; n < end; ++n)
        if (record.channels.di[n].Used == 1)
            return true;
    return false;
}

// The OR of the Used bytes of the channels first..end-1.
inline uint8_t UsedBits(int boardno, int first, int end)
{
    const BOARD_PROP& record = BoardProps[boardno];
    uint8_t bits = 0;
    for (int n = first; n < end; ++n)
        bits = static_cast<uint8_t>(bits | record.channels.di[n].Used);
    return bits;
}

} // namespace paramupdatedi
