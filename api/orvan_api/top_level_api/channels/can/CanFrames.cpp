#include "CanFrames.h"

#include "logging.h"
#include "source_tag.h"

#include <algorithm>
#include <cstring>

ORVAN_SOURCE_TAG();

int CanPortOfEntry(uint32_t ctrl)
{
    switch (ctrl >> kCanCtrlPortShift) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return -1;
    }
}

uint32_t CanIdentifierOfEntry(uint32_t hdr)
{
    if (hdr & kCanHdrExtended)
        return hdr & kCanExtendedIdMask;
    return (hdr >> kCanStandardIdShift) & kCanStandardIdMask;
}

CanEntryOutcome DecodeCanEntry(const BOARD_CAN_RAW_FRAME& entry,
                               orvan::CanPortTimeBase (&timeBases)[orvan::kCanPortCount], BOARD_CAN_FRAME& record)
{
    std::memset(&record, 0, sizeof record);
    const int port = CanPortOfEntry(entry.Ctrl);
    if (port < 0)
        return CanEntryOutcome::NoPort;
    record.Port = static_cast<uint8_t>(port);

    // Every entry of the port moves its time base, also one dropped below.
    orvan::CanPortTimeBase& base = timeBases[port];
    if (base.lastStamp > entry.TimeStamp)
        ++base.wrapCount;
    base.lastStamp = entry.TimeStamp;

    const uint32_t identifier = CanIdentifierOfEntry(entry.Hdr);
    if (entry.Hdr & kCanHdrReserved) {
        if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
            LogArgBuffer args;
            args.AppendFormat(" uint32 praw_frame->Hdr = 0x%08X,", entry.Hdr);
            ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "InternalReadCAN", args.c_str(), "ReservedBit seen in Messge (Hdr)");
        }
        // The controller marks its filler entries with the all-ones identifier.
        if (identifier == kCanExtendedIdMask)
            return CanEntryOutcome::Dropped;
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "InternalReadCAN", "", "Unexpected Message ID");
    }

    record.Identifier = identifier;
    record.Extended = (entry.Hdr & kCanHdrExtended) ? 1 : 0;
    record.Remote = (entry.Hdr & kCanHdrRemote) ? 1 : 0;
    const uint32_t length = std::min<uint32_t>((entry.Ctrl >> kCanCtrlLengthShift) & 0xF, 8);
    record.DataLength = length;
    // The ring holds the data last byte first, the last one at offset 12.
    for (uint32_t i = 0; i < length; ++i)
        record.Data[i] = entry.Data[length - 1 - i];
    record.TimeStamp = entry.TimeStamp;
    record.Info = entry.Ctrl & kCanCtrlInfoMask;
    record.TimeStampEx = (uint64_t{base.wrapCount} << 32) | entry.TimeStamp;
    return CanEntryOutcome::Delivered;
}
