/*
 * Reads and writes a 24LCxx EEPROM over a board's I2C bus. Init must succeed first, as it records
 * the board, chip address, clock source and size the transfers work with. Read and Write check the
 * range and pass a single attempt to Retry, which repeats it from its first byte until it succeeds
 * or the attempts run out. An attempt selects the clock source, sends the memory address and moves
 * the bytes; writes go page by page with a wait after each. Waits and timeouts go through an
 * exchangeable clock object.
 */
#include "E2PromAccess.h"

#include "ApiErrorCodes.h"
#include "I2C_SPI.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "source_tag.h"
#include "uni_threadpool.h"

#include <chrono>
#include <mutex>

ORVAN_SOURCE_TAG();

namespace {

// The device status of a byte the addressed chip did not acknowledge.
constexpr int32_t kApiI2CNoAckSeen = 790;

class SystemClock : public IfE2PromClock {
public:
    void SleepMs(uint32_t ms) override { uni::SleepMs(ms); }
    void SettleMs(int board, uint32_t ms) override { BoardSettle(board, ms); }
    // The steady clock does not jump when the system time is set, so the acknowledge poll in
    // AddressPhase keeps its time limit.
    uint64_t SteadyNs() override
    {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
};

// Guards g_clock, which is null until the first request and again after a null is set.
std::mutex g_clockLock;
std::shared_ptr<IfE2PromClock> g_clock;

// Negative codes are logged as warnings, positive ones as errors, and 0 not at all.
void LogCode(const char* function, int32_t code)
{
    if (code != 0)
        ORVAN_LOG_ONCE(code < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, function, "", ErrorConstantToString(code));
}

// Looked up anew for each attempt instead of being kept from Init, so a retry uses the handle the
// board has at that moment.
uint32_t Handle(uint32_t board) { return BoardProps[board].handle; }

} // namespace

// Creates the system clock on first demand. Callers share ownership, so a clock already handed out
// stays alive after another one is set.
std::shared_ptr<IfE2PromClock> DefaultE2PromClock()
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    if (!g_clock)
        g_clock = std::make_shared<SystemClock>();
    return g_clock;
}

// A null clock makes the next DefaultE2PromClock call create the system clock again.
void SetDefaultE2PromClock(std::shared_ptr<IfE2PromClock> clock)
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_clock = std::move(clock);
}

// Accepts a detected board or the virtual one. BoardCount is tested for being positive first,
// because a negative count cast to unsigned would let almost any board number through. A refused
// call changes none of the settings.
bool E2PromAccess_24LCXX::Init(uint32_t board, uint32_t deviceAddress, uint32_t clockSource, uint32_t size)
{
    const bool detected = BoardCount > 0 && board < static_cast<uint32_t>(BoardCount);
    if (!detected && board != static_cast<uint32_t>(kVirtualBoard))
        return false;
    if (deviceAddress < 0x50 || deviceAddress > 0x58)
        return false;
    m_board = board;
    m_deviceAddress = deviceAddress;
    m_clockSource = clockSource;
    m_size = size;
    m_retryCount = 0;
    m_initialised = true;
    return true;
}

// Offset 0xFFFFFFF0 with length 0x20 ends at 0x100000010 and is refused; in 32 bits it would wrap
// to 0x10 and pass. Without a known size, only kAddressLimit bounds the end. A null buffer is
// accepted for length 0.
bool E2PromAccess_24LCXX::CheckRange(const char* function, const E2PromBuffer& buffer, uint32_t offset,
                                     uint32_t length) const
{
    // In 64 bits: offset + length must not wrap.
    const uint64_t end = uint64_t{offset} + length;
    if (HasSize() && end > m_size) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", ErrorConstantToString(ERR_INTERNAL_ERROR));
        return false;
    }
    if (end >= kAddressLimit)
        return false;
    // The buffer must hold what is transferred.
    return length == 0 || (buffer && buffer->Size() >= length);
}

template <class Attempt>
bool E2PromAccess_24LCXX::Retry(const char* function, uint32_t* done, Attempt attempt)
{
    // Counts the failed attempts of this call only: two failures followed by a success leave 2,
    // and a call that fails altogether leaves kAttempts. Callers that want a total must add it up
    // after each transfer.
    m_retryCount = 0;
    int32_t last = ERR_NONE;
    for (int tried = 0; tried < kAttempts; ++tried) {
        uint32_t count = 0;
        last = attempt(count);
        if (last == ERR_NONE) {
            *done = count;
            return true;
        }
        LogCode(function, last);
        ++m_retryCount;
    }
    LogCode(function, last);
    return false;
}

// A random read: the chip's write address, two memory address bytes with the high one first, then
// a repeated start with the read address. For chip address 0x50 and offset 0x0120 the bytes are
// 0xA0, 0x01, 0x20 and 0xA1.
int32_t E2PromAccess_24LCXX::ReadAttempt(const E2PromBuffer& buffer, uint32_t offset, uint32_t length,
                                         uint32_t& count)
{
    count = 0;
    // Selected in every attempt, so a retry also works when the channel's clock source was changed
    // in between.
    const int32_t bus = I2C_SetChnClkSource(static_cast<int>(m_board), m_clockSource);
    if (bus != ERR_NONE)
        return bus;
    const uint32_t handle = Handle(m_board);
    const uint8_t address = static_cast<uint8_t>(m_deviceAddress * 2);
    I2CStep steps[] = {{I2CStepKind::WriteStart, address},
                       {I2CStepKind::Write, static_cast<uint8_t>(offset >> 8)},
                       {I2CStepKind::Write, static_cast<uint8_t>(offset)},
                       {I2CStepKind::WriteStart, static_cast<uint8_t>(address + 1)}};
    uint32_t addressed = 0;
    if (DevTransferI2C(handle, steps, 4, &addressed) != ApiSuccess)
        return ERROR_E2PROM_I2C_ERROR;
    // One read per byte, the last with the stop; through the driver host
    // they travel in runs.
    if (length && DevReadBytesI2C(handle, buffer->Data(), length, true, &count) != ApiSuccess)
        return ERROR_E2PROM_I2C_ERROR;
    return ERR_NONE;
}

bool E2PromAccess_24LCXX::Read(const E2PromBuffer& buffer, uint32_t offset, uint32_t len_to_read, uint32_t* len_read)
{
    static const char* const kFunction = "E2PromAccess_24LCXX::Read";
    if (!m_initialised || !len_read || !CheckRange(kFunction, buffer, offset, len_to_read))
        return false;
    if (Retry(kFunction, len_read, [&](uint32_t& count) { return ReadAttempt(buffer, offset, len_to_read, count); }))
        return true;
    // A failed attempt may have filled part of the buffer; clearing it keeps those bytes from
    // being taken for content. The buffer can be null here, as CheckRange allows that for length
    // 0.
    if (buffer)
        buffer->Clear();
    *len_read = 0;
    return false;
}

// Starts a write transaction and leaves it open for the data bytes. With pollBusy a missing
// acknowledge is retried for up to kAckPollNs; without it the first one is an error, so an absent
// chip fails at once. Any other bad status ends the poll immediately.
int32_t E2PromAccess_24LCXX::AddressPhase(uint32_t address, bool pollBusy)
{
    const uint32_t handle = Handle(m_board);
    const uint8_t device = static_cast<uint8_t>(m_deviceAddress * 2);
    const uint64_t start = m_clock->SteadyNs();
    int32_t status = DevWriteByteI2C(handle, device, true, false);
    // After a page the chip ignores its address until the write cycle ends.
    while (status == kApiI2CNoAckSeen && pollBusy && m_clock->SteadyNs() - start < kAckPollNs)
        status = DevWriteByteI2C(handle, device, true, false);
    if (status != ApiSuccess)
        return ERROR_E2PROM_I2C_ERROR;
    if (DevWriteByteI2C(handle, static_cast<uint8_t>(address >> 8), false, false) != ApiSuccess ||
        DevWriteByteI2C(handle, static_cast<uint8_t>(address), false, false) != ApiSuccess)
        return ERROR_E2PROM_I2C_ERROR;
    return ERR_NONE;
}

// The chip wraps around inside a page when a write runs past its end, so each page gets its own
// address phase and stop. Were kPageSize 32, 40 bytes at offset 30 would go out as 2, 32 and 6
// bytes.
int32_t E2PromAccess_24LCXX::WriteAttempt(const E2PromBuffer& buffer, uint32_t offset, uint32_t length,
                                          uint32_t& count)
{
    count = 0;
    const int32_t bus = I2C_SetChnClkSource(static_cast<int>(m_board), m_clockSource);
    if (bus != ERR_NONE)
        return bus;
    const uint32_t handle = Handle(m_board);
    const uint8_t* data = length ? buffer->Data() : nullptr;
    bool pageWritten = false;
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t address = offset + i;
        if (i == 0 || address % kPageSize == 0) {
            const int32_t rc = AddressPhase(address, pageWritten);
            pageWritten = false;
            if (rc != ERR_NONE)
                return rc;
        }
        // The stop after a page's last byte, or after the last byte of all, starts the chip's
        // internal write cycle. Without it the bytes sent would not be stored.
        const bool endOfPage = i + 1 == length || address % kPageSize == kPageSize - 1;
        if (DevWriteByteI2C(handle, data[i], false, endOfPage) != ApiSuccess)
            return ERROR_E2PROM_I2C_ERROR;
        if (endOfPage) {
            // The pause covers the write cycle in the normal case; pageWritten lets the next
            // address phase poll if the chip is still busy.
            m_clock->SettleMs(static_cast<int>(m_board), kPagePauseMs);
            pageWritten = true;
        }
        ++count;
    }
    return ERR_NONE;
}

bool E2PromAccess_24LCXX::Write(const E2PromBuffer& buffer, uint32_t offset, uint32_t len_to_write,
                                uint32_t* len_written)
{
    static const char* const kFunction = "E2PromAccess_24LCXX::Write";
    if (!m_initialised || !len_written || !CheckRange(kFunction, buffer, offset, len_to_write))
        return false;
    // A retry writes the whole range again from offset. After a final failure part of the range
    // may already hold new data, although the reported length is 0.
    if (Retry(kFunction, len_written,
              [&](uint32_t& count) { return WriteAttempt(buffer, offset, len_to_write, count); }))
        return true;
    *len_written = 0;
    return false;
}
