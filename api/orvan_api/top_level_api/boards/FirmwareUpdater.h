#pragma once
// The flash updaters: writing one firmware file into a board's
// configuration flash. The firmware kind of the board's model row picks
// the updater: the Avalon boards are programmed sector by sector
// through the driver's flash requests after an erase through BAR 3, every
// other board byte by byte through the flash handshake registers of BAR 1
// (8, 12, 16, 20) with a final checksum. A failed write is run again as a
// whole, 3 attempts in all.
//
// Busy polls are bounded: the BAR 1 handshake waits at most 10000 reads
// 10 ms apart, the Avalon sector erase at most 100 reads 100 ms apart. The
// pauses go through a sleeper that tests replace.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the firmware listing says of a file: its size in bytes and the
// 32-bit sum of its bytes, each when the listing gives it.
struct FirmwareIdentity {
    std::optional<uint64_t> size;
    std::optional<uint32_t> checksum;
};

// A whole firmware file in memory with the sum of its bytes.
struct FirmwareImage {
    std::vector<uint8_t> bytes;
    uint32_t checksum = 0;
};

// Reads the file into image. -260002 when it is missing, not a regular file
// or cannot be opened; 260003 when it is empty or reads short; 100010 when
// no memory can be had.
int32_t LoadFirmwareImage(const std::string& path, FirmwareImage& image);

// Writes the file into the board's flash. On the simulator nothing is read
// or written and the answer is 0. Otherwise the file is loaded and, when
// expected is given, checked against it (260003 on a difference) before the
// first erase; then the board's updater runs up to 3 times, stopping at the
// first 0. The last attempt's result.
int32_t RunFirmwareUpdate(int board, const std::string& path, const FirmwareIdentity* expected = nullptr);

// Pauses of the updaters, in milliseconds; null puts uni::SleepMs back.
using FirmwareSleeper = void (*)(uint32_t ms);
void SetFirmwareSleeper(FirmwareSleeper sleeper);
