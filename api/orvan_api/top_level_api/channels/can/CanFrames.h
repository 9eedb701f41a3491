#pragma once
// The entries of a board's CAN receive ring and the decoded frame records the
// CAN read hands to its callers.

#include "RTcan.h"
#include "vtpxi_api.h"

#include <cstdint>

// Bits of a ring entry's first word (Hdr).
constexpr uint32_t kCanHdrReserved = 0x80000000u;
constexpr uint32_t kCanHdrExtended = 0x40000000u;
constexpr uint32_t kCanHdrRemote = 0x20000000u;
constexpr uint32_t kCanExtendedIdMask = 0x1FFFFFFFu;
constexpr uint32_t kCanStandardIdShift = 18;
constexpr uint32_t kCanStandardIdMask = 0x7FFu;
// The second word (Ctrl): one-hot port, data length code, pass-through bits.
constexpr uint32_t kCanCtrlPortShift = 28;
constexpr uint32_t kCanCtrlLengthShift = 24;
constexpr uint32_t kCanCtrlInfoMask = 0x00FFFFFFu;

// The port of a ring entry's one-hot port field, or -1 for any other pattern.
int CanPortOfEntry(uint32_t ctrl);

// The identifier a ring entry carries: 29 bits for an extended entry, the
// 11 bits at 28..18 for a standard one.
uint32_t CanIdentifierOfEntry(uint32_t hdr);

// What became of a ring entry.
enum class CanEntryOutcome {
    Delivered, // the record holds the frame
    NoPort,    // the entry names no port; the record is cleared, nothing else
    Dropped,   // a reserved entry with the all-ones identifier; the record holds nothing to deliver
};

// Decodes one ring entry into the record (cleared first) and advances the
// time base of the entry's port: a stamp below the last one seen counts as a
// wrap of the port's counter. Logs an entry whose reserved bit is set.
CanEntryOutcome DecodeCanEntry(const BOARD_CAN_RAW_FRAME& entry, orvan::CanPortTimeBase (&timeBases)[orvan::kCanPortCount],
                               BOARD_CAN_FRAME& record);
