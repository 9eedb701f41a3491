#pragma once
// Unit-test back end of the device function layer for the boards' I2C
// buses. Bus selections (the code written to the I2C controller register,
// BAR 1 byte offset 80) and byte transfers are written down in a transcript
// of transactions; chips answer reads with values the test gives them, and
// chips the test names do not acknowledge their address.
//
// Transcript entries, in order:
//   "bus 04000000"   a bus selection
//   "W 40 02 34 12"  a write transaction: the address byte, then each byte written
//   "R 41 34 12"     a read transaction: the address byte, then each byte read
//   "NAK 5A"         a transaction whose address byte was not acknowledged
// A transaction ends with a stop or with the next start. Each byte transfer
// is also written down on its own, as the back-end operation that served it
// ("WS 7 5A", "WN 7 02", "WP 7 12", "RN 7", "RP 7": start, no start, stop).

#include "backend_scope.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "orvan_dev_backend.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace i2c_bus {

struct Bus {
    std::vector<std::string> transcript;
    std::vector<std::string> transfers;
    // Values the chips answer, by (bus code, address byte without the read
    // bit); a read transaction returns them low byte first.
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> chips;
    // Address bytes (without the read bit) that nobody acknowledges.
    std::set<uint8_t> silent;
    // What every byte transfer answers when it is not ApiSuccess.
    int32_t status = ApiSuccess;
    // Starts that answer 786 (another client took the clock source) before
    // starts go through again.
    int takenStarts = 0;
    // A read of a chip nobody described, or outside a transaction, gets what
    // a bus with pull-ups reads.
    uint8_t idleByte = 0xFF;

    uint32_t code = 0;
    bool open = false;
    bool refused = false;
    uint8_t address = 0;
    std::vector<uint8_t> bytes;

    void close()
    {
        if (!open)
            return;
        char text[8];
        std::snprintf(text, sizeof text, "%02X", address);
        std::string entry = std::string(refused ? "NAK " : (address & 1) ? "R " : "W ") + text;
        if (!refused) {
            for (uint8_t b : bytes) {
                std::snprintf(text, sizeof text, " %02X", b);
                entry += text;
            }
        }
        transcript.push_back(entry);
        open = false;
    }

    void note(const char* operation, uint32_t handle, const uint8_t* byte)
    {
        char text[32];
        if (byte)
            std::snprintf(text, sizeof text, "%s %u %02X", operation, handle, *byte);
        else
            std::snprintf(text, sizeof text, "%s %u", operation, handle);
        transfers.push_back(text);
    }

    int32_t write(const char* operation, uint32_t handle, uint8_t byte, bool start, bool stop)
    {
        note(operation, handle, &byte);
        if (status != ApiSuccess)
            return status;
        if (start && takenStarts > 0) {
            --takenStarts;
            return 786;
        }
        if (start || !open) {
            close();
            open = true;
            address = byte;
            refused = silent.count(static_cast<uint8_t>(byte & 0xFE)) != 0;
            bytes.clear();
        } else if (!refused) {
            bytes.push_back(byte);
        }
        const bool failed = refused;
        if (stop)
            close();
        return failed ? ApiFailed : ApiSuccess;
    }

    int32_t read(const char* operation, uint32_t handle, uint8_t* byte, bool stop)
    {
        note(operation, handle, nullptr);
        if (status != ApiSuccess)
            return status;
        if (!open) {
            *byte = idleByte;
            return ApiSuccess;
        }
        if (refused) {
            if (stop)
                close();
            return ApiFailed;
        }
        const auto chip = chips.find({code, static_cast<uint8_t>(address & 0xFE)});
        *byte = chip == chips.end() ? idleByte : static_cast<uint8_t>(chip->second >> (8 * bytes.size()));
        bytes.push_back(*byte);
        if (stop)
            close();
        return ApiSuccess;
    }
};

inline Bus bus;

// The I2C and register operations; the rest reach the driver back end.
inline const DevBackend kTable = {
    .name = "i2c bus",
    .usesDeviceFiles = false,
    .regRead = [](uint32_t, uint32_t, uint32_t, uint32_t* value) {
        *value = 0;
        return static_cast<int32_t>(ApiSuccess);
    },
    .regWrite = [](uint32_t, uint32_t bar, uint32_t offset, uint32_t value) {
        char text[40];
        if (bar == 1 && offset == 80) {
            bus.close();
            bus.code = value;
            std::snprintf(text, sizeof text, "bus %08X", value);
        } else {
            std::snprintf(text, sizeof text, "reg %u %u %08X", bar, offset, value);
        }
        bus.transcript.push_back(text);
        return static_cast<int32_t>(ApiSuccess);
    },
    .i2cReadByteNoStartStop = [](uint32_t h, uint8_t* byte) { return bus.read("RP", h, byte, true); },
    .i2cReadByteNoStartNoStop = [](uint32_t h, uint8_t* byte) { return bus.read("RN", h, byte, false); },
    .i2cWriteByteStartNoStop = [](uint32_t h, uint8_t byte) { return bus.write("WS", h, byte, true, false); },
    .i2cWriteByteNoStartStop = [](uint32_t h, uint8_t byte) { return bus.write("WP", h, byte, false, true); },
    .i2cWriteByteNoStartNoStop = [](uint32_t h, uint8_t byte) { return bus.write("WN", h, byte, false, false); },
};

} // namespace i2c_bus

// Installs the bus as the back end of the simulation flag and switches
// simulation on for its lifetime; the bus starts empty.
class I2CBusBackend : public SimulationBackendScope {
public:
    I2CBusBackend() : SimulationBackendScope(Reset()) {}

    static i2c_bus::Bus& Bus() { return i2c_bus::bus; }
    // The transcript with an open transaction closed.
    static const std::vector<std::string>& Transcript()
    {
        i2c_bus::bus.close();
        return i2c_bus::bus.transcript;
    }

private:
    static const DevBackend* Reset()
    {
        i2c_bus::bus = i2c_bus::Bus{};
        return &i2c_bus::kTable;
    }
};
