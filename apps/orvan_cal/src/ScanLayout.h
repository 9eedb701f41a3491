#pragma once
// Where each channel's sample lies in one scan of the board's ring buffer,
// read from the board's scan descriptor document.

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

class OrvanAccess;
class StructStringReader;

enum ScanChannelKind : int {
    SCAN_ANALOG = 0,
    SCAN_COUNTER = 1,
    SCAN_SUB_COUNTER = 2,
    SCAN_DIGITAL = 3,
    SCAN_BOARD_COUNTER = 4,
    SCAN_SUB_BOARD_COUNTER = 5,
};

// One entry of the scan layout.
struct ScanChannel {
    int kind = SCAN_ANALOG;
    unsigned index = 0; // channel number of its kind
    int offset = 0;     // bit position in the scan
    uint64_t mask = 0;  // 0 in entries read from the descriptor
    int size = 0;       // sample width in bits
};

// A group of digital inputs laid out like a channel entry: kind 3, the group
// number as index, the bit offset of the word that holds it, the members'
// mask and the group width as size.
using DigitalGroup = ScanChannel;

// "AI3", "CNT0", "SubCNT0", "DISCRET5", "BoardCNT0", "SubBoardCNT0"; "?" and
// the number for any other kind.
std::string channelName(const ScanChannel& channel);

// The entries of a scan descriptor document, in document order. Throws
// std::runtime_error for a document without the elements it needs and for
// an attribute that is not a number.
std::vector<ScanChannel> parseScanDescriptor(const pugi::xml_document& document);

// Reads the board's "ScanDescriptor_v2", else its "ScanDescriptor", through
// the reader and parses it; an empty list on any failure.
std::vector<ScanChannel> fetchScanDescriptor(StructStringReader& reader, int board);

// Whether the entry's bytes (offset / 8 and size / 8 of them) lie inside a
// scan of scanSize bytes.
bool insideScan(const ScanChannel& channel, unsigned scanSize);
