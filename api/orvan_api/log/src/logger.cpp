#include "logger.h"

#include "FilePaths.h"

#include "ApiErrorCodes.h"
#include "buildinfo.h"
#include "logging.h"
#include "source_tag.h"

#include "platform/clock.h"
#include "platform/threads.h"
#include "platform/trusted_files.h"
#include "uni_kept.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

ORVAN_SOURCE_TAG();

namespace orvan_log {

namespace {

constexpr int kHandOvers = 20;
constexpr size_t kRedirectRuleLength = 122;
constexpr size_t kHeaderRuleLength = 51;
constexpr size_t kUncleanRuleLength = 64;
constexpr const char* kUncleanClose = "Logger has not been closed gracefully. Logging-data may be lost!\n";

std::atomic<bool> g_registryCreated{false};
std::atomic<pid_t> g_registryProcess{0};

// Removes the sinks when the library is unloaded or the process ends without
// LogShutdown: their files end with the unclean-close note. A child process
// that inherited the registry by fork leaves the parent's files alone.
struct UnloadGuard {
    ~UnloadGuard()
    {
        if (g_registryCreated.load() && g_registryProcess.load() == getpid())
            CLogger::Instance().DiscardAll();
    }
} g_unloadGuard;

std::string LocalTimeText(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Makes sure a folder a log file needs exists; reports one that cannot be
// made through the developer log, the name is used all the same.
void EnsureFolder(const std::string& folder, const char* argumentForm, const std::string& requested,
                  const std::string& logger)
{
    if (folder.empty())
        return;
    std::error_code ec;
    bool present = std::filesystem::exists(folder, ec);
    if (!present) {
        // Sticky like a shared folder above it.
        platform::CreateFolders(folder, ec);
        present = std::filesystem::is_directory(folder, ec);
    }
    if (present)
        return;
    if (!LogArgsWanted(LOG_DEVELOPER_DEBUG))
        return;
    char message[1024];
    const int n = FormatString(message, sizeof message, "Failed to Create Path: ");
    FormatString(message + n, sizeof message - static_cast<size_t>(n), argumentForm, folder.c_str());
    LogArgBuffer args;
    args.AppendFormat(" std::string fn = '%s',", requested.c_str());
    args.AppendFormat(" std::string loggername = '%s',", logger.c_str());
    ORVAN_LOG_ONCE(LOG_LEVEL_ALWAYS, "generateFilename", args.c_str(), message);
}

bool Traced()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            traced = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return traced;
}

void ConsoleWriteLine(const char* text, size_t length)
{
    if (isatty(STDOUT_FILENO))
        WriteAll(STDOUT_FILENO, text, length);
}

void DebuggerWriteLine(const char* text, size_t length)
{
    if (Traced())
        WriteAll(STDERR_FILENO, text, length);
}

} // namespace

bool WriteAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

std::string ProcessExecutablePath()
{
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return std::string();
    return std::string(buffer.data(), static_cast<size_t>(n));
}

namespace {

// The full name the requested name selects; with makeFolders the folders it
// needs are made (and a failure reported), otherwise nothing is touched.
std::string FilenameFor(const std::string& requested, const std::string& logger, const std::string& stamp,
                        bool makeFolders)
{
    if (logger.empty())
        return std::string();
    std::string folder;
    if (GetLogFilesFolder(folder) != ERR_NONE)
        folder = "/";
    const auto automatic = [&](const std::string& where) {
        std::string program = ProcessExecutablePath();
        program = program.substr(program.rfind('/') + 1);
        const std::string time = stamp.empty() ? LocalTimeText("%Y%m%d_%H%M") : stamp;
        return JoinPath(where, logger + "(" + program + ")_" + time + ".LOG");
    };
    if (requested.empty())
        return automatic(folder);

    const size_t slash = requested.rfind('/');
    const std::string folderPart = slash == std::string::npos ? std::string() : requested.substr(0, slash + 1);
    const std::string fileName = requested.substr(slash == std::string::npos ? 0 : slash + 1);
    if (fileName.empty()) {
        if (makeFolders)
            EnsureFolder(folderPart, " std::string pathtofile = '%s',", requested, logger);
        return automatic(folderPart);
    }
    if (!folderPart.empty()) {
        if (makeFolders)
            EnsureFolder(folderPart, " std::string pathtofile = '%s',", requested, logger);
        return requested;
    }
    if (makeFolders)
        EnsureFolder(folder, " std::string folderpath = '%s',", requested, logger);
    return JoinPath(folder, requested);
}

} // namespace

std::string generateFilename(const std::string& requested, const std::string& logger, const std::string& stamp)
{
    return FilenameFor(requested, logger, stamp, true);
}

std::string PlannedFilename(const std::string& requested, const std::string& logger, const std::string& stamp)
{
    return FilenameFor(requested, logger, stamp, false);
}

void PlanFile(LogFileInfo& record, const std::string* requested, const std::string& logger, bool renew)
{
    std::string stamp;
    if (renew) {
        stamp = LocalTimeText("%Y%m%d_%H%M");
    } else {
        std::lock_guard<std::mutex> lock(record.lock);
        stamp = record.stamp;
    }
    const std::string name = PlannedFilename(requested ? *requested : std::string(), logger, stamp);
    std::lock_guard<std::mutex> lock(record.lock);
    record.stamp = stamp;
    record.plannedName = name;
    if (requested)
        ++record.pendingRequests;
}

void FinishFileRequests(LogFileInfo& record, const std::string& logger, int count)
{
    {
        std::lock_guard<std::mutex> lock(record.lock);
        record.pendingRequests = std::max(0, record.pendingRequests - count);
        if (record.pendingRequests > 0)
            return;
    }
    PlanFile(record, nullptr, logger, false);
}

int RedirectFile(const std::string* requested, const std::string& logger, LogFileInfo& record, bool append,
                 bool useCache, int attempt)
{
    bool open = false;
    std::string stamp;
    {
        std::lock_guard<std::mutex> lock(record.lock);
        if (record.abandoned)
            return 1;
        open = record.fd >= 0;
        if (open && (!requested || *requested == record.fileName || *requested == record.requestedName))
            return 0;
        stamp = record.stamp;
    }
    const std::string wanted = requested ? *requested : std::string();
    const std::string newName = generateFilename(wanted, logger, stamp);
    if (newName.empty())
        return 1;
    {
        std::lock_guard<std::mutex> lock(record.lock);
        if (record.fd >= 0 && newName == record.fileName)
            return 0;
    }

    int flags = O_WRONLY | O_CREAT;
    if (!append)
        flags |= O_TRUNC;
    if (!useCache)
        flags |= O_DSYNC;
    // Created with the permissions the process's umask gives. The log
    // folder is shared: no link another user put at the name is followed.
    std::string refusal;
    const int fd = platform::OpenForWriting(newName, flags, 0666, refusal).release();
    if (fd < 0 && (errno == ELOOP || errno == EPERM))
        std::fprintf(stderr, "Log file refused: %s\n", refusal.c_str());
    if (fd >= 0) {
        std::lock_guard<std::mutex> lock(record.lock);
        if (record.abandoned) {
            ::close(fd);
            return 1;
        }
        if (record.fd >= 0) {
            const std::string note = "Redirect FileLogging to: " + wanted + " now\n" +
                                     std::string(kRedirectRuleLength, '=') + "\n";
            WriteAll(record.fd, note.data(), note.size());
            ::fdatasync(record.fd);
            ::close(record.fd);
        }
        record.fd = fd;
        record.fileName = newName;
        record.requestedName = wanted;
        ::lseek(fd, 0, SEEK_END);
        return 0;
    }
    if (attempt == 0 && !wanted.empty()) {
        const std::string automatic;
        return RedirectFile(&automatic, logger, record, append, useCache, 1);
    }
    return 1;
}

// CLogger

CLogger& CLogger::Instance()
{
    // Lives until the library is unloaded; records may still arrive while
    // static destructors run, so it is not one of them. At the unload its
    // sinks stop (their threads write what they hold) before it goes.
    static CLogger* const instance = [] {
        auto* const logger = new CLogger;
        uni::FreeAtUnload(
            [](void* kept) {
                auto* const logger = static_cast<CLogger*>(kept);
                logger->StopAll();
                delete logger;
            },
            logger);
        return logger;
    }();
    return *instance;
}

bool CLogger::Exists()
{
    return g_registryCreated.load();
}

CLogger::CLogger()
    : m_startTick(platform::MonotonicMilliseconds())
    , m_nullSink(std::make_shared<CNullLogger>())
{
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &m_startTime);
    g_registryProcess = getpid();
    g_registryCreated = true;
}

bool CLogger::defaultAppend() const
{
    std::lock_guard<std::mutex> lock(m_registryLock);
    return m_defaultAppend;
}

void CLogger::setDefaultAppend(bool append)
{
    std::lock_guard<std::mutex> lock(m_registryLock);
    m_defaultAppend = append;
}

void CLogger::AddSink(const std::string& name, SinkKind kind)
{
    std::lock_guard<std::mutex> registry(m_registryLock);
    {
        std::shared_lock<std::shared_mutex> lock(m_mapLock);
        if (m_sinks.find(std::make_pair(std::string_view(name), static_cast<int>(kind))) != m_sinks.end())
            return;
    }
    const int32_t type = LogTypeCode.load();
    std::shared_ptr<CLogObject> sink;
    switch (kind) {
    case SinkKind::File:
        sink = std::make_shared<CLogFile>(name, type, m_startTick, m_startTime, m_defaultAppend);
        break;
    case SinkKind::Console:
        sink = std::make_shared<CLogConsole>(name, type, m_startTick, m_startTime);
        break;
    case SinkKind::Debugger:
        sink = std::make_shared<CLogDebugger>(name, type, m_startTick, m_startTime);
        break;
    default:
        return;
    }
    std::unique_lock<std::shared_mutex> lock(m_mapLock);
    m_sinks.emplace(Key(name, static_cast<int>(kind)), std::move(sink));
    m_generation.fetch_add(1, std::memory_order_seq_cst);
}

void CLogger::AddSink(std::shared_ptr<CLogObject> sink)
{
    if (!sink || sink->name().empty() || sink->kind() == SinkKind::None)
        return;
    std::lock_guard<std::mutex> registry(m_registryLock);
    std::unique_lock<std::shared_mutex> lock(m_mapLock);
    Key key(sink->name(), static_cast<int>(sink->kind()));
    if (m_sinks.emplace(std::move(key), std::move(sink)).second)
        m_generation.fetch_add(1, std::memory_order_seq_cst);
}

std::shared_ptr<CLogObject> CLogger::GetSink(std::string_view name, SinkKind kind) const
{
    if (name.empty() || kind == SinkKind::None)
        return m_nullSink;
    std::shared_lock<std::shared_mutex> lock(m_mapLock);
    const auto it = m_sinks.find(std::make_pair(name, static_cast<int>(kind)));
    return it == m_sinks.end() ? m_nullSink : it->second;
}

namespace {

// A thread's remembered lookups: the sink found for a name and kind at a
// count of the map's changes.
struct RememberedSink {
    uint64_t generation = 0;
    CLogObject* sink = nullptr;
    int kind = 0;
    char name[16] = {};
};
constexpr size_t kRemembered = 4;
thread_local RememberedSink tls_remembered[kRemembered];
thread_local unsigned tls_rememberedNext = 0;

// What each writer slot holds for the line it is handing over (a sink's
// own lines may go to another sink, so a few deep). A sink that left the
// map is freed only once no slot holds it.
constexpr int kHoldDepth = 3;
struct alignas(64) SlotHolds {
    std::atomic<const CLogObject*> sink[kHoldDepth];
};
SlotHolds g_holds[kWriterSlots];
thread_local int tls_holdDepth = 0;

bool NameFits(std::string_view name)
{
    return name.size() < sizeof(RememberedSink::name);
}

bool SameName(const RememberedSink& remembered, std::string_view name, int kind)
{
    return remembered.kind == kind && std::string_view(remembered.name) == name;
}

} // namespace

void CLogger::Output(std::string_view name, SinkKind kind, const char* line, size_t length) const
{
    const int slot = WriterSlot();
    const int depth = tls_holdDepth;
    const bool remembers = slot >= 0 && depth < kHoldDepth && NameFits(name) && name.find('\0') == name.npos;
    if (remembers) {
        const uint64_t generation = m_generation.load(std::memory_order_seq_cst);
        for (const RememberedSink& remembered : tls_remembered) {
            if (remembered.generation != generation || !SameName(remembered, name, static_cast<int>(kind)))
                continue;
            // Held before the count is read again: a removal that counts
            // after that read finds the hold and waits for it.
            std::atomic<const CLogObject*>& hold = g_holds[slot].sink[depth];
            hold.store(remembered.sink, std::memory_order_seq_cst);
            if (m_generation.load(std::memory_order_seq_cst) == generation) {
                // Let go also when the hand-over throws.
                struct LetGo {
                    std::atomic<const CLogObject*>& hold;
                    int depth;
                    ~LetGo()
                    {
                        tls_holdDepth = depth;
                        hold.store(nullptr, std::memory_order_release);
                    }
                } letGo{hold, depth};
                tls_holdDepth = depth + 1;
                remembered.sink->Output(line, length);
                return;
            }
            hold.store(nullptr, std::memory_order_relaxed);
            break;
        }
    }
    std::shared_ptr<CLogObject> sink;
    uint64_t generation = 0;
    if (name.empty() || kind == SinkKind::None) {
        sink = m_nullSink;
    } else {
        std::shared_lock<std::shared_mutex> lock(m_mapLock);
        generation = m_generation.load(std::memory_order_relaxed);
        const auto it = m_sinks.find(std::make_pair(name, static_cast<int>(kind)));
        sink = it == m_sinks.end() ? m_nullSink : it->second;
    }
    if (remembers && generation != 0) {
        RememberedSink* entry = nullptr;
        for (RememberedSink& remembered : tls_remembered)
            if (SameName(remembered, name, static_cast<int>(kind)))
                entry = &remembered;
        if (!entry)
            entry = &tls_remembered[tls_rememberedNext++ % kRemembered];
        entry->generation = generation;
        entry->sink = sink.get();
        entry->kind = static_cast<int>(kind);
        std::memcpy(entry->name, name.data(), name.size());
        entry->name[name.size()] = '\0';
    }
    sink->Output(line, length);
}

void CLogger::Release(std::shared_ptr<CLogObject> sink)
{
    // A writer holds a sink only while it hands one line over; a sink that
    // one still holds after a while (its write blocks) is kept until the
    // library is unloaded rather than freed under it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (const SlotHolds& holds : g_holds) {
        for (const std::atomic<const CLogObject*>& hold : holds.sink) {
            while (hold.load(std::memory_order_seq_cst) == sink.get()) {
                if (std::chrono::steady_clock::now() > deadline) {
                    static auto* const kept = uni::KeptUntilUnload(new std::vector<std::shared_ptr<CLogObject>>);
                    static std::mutex keptLock;
                    std::lock_guard<std::mutex> lock(keptLock);
                    kept->push_back(std::move(sink));
                    return;
                }
                std::this_thread::yield();
            }
        }
    }
}

std::shared_ptr<CLogFile> CLogger::GetFileSink(std::string_view name) const
{
    std::shared_lock<std::shared_mutex> lock(m_mapLock);
    const auto it = m_sinks.find(std::make_pair(name, static_cast<int>(SinkKind::File)));
    return it == m_sinks.end() ? nullptr : std::dynamic_pointer_cast<CLogFile>(it->second);
}

void CLogger::StopAll()
{
    std::lock_guard<std::mutex> registry(m_registryLock);
    std::vector<std::pair<Key, std::shared_ptr<CLogObject>>> sinks;
    {
        std::shared_lock<std::shared_mutex> lock(m_mapLock);
        sinks.assign(m_sinks.begin(), m_sinks.end());
    }
    // One after the other in map order, each until its thread has written
    // its last line; the others stay reachable meanwhile, because a thread
    // may still write records to them. The threads then make their files
    // durable and close them at the same time.
    std::vector<bool> stopping(sinks.size());
    for (size_t i = 0; i < sinks.size(); ++i)
        stopping[i] = sinks[i].second->beginStop();
    for (size_t i = 0; i < sinks.size(); ++i) {
        auto& [key, sink] = sinks[i];
        if (stopping[i])
            sink->finishStop();
        {
            std::unique_lock<std::shared_mutex> lock(m_mapLock);
            m_sinks.erase(key);
            m_generation.fetch_add(1, std::memory_order_seq_cst);
        }
        Release(std::move(sink));
    }
}

void CLogger::DiscardAll()
{
    std::lock_guard<std::mutex> registry(m_registryLock);
    SinkMap taken;
    {
        std::unique_lock<std::shared_mutex> lock(m_mapLock);
        taken.swap(m_sinks);
        m_generation.fetch_add(1, std::memory_order_seq_cst);
    }
    for (auto& entry : taken)
        Release(std::move(entry.second));
}

void CLogger::ApplyTypeCode(int32_t typeCode)
{
    std::vector<std::shared_ptr<CLogObject>> sinks;
    {
        std::shared_lock<std::shared_mutex> lock(m_mapLock);
        for (const auto& entry : m_sinks)
            sinks.push_back(entry.second);
    }
    for (const auto& sink : sinks)
        sink->SetTypeCode(typeCode);
}

// CLogObject

CLogObject::CLogObject(std::string name, int32_t typeCode, uint32_t startTick, const std::tm& startTime)
    : m_name(std::move(name))
    , m_typeCode(typeCode)
    , m_startTick(startTick)
    , m_startTime(startTime)
{
}

CLogObject::~CLogObject()
{
    endThread(m_stopWaited);
}

uint32_t CLogObject::elapsedMs() const
{
    return platform::MonotonicMilliseconds() - m_startTick;
}

bool CLogObject::SetTypeCode(int32_t typeCode)
{
    // Only a sink that has taken nothing yet: no line, no file request, no file.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_headerWritten || m_thread.joinable() || m_stopping || !m_queue.empty())
        return false;
    LogFileInfo* file = GetFileInfo();
    std::unique_lock<std::mutex> fileLock;
    if (file) {
        fileLock = std::unique_lock<std::mutex>(file->lock);
        if (file->fd >= 0)
            return false;
        file->useCache = UsesCacheType(typeCode);
    }
    m_typeCode = typeCode;
    if (file) {
        // The automatic name depends on whether a thread writes the file.
        fileLock.unlock();
        PlanFile(*file, nullptr, IsAsynchronousType(typeCode) ? threadStartName() : name(), false);
    }
    return true;
}

uint64_t CLogObject::lostLines() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_lostTotal;
}

void CLogObject::Output(const char* line)
{
    if (line)
        Output(line, std::strlen(line));
}

void CLogObject::Output(const char* line, size_t length)
{
    if (!line || DeliverOnSinkThread(this, line))
        return;
    // The usual way of a line of an asynchronous sink: straight into its
    // thread's mailbox, without the sink's lock.
    if (SinkMailbox* const mailbox = m_directMailbox.load(std::memory_order_acquire);
        mailbox && mailbox->postDirect(line, length))
        return;
    // The usual way of a line of a synchronous sink: written under its
    // file's lock alone.
    if (m_syncReady.load(std::memory_order_acquire) && writeReady(line, length))
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_stopping)
        return;
    const bool async = asynchronous();
    if (!async) {
        if (m_headerWritten && writeIfReady(line, length)) {
            // Other writers pass the lock by only after the whole header.
            if (m_headerComplete)
                m_syncReady.store(true, std::memory_order_release);
            return;
        }
        if (deferWhileOpening(line) || Open() != 0)
            return;
        if (!m_headerWritten)
            WriteSessionHeader();
        writeDeferred();
        Write(line, length);
        return;
    }
    if (!m_thread.joinable() && m_threadStartsLeft >= 0) {
        if (StartThread() != 0)
            --m_threadStartsLeft;
    }
    if (Open() != 0)
        return;
    if (!m_headerWritten)
        WriteSessionHeader();

    if (m_handOversLeft == 0) {
        // The thread took nothing for too long: drop the waiting lines and
        // this one, count them, and start over; the count is written ahead
        // of the next line that gets through.
        dropQueuedLines();
        ++m_lostPending;
        ++m_lostTotal;
        m_handOversLeft = kHandOvers;
        return;
    }
    queueLostNote();
    // Nothing waiting ahead of the line: one copy, handed straight over.
    if (m_queue.empty() && m_state && m_state->mailbox.postLine(line, length)) {
        m_handOversLeft = kHandOvers;
        allowDirect();
        return;
    }
    LogQueueEntry entry;
    entry.text.assign(line, length);
    m_queue.push_back(std::move(entry));
    handOver(false);
    if (!m_queue.empty() && m_state) {
        // Lines wait in the queue: later ones queue behind them.
        m_state->mailbox.closeDirect();
    } else {
        allowDirect();
    }
}

// Under the sink's lock: once nothing waits ahead of a new line, writers
// may post to the thread's mailbox directly again.
void CLogObject::allowDirect()
{
    if (!m_state || !m_headerComplete || m_stopping || !m_queue.empty() || m_lostPending != 0)
        return;
    if (!m_state->mailbox.directOpen() && !m_state->mailbox.openDirect())
        return;
    m_directMailbox.store(&m_state->mailbox, std::memory_order_release);
}

// Lines lost and not yet reported: one line saying how many, queued ahead
// of the next line.
void CLogObject::queueLostNote()
{
    if (m_lostPending == 0)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "*** Lost %llu log lines ***\r\n", static_cast<unsigned long long>(m_lostPending));
    LogQueueEntry note;
    note.text = text;
    note.lostLines = static_cast<uint32_t>(std::min<uint64_t>(m_lostPending, UINT32_MAX));
    m_lostPending = 0;
    m_queue.push_back(std::move(note));
}

void CLogObject::dropQueuedLines()
{
    std::deque<LogQueueEntry> kept;
    for (auto& entry : m_queue) {
        if (entry.message != LOG_MSG_TEXT) {
            kept.push_back(std::move(entry));  // file requests are kept
        } else if (entry.lostLines > 0) {
            m_lostPending += entry.lostLines;
        } else {
            ++m_lostPending;
            ++m_lostTotal;
        }
    }
    m_queue.swap(kept);
}

void CLogObject::handOver(bool force)
{
    while (!m_queue.empty()) {
        LogQueueEntry& entry = m_queue.front();
        if (m_state && m_state->mailbox.post(entry.message, entry.hasText, entry.text, force)) {
            m_queue.pop_front();
            m_handOversLeft = kHandOvers;
            continue;
        }
        if (!entry.marked && entry.message == LOG_MSG_TEXT)
            entry.text.insert(0, "*d*");
        entry.marked = true;
        if (m_handOversLeft > 0)
            --m_handOversLeft;
        break;
    }
}

void CLogObject::WriteSessionHeader()
{
    if (m_headerWritten)
        return;
    m_headerWritten = true;
    const orvan_version::BuildInformation& build = orvan_version::GetBuildInformation();
    char started[128];
    const size_t n = std::strftime(started, sizeof started, "%c", &m_startTime);
    started[n] = '\0';
    const std::string rule(kHeaderRuleLength, '=');
    const std::string lines[] = {
        std::string("Version      : ") + build.fullVersion,
        std::string("BuildDate    : ") + build.buildDate,
        std::string("BuildTime    : ") + build.buildTime,
        std::string("Configuration: ") + build.configuration,
        std::string("Rpo-Revision : ") + build.revision,
        std::string(build.localChanges),
        rule,
        "Process      : " + ProcessExecutablePath(),
        std::string("Starting Time: ") + started,
        rule,
    };
    for (const std::string& line : lines)
        Output((line + "\r\n").c_str());
    // Writers that post directly come after the whole header.
    m_headerComplete = true;
}

// GroupWriter

namespace {

// How often a writer of a batch looks for its outcome before it sleeps. It
// asks little of the processor: on a busy machine a spinning writer keeps
// the one that writes from running.
constexpr int kWaitSpins = 64;

// What a waiting writer learns.
constexpr uint32_t kWaiting = 0;   // its line waits; it looks for the outcome
constexpr uint32_t kSleeping = 1;  // the same, asleep until woken
constexpr uint32_t kWriteIt = 2;   // it was picked to write its batch
constexpr uint32_t kWritten = 3;   // the write that took its line wrote it
constexpr uint32_t kRefused = 4;   // the write that took its line could not write it

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a waiter's state is a futex word");

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

void FutexWait(std::atomic<uint32_t>& word, uint32_t value)
{
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

// Only the address is passed on: the waiter may have gone on already.
void FutexWake(std::atomic<uint32_t>& word)
{
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace

struct GroupWriter::Waiter {
    std::atomic<uint32_t> state{kWaiting};
    Waiter* next = nullptr;     // the next writer of the batch (under the batch's lock)
    Waiter* nextSleeper = nullptr;  // the next sleeper of the batch (set by the writer that released it)
    Waiter* wakes[2] = {};          // sleepers of its batch this one wakes when woken
};

bool GroupWriter::write(const char* line, size_t length, std::mutex& writeLock, Output output, void* context,
                        bool joinWaiting)
{
    if (!(joinWaiting && (m_flags.load(std::memory_order_relaxed) & kQueued) != 0) && writeLock.try_lock()) {
        const bool written = output(context, line, length);
        finish(writeLock);
        return written;
    }
    Waiter self;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_batch.append(line, length);
        (m_last ? m_last->next : m_first) = &self;
        m_last = &self;
        m_flags.fetch_or(kQueued, std::memory_order_seq_cst);
    }
    // The write in progress may have ended before the line was queued
    // without seeing it; then the file is free and this writer picks.
    if (writeLock.try_lock())
        finish(writeLock);
    uint32_t outcome = wait(self);
    if (outcome == kWriteIt) {
        // The batch holding this line is the one this writer writes.
        self.state.store(kWaiting, std::memory_order_relaxed);
        writeLock.lock();
        writeBatch(writeLock, output, context);
        outcome = self.state.load(std::memory_order_relaxed);
    }
    return outcome == kWritten;
}

void GroupWriter::finish(std::mutex& writeLock)
{
    for (;;) {
        const uint32_t flags = m_flags.load(std::memory_order_seq_cst);
        if ((flags & kQueued) != 0 && (flags & kPicked) == 0) {
            // Lines wait and nobody is to write them: one of their writers,
            // one still awake if there is one.
            Waiter* picked = nullptr;
            uint32_t was = kWaiting;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                picked = m_first;
                for (Waiter* waiter = m_first; waiter; waiter = waiter->next) {
                    if (waiter->state.load(std::memory_order_relaxed) == kWaiting) {
                        picked = waiter;
                        break;
                    }
                }
                m_flags.fetch_or(kPicked, std::memory_order_seq_cst);
                was = picked->state.exchange(kWriteIt, std::memory_order_release);
            }
            writeLock.unlock();
            if (was == kSleeping)
                FutexWake(picked->state);
            return;
        }
        writeLock.unlock();
        // A line queued after the look above, whose writer found the file
        // still taken: the flags are read by a change (it comes after the
        // writer's in their order, or that writer finds the file free).
        const uint32_t after = m_flags.fetch_or(0, std::memory_order_seq_cst);
        if ((after & kQueued) == 0 || (after & kPicked) != 0 || !writeLock.try_lock())
            return;
    }
}

void GroupWriter::writeBatch(std::mutex& writeLock, Output output, void* context)
{
    Waiter* first = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_writing.swap(m_batch);
        m_batch.clear();
        first = m_first;
        m_first = m_last = nullptr;
        m_flags.store(0, std::memory_order_seq_cst);
    }
    const bool written = output(context, m_writing.data(), m_writing.size());
    release(first, written ? kWritten : kRefused);
    finish(writeLock);
}

void GroupWriter::release(Waiter* first, uint32_t outcome)
{
    // The writers still looking go on at once; the sleepers are listed, in
    // order, on their own records (they read them only once woken).
    Waiter* sleepers = nullptr;
    Waiter** end = &sleepers;
    for (Waiter* waiter = first; waiter;) {
        // Read before the waiter may go on.
        Waiter* const next = waiter->next;
        uint32_t expected = kWaiting;
        if (!waiter->state.compare_exchange_strong(expected, outcome, std::memory_order_release,
                                                   std::memory_order_relaxed)) {
            *end = waiter;
            end = &waiter->nextSleeper;
        }
        waiter = next;
    }
    *end = nullptr;
    // The sleepers wake each other, each woken one the next two in the
    // list's order, so that the writer wakes only the first.
    Waiter* child = sleepers ? sleepers->nextSleeper : nullptr;
    for (Waiter* parent = sleepers; parent; parent = parent->nextSleeper) {
        for (Waiter*& wakes : parent->wakes) {
            wakes = child;
            if (child)
                child = child->nextSleeper;
        }
    }
    if (sleepers)
        wake(*sleepers, outcome);
}

void GroupWriter::wake(Waiter& waiter, uint32_t outcome)
{
    waiter.state.store(outcome, std::memory_order_release);
    FutexWake(waiter.state);
}

uint32_t GroupWriter::wait(Waiter& self)
{
    for (int i = 0; i < kWaitSpins; ++i) {
        const uint32_t state = self.state.load(std::memory_order_acquire);
        if (state != kWaiting)
            return state;
        CpuRelax();
    }
    uint32_t state = kWaiting;
    if (!self.state.compare_exchange_strong(state, kSleeping, std::memory_order_acquire, std::memory_order_acquire))
        return state;
    do {
        FutexWait(self.state, kSleeping);
        state = self.state.load(std::memory_order_acquire);
    } while (state == kSleeping);
    for (Waiter* const other : self.wakes) {
        if (other)
            wake(*other, state);
    }
    return state;
}

// CLogFile

CLogFile::CLogFile(std::string name, int32_t typeCode, uint32_t startTick, const std::tm& startTime, bool append)
    : CLogObject(std::move(name), typeCode, startTick, startTime)
    , m_file(std::make_shared<LogFileInfo>())
{
    m_file->append = append;
    m_file->useCache = UsesCacheType(typeCode);
    PlanFile(*m_file, nullptr, loggerName(), true);
}

CLogFile::~CLogFile()
{
    std::lock_guard<std::mutex> lock(m_file->lock);
    if (threadHeld()) {
        // The thread did not stop: the file gets the note, and the thread,
        // which may still run, writes nothing more.
        if (m_file->fd >= 0) {
            const uint32_t elapsed = elapsedMs();
            char stamp[64];
            std::snprintf(stamp, sizeof stamp, "%05ld.%03ld (T:%5.5d)", static_cast<long>(elapsed / 1000),
                          static_cast<long>(elapsed % 1000), static_cast<int>(platform::CurrentThreadId()));
            const std::string note = std::string(kUncleanRuleLength, '!') + "\n" + stamp + kUncleanClose;
            WriteAll(m_file->fd, note.data(), note.size());
        }
        m_file->abandoned = true;
    }
    if (m_file->fd >= 0) {
        ::fdatasync(m_file->fd);
        ::close(m_file->fd);
        m_file->fd = -1;
    }
}

int CLogFile::SetFile(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (asynchronous()) {
        if (!m_stopping) {
            LogQueueEntry entry;
            entry.message = LOG_MSG_FILE;
            entry.text = name;
            m_queue.push_back(std::move(entry));
            // The next line goes behind the request, not straight to the thread.
            if (m_state)
                m_state->mailbox.closeDirect();
            PlanFile(*m_file, &name, loggerName(), true);
        }
        return 0;
    }
    bool append, useCache;
    {
        std::lock_guard<std::mutex> fileLock(m_file->lock);
        append = m_file->append;
        useCache = m_file->useCache;
    }
    PlanFile(*m_file, &name, loggerName(), true);
    m_syncReady.store(false, std::memory_order_release);
    m_opening = true;
    const int rc = RedirectFile(&name, this->name(), *m_file, append, useCache, 0);
    m_opening = false;
    FinishFileRequests(*m_file, loggerName());
    if (rc != 0) {
        m_deferred.clear();
    } else {
        std::deque<std::string> deferred;
        deferred.swap(m_deferred);
        for (const std::string& line : deferred)
            Output(line.c_str());
    }
    return rc;
}

std::string CLogFile::GetFileName() const
{
    std::lock_guard<std::mutex> lock(m_file->lock);
    if (m_file->fd >= 0 && m_file->pendingRequests == 0)
        return m_file->fileName;
    return m_file->plannedName;
}

void CLogFile::SetAppend(bool append)
{
    std::lock_guard<std::mutex> lock(m_file->lock);
    m_file->append = append;
}

bool CLogFile::GetAppend() const
{
    std::lock_guard<std::mutex> lock(m_file->lock);
    return m_file->append;
}

int CLogFile::Open()
{
    if (asynchronous())
        return 0;
    std::string current;
    bool append, useCache;
    {
        std::lock_guard<std::mutex> lock(m_file->lock);
        if (m_file->fd >= 0)
            return 0;
        current = m_file->fileName;
        append = m_file->append;
        useCache = m_file->useCache;
    }
    m_syncReady.store(false, std::memory_order_release);
    m_opening = true;
    const int rc = RedirectFile(&current, name(), *m_file, append, useCache, 0);
    m_opening = false;
    if (rc != 0)
        m_deferred.clear();
    return rc;
}

bool CLogFile::deferWhileOpening(const char* line)
{
    // A record written while this sink opens its file (a folder that could
    // not be made) waits until the file is open instead of opening it again.
    if (!m_opening)
        return false;
    m_deferred.emplace_back(line);
    return true;
}

void CLogFile::writeDeferred()
{
    while (!m_deferred.empty()) {
        const std::string line = std::move(m_deferred.front());
        m_deferred.pop_front();
        Write(line.data(), line.size());
    }
}

bool CLogFile::writeIfReady(const char* line, size_t length)
{
    if (m_opening || !m_deferred.empty())
        return false;
    return writeReady(line, length);
}

bool CLogFile::WriteOpenFile(void* sink, const char* text, size_t length)
{
    const LogFileInfo& file = *static_cast<CLogFile*>(sink)->m_file;
    if (file.fd < 0)
        return false;
    if (!file.abandoned)
        WriteAll(file.fd, text, length);
    return true;
}

bool CLogFile::writeReady(const char* line, size_t length)
{
    // Each write of a file opened for synchronous data writes waits for the
    // device: lines that wait go with it.
    return m_writer.write(line, length, m_file->lock, &WriteOpenFile, this, !m_file->useCache);
}

int CLogFile::Write(const char* line, size_t length)
{
    // Failsafe: the line is with the operating system when the writer goes
    // on; crashsafe opened the file for synchronous data writes, so the
    // write returns once the line is on the device.
    writeReady(line, length);
    return 0;
}

int CLogFile::Close()
{
    std::lock_guard<std::mutex> lock(m_file->lock);
    if (m_file->fd >= 0) {
        ::fdatasync(m_file->fd);
        ::close(m_file->fd);
        m_file->fd = -1;
    }
    return 0;
}

SinkThreadProc CLogFile::GetThreadProc()
{
    return FileSinkThreadProc();
}

void CLogFile::prepareThread(SinkThreadState& state)
{
    state.file = m_file;
}

// CLogConsole

CLogConsole::~CLogConsole() = default;

int CLogConsole::Open()
{
    // There is no console to allocate for a process here: the sink writes
    // to the terminal the process runs in, if it has one.
    return 0;
}

int CLogConsole::Write(const char* line, size_t length)
{
    ConsoleWriteLine(line, length);
    return 0;
}

int CLogConsole::Close()
{
    return 0;
}

SinkThreadProc CLogConsole::GetThreadProc()
{
    return TextSinkThreadProc();
}

void CLogConsole::prepareThread(SinkThreadState& state)
{
    state.writeLine = &ConsoleWriteLine;
}

// CLogDebugger

CLogDebugger::~CLogDebugger() = default;

int CLogDebugger::Write(const char* line, size_t length)
{
    DebuggerWriteLine(line, length);
    return 0;
}

SinkThreadProc CLogDebugger::GetThreadProc()
{
    return TextSinkThreadProc();
}

void CLogDebugger::prepareThread(SinkThreadState& state)
{
    state.writeLine = &DebuggerWriteLine;
}

// CNullLogger

CNullLogger::CNullLogger()
    : CLogObject(std::string(), LOG_TYPE_NORMAL, 0, std::tm{})
{
    // Takes every line and keeps none.
    m_headerWritten = true;
    m_headerComplete = true;
    m_stopping = true;
}

} // namespace orvan_log
