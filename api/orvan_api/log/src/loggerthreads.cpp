// The threads of the asynchronous sinks: their mailboxes, start and stop,
// and the loops that write what the writers handed over.

#include "logger.h"

#include "source_tag.h"

#include "platform/clock.h"
#include "platform/threads.h"
#include "uni_kept.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

ORVAN_SOURCE_TAG();

namespace orvan_log {

namespace {

// A file thread that cannot open a file retries at most this often.
constexpr uint32_t kOpenRetryMs = 1000;
// Pause of a sink thread after a batch, to collect the next one.
constexpr int kCollectMs = 1;
// The most text the thread hands to one write.
constexpr size_t kWriteChunk = 1024 * 1024;
// Text written since the device last was asked to take the file's data, at
// which the thread asks it again (without waiting): the flush that ends the
// file then has little left to wait for.
constexpr size_t kWritebackChunk = 512 * 1024;

// The largest room of a batch's text buffer a mailbox keeps for the next
// batch (several thousand records).
constexpr size_t kSpareTextRoom = 1024 * 1024;

// Messages at which a mailbox counts as half full.
size_t HalfFull() { return std::max<size_t>(ThreadLimits().mailboxLength / 2, 1); }

// The sink whose file thread runs on this thread, and the lines it gave itself.
thread_local const void* tls_sinkOwner = nullptr;
thread_local std::deque<std::string>* tls_ownLines = nullptr;

std::mutex& HookLock()
{
    static std::mutex* const lock = uni::KeptUntilUnload(new std::mutex);
    return *lock;
}

std::function<void(int)>& Hook()
{
    static std::function<void(int)>* const hook = uni::KeptUntilUnload(new std::function<void(int)>);
    return *hook;
}

void ReportStarted(SinkThreadState& state)
{
    state.mailbox.open();
    {
        std::lock_guard<std::mutex> lock(state.lock);
        state.threadId = platform::CurrentThreadId();
        state.started = true;
    }
    state.changed.notify_all();
}

// The thread has written its last line; what is left is making its file
// durable and closing it.
void ReportDrained(SinkThreadState& state)
{
    {
        std::lock_guard<std::mutex> lock(state.lock);
        state.drained = true;
    }
    state.changed.notify_all();
}

void ReportExited(SinkThreadState& state)
{
    {
        std::lock_guard<std::mutex> lock(state.lock);
        state.drained = true;
        state.exited = true;
    }
    state.changed.notify_all();
}

bool WaitUntil(SinkThreadState& state, bool SinkThreadState::*flag, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(state.lock);
    return state.changed.wait_until(lock, deadline, [&] { return state.*flag; });
}

bool WaitFor(SinkThreadState& state, bool SinkThreadState::*flag, uint32_t ms)
{
    return WaitUntil(state, flag, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

std::string LostNoFileNote(uint64_t lost)
{
    char text[128];
    std::snprintf(text, sizeof text, "*** Lost %llu log lines: no log file could be opened ***\r\n",
                  static_cast<unsigned long long>(lost));
    return text;
}

// The loop of a file sink's thread. It owns the sink's file while it runs.
class FileThread {
public:
    explicit FileThread(std::shared_ptr<SinkThreadState> state)
        : m_state(std::move(state))
        , m_file(*m_state->file)
    {
    }

    void run()
    {
        if (m_state->hook)
            m_state->hook(SINK_THREAD_STARTING);
        {
            // The flags as they are now hold for every file this thread opens.
            std::lock_guard<std::mutex> lock(m_file.lock);
            m_append = m_file.append;
            m_useCache = m_file.useCache;
        }
        tls_sinkOwner = m_state->owner;
        tls_ownLines = &m_ownLines;
        ReportStarted(*m_state);

        SinkMailbox::Batch batch;
        bool running = true;
        while (running) {
            m_state->mailbox.take(batch);
            m_fileReady = false;
            for (const SinkMailbox::Message& message : batch.messages) {
                if (m_state->hook)
                    m_state->hook(SINK_THREAD_MESSAGE);
                if (!running)
                    break;
                switch (message.id) {
                case LOG_MSG_TEXT:
                    text(batch.text(message), true);
                    break;
                case LOG_MSG_FILE: {
                    flush();
                    const std::string name(batch.text(message));
                    RedirectFile(&name, m_state->startName, m_file, m_append, m_useCache, 0);
                    FinishFileRequests(m_file, m_state->startName);
                    m_fileReady = false;
                    break;
                }
                case LOG_MSG_STOP:
                    running = false;
                    break;
                default:
                    break;
                }
                while (!m_ownLines.empty()) {
                    const std::string line = std::move(m_ownLines.front());
                    m_ownLines.pop_front();
                    text(line, false);
                }
            }
            // The run points into the batch: written before the batch goes back.
            flush();
            m_state->mailbox.giveBack(batch);
        }
        tls_ownLines = nullptr;
        tls_sinkOwner = nullptr;
        ReportDrained(*m_state);

        std::lock_guard<std::mutex> lock(m_file.lock);
        if (!m_file.abandoned && m_file.fd >= 0) {
            ::fdatasync(m_file.fd);
            ::close(m_file.fd);
            m_file.fd = -1;
        }
    }

private:
    // A line to write; inBatch: it lies in the batch being handled, which
    // stays untouched until the thread flushes after it.
    void text(std::string_view line, bool inBatch)
    {
        // Asked once per batch and after each file request: only this thread
        // opens and switches the file; a file abandoned meanwhile takes
        // nothing more at the next flush.
        if (!m_fileReady) {
            if (!fileOpen() && !openAutomatic()) {
                ++m_lostNoFile;
                return;
            }
            m_fileReady = true;
        }
        if (m_lostNoFile > 0) {
            flushRun();
            m_pending += LostNoFileNote(m_lostNoFile);
            m_lostNoFile = 0;
        }
        if (!inBatch) {
            flushRun();
            m_pending += line;
            return;
        }
        // The batch's texts lie one after the other: a line that follows the
        // last one extends the run written in one go straight from the batch.
        if (m_runLength > 0 && (line.data() != m_run + m_runLength || m_runLength + line.size() > kWriteChunk))
            flushRun();
        if (m_runLength == 0) {
            flushPending();
            m_run = line.data();
        }
        m_runLength += line.size();
    }

    bool fileOpen()
    {
        std::lock_guard<std::mutex> lock(m_file.lock);
        return m_file.fd >= 0 && !m_file.abandoned;
    }

    // The line found no open file: open the automatic one first, but not
    // more often than once a second while that keeps failing.
    bool openAutomatic()
    {
        {
            std::lock_guard<std::mutex> lock(m_file.lock);
            if (m_file.abandoned)
                return false;
        }
        const uint32_t now = platform::MonotonicMilliseconds();
        if (m_openFailed && now - m_lastOpenFailure < kOpenRetryMs)
            return false;
        if (RedirectFile(nullptr, m_state->startName, m_file, m_append, m_useCache, 0) == 0) {
            m_openFailed = false;
            return true;
        }
        m_openFailed = true;
        m_lastOpenFailure = now;
        return false;
    }

    // Writes what waits, in the order it came: the run from the batch or
    // the collected text (only one of them holds text at a time).
    void flush()
    {
        flushRun();
        flushPending();
    }

    void flushRun()
    {
        if (m_runLength == 0)
            return;
        writeOut(m_run, m_runLength);
        m_run = nullptr;
        m_runLength = 0;
    }

    void flushPending()
    {
        if (m_pending.empty())
            return;
        writeOut(m_pending.data(), m_pending.size());
        m_pending.clear();
    }

    void writeOut(const char* text, size_t length)
    {
        std::lock_guard<std::mutex> lock(m_file.lock);
        if (m_file.fd < 0 || m_file.abandoned)
            return;
        if (m_file.fd != m_writtenFd) {
            m_writtenFd = m_file.fd;
            m_unsynced = 0;
        }
        WriteAll(m_file.fd, text, length);
        m_unsynced += length;
        if (m_unsynced >= kWritebackChunk) {
            // Starts the device's write of what the file holds so far and
            // returns; the stop's flush then waits only for the rest.
            ::sync_file_range(m_file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            m_unsynced = 0;
        }
    }

    std::shared_ptr<SinkThreadState> m_state;
    LogFileInfo& m_file;
    bool m_append = false;
    bool m_useCache = true;
    bool m_openFailed = false;
    bool m_fileReady = false;  // the file was open at this batch's last look
    uint32_t m_lastOpenFailure = 0;
    uint64_t m_lostNoFile = 0;
    std::string m_pending;         // text that is not in the batch (notes, own lines)
    const char* m_run = nullptr;   // lines of the batch not yet written
    size_t m_runLength = 0;
    int m_writtenFd = -1;          // the file the thread last wrote
    size_t m_unsynced = 0;         // written to it since its last write-back request
    std::deque<std::string> m_ownLines;
};

void FileSinkThreadMain(std::shared_ptr<SinkThreadState> state)
{
    FileThread(std::move(state)).run();
}

void FileSinkThreadEntry(std::shared_ptr<SinkThreadState> state)
{
    SinkThreadState& s = *state;
    try {
        FileSinkThreadMain(state);
    } catch (...) {
        // Nothing may leave a sink thread; the sink then simply ends.
    }
    ReportExited(s);
}

void TextSinkThreadEntry(std::shared_ptr<SinkThreadState> state)
{
    try {
        if (state->hook)
            state->hook(SINK_THREAD_STARTING);
        ReportStarted(*state);
        SinkMailbox::Batch batch;
        bool running = true;
        while (running) {
            state->mailbox.take(batch);
            for (const SinkMailbox::Message& message : batch.messages) {
                if (state->hook)
                    state->hook(SINK_THREAD_MESSAGE);
                if (!running)
                    break;
                if (message.id == LOG_MSG_TEXT && state->writeLine)
                    state->writeLine(batch.texts.data() + message.offset, message.length);
                else if (message.id == LOG_MSG_STOP)
                    running = false;
            }
            state->mailbox.giveBack(batch);
        }
    } catch (...) {
    }
    ReportExited(*state);
}

} // namespace

bool DeliverOnSinkThread(const void* sink, const char* line)
{
    if (!tls_ownLines || tls_sinkOwner != sink)
        return false;
    tls_ownLines->emplace_back(line);
    return true;
}

SinkThreadLimits& ThreadLimits()
{
    static SinkThreadLimits* const limits = uni::KeptUntilUnload(new SinkThreadLimits);
    return *limits;
}

void SetSinkThreadHook(std::function<void(int)> hook)
{
    std::lock_guard<std::mutex> lock(HookLock());
    Hook() = std::move(hook);
}

std::function<void(int)> GetSinkThreadHook()
{
    std::lock_guard<std::mutex> lock(HookLock());
    return Hook();
}

SinkThreadProc FileSinkThreadProc()
{
    return &FileSinkThreadEntry;
}

SinkThreadProc TextSinkThreadProc()
{
    return &TextSinkThreadEntry;
}

// SinkMailbox

void SinkMailbox::open()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = true;
}

bool SinkMailbox::append(uint32_t id, bool hasText, const char* text, size_t length, bool force)
{
    if (!force && (!m_open || m_waitingBatch.messages.size() >= ThreadLimits().mailboxLength))
        return false;
    const size_t offset = m_waitingBatch.texts.size();
    m_waitingBatch.texts.append(text, length);
    m_waitingBatch.messages.push_back(Message{id, hasText, offset, length});
    return true;
}

bool SinkMailbox::post(uint32_t id, bool hasText, std::string& text, bool force)
{
    bool wake;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!append(id, hasText, text.data(), text.size(), force))
            return false;
        if (force)
            m_urgent = true;
        // A thread in its pause between batches is woken once when the
        // mailbox is half full, so that a burst does not fill it.
        wake = m_waiting || force || m_waitingBatch.messages.size() == HalfFull();
    }
    text.clear();
    if (wake)
        m_ready.notify_one();
    return true;
}

bool SinkMailbox::postLine(const char* line, size_t length)
{
    bool wake;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!append(LOG_MSG_TEXT, true, line, length, false))
            return false;
        wake = m_waiting || m_waitingBatch.messages.size() == HalfFull();
    }
    if (wake)
        m_ready.notify_one();
    return true;
}

bool SinkMailbox::postDirect(const char* line, size_t length)
{
    bool wake;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_direct.load(std::memory_order_relaxed))
            return false;
        if (!append(LOG_MSG_TEXT, true, line, length, false)) {
            m_direct.store(false, std::memory_order_relaxed);
            return false;
        }
        wake = m_waiting || m_waitingBatch.messages.size() == HalfFull();
    }
    if (wake)
        m_ready.notify_one();
    return true;
}

bool SinkMailbox::openDirect()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_open)
        return false;
    m_direct.store(true, std::memory_order_relaxed);
    return true;
}

void SinkMailbox::closeDirect()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_direct.store(false, std::memory_order_relaxed);
}

void SinkMailbox::giveBack(Batch& batch)
{
    batch.messages.clear();
    batch.texts.clear();
    if (batch.texts.capacity() > kSpareTextRoom)
        batch.texts = std::string();
    std::lock_guard<std::mutex> lock(m_lock);
    if (batch.texts.capacity() > m_spare.texts.capacity())
        std::swap(batch, m_spare);
}

void SinkMailbox::take(Batch& out)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_waitingBatch.messages.empty() && !m_urgent) {
        // A short pause after each batch: lines that come meanwhile are
        // collected without waking the thread; the stop is not kept waiting.
        m_ready.wait_for(lock, std::chrono::milliseconds(kCollectMs),
                         [&] { return m_urgent || m_waitingBatch.messages.size() >= HalfFull(); });
    }
    while (m_waitingBatch.messages.empty()) {
        m_waiting = true;
        m_ready.wait(lock);
        m_waiting = false;
    }
    m_urgent = false;
    // The batch's buffers go to the thread; the room of the last batch it
    // gave back takes their place.
    std::swap(out, m_waitingBatch);
    std::swap(m_waitingBatch, m_spare);
}

// Thread start and stop of CLogObject

std::string CLogObject::threadStartName() const
{
    const size_t separator = m_name.find_last_of("\\/");
    const std::string base = separator == std::string::npos ? m_name : m_name.substr(separator + 1);
    return std::to_string(platform::CurrentProcessId()) + "_" + base;
}

uint32_t CLogObject::threadId() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_thread.joinable() || !m_state)
        return static_cast<uint32_t>(-1);
    std::lock_guard<std::mutex> stateLock(m_state->lock);
    return m_state->started ? m_state->threadId : static_cast<uint32_t>(-1);
}

int CLogObject::StartThread()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_thread.joinable())
        return 0;
    const SinkThreadProc proc = GetThreadProc();
    if (!proc)
        return 1;

    auto state = std::make_shared<SinkThreadState>();
    state->startName = threadStartName();
    state->owner = this;
    state->hook = GetSinkThreadHook();
    prepareThread(*state);
    try {
        m_thread = std::thread(proc, state);
    } catch (const std::system_error&) {
        return 1;
    }
    m_state = state;
    if (!WaitFor(*state, &SinkThreadState::started, ThreadLimits().startWaitMs)) {
        // The thread is kept: lines wait in the queue until it reports.
        std::fprintf(stderr, "Log sink %s: its thread did not start within %u ms\n", m_name.c_str(),
                     static_cast<unsigned>(ThreadLimits().startWaitMs));
    }
    return 0;
}

void CLogObject::StopThread()
{
    if (beginStop())
        finishStop();
}

bool CLogObject::beginStop()
{
    std::shared_ptr<SinkThreadState> state;
    std::chrono::steady_clock::time_point deadline;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_stopping = true;
        if (!m_thread.joinable())
            return false;
        state = m_state;
        // Writers that post directly find the mailbox closed to them from
        // now on and take the sink's lock, which turns them away.
        state->mailbox.closeDirect();
        // Everything the writers queued is handed over before the stop;
        // file requests that no line follows are of no use any more.
        int dropped = 0;
        for (; !m_queue.empty() && m_queue.back().message != LOG_MSG_TEXT; ++dropped)
            m_queue.pop_back();
        if (dropped > 0 && GetFileInfo())
            FinishFileRequests(*GetFileInfo(), state->startName, dropped);
        queueLostNote();
        handOver(true);
        std::string none;
        state->mailbox.post(LOG_MSG_STOP, false, none, true);
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ThreadLimits().stopWaitMs);
        m_stopDeadline = deadline;
    }
    // Waited for without the sink's lock: the thread may still write to its
    // own sink while it finishes.
    const bool drained = WaitUntil(*state, &SinkThreadState::drained, deadline);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_stopDrained = drained;
    return true;
}

void CLogObject::finishStop()
{
    std::shared_ptr<SinkThreadState> state;
    bool drained = false;
    std::chrono::steady_clock::time_point deadline;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        state = m_state;
        drained = m_stopDrained;
        deadline = m_stopDeadline;
    }
    const bool exited = state && drained && WaitUntil(*state, &SinkThreadState::exited, deadline);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (exited) {
        // The state stays with the sink: a writer that took its mailbox for
        // a direct post may still hold it.
        m_thread.join();
        Close();
    } else {
        m_stopWaited = true;
        std::fprintf(stderr, "Log sink %s: its thread did not stop within %u ms\n", m_name.c_str(),
                     static_cast<unsigned>(ThreadLimits().stopWaitMs));
    }
}

void CLogObject::endThread(bool alreadyWaited)
{
    if (!m_thread.joinable())
        return;
    std::shared_ptr<SinkThreadState> state = m_state;
    std::string none;
    state->mailbox.post(LOG_MSG_STOP, false, none, true);
    const bool exited = WaitFor(*state, &SinkThreadState::exited, alreadyWaited ? 0 : ThreadLimits().stopWaitMs);
    if (exited) {
        m_thread.join();
    } else {
        // It cannot be ended from outside; it owns a share of what it uses
        // and writes nothing more.
        std::fprintf(stderr, "Log sink %s: left its thread running\n", m_name.c_str());
        m_thread.detach();
    }
}

} // namespace orvan_log
