#pragma once
// The sink registry of the device API's logs and its sinks.
//
// CLogger owns named sinks ("Debugger", "DevLog", "Command"), each a
// CLogObject of one kind: a file, the console or the debugger output. The
// registry is created on first use and keeps the time of its creation, from
// which both logs count their time stamps.
//
// With the log type "normal" a sink is asynchronous: writers queue their
// lines and the sink's own thread writes them. With "failsafe" and
// "crashsafe" the writer writes the line itself, unbuffered, so that it is
// with the operating system when the writer goes on; "crashsafe" also opens
// its files for synchronous data writes (O_DSYNC), so that the line is on
// the device.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvan_log {

enum class SinkKind : int { None = 0, File = 1, Console = 2, Debugger = 3 };

// Messages of a sink thread.
enum LogMessage : uint32_t {
    LOG_MSG_TEXT = 3027,  // write the line
    LOG_MSG_STOP = 3028,  // leave the loop and end
    LOG_MSG_FILE = 3029,  // continue in the file the name selects (file sinks)
};

// Threshold bytes of the log type code: asynchronous exactly for "normal",
// the operating-system cache used exactly when the second byte is 1.
inline bool IsAsynchronousType(int32_t typeCode) { return typeCode == 0x100; }
inline bool UsesCacheType(int32_t typeCode) { return ((typeCode >> 8) & 0xFF) == 1; }

// The file record of a file sink, shared with the sink's thread. The mutex
// guards every field; the thread of an asynchronous sink is the only one
// that opens, switches and closes the file while it runs.
struct LogFileInfo {
    std::mutex lock;
    int fd = -1;                // -1 when no file is open
    std::string fileName;       // full name of the open file ("" before)
    std::string requestedName;  // the name that selected it
    bool append = false;
    bool useCache = true;
    bool abandoned = false;     // the sink was destroyed without stopping its thread
    // The file the sink opens next, decided when the sink is created or a
    // name is set, so that its name is known before a thread opens it.
    std::string stamp;          // the time in automatic names ("%Y%m%d_%H%M")
    std::string plannedName;    // full name: the last request waiting, else the automatic file
    int pendingRequests = 0;    // file requests not yet carried out by the sink's thread
};

// One line or file request waiting to be handed to a sink thread.
struct LogQueueEntry {
    bool marked = false;        // a hand-over failed once
    bool hasText = true;        // false: a file request without a name
    std::string text;
    uint32_t message = LOG_MSG_TEXT;
    uint32_t lostLines = 0;     // non-zero: this line reports lines that were lost
};

// Writer slots: each thread that writes log lines holds a small number of
// its own while it runs, taken at its first line and given back when it
// ends, for the next thread to reuse. A thread holds none when all are
// taken or it is ending (-1).
constexpr int kWriterSlots = 128;
int WriterSlot();

class WriterRing;

// The mailbox of a sink thread, its queue of messages. A hand-over fails
// while the thread has not started and when the mailbox is full. The texts
// of the waiting messages lie one after the other in one buffer, so that a
// steady stream of lines costs one copy each and no allocation, and the
// thread takes a whole batch at once.
//
// Writers that post directly put their lines in a ring of their own (one
// per writer slot), without a lock that other writers take. Every message
// takes the next number of the mailbox's order when it is posted, in the
// ring or in the shared list; the thread takes them by that number, so the
// order across writers is the order in which they posted, and each writer's
// lines keep theirs.
class SinkMailbox {
public:
    struct Message {
        uint32_t id = 0;
        bool hasText = false;
        size_t offset = 0;  // of the text in the batch's buffer
        size_t length = 0;
        uint64_t number = 0;  // in the mailbox's order
    };
    struct Batch {
        std::vector<Message> messages;
        std::string texts;
        std::string_view text(const Message& message) const { return {texts.data() + message.offset, message.length}; }
    };

    SinkMailbox();
    ~SinkMailbox();
    SinkMailbox(const SinkMailbox&) = delete;
    SinkMailbox& operator=(const SinkMailbox&) = delete;

    // Opens the mailbox (the thread is ready to take messages).
    void open();
    // Hands a message over, taking the text; false (text untouched) when not
    // open or full. A forced message is taken also then (the stop and the
    // final hand-over must get through).
    bool post(uint32_t id, bool hasText, std::string& text, bool force = false);
    // Hands a line over as a copy; false when not open or full.
    bool postLine(const char* line, size_t length);
    // The same for a writer that passes the sink by: false also while the
    // sink has not let writers post directly, and a failure (the mailbox is
    // full) stops direct posts until the sink lets them again, so that no
    // line overtakes one that the sink has queued. The line goes to the
    // writer's own ring while it has room.
    bool postDirect(const char* line, size_t length);
    // The sink lets writers post directly (false while not open) or stops them.
    bool openDirect();
    void closeDirect();
    bool directOpen() const { return m_direct.load(std::memory_order_relaxed); }
    // Waits for messages and takes all that are there, in order; out must
    // be empty and keeps its room for the next batch.
    void take(Batch& out);
    // The thread gives a batch it has written back (its room is kept for
    // the next one) and empties it.
    void giveBack(Batch& batch);

private:
    enum class RingPost { Posted, Closed, Full };

    // Under the lock: the message and its text at the end of the buffer.
    bool append(uint32_t id, bool hasText, const char* text, size_t length, bool force);
    WriterRing* ringOf(int slot);
    RingPost postToRing(WriterRing& ring, const char* line, size_t length);
    // The thread: moves what follows the last message taken, in order, to out.
    void collect(Batch& out);
    void wake();

    std::mutex m_lock;
    std::condition_variable m_ready;
    Batch m_waitingBatch;
    bool m_open = false;
    bool m_urgent = false;               // a forced message waits
    // Each writer takes a number here: a line of its own.
    alignas(64) std::atomic<uint64_t> m_nextNumber{0};
    // What writers read on each line and seldom write, apart from the above.
    alignas(64) std::atomic<bool> m_direct{false};   // written under the lock
    std::atomic<bool> m_waiting{false};  // the thread waits for a writer to wake it
    std::atomic<bool> m_nudged{false};   // a writer's ring filled up to its mark
    std::atomic<int> m_ringsUsed{0};     // slots below this may have a ring
    std::atomic<WriterRing*> m_rings[kWriterSlots];
    // The thread's own: the next number it takes, the shared list it took
    // and how far it got in it, the rings it reads.
    // Messages are placed by their number, from the next one on, before
    // they are taken in order.
    struct Found {
        const char* text = nullptr;
        size_t length = 0;
        WriterRing* ring = nullptr;  // null: from the shared list
        uint64_t end = 0;            // the ring's position after it
        uint32_t id = 0;             // 0: not found yet
        bool hasText = false;
    };
    alignas(64) uint64_t m_expected = 0;
    Batch m_taken;
    size_t m_takenAt = 0;
    std::vector<WriterRing*> m_active;
    std::vector<Found> m_found;
};

// What a sink shares with its thread; kept alive by both.
struct SinkThreadState {
    SinkMailbox mailbox;
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool drained = false;  // the last line is written; the file is closed next
    bool exited = false;
    uint32_t threadId = 0;
    std::string startName;                 // process id, "_" and the sink's base name
    std::shared_ptr<LogFileInfo> file;     // file sinks only
    void (*writeLine)(const char* text, size_t length) = nullptr;  // console and debugger
    std::function<void(int)> hook;         // see SetSinkThreadHook
    const void* owner = nullptr;           // the sink, for recognising its own thread only
};

// A line a file sink's thread writes to its own sink (a record about a
// folder it could not make) is taken on that thread directly, after the
// message it is handling. True when the calling thread is that thread.
bool DeliverOnSinkThread(const void* sink, const char* line);

using SinkThreadProc = void (*)(std::shared_ptr<SinkThreadState> state);

// The thread procedures: of file sinks, and of sinks that only pass lines on.
SinkThreadProc FileSinkThreadProc();
SinkThreadProc TextSinkThreadProc();

// Waits and limits of the sink threads. Tests shorten them to reach the
// paths of a thread that does not start or stop in time.
struct SinkThreadLimits {
    size_t mailboxLength = 100000; // messages a thread holds before a hand-over fails
    uint32_t startWaitMs = 10000;  // wait for a new thread to report its start
    uint32_t stopWaitMs = 15000;   // wait for a thread to end after the stop message
};
SinkThreadLimits& ThreadLimits();

// Points at which a sink thread calls the hook, for tests that hold a
// thread back. Threads take the hook when they are started.
enum SinkThreadPoint : int { SINK_THREAD_STARTING = 0, SINK_THREAD_MESSAGE = 1 };
void SetSinkThreadHook(std::function<void(int)> hook);
std::function<void(int)> GetSinkThreadHook();

// A sink. Output is the only entry writers use; it may be called from any
// thread, also by a sink thread itself.
class CLogObject {
public:
    CLogObject(std::string name, int32_t typeCode, uint32_t startTick, const std::tm& startTime);
    virtual ~CLogObject();
    CLogObject(const CLogObject&) = delete;
    CLogObject& operator=(const CLogObject&) = delete;

    // Hands one zero-terminated line (ending in its own line break) to the sink.
    void Output(const char* line);
    // The same with the line's length (without the terminating zero).
    void Output(const char* line, size_t length);

    // 0 when a thread runs (or waits to report its start) afterwards, 1 otherwise.
    int StartThread();
    // Hands over what is still queued, stops the thread by message and waits
    // for it; a thread that does not end in time is left to the destruction.
    void StopThread();
    // StopThread in two halves, so that the threads of several sinks close
    // their files at the same time: beginStop returns once the thread has
    // written its last line (false when no thread runs), finishStop waits
    // for it to end, both within the one stop wait.
    bool beginStop();
    void finishStop();
    // The session header, once per sink.
    void WriteSessionHeader();

    // Takes another log type code while the sink has taken no line yet;
    // false once it has.
    bool SetTypeCode(int32_t typeCode);

    const std::string& name() const { return m_name; }
    int32_t typeCode() const { return m_typeCode; }
    bool asynchronous() const { return IsAsynchronousType(m_typeCode); }
    uint32_t threadId() const;
    // Lines lost so far because they could not be handed to the thread.
    uint64_t lostLines() const;

    virtual SinkKind kind() const = 0;
    virtual int Close() = 0;
    virtual SinkThreadProc GetThreadProc() = 0;
    virtual LogFileInfo* GetFileInfo() { return nullptr; }
    virtual int Open() = 0;
    virtual int Write(const char* line, size_t length) = 0;

protected:
    // Called by a derived type's destructor: true while a thread is held,
    // that is, it was never stopped or did not stop in time.
    bool threadHeld() const { return m_thread.joinable(); }
    // The name the sink's thread goes by: the process id, "_" and the
    // sink's base name.
    std::string threadStartName() const;
    // Milliseconds since the registry's start, for notes of the sink itself.
    uint32_t elapsedMs() const;
    // Called before the thread is created to let the kind fill its part.
    virtual void prepareThread(SinkThreadState& state) { (void)state; }
    // Synchronous sinks: true when the line was kept back because the sink
    // is opening its file on this very thread; such lines are written by
    // writeDeferred once the file is open.
    virtual bool deferWhileOpening(const char* line) { (void)line; return false; }
    virtual void writeDeferred() {}
    // Synchronous sinks: writes the line at once when the sink is ready for
    // it (its header written, nothing deferred, its file open); false when
    // the whole way of Output is needed.
    virtual bool writeIfReady(const char* line, size_t length)
    {
        (void)line;
        (void)length;
        return false;
    }
    // The same without the sink's lock, once writeIfReady has written a
    // line and until the sink opens or switches its file or stops.
    virtual bool writeReady(const char* line, size_t length)
    {
        (void)line;
        (void)length;
        return false;
    }

    mutable std::recursive_mutex m_lock;  // queue, thread start, hand-over; serialises synchronous writes
    bool m_headerWritten = false;
    bool m_headerComplete = false;        // its last line handed over too
    bool m_stopping = false;              // stopped or stopping: lines are no longer taken
    // A synchronous sink whose writers may go to writeReady (written under m_lock).
    std::atomic<bool> m_syncReady{false};

private:
    void handOver(bool force);
    void queueLine(const char* line);
    void dropQueuedLines();
    void queueLostNote();
    void allowDirect();
    bool threadRunningLocked();
    void endThread(bool alreadyWaited);

    std::string m_name;
    int32_t m_typeCode;
    std::deque<LogQueueEntry> m_queue;
    std::thread m_thread;
    std::shared_ptr<SinkThreadState> m_state;
    uint32_t m_startTick;
    std::tm m_startTime;
    int m_threadStartsLeft = 3;
    int m_handOversLeft = 20;
    uint64_t m_lostPending = 0;   // lost lines not yet reported in the log
    uint64_t m_lostTotal = 0;
    bool m_stopWaited = false;
    bool m_stopDrained = false;
    std::chrono::steady_clock::time_point m_stopDeadline{};
    // The mailbox of the sink's thread once writers may post to it without
    // the sink's lock: the thread runs, the header is written, nothing waits
    // in the queue. The state it lies in is kept until the sink goes.
    std::atomic<SinkMailbox*> m_directMailbox{nullptr};

    friend class CLogFile;
};

// The writes of a synchronous sink's lines, each done before its writer goes
// on, with few system calls and few wake-ups when writers meet. A writer
// that finds the file free writes its own line at once, as a plain lock
// would let it. One that finds a write in progress adds its line to a batch
// and waits; a write that ends with lines waiting picks one of their
// writers, which takes the file in its turn, writes every line added by
// then in one call and lets the others go on. Where each write waits for
// the device (synchronous data writes), a writer that finds lines waiting
// joins them even when the file is free, so that the device takes many
// lines per write; where a write costs less than a wake-up, it writes its
// own. Lines whose calls overlap are written in one of their orders; a line
// whose call returned is in the file before any line written later. Each
// waiting writer learns whether the write that took its line wrote it.
class GroupWriter {
public:
    // Writes text somewhere; false when it could not take the text at all.
    using Output = bool (*)(void* context, const char* text, size_t length);

    GroupWriter() = default;
    GroupWriter(const GroupWriter&) = delete;
    GroupWriter& operator=(const GroupWriter&) = delete;

    // The line is written through output (by this writer or another) when
    // this returns; what output said for the write that took it. Output is
    // called with writeLock held, the lock whoever else writes the same
    // place holds too. joinWaiting: join lines that wait rather than write
    // this one alone.
    bool write(const char* line, size_t length, std::mutex& writeLock, Output output, void* context,
               bool joinWaiting);

private:
    struct Waiter;

    // With writeLock held: lets it go, and lines that wait without a writer
    // to write them get one.
    void finish(std::mutex& writeLock);
    // The picked writer, with writeLock held: writes the batch, lets its
    // writers go on, then finishes.
    void writeBatch(std::mutex& writeLock, Output output, void* context);
    void release(Waiter* first, uint32_t outcome);
    static uint32_t wait(Waiter& self);
    static void wake(Waiter& waiter, uint32_t outcome);

    // Bits of m_flags (changed under m_lock): lines wait in the batch; one
    // of their writers was picked to write them.
    static constexpr uint32_t kQueued = 1, kPicked = 2;
    alignas(64) std::atomic<uint32_t> m_flags{0};
    alignas(64) std::mutex m_lock;       // the batch and its writers
    std::string m_batch;
    Waiter* m_first = nullptr;
    Waiter* m_last = nullptr;
    // The picked writer's own while it writes: the text it writes.
    std::string m_writing;
};

// A sink writing a file. Its file is opened at its first line or at a SetFile.
class CLogFile : public CLogObject {
public:
    CLogFile(std::string name, int32_t typeCode, uint32_t startTick, const std::tm& startTime, bool append);
    ~CLogFile() override;

    // Continue in the file the name selects: asynchronous sinks queue the
    // request for their thread (0); synchronous sinks switch at once.
    int SetFile(const std::string& name);
    // The full name of the file the sink has open, or of the one it opens
    // next while it has none open or a request waits for its thread.
    std::string GetFileName() const;
    void SetAppend(bool append);
    bool GetAppend() const;

    SinkKind kind() const override { return SinkKind::File; }
    int Close() override;
    SinkThreadProc GetThreadProc() override;
    LogFileInfo* GetFileInfo() override { return m_file.get(); }
    int Open() override;
    int Write(const char* line, size_t length) override;

protected:
    void prepareThread(SinkThreadState& state) override;
    bool deferWhileOpening(const char* line) override;
    void writeDeferred() override;
    bool writeIfReady(const char* line, size_t length) override;
    bool writeReady(const char* line, size_t length) override;

private:
    // The logger name of the file names: the thread's name for an
    // asynchronous sink, the sink's own for a synchronous one.
    std::string loggerName() const { return asynchronous() ? threadStartName() : name(); }

    // Writes a line or a batch of lines to the open file, the file's lock
    // held; false when none is open.
    static bool WriteOpenFile(void* sink, const char* text, size_t length);

    std::shared_ptr<LogFileInfo> m_file;
    GroupWriter m_writer;                // the lines of a synchronous sink
    bool m_opening = false;              // a synchronous open is in progress
    std::deque<std::string> m_deferred;  // records written by that open itself
};

// A sink writing to the process's terminal (standard output, when it is one).
class CLogConsole : public CLogObject {
public:
    using CLogObject::CLogObject;
    ~CLogConsole() override;

    SinkKind kind() const override { return SinkKind::Console; }
    int Close() override;
    SinkThreadProc GetThreadProc() override;
    int Open() override;
    int Write(const char* line, size_t length) override;

protected:
    void prepareThread(SinkThreadState& state) override;
};

// A sink writing to an attached debugger (standard error while the process
// is traced). No record of the library is addressed to it.
class CLogDebugger : public CLogObject {
public:
    using CLogObject::CLogObject;
    ~CLogDebugger() override;

    SinkKind kind() const override { return SinkKind::Debugger; }
    int Close() override { return 0; }
    SinkThreadProc GetThreadProc() override;
    int Open() override { return 0; }
    int Write(const char* line, size_t length) override;

protected:
    void prepareThread(SinkThreadState& state) override;
};

// The sink of a lookup that finds nothing: takes every line and writes none.
class CNullLogger : public CLogObject {
public:
    CNullLogger();
    SinkKind kind() const override { return SinkKind::None; }
    int Close() override { return 0; }
    SinkThreadProc GetThreadProc() override { return nullptr; }
    int Open() override { return 0; }
    int Write(const char*, size_t) override { return 0; }
};

class CLogger {
public:
    // The registry, created exactly once even when several threads ask first.
    static CLogger& Instance();
    // True once the registry exists.
    static bool Exists();

    // MonotonicMilliseconds value and local date and time at creation.
    uint32_t startTick() const { return m_startTick; }
    const std::tm& startTime() const { return m_startTime; }

    // Default append flag of file sinks created later.
    bool defaultAppend() const;
    void setDefaultAppend(bool append);

    // Creates the sink of that name and kind unless one exists; sinks take
    // the log type code in force now. Unknown kinds create nothing.
    void AddSink(const std::string& name, SinkKind kind);
    // Adds a prepared sink under its name and kind unless one exists.
    void AddSink(std::shared_ptr<CLogObject> sink);

    // The sink of that name and kind, or the null sink.
    std::shared_ptr<CLogObject> GetSink(std::string_view name, SinkKind kind) const;
    // GetSink(name, kind)->Output(line, length) without the registry's lock
    // or a shared count, while the calling thread's last lookup of that
    // sink still holds (no sink was added or removed since).
    void Output(std::string_view name, SinkKind kind, const char* line, size_t length) const;
    // The file sink of that name, or null.
    std::shared_ptr<CLogFile> GetFileSink(std::string_view name) const;

    // Stops and removes every sink, in the order of the map.
    void StopAll();
    // Removes every sink without stopping it first (the library is being
    // unloaded): files whose thread still runs get the unclean-close note.
    void DiscardAll();

    // Applies a new log type code to the sinks that have taken no line yet.
    void ApplyTypeCode(int32_t typeCode);

private:
    CLogger();

    // Drops a sink that left the map once no writer holds it for a line.
    static void Release(std::shared_ptr<CLogObject> sink);

    struct KeyLess {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            const int c = std::string_view(a.first).compare(std::string_view(b.first));
            return c < 0 || (c == 0 && a.second < b.second);
        }
    };
    using Key = std::pair<std::string, int>;
    using SinkMap = std::map<Key, std::shared_ptr<CLogObject>, KeyLess>;

    uint32_t m_startTick;
    std::tm m_startTime{};
    mutable std::mutex m_registryLock;     // AddSink, StopAll, DiscardAll, the default append flag
    mutable std::shared_mutex m_mapLock;   // the map itself; held only briefly
    SinkMap m_sinks;
    // Counts the changes of the map (written under its lock): a thread's
    // remembered lookup holds while the count is the one it was made at.
    std::atomic<uint64_t> m_generation{1};
    bool m_defaultAppend = false;
    std::shared_ptr<CLogObject> m_nullSink;
};

// File names of the file sinks.

// The full name of the file that requested selects for the logger (rules of
// the automatic, bare, folder-only and full names); "" when logger is empty.
// Automatic names carry the time now, or stamp when it is given.
std::string generateFilename(const std::string& requested, const std::string& logger,
                             const std::string& stamp = std::string());

// The same name without making the folders it needs or reporting them: the
// name a sink plans to open.
std::string PlannedFilename(const std::string& requested, const std::string& logger, const std::string& stamp);

// A sink plans the file the requested name selects (a new request) or, with
// a null requested, its automatic file; the time of automatic names is taken
// now when renew is set.
void PlanFile(LogFileInfo& record, const std::string* requested, const std::string& logger, bool renew);

// The sink's thread carried out (or the sink dropped) count file requests;
// once none waits, the sink plans its automatic file again.
void FinishFileRequests(LogFileInfo& record, const std::string& logger, int count = 1);

// Opens the file that requested selects and makes it the record's file.
// A null requested opens the automatic file only when no file is open.
// 0 on success or when nothing had to change, 1 when no file could be opened.
int RedirectFile(const std::string* requested, const std::string& logger, LogFileInfo& record, bool append,
                 bool useCache, int attempt);

// Full path of the running program's file ("" when it cannot be read).
std::string ProcessExecutablePath();

// Writes text to a descriptor whole, retrying short writes; false on error.
bool WriteAll(int fd, const char* text, size_t length);

} // namespace orvan_log
