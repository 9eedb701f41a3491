// The threads of the asynchronous sinks: their mailboxes, start and stop,
// and the loops that write what the writers handed over.

#include "logger.h"

#include "source_tag.h"

#include "platform/clock.h"
#include "platform/threads.h"
#include "uni_kept.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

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
// The most text the thread takes in one batch.
constexpr size_t kBatchText = 512 * 1024;
// How far ahead of the next message the thread places what it finds.
constexpr size_t kFoundWindow = 8192;
// How far ahead of its reading the thread fetches a writer's ring.
constexpr uint64_t kFetchAhead = 1024;
// How long a writer whose ring is full waits for the thread to make room.
constexpr std::chrono::milliseconds kRingFullWait{2};
// A number taken without a message (see WriterRing::kNone).
constexpr uint32_t kNoMessage = 0xFFFFFFFF;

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

// Writer slots

namespace {

constexpr int kNoSlotYet = -1;
constexpr int kNoSlot = -2;

std::atomic<uint64_t> g_slotsTaken[kWriterSlots / 64];
thread_local int tls_writerSlot = kNoSlotYet;

void ReleaseWriterSlot(void* value)
{
    const int slot = static_cast<int>(reinterpret_cast<intptr_t>(value)) - 1;
    // Lines the rest of the thread's end writes take the shared way.
    tls_writerSlot = kNoSlot;
    if (slot >= 0 && slot < kWriterSlots)
        g_slotsTaken[slot / 64].fetch_and(~(uint64_t{1} << (slot % 64)), std::memory_order_release);
}

// The key whose destructor gives a thread's slot back when the thread ends.
// Deleted at the unload, so that no thread ending later calls into code that
// is gone (a C++ thread_local with a destructor would keep the library from
// being unloaded); threads take no slot after that.
pthread_key_t g_slotKey;
std::atomic<bool> g_slotKeyValid{false};

bool SlotKeyValid()
{
    static const bool made = [] {
        if (pthread_key_create(&g_slotKey, &ReleaseWriterSlot) != 0)
            return false;
        g_slotKeyValid.store(true, std::memory_order_release);
        uni::FreeAtUnload(
            [](void*) {
                g_slotKeyValid.store(false, std::memory_order_release);
                pthread_key_delete(g_slotKey);
            },
            nullptr);
        return true;
    }();
    return made && g_slotKeyValid.load(std::memory_order_acquire);
}

int TakeWriterSlot()
{
    if (!SlotKeyValid())
        return kNoSlot;
    for (int word = 0; word < kWriterSlots / 64; ++word) {
        uint64_t taken = g_slotsTaken[word].load(std::memory_order_relaxed);
        while (~taken != 0) {
            const int bit = __builtin_ctzll(~taken);
            if (g_slotsTaken[word].compare_exchange_weak(taken, taken | (uint64_t{1} << bit), std::memory_order_acquire,
                                                         std::memory_order_relaxed)) {
                const int slot = word * 64 + bit;
                if (pthread_setspecific(g_slotKey, reinterpret_cast<void*>(static_cast<intptr_t>(slot) + 1)) != 0) {
                    g_slotsTaken[word].fetch_and(~(uint64_t{1} << bit), std::memory_order_release);
                    return kNoSlot;
                }
                return slot;
            }
        }
    }
    return kNoSlot;
}

} // namespace

int WriterSlot()
{
    int slot = tls_writerSlot;
    if (slot == kNoSlotYet) {
        slot = TakeWriterSlot();
        tls_writerSlot = slot;
    }
    return slot < 0 ? -1 : slot;
}

// The lines one writer slot posts to one mailbox, without a lock: the
// writer appends at the head, the mailbox's thread takes from the tail. An
// entry is a header (the message's number and the text's length) and the
// text, padded to 16 bytes; an entry that would not fit before the end of
// the buffer leaves a skip entry there and starts at its beginning. The
// slot's next thread goes on where its last one stopped.
class WriterRing {
public:
    static constexpr size_t kBytes = 256 * 1024;
    // Filled up to this much, the writer wakes the thread from its pause.
    static constexpr size_t kWakeMark = kBytes / 4;
    static constexpr uint32_t kSkip = 0xFFFFFFFF;  // the rest up to the end is unused
    static constexpr uint32_t kNone = 0xFFFFFFFE;  // a number taken while direct posts were closed

    struct Header {
        uint64_t number;
        uint32_t length;
        uint32_t unused;
    };
    static_assert(sizeof(Header) == 16);

    static size_t Offset(uint64_t position) { return static_cast<size_t>(position % kBytes); }
    static size_t EntrySize(size_t length) { return sizeof(Header) + ((length + 15) & ~size_t{15}); }

    Header* at(uint64_t position) { return reinterpret_cast<Header*>(m_data.get() + Offset(position)); }

    std::unique_ptr<char[]> m_data{new char[kBytes]};
    // The writer's side, with what it last read of the thread's.
    alignas(64) std::atomic<uint64_t> m_head{0};
    uint64_t m_posted = 0;
    uint64_t m_seenTail = 0;
    uint64_t m_seenTaken = 0;
    // The thread's side.
    alignas(64) std::atomic<uint64_t> m_tail{0};
    std::atomic<uint64_t> m_taken{0};
    uint64_t m_readAt = 0;
    uint64_t m_seenHead = 0;
    uint64_t m_takenHere = 0;
};

// SinkMailbox

SinkMailbox::SinkMailbox() = default;

SinkMailbox::~SinkMailbox()
{
    for (std::atomic<WriterRing*>& ring : m_rings)
        delete ring.load(std::memory_order_acquire);
}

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
    m_waitingBatch.messages.push_back(
        Message{id, hasText, offset, length, m_nextNumber.fetch_add(1, std::memory_order_seq_cst)});
    return true;
}

void SinkMailbox::wake()
{
    // Taken once, so that the thread is either before its check or waiting.
    { std::lock_guard<std::mutex> lock(m_lock); }
    m_ready.notify_one();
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
        wake = m_waiting.load(std::memory_order_relaxed) || force || m_waitingBatch.messages.size() == HalfFull();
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
        wake = m_waiting.load(std::memory_order_relaxed) || m_waitingBatch.messages.size() == HalfFull();
    }
    if (wake)
        m_ready.notify_one();
    return true;
}

WriterRing* SinkMailbox::ringOf(int slot)
{
    if (slot < 0)
        return nullptr;
    WriterRing* ring = m_rings[slot].load(std::memory_order_relaxed);
    if (ring)
        return ring;
    // Only the slot's thread makes its ring; without memory for it, the
    // line takes the shared way.
    try {
        ring = new WriterRing;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    m_rings[slot].store(ring, std::memory_order_release);
    int used = m_ringsUsed.load(std::memory_order_relaxed);
    while (used < slot + 1 && !m_ringsUsed.compare_exchange_weak(used, slot + 1, std::memory_order_release))
    {
    }
    return ring;
}

SinkMailbox::RingPost SinkMailbox::postToRing(WriterRing& ring, const char* line, size_t length)
{
    using Header = WriterRing::Header;
    const size_t size = WriterRing::EntrySize(length);
    if (size > WriterRing::kWakeMark)
        return RingPost::Full;
    // The thread's progress is read again only when what was read of it
    // leaves no room: it writes it on a line of its own.
    const size_t limit = ThreadLimits().mailboxLength;
    if (ring.m_posted - ring.m_seenTaken >= limit) {
        ring.m_seenTaken = ring.m_taken.load(std::memory_order_acquire);
        if (ring.m_posted - ring.m_seenTaken >= limit)
            return RingPost::Full;
    }
    const uint64_t waiting = ring.m_posted - ring.m_seenTaken;
    uint64_t head = ring.m_head.load(std::memory_order_relaxed);
    const size_t toEnd = WriterRing::kBytes - WriterRing::Offset(head);
    const size_t skip = toEnd < size ? toEnd : 0;
    if (head + skip + size - ring.m_seenTail > WriterRing::kBytes) {
        ring.m_seenTail = ring.m_tail.load(std::memory_order_acquire);
        if (head + skip + size - ring.m_seenTail > WriterRing::kBytes)
            return RingPost::Full;
    }
    const uint64_t tail = ring.m_seenTail;
    if (skip > 0) {
        ring.at(head)->length = WriterRing::kSkip;
        head += skip;
    }
    Header* const header = ring.at(head);
    std::memcpy(header + 1, line, length);
    // The number, then the look at the direct posts: a stop or a file
    // request that closes them before it takes its own number sees this
    // line before it or turns it away (the entry then holds no line). The
    // thread waits for a number taken and not yet in the ring, so the line
    // is copied before.
    const uint64_t number = m_nextNumber.fetch_add(1, std::memory_order_seq_cst);
    const bool open = m_direct.load(std::memory_order_seq_cst);
    header->number = number;
    header->length = open ? static_cast<uint32_t>(length) : WriterRing::kNone;
    const uint64_t used = head - tail;
    head += open ? size : sizeof(Header);
    ring.m_head.store(head, std::memory_order_release);
    ++ring.m_posted;
    // A thread that waits for a writer, or one in its pause while this ring
    // fills, is woken.
    const bool mark = (used < WriterRing::kWakeMark && head - tail >= WriterRing::kWakeMark) ||
                      waiting + 1 == HalfFull();
    if (mark)
        m_nudged.store(true, std::memory_order_relaxed);
    if (mark || m_waiting.load(std::memory_order_seq_cst))
        wake();
    return open ? RingPost::Posted : RingPost::Closed;
}

bool SinkMailbox::postDirect(const char* line, size_t length)
{
    if (!m_direct.load(std::memory_order_relaxed))
        return false;
    WriterRing* const ring = ringOf(WriterSlot());
    std::chrono::steady_clock::time_point deadline{};
    bool waited = false, passBy = false, posted = false;
    for (;;) {
        if (ring) {
            switch (postToRing(*ring, line, length)) {
            case RingPost::Posted:
                return true;
            case RingPost::Closed:
                return false;
            case RingPost::Full:
                break;
            }
        }
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_direct.load(std::memory_order_relaxed))
                return false;
            // The shared buffer takes a line whose ring is full while it is
            // less than half full. Beyond that the writer wakes the thread
            // and gives it a moment to make room in the ring, so that
            // writers faster than the thread do not fill the shared buffer
            // too and lose lines; a thread that takes nothing in that time
            // is passed by as before.
            if (!ring || passBy || m_waitingBatch.messages.size() < HalfFull()) {
                if (!append(LOG_MSG_TEXT, true, line, length, false)) {
                    m_direct.store(false, std::memory_order_seq_cst);
                    return false;
                }
                wake = m_waiting.load(std::memory_order_relaxed) || m_waitingBatch.messages.size() == HalfFull();
                posted = true;
            } else if (!waited) {
                m_nudged.store(true, std::memory_order_relaxed);
                deadline = std::chrono::steady_clock::now() + kRingFullWait;
                waited = wake = true;
            } else {
                passBy = std::chrono::steady_clock::now() >= deadline;
            }
        }
        if (wake)
            m_ready.notify_one();
        if (posted)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

bool SinkMailbox::openDirect()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_open)
        return false;
    m_direct.store(true, std::memory_order_seq_cst);
    return true;
}

void SinkMailbox::closeDirect()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_direct.store(false, std::memory_order_seq_cst);
}

void SinkMailbox::giveBack(Batch& batch)
{
    batch.messages.clear();
    batch.texts.clear();
    if (batch.texts.capacity() > kSpareTextRoom)
        batch.texts = std::string();
}

void SinkMailbox::collect(Batch& out)
{
    using Header = WriterRing::Header;
    const auto look = [&] {
        // The shared list is taken whole once the last one taken is used up.
        if (m_takenAt == m_taken.messages.size()) {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_waitingBatch.messages.empty()) {
                m_taken.messages.clear();
                m_taken.texts.clear();
                if (m_taken.texts.capacity() > kSpareTextRoom)
                    m_taken.texts = std::string();
                std::swap(m_taken, m_waitingBatch);
                m_takenAt = 0;
            }
            m_urgent = false;
        }
        m_active.clear();
        const int used = m_ringsUsed.load(std::memory_order_acquire);
        for (int slot = 0; slot < used; ++slot) {
            if (WriterRing* const ring = m_rings[slot].load(std::memory_order_acquire)) {
                ring->m_seenHead = ring->m_head.load(std::memory_order_acquire);
                if (ring->m_readAt < ring->m_seenHead)
                    m_active.push_back(ring);
            }
        }
    };
    if (m_found.empty())
        m_found.resize(kFoundWindow);
    if (out.texts.capacity() < kBatchText)
        out.texts.reserve(kBatchText);
    look();
    for (int round = 0; round < 2; ++round) {
        // Each message found goes to its place by number.
        size_t placed = 0;
        for (size_t i = m_takenAt; i < m_taken.messages.size(); ++i) {
            const Message& message = m_taken.messages[i];
            const uint64_t at = message.number - m_expected;
            if (at >= kFoundWindow)
                break;
            m_found[at] = Found{m_taken.texts.data() + message.offset, message.length, nullptr, 0, message.id,
                                message.hasText};
            placed = std::max<size_t>(placed, at + 1);
        }
        for (WriterRing* const ring : m_active) {
            uint64_t position = ring->m_readAt;
            uint64_t fetched = position;
            while (position < ring->m_seenHead) {
                // The writer's core wrote the entries and each header says
                // where the next one starts: the ring is fetched ahead, so
                // that the reads do not wait for one another.
                for (; fetched < std::min(position + kFetchAhead, ring->m_seenHead); fetched += 64)
                    __builtin_prefetch(ring->at(fetched));
                const Header* const header = ring->at(position);
                if (header->length == WriterRing::kSkip) {
                    position += WriterRing::kBytes - WriterRing::Offset(position);
                    continue;
                }
                const uint64_t at = header->number - m_expected;
                if (at >= kFoundWindow)
                    break;
                const bool none = header->length == WriterRing::kNone;
                const uint64_t end = position + (none ? sizeof(Header) : WriterRing::EntrySize(header->length));
                m_found[at] = Found{reinterpret_cast<const char*>(header + 1), none ? 0 : header->length, ring, end,
                                    none ? kNoMessage : LOG_MSG_TEXT, !none};
                placed = std::max<size_t>(placed, at + 1);
                position = end;
            }
        }
        // Taken in order up to the first one not there yet.
        size_t taken = 0;
        while (taken < placed && m_found[taken].id != 0 && out.texts.size() < kBatchText) {
            const Found& found = m_found[taken];
            if (found.ring) {
                found.ring->m_readAt = found.end;
                ++found.ring->m_takenHere;
            } else {
                ++m_takenAt;
            }
            if (found.id != kNoMessage) {
                out.messages.push_back(Message{found.id, found.hasText, out.texts.size(), found.length, m_expected});
                out.texts.append(found.text, found.length);
            }
            ++m_expected;
            ++taken;
        }
        for (size_t i = 0; i < placed; ++i)
            m_found[i].id = 0;
        for (WriterRing* const ring : m_active) {
            ring->m_tail.store(ring->m_readAt, std::memory_order_release);
            ring->m_taken.store(ring->m_takenHere, std::memory_order_release);
        }
        if (taken > 0)
            break;
        // The next one may have come meanwhile: one more look.
        look();
    }
}

void SinkMailbox::take(Batch& out)
{
    bool paused = false;
    for (int gaps = 0;;) {
        collect(out);
        if (!out.messages.empty())
            return;
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_nextNumber.load(std::memory_order_seq_cst) != m_expected) {
            // A writer has taken the next number and not yet put its line
            // in its ring: a moment.
            if (++gaps < 64) {
                lock.unlock();
                std::this_thread::yield();
            } else {
                m_ready.wait_for(lock, std::chrono::microseconds(200));
            }
            continue;
        }
        if (!paused) {
            // A short pause after each batch: lines that come meanwhile are
            // collected without waking the thread; the stop is not kept waiting.
            paused = true;
            m_ready.wait_for(lock, std::chrono::milliseconds(kCollectMs), [&] {
                return m_urgent || m_nudged.load(std::memory_order_relaxed) ||
                       m_waitingBatch.messages.size() >= HalfFull();
            });
            m_nudged.store(false, std::memory_order_relaxed);
            continue;
        }
        // Nothing there: wait for a writer. The flag is set before the last
        // look at the numbers, and writers look at it after taking theirs.
        m_waiting.store(true, std::memory_order_seq_cst);
        if (m_nextNumber.load(std::memory_order_seq_cst) == m_expected)
            m_ready.wait(lock);
        m_waiting.store(false, std::memory_order_relaxed);
    }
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
        m_syncReady.store(false, std::memory_order_release);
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
