#pragma once
// Items of the board target without channel part (BoardId<n>, BoardIdAll):
// identity, location, temperatures, documents, channel groups and actions;
// the library's folders (system/<folder>) and the board and enclosure
// listings (boardlisting/..., enclosurelisting/...).

#include "ApiStrCommands.h"
#include "BoardIdentityReads.h"

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <string>

extern const ItemTableEntry BoardInfoItemTable[];
extern const ItemTableEntry SystemPathItemTable[];
extern const ItemTableEntry BoardListingBaseEEPromItemTable[];
extern const ItemTableEntry BoardListingConEEPromItemTable[];
extern const ItemTableEntry BoardListingKey2NameItemTable[];
extern const ItemTableEntry EnclosureListingItemTable[];
extern const ItemTableEntry EnclosureListingKey2NameItemTable[];

// The shared refusals of the item tables: 100009 (reading an action or
// writing a read-only item), 100011 (not implemented) and 100015 (not
// allowed), in the set and get forms of board handlers.
int32_t SetRefusedInvalid_Str(int board, int channel, const char* value);
int32_t GetRefusedInvalid_Str(int board, int channel, std::string& result);
int32_t SetRefusedNotImplemented_Str(int board, int channel, const char* value);
int32_t GetRefusedNotImplemented_Str(int board, int channel, std::string& result);
int32_t SetRefusedNotAllowed_Str(int board, int channel, const char* value);
int32_t GetRefusedNotAllowed_Str(int board, int channel, std::string& result);

// Reads a number as the identity setters do: "0x"/"0X" hexadecimal, a
// leading 0 octal, else decimal; reading stops at the first character that
// does not fit, so a text without digits gives 0.
uint32_t ReadAutoBaseNumber(const char* text);

// A new "Entries" document with the first BaseEEPROM element of every base
// model of the index, in index order.
void ReduceBaseEEPromEntries(const pugi::xml_node& index, pugi::xml_document& reduced);

// Writes size bytes to the file (truncated when it exists): 0, or 100010
// when it cannot be created or written.
int32_t WriteFile(const char* name, const void* data, size_t size);

// The scan-descriptor document of one board target, version 1 or 2.
int32_t GetBoardScanDescriptorGeneric_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item,
                                          std::string& result, int version);

// Where a board's scan-descriptor document takes the answers of its channel
// families from: the length and the text of an item of a family target. The
// item above asks the string layer.
struct ScanDescriptorFamilies {
    std::function<int32_t(const std::string& target, const std::string& item, int* length)> length;
    std::function<int32_t(const std::string& target, const std::string& item, std::string& result)> get;
};

// The scan-descriptor document of one board, version 1 or 2, assembled from
// the families' answers; the result text is left as it came when a
// family's length cannot be had (that code is the answer).
int32_t BuildBoardScanDescriptor(int board, int version, const ScanDescriptorFamilies& families,
                                 std::string& result);
