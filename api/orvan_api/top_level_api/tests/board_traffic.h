#pragma once
// Unit-test support for the bring-up: the simulator's back end with its
// register writes, I2C transactions and CAN/UART back-end set-ups written
// down in one transcript, and a clock whose pauses take no real time and are
// written down in the same transcript.
//
// Transcript entries:
//   "bus 04000000"       the I2C bus selection (BAR 1, offset 80)
//   "reg 140 00100000"   another BAR 1 register write: offset, value (hex)
//   "read 7C"            a BAR 1 register read other than offset 80
//   "W 70 03 00"         an I2C write transaction: address byte, then each byte
//   "R 41 ?? ??"         an I2C read transaction, one "??" per byte read
//   "can 2", "uart"      the CAN back end set up for 2 channels, the UART back end
//   "tx 24"              a byte written to the UART (hex)
//   "wait 75"            a pause of the bring-up clock or the acquisition clock

#include "../../tests/unit_support/backend_scope.h"
#include "AcqStartStop.h"
#include "BoardInit.h"
#include "orvan_dev_backend.h"
#include "orvan_dev_sim.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace board_traffic {

struct Traffic {
    std::mutex mutex;
    std::vector<std::string> transcript;
    std::map<uint32_t, std::string> open;   // the open transaction of each handle
    // A register access at this BAR 1 offset answers failure.
    uint32_t failReadAt = ~0u;
    uint32_t failWriteAt = ~0u;
    // An I2C start with this address byte is not acknowledged.
    int failAddressByte = -1;
    // Fake time in ms, and the times at which BAR 1 offset 0x140 was written.
    uint64_t nowMs = 0;
    std::vector<uint64_t> refPwmWrites;
};

inline Traffic traffic;
inline DevBackend table;

inline void Push(std::string entry) { traffic.transcript.push_back(std::move(entry)); }

inline void Close(uint32_t handle)
{
    auto it = traffic.open.find(handle);
    if (it == traffic.open.end())
        return;
    Push(it->second);
    traffic.open.erase(it);
}

inline void Byte(uint32_t handle, uint8_t byte, bool start, bool stop)
{
    std::lock_guard<std::mutex> lock(traffic.mutex);
    char text[8];
    if (start) {
        Close(handle);
        std::snprintf(text, sizeof text, "%02X", byte);
        traffic.open[handle] = std::string((byte & 1) ? "R " : "W ") + text;
    } else {
        std::snprintf(text, sizeof text, " %02X", byte);
        traffic.open[handle] += text;
    }
    if (stop)
        Close(handle);
}

inline void ReadByte(uint32_t handle, bool stop)
{
    std::lock_guard<std::mutex> lock(traffic.mutex);
    traffic.open[handle] += " ??";
    if (stop)
        Close(handle);
}

inline const DevBackend& Sim() { return orvan_api_sim::SimulatorBackend(); }

inline const DevBackend* Install()
{
    traffic.transcript.clear();
    traffic.open.clear();
    traffic.failReadAt = traffic.failWriteAt = ~0u;
    traffic.failAddressByte = -1;
    traffic.nowMs = 0;
    traffic.refPwmWrites.clear();
    table = Sim();
    table.regRead = [](uint32_t h, uint32_t bar, uint32_t offset, uint32_t* value) {
        if (bar == 1 && offset != 80) {
            std::lock_guard<std::mutex> lock(traffic.mutex);
            char text[24];
            std::snprintf(text, sizeof text, "read %X", offset);
            Push(text);
            if (offset == traffic.failReadAt)
                return static_cast<int32_t>(ApiFailed);
        }
        return Sim().regRead(h, bar, offset, value);
    };
    table.regWrite = [](uint32_t h, uint32_t bar, uint32_t offset, uint32_t value) {
        {
            std::lock_guard<std::mutex> lock(traffic.mutex);
            char text[40];
            if (bar == 1 && offset == 80) {
                Close(h);
                std::snprintf(text, sizeof text, "bus %08X", value);
            } else {
                std::snprintf(text, sizeof text, "reg %X %08X", offset, value);
            }
            Push(text);
            if (bar == 1 && offset == 0x140)
                traffic.refPwmWrites.push_back(traffic.nowMs);
            if (bar == 1 && offset == traffic.failWriteAt)
                return static_cast<int32_t>(ApiFailed);
        }
        return Sim().regWrite(h, bar, offset, value);
    };
    table.i2cWriteByteStartNoStop = [](uint32_t h, uint8_t byte) {
        Byte(h, byte, true, false);
        if (byte == traffic.failAddressByte)
            return static_cast<int32_t>(ApiFailed);
        return Sim().i2cWriteByteStartNoStop(h, byte);
    };
    table.i2cWriteByteNoStartNoStop = [](uint32_t h, uint8_t byte) {
        Byte(h, byte, false, false);
        return Sim().i2cWriteByteNoStartNoStop(h, byte);
    };
    table.i2cWriteByteNoStartStop = [](uint32_t h, uint8_t byte) {
        Byte(h, byte, false, true);
        return Sim().i2cWriteByteNoStartStop(h, byte);
    };
    table.i2cReadByteNoStartNoStop = [](uint32_t h, uint8_t* byte) {
        ReadByte(h, false);
        return Sim().i2cReadByteNoStartNoStop(h, byte);
    };
    table.i2cReadByteNoStartStop = [](uint32_t h, uint8_t* byte) {
        ReadByte(h, true);
        return Sim().i2cReadByteNoStartStop(h, byte);
    };
    table.asyncSetBackendCan = [](uint32_t h, uint32_t channel, uint32_t argument) {
        {
            std::lock_guard<std::mutex> lock(traffic.mutex);
            Push("can " + std::to_string(argument));
        }
        return Sim().asyncSetBackendCan(h, channel, argument);
    };
    table.uartWriteByte = [](uint32_t h, uint32_t channel, uint32_t byte) {
        {
            std::lock_guard<std::mutex> lock(traffic.mutex);
            char text[16];
            std::snprintf(text, sizeof text, "tx %02X", byte & 0xFFu);
            Push(text);
        }
        return Sim().uartWriteByte(h, channel, byte);
    };
    table.asyncSetBackendUart = [](uint32_t h, uint32_t channel) {
        {
            std::lock_guard<std::mutex> lock(traffic.mutex);
            Push("uart");
        }
        return Sim().asyncSetBackendUart(h, channel);
    };
    return &table;
}

// Pauses advance the fake time and are written down; a pause also gives
// the other threads a real millisecond, so that threads brought up at once
// do overlap where nothing keeps them apart.
class FakeClock : public IfBoardInitClock {
public:
    void SleepMs(uint32_t ms) override
    {
        {
            std::lock_guard<std::mutex> lock(traffic.mutex);
            traffic.nowMs += ms;
            Push("wait " + std::to_string(ms));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// The acquisition's clock on the same fake time and transcript.
class FakeAcqClock : public IfAcqClock {
public:
    void SleepMs(uint32_t ms) override
    {
        std::lock_guard<std::mutex> lock(traffic.mutex);
        traffic.nowMs += ms;
        Push("wait " + std::to_string(ms));
    }
    uint64_t NowMs() override
    {
        std::lock_guard<std::mutex> lock(traffic.mutex);
        return traffic.nowMs;
    }
};

} // namespace board_traffic

// Installs the recording back end and the fake clock for its lifetime.
class BoardTraffic : public SimulationBackendScope {
public:
    BoardTraffic() : SimulationBackendScope(board_traffic::Install())
    {
        SetBoardInitClock(std::make_shared<board_traffic::FakeClock>());
        SetAcqClock(std::make_shared<board_traffic::FakeAcqClock>());
    }
    ~BoardTraffic()
    {
        SetAcqClock(nullptr);
        SetBoardInitClock(nullptr);
    }

    static std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(board_traffic::traffic.mutex);
        for (auto it = board_traffic::traffic.open.begin(); it != board_traffic::traffic.open.end();)
            board_traffic::Push((it++)->second);
        board_traffic::traffic.open.clear();
        std::vector<std::string> out;
        out.swap(board_traffic::traffic.transcript);
        return out;
    }
    static board_traffic::Traffic& State() { return board_traffic::traffic; }
};
