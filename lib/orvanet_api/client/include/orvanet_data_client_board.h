#pragma once
// The stream buffers of one board of a remote system: three rings, DATA
// (raw scans), CAN (32-byte raw CAN frame records) and UART (8-byte raw
// UART records), which the data client node's thread fills from the data
// connection and the data client reads and frees. The board also counts
// the scans it received, keeps a fit of the server's sample count over
// the local elapsed ticks, and remembers the overflows the server
// reported.
//
// Threads: one writer (the node thread: put*, reportServerOverflow,
// addTimePoint) and the control and reading side on other threads. Each
// stream has its own lock; the running flags are atomics.
//
// Lent storage: readPosition, dataStart, dataEnd, readCan and readUart
// hand out pointers into the ring storage, which the caller reads in place
// and hands back with freeData, freeCan or freeUart. A lent pointer stays
// valid until the matching free, the channel's close, or a DATA
// configuration with another ring size, whichever comes first (the lent
// frames of the device API follow the same rule).
//
// After the first overflow of a stream (local or reported by the server)
// every further block of that stream is dropped until the stream is reset
// (start for DATA, a start of the stopped channel for CAN and UART, or a
// DATA configuration with another ring size).

#include "uni_clock_fit.h"
#include "uni_ring_buffer.h"

#include "vtpxi_api.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace orvanet_api {

class ORVANetDataClientBoard {
public:
    static constexpr uint32_t kCanRecordSize = sizeof(BOARD_CAN_RAW_FRAME);
    static constexpr uint32_t kUartRecordSize = sizeof(UartRawFrame);
    static constexpr uint64_t kCanRingSize = 0x100000;
    static constexpr uint64_t kUartRingSize = 0x200000;
    static constexpr int32_t kClockFitWindow = 20;

    ORVANetDataClientBoard() : m_clockFit(kClockFitWindow) {}
    ORVANetDataClientBoard(const ORVANetDataClientBoard&) = delete;
    ORVANetDataClientBoard& operator=(const ORVANetDataClientBoard&) = delete;

    // Writing side. Each appends its text for the node's log line to log
    // and answers false only when the block overflowed the ring now.
    //
    // DATA: dropped while stopped, after an overflow or without a scan
    // size; else the scan count grows by length / scan size and the block
    // goes into the ring.
    bool putData(const uint8_t* payload, uint32_t length, uint32_t counter, std::string& log);

    // A DATA block received straight into the ring: reserve the free bytes
    // at the write position, write the payload there under the lock
    // (withReservation), then commit, which counts and stores it as putData
    // would. Nothing shows to the reading side before the commit.
    struct Reservation {
        uint8_t* first = nullptr; // the free bytes up to the end of the storage
        uint32_t firstLength = 0;
        uint8_t* second = nullptr; // and on from its start
        uint32_t secondLength = 0;
        uint64_t generation = 0;
    };
    // True with the spans of length free bytes when putData would store a
    // block of that length whole now; false when it would drop it or the
    // block would overflow the ring (the caller then uses putData).
    bool reserveData(uint32_t length, Reservation& reservation);
    // Runs write under the DATA lock when the reservation still holds (the
    // ring was not reset, resized or released since): its result, or false
    // without calling it.
    template <typename Write>
    bool withReservation(const Reservation& reservation, Write&& write)
    {
        const std::lock_guard<std::mutex> lock(m_dataLock);
        if (reservation.generation != m_dataGeneration)
            return false;
        write();
        return true;
    }
    // Stores the reserved block written in full: as putData of the same
    // block (dropped while stopped, after an overflow or without a scan
    // size; the same line text). False when the reservation no longer holds
    // (the block is then dropped, as a block that came during a reset).
    bool commitData(const Reservation& reservation, uint32_t length, uint32_t counter, std::string& log);
    // CAN: dropped while CAN is not started or after an overflow; adds
    // nothing to the line.
    bool putCan(const uint8_t* payload, uint32_t length, uint32_t counter, std::string& log);
    // UART: dropped while UART is not started or after an overflow.
    bool putUart(const uint8_t* payload, uint32_t length, uint32_t counter, std::string& log);
    // Status codes 2 (DATA), 3 (CAN) and 4 (UART) mark the server's
    // overflow of that stream; other codes do nothing.
    void reportServerOverflow(uint32_t code, std::string& log);
    // A point of the fit: the server's sample count at the elapsed ticks.
    void addTimePoint(int64_t sampleCount, uint64_t elapsed);
    uint64_t sampleCount() const;

    // Control side. The first value and the block size are not used here.
    // The same ring size keeps the ring's contents; another one gives an
    // empty ring of that size and clears the server's DATA overflow (0),
    // or keeps the old ring when the storage cannot be had (700006). Both
    // reset the scan count and the fit.
    int configureData(int32_t firstValue, uint32_t scanSize, uint64_t ringSize, int32_t blockSize);
    // Resets all three streams and accepts DATA blocks.
    void start();
    // Drops DATA blocks from now on; the contents stay.
    void stop();
    // Gives the ring its storage (1 MiB CAN, 2 MiB UART); contents and
    // flags stay when it has it already.
    void openCan();
    // Releases the storage.
    void closeCan();
    // A start of the stopped channel resets its ring and the server's
    // overflow; a start of a running one keeps them.
    void startCan();
    void stopCan();
    void openUart();
    void closeUart();
    void startUart();
    void stopUart();
    bool isDataRunning() const { return m_dataRunning.load(); }
    bool isCanRunning() const { return m_can.running.load(); }
    bool isUartRunning() const { return m_uart.running.load(); }

    // Reading side. Whole scans stored; 1794 (with the count) while the
    // ring or the server overflowed; 0 and a count of 0 without a scan
    // size.
    int availableScans(uint64_t& count);
    // Addresses of the read position and of the storage's start and end.
    int readPosition(uint64_t& address);
    int dataStart(uint64_t& address);
    int dataEnd(uint64_t& address);
    // Consumes n scans.
    int freeData(uint64_t scans);
    // The fitted server sample count at the elapsed ticks.
    int samplePosition(uint64_t elapsed, int64_t& position) const;
    // The stored whole records from the read position: count is set to
    // their number when it is 0 or larger (else it stays); without wrap
    // only those before the end of the storage. With none stored: count
    // 0, and 1794 when the ring or the server overflowed. 1030 (UART 1034)
    // while the channel is not started, the outputs unset.
    int readCan(uint32_t& count, uint8_t*& readPointer, uint8_t*& storageBegin, uint8_t*& storageEnd, bool wrap);
    int freeCan(uint32_t frames);
    int readUart(uint32_t& count, uint8_t*& readPointer, uint8_t*& storageBegin, uint8_t*& storageEnd, bool wrap);
    int freeUart(uint32_t records);

private:
    struct Stream {
        std::mutex lock;
        uni::RingBuffer ring;
        std::atomic<bool> running{false};
        std::atomic<bool> serverOverflow{false};
    };

    // With the stream's lock held: stores what fits of the block, appends
    // "  free:" and the free count, and sets the overflow when it did not
    // all fit. True without an overflow.
    static bool writeStream(uni::RingBuffer& ring, const uint8_t* payload, uint32_t length, std::string& log);
    static void appendCounter(std::string& log, const char* stream, uint32_t counter);
    static void appendFree(std::string& log, const uni::RingBuffer& ring);
    // With the DATA lock held: whether a DATA block is stored now, and
    // then its count and line text.
    bool acceptsData() const;
    void countData(uint32_t length, uint32_t counter, std::string& log);
    // With the stream's lock held.
    void resetData();
    static void resetRecords(Stream& stream);
    static void openRecords(Stream& stream, uint64_t size);
    static void startRecords(Stream& stream);
    static int readRecords(Stream& stream, uint32_t recordSize, int notStarted, uint32_t& count,
                           uint8_t*& readPointer, uint8_t*& storageBegin, uint8_t*& storageEnd, bool wrap);
    static int freeRecords(Stream& stream, uint32_t recordSize, int notStarted, uint32_t records);

    std::atomic<bool> m_dataRunning{false};
    std::atomic<bool> m_dataStopped{false};
    // Guarded by m_dataLock with the DATA ring.
    mutable std::mutex m_dataLock;
    uint32_t m_scanSize = 0;
    uint64_t m_sampleCount = 0;
    uint64_t m_dataRingSize = 0;
    uni::RingBuffer m_dataRing;
    // Grows with every reset, resize and release of the DATA ring, so that
    // a reservation made before one is not written or committed.
    uint64_t m_dataGeneration = 0;
    uni::ClockFit m_clockFit;
    std::atomic<bool> m_serverDataOverflow{false};

    Stream m_can;
    Stream m_uart;
};

} // namespace orvanet_api
