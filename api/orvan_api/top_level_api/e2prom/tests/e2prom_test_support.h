#pragma once
// Test support of the EEPROM classes: a clock whose time moves only by its
// pauses and a fixed step per reading, and a back end that passes the I2C
// bytes on to the simulator while writing them down (or answering a busy
// chip for the address byte after each page).

#include "../../../tests/unit_support/backend_scope.h"
#include "../../../tests/unit_support/simulated_boards.h"

#include "E2PromAccess.h"
#include "orvan_dev_backend.h"

#include <string>
#include <vector>

namespace e2prom_test {

class FakeClock : public IfE2PromClock {
public:
    void SleepMs(uint32_t ms) override
    {
        now += uint64_t{ms} * 1'000'000;
        ++sleeps;
    }
    uint64_t SteadyNs() override { return now += 100'000; }

    uint64_t now = 0;
    int sleeps = 0;
};

struct Transfer {
    std::string kind;  // "WS", "WN", "WP", "RN", "RP"
    uint8_t byte = 0;
};

struct Tap {
    std::vector<Transfer> transfers;
    // After a write with stop, the address byte of the next start is not
    // acknowledged while this is set.
    bool busyAfterPage = false;
    bool pageWritten = false;
    const DevBackend* next = nullptr;
};

inline Tap tap;

inline int32_t Note(const char* kind, uint8_t byte, int32_t status)
{
    tap.transfers.push_back({kind, byte});
    return status;
}

inline const DevBackend& TapTable()
{
    static DevBackend table;
    table = *tap.next;
    table.name = "eeprom tap";
    table.i2cWriteByteStartNoStop = [](uint32_t h, uint8_t b) {
        if (tap.busyAfterPage && tap.pageWritten)
            return Note("WS", b, 790);
        return Note("WS", b, tap.next->i2cWriteByteStartNoStop(h, b));
    };
    table.i2cWriteByteNoStartNoStop = [](uint32_t h, uint8_t b) {
        return Note("WN", b, tap.next->i2cWriteByteNoStartNoStop(h, b));
    };
    table.i2cWriteByteNoStartStop = [](uint32_t h, uint8_t b) {
        tap.pageWritten = true;
        return Note("WP", b, tap.next->i2cWriteByteNoStartStop(h, b));
    };
    table.i2cReadByteNoStartNoStop = [](uint32_t h, uint8_t* b) {
        const int32_t rc = tap.next->i2cReadByteNoStartNoStop(h, b);
        return Note("RN", *b, rc);
    };
    table.i2cReadByteNoStartStop = [](uint32_t h, uint8_t* b) {
        const int32_t rc = tap.next->i2cReadByteNoStartStop(h, b);
        return Note("RP", *b, rc);
    };
    return table;
}

// Simulated boards whose I2C bytes pass through the tap, and a fake clock
// for every accessor made meanwhile.
class TappedBoardsTest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        SimulatedBoardsTest::SetUp();
        tap = Tap{};
        tap.next = DevSimulationBackend();
        m_scope = std::make_unique<SimulationBackendScope>(&TapTable());
        clock = std::make_shared<FakeClock>();
        SetDefaultE2PromClock(clock);
    }
    void TearDown() override
    {
        SetDefaultE2PromClock(nullptr);
        m_scope.reset();
        SimulatedBoardsTest::TearDown();
    }

    std::shared_ptr<FakeClock> clock;

private:
    std::unique_ptr<SimulationBackendScope> m_scope;
};

} // namespace e2prom_test
