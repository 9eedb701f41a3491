#pragma once
// Byte access to a board's serial EEPROM over one of its I2C buses.

#include "E2PromHeader.h"

#include <cstdint>
#include <memory>

// The pauses and the steady clock of the EEPROM write cycle. Tests put in
// a clock of their own so that page writes take no real time.
class IfE2PromClock {
public:
    virtual ~IfE2PromClock() = default;
    virtual void SleepMs(uint32_t ms) = 0;
    // A pause the board's hardware needs: the system's clock hands it to the
    // board (a simulated board's passes on the simulator's clock).
    virtual void SettleMs(int board, uint32_t ms) { (void)board, SleepMs(ms); }
    // Nanoseconds of a monotonic clock.
    virtual uint64_t SteadyNs() = 0;
};

// The clock new accessors take: the system's, or one a test installed.
std::shared_ptr<IfE2PromClock> DefaultE2PromClock();
// Installs the clock of accessors made from now on; null puts the system's back.
void SetDefaultE2PromClock(std::shared_ptr<IfE2PromClock> clock);

class IfE2PromAccess {
public:
    virtual ~IfE2PromAccess() = default;
    virtual bool Init(uint32_t board, uint32_t deviceAddress, uint32_t clockSource, uint32_t size) = 0;
    virtual bool Read(const E2PromBuffer& buffer, uint32_t offset, uint32_t len_to_read, uint32_t* len_read) = 0;
    virtual bool Write(const E2PromBuffer& buffer, uint32_t offset, uint32_t len_to_write,
                       uint32_t* len_written) = 0;
    virtual bool HasSize() const = 0;
    virtual uint32_t GetSize() const = 0;
    virtual uint32_t GetRetryCount() const = 0;
};

// A 24LCxx EEPROM: two address bytes, 32-byte write pages, a write cycle
// after every page that the chip signals by not acknowledging its address.
class E2PromAccess_24LCXX : public IfE2PromAccess {
public:
    static constexpr uint32_t kPageSize = 32;
    static constexpr int kAttempts = 6;
    static constexpr uint32_t kPagePauseMs = 10;
    static constexpr uint64_t kAckPollNs = 10'000'000;
    static constexpr uint32_t kAddressLimit = 65536;

    E2PromAccess_24LCXX() : m_clock(DefaultE2PromClock()) {}
    void SetClock(std::shared_ptr<IfE2PromClock> clock) { m_clock = std::move(clock); }

    // False for a board number not below the detected boards (except the
    // virtual board 128) or a device address outside 0x50..0x58.
    bool Init(uint32_t board, uint32_t deviceAddress, uint32_t clockSource, uint32_t size) override;
    bool Read(const E2PromBuffer& buffer, uint32_t offset, uint32_t len_to_read, uint32_t* len_read) override;
    bool Write(const E2PromBuffer& buffer, uint32_t offset, uint32_t len_to_write, uint32_t* len_written) override;
    bool HasSize() const override { return m_size != 0; }
    uint32_t GetSize() const override { return m_size; }
    uint32_t GetRetryCount() const override { return m_retryCount; }

private:
    bool CheckRange(const char* function, const E2PromBuffer& buffer, uint32_t offset, uint32_t length) const;
    int32_t ReadAttempt(const E2PromBuffer& buffer, uint32_t offset, uint32_t length, uint32_t& count);
    int32_t WriteAttempt(const E2PromBuffer& buffer, uint32_t offset, uint32_t length, uint32_t& count);
    // Runs an attempt up to kAttempts times, counting the retries and
    // logging each failure: true with the count of the attempt that
    // succeeded, false after the last failure was logged once more.
    template <class Attempt>
    bool Retry(const char* function, uint32_t* done, Attempt attempt);
    int32_t AddressPhase(uint32_t address, bool pollBusy);

    std::shared_ptr<IfE2PromClock> m_clock;
    bool m_initialised = false;
    uint32_t m_board = 0;
    uint32_t m_deviceAddress = 0;
    uint32_t m_clockSource = 0;
    uint32_t m_size = 0;
    uint32_t m_retryCount = 0;
};
