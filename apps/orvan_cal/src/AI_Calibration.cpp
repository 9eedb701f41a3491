/*
 * Polls the board's ring for scans, copies the newest ones into a plain byte buffer and feeds them
 * to the measurement jobs, which write into the result store. acquireAverage and runHardwareCheck
 * both go through readScansLocked, the one place that copies ring memory and hands scans back to
 * the board. The board number, job list, details and skip state are shared between threads and
 * change under one mutex. Methods whose names end in Locked expect that mutex to be held already,
 * because a std::mutex cannot be taken twice by one thread. Changing the jobs or the board does
 * not refresh the scales; reset or rescale has to follow.
 */
#include "AI_Calibration.h"

#include "CalLog.h"
#include "OrvanAccess.h"
#include "vtpxi_api.h"

#include <cctype>
#include <cstring>
#include <thread>

namespace {

constexpr int kHardwareCheckCycles = 200;

void logInfo(const std::string& text) { UNI_LOG(CAL_LOG, UNI_LOG_INFO) << text; }

// The channel number of a job name: the decimal number from its first digit.
unsigned channelNumber(const std::string& name)
{
    // A name without a digit gives 0, the same as channel 0. "AI12" gives 12, and "AI1/3" gives 1
    // because reading stops at the first non-digit.
    unsigned n = 0;
    size_t i = 0;
    // The cast matters: isdigit is undefined for negative char values.
    while (i < name.size() && !std::isdigit(static_cast<unsigned char>(name[i])))
        ++i;
    for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
        n = n * 10 + static_cast<unsigned>(name[i] - '0');
    return n;
}

} // namespace

AI_Calibration::AI_Calibration(std::shared_ptr<OrvanAccess> access, std::shared_ptr<MeasDetails> details,
                               std::shared_ptr<MeasResults> results, int board)
    : m_access(std::move(access)), m_details(std::move(details)), m_results(std::move(results)), m_board(board),
      m_sleep([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); })
{
}

void AI_Calibration::setBoard(int board)
{
    std::lock_guard lock(m_mutex);
    m_board = board;
}

void AI_Calibration::setJobs(MeasurementJobs jobs)
{
    std::lock_guard lock(m_mutex);
    m_jobs = std::move(jobs);
}

void AI_Calibration::setSleeper(Sleeper sleeper)
{
    // The sleeper is later called with the mutex held, so it must not call back into a locking
    // method of this object.
    std::lock_guard lock(m_mutex);
    m_sleep = std::move(sleeper);
}

void AI_Calibration::withDetails(const std::function<void(MeasDetails&)>& change)
{
    std::lock_guard lock(m_mutex);
    // The callback runs with the mutex held; calling reset, rescale or another locking method from
    // it would deadlock.
    change(*m_details);
}

void AI_Calibration::reset()
{
    std::lock_guard lock(m_mutex);
    resetLocked();
}

void AI_Calibration::resetLocked()
{
    m_results->clear();
    m_details->firstValues.clear();
    m_details->triggerList.clear();
    m_skipDone = false;
    // A skip base of 100 arms a skip at 20 scans. Zero or a negative base gives 0, so the first
    // poll that finds any scans and asks for the discard drops them.
    m_skipCount = m_details->skipBase > 0 ? static_cast<unsigned>(m_details->skipBase / 5) : 0;
    m_refusalLogged = false;
    rescaleLocked();
}

void AI_Calibration::rescale()
{
    std::lock_guard lock(m_mutex);
    rescaleLocked();
}

void AI_Calibration::rescaleLocked()
{
    for (const auto& job : m_jobs) {
        // Only analog jobs carry a scale and offset; the cast yields null for the others, which
        // are passed over.
        auto* analog = dynamic_cast<OrvanCalAnalogJob*>(job.get());
        if (!analog)
            continue;
        const auto [scale, offset] = readScale(*m_access, m_board, channelNumber(job->name()));
        analog->setScale(scale, offset);
    }
}

std::string AI_Calibration::errorText(int code) const { return m_access->toError(static_cast<uint32_t>(code)); }

bool AI_Calibration::start()
{
    // Resetting first re-arms the skip and re-reads the scales, so the new measurement does not
    // start on old results. The board's start command is not sent here.
    reset();
    logInfo("Starting measurement");
    return true;
}

bool AI_Calibration::stop()
{
    logInfo("Acquisition stop received");
    return true;
}

int AI_Calibration::stopAcquisition()
{
    return m_access->setParam_i32(static_cast<uint32_t>(m_board), VTPXI_CMD_STOP_ACQUISITION, 0);
}

int AI_Calibration::startAcquisition()
{
    return m_access->setParam_i32(static_cast<uint32_t>(m_board), VTPXI_CMD_START_ACQUISITION, 0);
}

// Takes no lock itself, since readScansLocked calls it with the mutex held. The total size must
// equal the address span exactly: start 4096, end 8192 and total 4096 pass, while a total of 4000
// is refused, because the wrap arithmetic would then miss the real ring end.
bool AI_Calibration::ringUsable() const
{
    const MeasDetails& d = *m_details;
    const bool usable = d.bufferStart != 0 && d.bufferStart < d.bufferEnd && d.totalBufferSize > 0 &&
                        static_cast<uint64_t>(d.totalBufferSize) == d.bufferEnd - d.bufferStart && d.scanSize > 0;
    if (!usable)
        UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "Ring buffer not usable: start " << d.bufferStart << ", end " << d.bufferEnd
                                       << ", total size " << d.totalBufferSize << ", scan size " << d.scanSize;
    return usable;
}

int AI_Calibration::readScans(std::vector<uint8_t>& out, unsigned wanted, int& available, bool discardFirst)
{
    std::lock_guard lock(m_mutex);
    return readScansLocked(out, wanted, available, discardFirst);
}

// One poll: an overrun restarts the acquisition; the first scans after a
// start are handed back once when asked to; otherwise, with at least wanted
// scans available, the newest wanted are copied (split where they wrap at
// the ring's end) and every available scan is handed back.
int AI_Calibration::readScansLocked(std::vector<uint8_t>& out, unsigned wanted, int& available, bool discardFirst)
{
    const uint32_t board = static_cast<uint32_t>(m_board);
    int r = m_access->getParam_i32(board, VTPXI_CMD_BUFFER_AVAIL_NO_SAMPLE, available);
    // An overrun is not an error to the caller: the result is 0 with available set to 0, which
    // looks like an empty poll, so polling simply goes on after the restart.
    if (r == VTPXI_ERR_BUFFER_OVERWRITE) {
        available = 0;
        stopAcquisition();
        m_sleep(std::chrono::milliseconds(200));
        startAcquisition();
        m_sleep(std::chrono::milliseconds(200));
        logInfo("WARNING: BUFFER OVERFLOW/OVERWRITE OCCURED -> MEASUREMENT is RESTARTED [Board LOOP]");
        return 0;
    }
    if (r != 0) {
        available = 0;
        stopAcquisition();
        logInfo("ERROR: Acquisition stopped with error: " + m_access->toError(static_cast<uint32_t>(r)) + " [" +
                std::to_string(r) + "]");
        return -1;
    }
    // Ruling out negative counts here keeps the unsigned casts below from turning them into huge
    // numbers.
    if (available <= 0) {
        available = 0;
        return 0;
    }
    int64_t position = 0;
    if (const int e = m_access->getParam_i64(board, VTPXI_CMD_BUFFER_ACT_SAMPLE_POS, position); e != 0) {
        stopAcquisition();
        logInfo("ERROR: Acquisition stopped with error code: " + m_access->toError(static_cast<uint32_t>(e)) + " [" +
                std::to_string(e) + "]");
        return -1;
    }
    // The skip count is a threshold, not an amount: with a count of 20 and 37 scans available, all
    // 37 are handed back. Below 20 the poll goes on to the normal path.
    if (discardFirst && !m_skipDone && static_cast<unsigned>(available) >= m_skipCount) {
        m_access->setParam_i32(board, VTPXI_CMD_BUFFER_FREE_NO_SAMPLE, available);
        m_skipDone = true;
        available = 0;
        return 0;
    }
    // available keeps its real count here although nothing was copied or handed back, so a caller
    // has to compare it with wanted before using the buffer. The scans stay in the ring and count
    // towards the next poll.
    if (static_cast<unsigned>(available) < wanted)
        return 0;

    const MeasDetails& d = *m_details;
    const uint64_t total = static_cast<uint64_t>(d.totalBufferSize);
    const uint64_t bytes = static_cast<uint64_t>(wanted) * d.scanSize;
    const uint64_t p = static_cast<uint64_t>(position);
    // These checks must precede the copy: the position has to lie inside the ring, and a request
    // larger than the ring would make the second memcpy run past its end.
    if (!ringUsable() || bytes > total || p < d.bufferStart || p >= d.bufferEnd) {
        stopAcquisition();
        logInfo("ERROR: Acquisition stopped with error: " + m_access->toError(VTPXI_ERR_INVALID_VALUE) + " [" +
                std::to_string(VTPXI_ERR_INVALID_VALUE) + "]");
        return -1;
    }
    // Every byte is written below: a buffer kept from the last cycle needs
    // no clearing.
    out.resize(static_cast<size_t>(bytes));
    // The position marks the oldest available scan, so the surplus is stepped over to reach the
    // newest ones. Example: total 1000 bytes, scan size 10, 50 available, 30 wanted, position 700
    // bytes past the start. Then skipped is 200, offset is 900, 100 bytes are copied from the end
    // and the other 200 from the ring's start.
    const uint64_t skipped = static_cast<uint64_t>(static_cast<unsigned>(available) - wanted) * d.scanSize;
    const uint64_t offset = (p - d.bufferStart + skipped) % total;
    const uint64_t first = std::min(bytes, total - offset);
    const auto* ring = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(d.bufferStart));
    std::memcpy(out.data(), ring + offset, static_cast<size_t>(first));
    if (bytes > first)
        std::memcpy(out.data() + first, ring, static_cast<size_t>(bytes - first));
    // Handed back only after the copy, since the board may overwrite freed scans. The count is
    // available, not wanted, so the older surplus is dropped too.
    return m_access->setParam_i32(board, VTPXI_CMD_BUFFER_FREE_NO_SAMPLE, available);
}

int AI_Calibration::acquireAverage()
{
    std::lock_guard lock(m_mutex);
    const MeasDetails& d = *m_details;
    // Widened to 64 bits before multiplying so that large settings cannot overflow int.
    const int64_t wanted = static_cast<int64_t>(d.averageBlockCount) * d.blockSize;
    const int64_t ringScans = d.scanSize > 0 ? d.totalBufferSize / static_cast<int64_t>(d.scanSize) : 0;
    // A request larger than the ring could never be met and would poll forever. With 65536 bytes
    // and 32-byte scans the ring holds 2048 scans: 4 blocks of 512 fit, 5 are refused.
    if (d.blockSize <= 0 || wanted <= 0 || wanted > ringScans) {
        if (!m_refusalLogged)
            UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "Measurement refused: " << d.averageBlockCount << " blocks of "
                                           << d.blockSize << " scans do not fit a ring of " << ringScans << " scans";
        // Limits the message to one per reset, as this method is called for each result set.
        m_refusalLogged = true;
        return VTPXI_ERR_INVALID_VALUE;
    }
    std::vector<uint8_t>& buffer = m_buffer;
    int available = 0;
    const int r = readScansLocked(buffer, static_cast<unsigned>(wanted), available, true);
    if (available < wanted)
        return r;
    m_results->update([&](MeasResults::Writer& writer) {
        for (const auto& job : m_jobs)
            job->run(writer, buffer.data(), d.scanSize, static_cast<unsigned>(wanted));
        // Raised after the last job has written, within the same update.
        writer.setResultsAvailable(true);
    });
    return r;
}

// Holds the mutex for the whole check, whose polling pauses alone can add up to 200 times 25 ms,
// or 5 seconds. The verdict starts as failed, so a block size of 0 or a run without a match
// returns 1.
int AI_Calibration::runHardwareCheck(int mode)
{
    std::lock_guard lock(m_mutex);
    int verdict = 1;
    startAcquisition();
    const unsigned block = m_details->blockSize > 0 ? static_cast<unsigned>(m_details->blockSize) : 0;
    std::vector<uint8_t> buffer;
    for (int cycle = 0; cycle < kHardwareCheckCycles && block > 0; ++cycle) {
        m_sleep(std::chrono::milliseconds(25));
        int available = 0;
        if (readScansLocked(buffer, block, available, false) != 0)
            return verdict;
        if (static_cast<unsigned>(available) < block)
            continue;
        int inRange = 0;
        for (const auto& job : m_jobs) {
            const std::vector<double> values = job->decode(buffer.data(), m_details->scanSize, block);
            if (values.empty())
                continue;
            // Only the newest value of the block is judged.
            const double v = values.back();
            const int kind = job->channel().kind;
            if (mode == 1 && kind == SCAN_COUNTER && v > 78 && v < 82)
                ++inRange;
            else if (mode == 2 && kind == SCAN_BOARD_COUNTER && v > 799999 && v < 800001)
                ++inRange;
            else if (mode == 3 && kind == SCAN_BOARD_COUNTER && v > 4000 && v < 4320)
                ++inRange;
            else if (mode == 4 && kind == SCAN_BOARD_COUNTER && v > 1440 && v < 1760)
                ++inRange;
        }
        // The count starts again in each cycle, so mode 1 needs two counter jobs in range at once,
        // for example 79.9 and 80.1; one match now and another later do not pass.
        if ((mode == 1 && inRange >= 2) || (mode >= 2 && mode <= 4 && inRange >= 1)) {
            verdict = 0;
            break;
        }
    }
    stopAcquisition();
    return verdict;
}

void AI_Calibration::channelUpdate(int kind, int channel)
{
    std::lock_guard lock(m_mutex);
    switch (kind) {
    case VTPXI_CMD_UPDATE_PARAM_AI:
        m_results->update([](MeasResults::Writer& writer) {
            writer.phaseBuffer1().clear();
            writer.phaseBuffer2().clear();
        });
        m_details->firstValues.clear();
        m_details->triggerList.clear();
        m_results->resetChannels("AI", channel);
        // New analog settings can change the range, so the scales are read again before the jobs
        // next run.
        rescaleLocked();
        break;
    case VTPXI_CMD_UPDATE_PARAM_CNT:
        m_results->resetChannels("CNT", channel);
        m_results->resetChannels("SubCNT", channel);
        break;
    case VTPXI_CMD_UPDATE_PARAM_DI:
        m_results->resetChannels("DISCRET", channel);
        break;
    case VTPXI_CMD_UPDATE_PARAM_BOARD_CNT:
        m_results->resetChannels("BoardCNT", channel);
        m_results->resetChannels("SubBoardCNT", channel);
        break;
    default:
        // An unknown kind cannot be tied to one group of channels, so everything is cleared. The
        // Locked form is needed because the mutex is already held.
        resetLocked();
        break;
    }
    // The reset entries are no results: the next set brings them.
    m_results->setResultsAvailable(false);
}
