/*
 * Keeps what one board streams in three rings, one each for DATA, CAN and UART, and hands the
 * content to a reader in place, as pointers into the ring storage. The receiving side either
 * copies a whole block in, or for DATA reserves free space, fills it from outside and commits it.
 * Each ring has its own lock, which also covers its counters, while the running and stopped flags
 * are atomics tested before a lock is taken. The reader asks what is available, reads at the
 * address given and then frees it. A start empties all three rings, and a generation number tells
 * a pending reservation that its ring was reset.
 */
#include "orvanet_data_client_board.h"

#include "uni_osal_result.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace orvanet_api {

namespace {

using Guard = std::lock_guard<std::mutex>;

} // namespace

// Stores as much of the payload as fits and returns false if some was cut off. The caller holds
// the ring's lock and has made sure that the ring is not already in overflow. With 50 bytes free,
// 10 of them before the storage end, a payload of 30 goes in as 10 and 20; one of 60 stores 50 and
// marks the overflow.
bool ORVANetDataClientBoard::writeStream(uni::RingBuffer& ring, const uint8_t* payload, uint32_t length,
                                         std::string& log)
{
    uint64_t count = length;
    const bool overflow = count > ring.freeCount();
    if (overflow)
        count = ring.freeCount();
    // The free bytes run from the write position to the end of the storage
    // and on from its start.
    const uint64_t toEnd = std::min<uint64_t>(count, static_cast<uint64_t>(ring.storageEnd() - ring.writePointer()));
    if (toEnd > 0) {
        std::memcpy(ring.writePointer(), payload, toEnd);
        ring.produce(toEnd);
    }
    // The first produce has moved the write position to the end of the storage, so writePointer()
    // now gives its start.
    if (count > toEnd) {
        std::memcpy(ring.writePointer(), payload + toEnd, count - toEnd);
        ring.produce(count - toEnd);
    }
    appendFree(log, ring);
    if (overflow)
        ring.produce(1); // beyond the free count: marks the overflow, the ring stays full
    return !overflow;
}

namespace {

// Appends the decimal digits of value without a temporary string: the
// node builds one line per packet.
void appendNumber(std::string& log, uint64_t value)
{
    // A 64-bit value has at most 20 decimal digits, so to_chars cannot run out of room here.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    log.append(digits, static_cast<size_t>(end - digits));
}

} // namespace

void ORVANetDataClientBoard::appendCounter(std::string& log, const char* stream, uint32_t counter)
{
    log += stream;
    log += "  pkt:";
    appendNumber(log, counter);
}

void ORVANetDataClientBoard::appendFree(std::string& log, const uni::RingBuffer& ring)
{
    log += "  free:";
    appendNumber(log, ring.freeCount());
}

// Needs m_dataLock held, since the ring and the scan size can change under it. The test for a scan
// size of 0 also protects the division in countData, so it has to come first.
bool ORVANetDataClientBoard::acceptsData() const
{
    return !m_dataStopped.load() && !m_dataRing.overflow() && m_scanSize != 0;
}

// Counts the scans of the whole block, including a part that the ring may have no room for. The
// division drops a remainder: 1000 bytes at 16 bytes a scan add 62.
void ORVANetDataClientBoard::countData(uint32_t length, uint32_t counter, std::string& log)
{
    m_sampleCount += length / m_scanSize;
    appendCounter(log, " DATA:", counter);
    log += " SMPL_CNT: ";
    appendNumber(log, m_sampleCount);
}

// Returns false only for the block that runs into the overflow. Blocks dropped after a stop or
// behind an earlier overflow return true, so the node sends one report per overflow and not one
// per block.
bool ORVANetDataClientBoard::putData(const uint8_t* payload, uint32_t length, uint32_t counter, std::string& log)
{
    // Spares the lock while stopped; acceptsData repeats the test under the lock, because a stop
    // may come in between.
    if (m_dataStopped.load())
        return true;
    const Guard lock(m_dataLock);
    if (!acceptsData())
        return true;
    countData(length, counter, log);
    return writeStream(m_dataRing, payload, length, log);
}

// Describes where the next length bytes would go without moving the write position, so the reader
// sees nothing of them until commitData. If the block does not fit whole, the answer is false and
// the caller has to take the putData way, which handles the overflow.
bool ORVANetDataClientBoard::reserveData(uint32_t length, Reservation& reservation)
{
    if (m_dataStopped.load())
        return false;
    const Guard lock(m_dataLock);
    if (!acceptsData() || length > m_dataRing.freeCount())
        return false;
    const auto toEnd = static_cast<uint64_t>(m_dataRing.storageEnd() - m_dataRing.writePointer());
    reservation.first = m_dataRing.writePointer();
    // With 10 bytes left before the storage end, a block of 30 gets a first span of 10 and a
    // second of 20 at the start. A block that fits before the end has a second length of 0.
    reservation.firstLength = static_cast<uint32_t>(std::min<uint64_t>(length, toEnd));
    reservation.second = m_dataRing.storageBegin();
    reservation.secondLength = length - reservation.firstLength;
    // Every reset of the DATA ring raises the generation, which makes this reservation stale.
    reservation.generation = m_dataGeneration;
    return true;
}

// Makes a filled reservation readable; length has to be the reserved one. False means that the
// ring was reset since, so the spans no longer belong to the write position. After a stop or an
// overflow the bytes are dropped with true.
bool ORVANetDataClientBoard::commitData(const Reservation& reservation, uint32_t length, uint32_t counter,
                                        std::string& log)
{
    const Guard lock(m_dataLock);
    if (reservation.generation != m_dataGeneration)
        return false;
    if (!acceptsData())
        return true;
    // The reader only frees bytes, so the reserved ones are still free.
    countData(length, counter, log);
    // The bytes are already in the storage, so moving the write position is all that is left to
    // do.
    m_dataRing.produce(length);
    appendFree(log, m_dataRing);
    return true;
}

bool ORVANetDataClientBoard::putCan(const uint8_t* payload, uint32_t length, uint32_t /*counter*/,
                                    std::string& /*log*/)
{
    // CAN blocks follow the CAN channel's own state, not the DATA stop, so
    // that frames of a running channel are kept after an acquisition stop.
    if (!m_can.running.load())
        return true;
    const Guard lock(m_can.lock);
    if (m_can.ring.overflow())
        return true;
    // writeStream appends the free count to a text; for CAN it goes to this throwaway string and
    // leaves the packet's line unchanged.
    std::string discarded;
    return writeStream(m_can.ring, payload, length, discarded);
}

bool ORVANetDataClientBoard::putUart(const uint8_t* payload, uint32_t length, uint32_t counter, std::string& log)
{
    if (!m_uart.running.load())
        return true;
    const Guard lock(m_uart.lock);
    if (m_uart.ring.overflow())
        return true;
    appendCounter(log, " UART:", counter);
    return writeStream(m_uart.ring, payload, length, log);
}

// Notes an overflow on the server's side, which loses data although the local ring may have room.
// The reader gets it as the same error as a local one, and the flag stays set until the stream is
// reset. Other codes change nothing.
void ORVANetDataClientBoard::reportServerOverflow(uint32_t code, std::string& log)
{
    switch (code) {
    case 2:
        m_serverDataOverflow.store(true);
        log += " DATA: server buffer overflow";
        break;
    case 3:
        m_can.serverOverflow.store(true);
        log += " CAN:  server buffer overflow";
        break;
    case 4:
        m_uart.serverOverflow.store(true);
        log += " UART: server buffer overflow";
        break;
    default:
        break;
    }
}

// Adds one pair of sample count and elapsed ticks to the clock fit, from which samplePosition
// estimates a position. Both methods need ticks counted from the same origin.
void ORVANetDataClientBoard::addTimePoint(int64_t sampleCount, uint64_t elapsed)
{
    const Guard lock(m_dataLock);
    m_clockFit.addSample(static_cast<double>(sampleCount), static_cast<double>(elapsed), 0.0);
}

uint64_t ORVANetDataClientBoard::sampleCount() const
{
    const Guard lock(m_dataLock);
    return m_sampleCount;
}

// Sets the scan size and, if the size differs, makes a new ring. With the same ring size the
// stored bytes stay, but the sample count and the clock fit start over. A scan size of 0 makes the
// board refuse DATA.
int ORVANetDataClientBoard::configureData(int32_t /*firstValue*/, uint32_t scanSize, uint64_t ringSize,
                                          int32_t /*blockSize*/)
{
    const Guard lock(m_dataLock);
    int result = 0;
    m_scanSize = scanSize;
    if (ringSize != m_dataRingSize) {
        if (m_dataRing.resize(ringSize)) {
            // Only a ring that was made takes the new size, so that asking
            // for the old one again does not leave a stale ring in place.
            m_dataRingSize = ringSize;
            m_dataRing.reset();
            // Without this, a block being received directly would be committed into the new ring,
            // at a place that was never filled.
            ++m_dataGeneration;
            m_serverDataOverflow.store(false);
        } else {
            result = uni::ERR_UNI_OSAL_EALLOC;
        }
    }
    m_sampleCount = 0;
    m_clockFit.reset();
    return result;
}

// The caller holds m_dataLock.
void ORVANetDataClientBoard::resetData()
{
    m_dataRing.reset();
    ++m_dataGeneration;
    m_serverDataOverflow.store(false);
    m_sampleCount = 0;
    m_clockFit.reset();
}

void ORVANetDataClientBoard::resetRecords(Stream& stream)
{
    stream.ring.reset();
    stream.serverOverflow.store(false);
}

// Drops what all three rings hold, also for a CAN or UART channel that is already running. The
// locks are taken one after the other, never nested.
void ORVANetDataClientBoard::start()
{
    {
        const Guard lock(m_dataLock);
        resetData();
    }
    {
        const Guard lock(m_can.lock);
        resetRecords(m_can);
    }
    {
        const Guard lock(m_uart.lock);
        resetRecords(m_uart);
    }
    const Guard lock(m_dataLock);
    m_dataRunning.store(true);
    // Cleared last, so that after a stop no block is stored before the rings are empty.
    m_dataStopped.store(false);
}

// Leaves the ring as it is, so the reader can still fetch what came before the stop.
void ORVANetDataClientBoard::stop()
{
    m_dataRunning.store(false);
    m_dataStopped.store(true);
}

// An open with the size already in place keeps the ring and its records.
void ORVANetDataClientBoard::openRecords(Stream& stream, uint64_t size)
{
    const Guard lock(stream.lock);
    if (stream.ring.size() != size)
        stream.ring.resize(size);
}

// Only a start from the stopped state drops old records; a repeated one keeps them. The reset
// comes before the flag, or it could throw away the first new records.
void ORVANetDataClientBoard::startRecords(Stream& stream)
{
    if (!stream.running.load()) {
        const Guard lock(stream.lock);
        resetRecords(stream);
    }
    stream.running.store(true);
}

void ORVANetDataClientBoard::openCan() { openRecords(m_can, kCanRingSize); }

void ORVANetDataClientBoard::closeCan()
{
    const Guard lock(m_can.lock);
    m_can.ring.release();
}

void ORVANetDataClientBoard::startCan() { startRecords(m_can); }

// Records still in the ring are out of reach from here on: readCan refuses a stopped channel and
// the next start empties the ring.
void ORVANetDataClientBoard::stopCan() { m_can.running.store(false); }

void ORVANetDataClientBoard::openUart() { openRecords(m_uart, kUartRingSize); }

void ORVANetDataClientBoard::closeUart()
{
    const Guard lock(m_uart.lock);
    m_uart.ring.release();
}

void ORVANetDataClientBoard::startUart() { startRecords(m_uart); }

void ORVANetDataClientBoard::stopUart() { m_uart.running.store(false); }

// Gives whole scans only: 1000 bytes at 16 bytes a scan are 62, and the other 8 bytes wait for
// more. The count is set even when the overflow error is returned, so the caller can still read
// what is there.
int ORVANetDataClientBoard::availableScans(uint64_t& count)
{
    const Guard lock(m_dataLock);
    if (m_scanSize == 0) {
        count = 0;
        return 0;
    }
    count = m_dataRing.usedCount() / m_scanSize;
    return m_dataRing.overflow() || m_serverDataOverflow.load() ? VTPXI_ERR_BUFFER_OVERWRITE : 0;
}

int ORVANetDataClientBoard::readPosition(uint64_t& address)
{
    const Guard lock(m_dataLock);
    // The caller reads straight from the ring storage, so the address holds only until
    // configureData makes a ring of another size.
    address = reinterpret_cast<uintptr_t>(m_dataRing.readPointer());
    return 0;
}

int ORVANetDataClientBoard::dataStart(uint64_t& address)
{
    const Guard lock(m_dataLock);
    address = reinterpret_cast<uintptr_t>(m_dataRing.storageBegin());
    return 0;
}

int ORVANetDataClientBoard::dataEnd(uint64_t& address)
{
    const Guard lock(m_dataLock);
    // One past the last byte; a reader that gets here goes on at dataStart.
    address = reinterpret_cast<uintptr_t>(m_dataRing.storageEnd());
    return 0;
}

int ORVANetDataClientBoard::freeData(uint64_t scans)
{
    const Guard lock(m_dataLock);
    // Uses the scan size of now, so scans have to be freed before configureData changes it.
    m_dataRing.consume(scans * m_scanSize);
    return 0;
}

int ORVANetDataClientBoard::samplePosition(uint64_t elapsed, int64_t& position) const
{
    position = m_clockFit.map(static_cast<double>(elapsed));
    return 0;
}

// On entry count is the most records wanted, 0 for all; on return it is what may be read. Without
// wrap only records lying whole before the storage end count: with 100 bytes left there and
// records of 16, at most 6.
int ORVANetDataClientBoard::readRecords(Stream& stream, uint32_t recordSize, int notStarted, uint32_t& count,
                                        uint8_t*& readPointer, uint8_t*& storageBegin, uint8_t*& storageEnd,
                                        bool wrap)
{
    if (!stream.running.load())
        return notStarted;
    const Guard lock(stream.lock);
    const uni::RingBuffer& ring = stream.ring;
    uint64_t records = ring.usedCount() / recordSize;
    // An overflow is reported only once fewer than one record is left, so the caller gets the
    // records stored before it first. The pointers are not set in this case.
    if (records == 0) {
        count = 0;
        return ring.overflow() || stream.serverOverflow.load() ? VTPXI_ERR_BUFFER_OVERWRITE : 0;
    }
    readPointer = ring.readPointer();
    storageBegin = ring.storageBegin();
    storageEnd = ring.storageEnd();
    if (!wrap)
        records = std::min<uint64_t>(records, static_cast<uint64_t>(storageEnd - readPointer) / recordSize);
    if (count == 0 || count > records)
        count = static_cast<uint32_t>(records);
    return 0;
}

int ORVANetDataClientBoard::freeRecords(Stream& stream, uint32_t recordSize, int notStarted, uint32_t records)
{
    if (!stream.running.load())
        return notStarted;
    const Guard lock(stream.lock);
    // Widened first, because the product of two 32-bit values may not fit in 32 bits.
    stream.ring.consume(static_cast<uint64_t>(records) * recordSize);
    return 0;
}

int ORVANetDataClientBoard::readCan(uint32_t& count, uint8_t*& readPointer, uint8_t*& storageBegin,
                                    uint8_t*& storageEnd, bool wrap)
{
    return readRecords(m_can, kCanRecordSize, VTPXI_ERR_CAN_NOT_STARTED, count, readPointer, storageBegin,
                       storageEnd, wrap);
}

int ORVANetDataClientBoard::freeCan(uint32_t frames)
{
    return freeRecords(m_can, kCanRecordSize, VTPXI_ERR_CAN_NOT_STARTED, frames);
}

int ORVANetDataClientBoard::readUart(uint32_t& count, uint8_t*& readPointer, uint8_t*& storageBegin,
                                     uint8_t*& storageEnd, bool wrap)
{
    return readRecords(m_uart, kUartRecordSize, VTPXI_ERR_UART_NOT_STARTED, count, readPointer, storageBegin,
                       storageEnd, wrap);
}

int ORVANetDataClientBoard::freeUart(uint32_t records)
{
    return freeRecords(m_uart, kUartRecordSize, VTPXI_ERR_UART_NOT_STARTED, records);
}

} // namespace orvanet_api
