/*
 * Keeps all that a crash report needs in one static record, filled under a lock in normal running
 * and read in a crash, when neither a lock nor the heap may be relied on. Install checks the
 * caller's record, copies it into that record, packs earlier reports if asked and hooks the
 * handlers; files and a screenshot request can be added only after that. A crash enters through
 * one of three handlers, is admitted by beginReport once in the life of the process, and is
 * written out by writeReport. The handlers then end the process by a signal or abort, so control
 * never returns to the failed code.
 */
#include "platform/crashreport.h"

#include "platform/paths.h"
#include "platform/trusted_files.h"

#include <boost/stacktrace/safe_dump_to.hpp>
#include <zip.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::crashreport {

namespace {

// previousActions is indexed in parallel with this table, so installing and restoring must both
// walk it in the same order.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kMaxFiles = 64;
constexpr size_t kTextSize = 256;

// Everything the handler reads is prepared here at install time, in fixed
// buffers: the handler itself allocates nothing.
struct AttachedFile {
    // Must stay readable as a plain zero-terminated string: AddFile refuses a path of PATH_MAX or
    // more characters instead of cutting it, while a long description is cut to 255 characters.
    char path[PATH_MAX];
    char description[kTextSize];
};

struct Settings {
    char folder[PATH_MAX];
    char application[kTextSize];
    char version[kTextSize];
    uint32_t flags;
    uint32_t minidumpType;
    bool screenshot;
    uint32_t screenshotFlags;
    int screenshotQuality;
    AttachedFile files[kMaxFiles];
    // Published with release after an entry is complete and read with acquire in the handler, so
    // entries below the count are fully written when a crash reads them.
    std::atomic<size_t> fileCount;
};

// Static storage starts as zeros: empty texts, no files and no screenshot until a call fills them.
Settings settings;
// Atomic because the handlers read it without callLock; handlersInstalled is a plain bool since
// only Install and Uninstall touch it, both under the lock.
std::atomic<bool> installed{false};
bool handlersInstalled = false;
// Set by the first crash and never cleared, not even by Uninstall, so a process writes at most one
// report.
std::atomic<bool> reporting{false};
std::mutex callLock;
std::string lastError;

struct sigaction previousActions[kSignalCount];
std::terminate_handler previousTerminate = nullptr;
std::new_handler previousNewHandler = nullptr;
// Static, so that it exists before the crash; a handler started after a stack overflow has no room
// left on the thread's own stack.
alignas(16) char alternateStack[64 * 1024];

// Null becomes an empty text, and longer text is cut to size - 1 characters with its zero kept.
void copyText(char* target, size_t size, const char* text)
{
    std::snprintf(target, size, "%s", text ? text : "");
}

// Callers hold callLock, which guards lastError. Success doesn't clear the text, so it stays until
// the next failure.
int fail(const std::string& text)
{
    lastError = text;
    return 1;
}

// --- async-signal-safe writing --------------------------------------------

struct Writer {
    int fd;
    void text(const char* s) const
    {
        size_t left = std::strlen(s);
        while (left > 0) {
            // write may take only part of the text, so the rest is offered again; an error ends
            // this text silently, as a crash handler has nobody to tell.
            const ssize_t n = write(fd, s, left);
            if (n <= 0)
                return;
            s += n;
            left -= static_cast<size_t>(n);
        }
    }
    // Fills the buffer from its end, since the lowest digit comes out first. The do loop makes 0
    // print as "0"; base may be at most 16, the length of the digit table. The longest 64-bit
    // decimal has 20 digits and fits the 23 places before the zero.
    void number(uint64_t value, unsigned base = 10, unsigned width = 1) const
    {
        char digits[24];
        int i = sizeof digits - 1;
        digits[i] = 0;
        do {
            digits[--i] = "0123456789ABCDEF"[value % base];
            value /= base;
        } while ((value != 0 || sizeof digits - 1 - i < width) && i > 0);
        text(digits + i);
    }
};

// Appends text to a fixed buffer, keeping the terminating zero.
void append(char* buffer, size_t size, const char* text)
{
    // The buffer must already hold a terminated string, which is why callers set its first byte to
    // 0 before building a path. Text that doesn't fit is cut.
    size_t used = std::strlen(buffer);
    while (*text && used + 1 < size)
        buffer[used++] = *text++;
    buffer[used] = 0;
}

// Pads with leading zeros up to width: 7 with width 2 gives '7', then '0' because one digit is
// still fewer than two, so "07" is appended. A wider number isn't cut.
void appendNumber(char* buffer, size_t size, uint64_t value, unsigned width)
{
    char digits[24];
    int i = sizeof digits - 1;
    digits[i] = 0;
    do {
        digits[--i] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while ((value != 0 || sizeof digits - 1 - i < width) && i > 0);
    append(buffer, size, digits + i);
}

// yyyyMMdd-HHmmss of a UTC time, by arithmetic alone (gmtime is not
// async-signal-safe). Days to civil date: the proleptic Gregorian rule.
void appendUtcStamp(char* buffer, size_t size, time_t now)
{
    int64_t days = now / 86400;
    int64_t seconds = now % 86400;
    // Division rounds toward zero, so a time before the epoch leaves a negative remainder: -1
    // becomes day -1, second 86399.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Moves day 0 to 1 March of year 0. With years starting in March the leap day comes last, so
    // month lengths don't depend on the year; 146097 is the number of days in 400 years. For time
    // 0: days 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, mp 10, which gives day
    // 1, month 1.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, hence the added 1: for time 0,
    // 369 + 4 * 400 + 1 = 1970.
    const int64_t year = yearOfEra + era * 400 + (month <= 2);
    appendNumber(buffer, size, static_cast<uint64_t>(year), 4);
    appendNumber(buffer, size, static_cast<uint64_t>(month), 2);
    appendNumber(buffer, size, static_cast<uint64_t>(day), 2);
    append(buffer, size, "-");
    appendNumber(buffer, size, static_cast<uint64_t>(seconds / 3600), 2);
    appendNumber(buffer, size, static_cast<uint64_t>(seconds / 60 % 60), 2);
    appendNumber(buffer, size, static_cast<uint64_t>(seconds % 60), 2);
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Gives a copied file its name in the report: "/var/log/a.log" yields "a.log", and a path without
// a slash is used whole.
const char* baseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void copyFile(const char* source, const char* target)
{
    const int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    // O_EXCL refuses a name already in the report, so of two attached files with the same last
    // path part the first one attached is kept.
    const int out = open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out >= 0) {
        // Static to keep 16 KB off the 64 KB alternate stack; sharing it is fine because only one
        // report is ever written.
        static char block[16 * 1024];
        for (ssize_t n; (n = read(in, block, sizeof block)) > 0;) {
            ssize_t done = 0;
            while (done < n) {
                const ssize_t w = write(out, block + done, static_cast<size_t>(n - done));
                if (w <= 0)
                    break;
                done += w;
            }
            if (done < n)
                break;
        }
        close(out);
    }
    close(in);
}

// Writes one report; reason is a signal number, or 0 with a text.
void writeReport(int signal, const char* reason)
{
    // These buffers are static for the same reason as the copy block. The steps run from the
    // cheapest to the largest, each file closed before the next begins, so a second crash on the
    // way leaves the earlier parts on disk.
    static char folder[PATH_MAX];
    static char path[PATH_MAX];
    folder[0] = 0;
    append(folder, sizeof folder, settings.folder);
    append(folder, sizeof folder, "/");
    appendUtcStamp(folder, sizeof folder, time(nullptr));
    append(folder, sizeof folder, "-");
    appendNumber(folder, sizeof folder, static_cast<uint64_t>(getpid()), 1);
    // A folder of its own: the report folder may be shared, and a folder
    // another user made in advance under the name is not written into.
    if (mkdir(folder, 0755) != 0)
        return;

    path[0] = 0;
    append(path, sizeof path, folder);
    append(path, sizeof path, "/crash.txt");
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const Writer out{fd};
        // The kernel's thread name takes at most 16 bytes with its zero, so it's always terminated
        // here.
        char threadName[17] = {0};
        prctl(PR_GET_NAME, threadName, 0, 0, 0);
        out.text("Program: ");
        out.text(settings.application);
        out.text("\nVersion: ");
        out.text(settings.version);
        out.text("\nReason: ");
        if (signal != 0) {
            out.text("signal ");
            out.number(static_cast<uint64_t>(signal));
            out.text(" (");
            out.text(signalName(signal));
            out.text(")");
        } else {
            out.text(reason);
        }
        out.text("\nThread: ");
        out.text(threadName);
        out.text("\nProcess: ");
        out.number(static_cast<uint64_t>(getpid()));
        out.text("\nMinidump type: 0x");
        out.number(settings.minidumpType, 16);
        out.text(" (recorded; no memory image is written)\n");
        if (settings.screenshot) {
            out.text("Screenshot: requested (flags ");
            out.number(settings.screenshotFlags);
            out.text(", quality ");
            out.number(static_cast<uint64_t>(settings.screenshotQuality));
            out.text("), not taken\n");
        }
        const size_t files = settings.fileCount.load(std::memory_order_acquire);
        for (size_t i = 0; i < files; ++i) {
            const AttachedFile& file = settings.files[i];
            out.text("File: ");
            out.text(file.path);
            if (file.description[0]) {
                out.text(" (");
                out.text(file.description);
                out.text(")");
            }
            out.text(access(file.path, R_OK) == 0 ? "\n" : " [missing]\n");
        }
        close(fd);
    }

    path[0] = 0;
    append(path, sizeof path, folder);
    append(path, sizeof path, "/stacktrace.dump");
    boost::stacktrace::safe_dump_to(path);

    const size_t files = settings.fileCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < files; ++i) {
        path[0] = 0;
        append(path, sizeof path, folder);
        append(path, sizeof path, "/");
        append(path, sizeof path, baseName(settings.files[i].path));
        copyFile(settings.files[i].path, path);
    }
}

// First crash only: a crash inside the reporting ends the process plainly.
bool beginReport()
{
    // The order matters: a call while not installed doesn't use up the single report. exchange
    // returns the old value, so of several threads crashing together exactly one sees false and
    // goes on.
    return installed.load() && !reporting.exchange(true);
}

void onSignal(int signal)
{
    if (beginReport())
        writeReport(signal, nullptr);
    // End by the same signal, with its default action.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    // The signal is blocked while its own handler runs, so this one stays pending and ends the
    // process when the handler returns. The default action must be set first, or the handler would
    // be entered again.
    raise(signal);
}

void onTerminate()
{
    if (beginReport())
        writeReport(0, "terminate");
    // abort raises SIGABRT, which reaches onSignal when that handler is in place; beginReport then
    // answers false, so no second report is made and the process ends by SIGABRT.
    std::abort();
}

void onAllocationFailure()
{
    // operator new calls this when it finds no memory. Returning would make it try again, so the
    // function has to end the process.
    if (beginReport())
        writeReport(0, "allocation failure");
    std::abort();
}

// Must not run twice without restoreHandlers between: the second run would save onSignal and the
// others as the previous handlers. handlersInstalled in Install prevents that.
void installHandlers()
{
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    // Applies to the calling thread; SA_ONSTACK below makes the signal handler use it.
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &previousActions[i]);
    previousTerminate = std::set_terminate(onTerminate);
    previousNewHandler = std::set_new_handler(onAllocationFailure);
}

void restoreHandlers()
{
    for (size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &previousActions[i], nullptr);
    std::set_terminate(previousTerminate);
    std::set_new_handler(previousNewHandler);
}

// Packs each report folder without an archive into <report>.zip.
void archiveReports(const std::filesystem::path& folder)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        // Links are not followed: another user's link in a shared report
        // folder must not pack a folder of this user's into it.
        if (entry.is_symlink(ec) || !entry.is_directory(ec))
            continue;
        // The archive's existence marks a report as packed, so a later install skips it.
        const std::filesystem::path archive = entry.path().string() + ".zip";
        if (std::filesystem::exists(archive, ec))
            continue;
        int error = 0;
        zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
        if (!zip)
            continue;
        bool complete = true;
        for (const auto& file : std::filesystem::directory_iterator(entry.path(), ec)) {
            if (file.is_symlink(ec) || !file.is_regular_file(ec))
                continue;
            // Offset 0 and length -1 stand for the whole file. The data is read only in zip_close,
            // so the file must stay in place until then.
            zip_source_t* source = zip_source_file(zip, file.path().c_str(), 0, -1);
            if (!source || zip_file_add(zip, file.path().filename().c_str(), source, ZIP_FL_OVERWRITE) < 0) {
                // A successful add hands the source over to the archive; only after a failed one
                // does it still have to be freed here.
                if (source)
                    zip_source_free(source);
                complete = false;
                break;
            }
        }
        // A failed zip_close leaves the archive open, so it's discarded in both cases. Removing
        // what may be on disk lets the next install try this report again.
        if (!complete || zip_close(zip) != 0) {
            zip_discard(zip);
            std::filesystem::remove(archive, ec);
        }
    }
}

} // namespace

int Install(const InstallInfo* info)
{
    std::lock_guard<std::mutex> lock(callLock);
    // The size must match exactly, so a caller built with another layout is refused before further
    // fields are read.
    if (!info || info->size != sizeof(InstallInfo))
        return fail("Invalid installation record");
    if (!info->reportFolder || !*info->reportFolder)
        return fail("No report folder given");

    std::string folder = info->reportFolder;
    const std::string placeholder = "%COMMON_DOCUMENTS%";
    // Replaced only at the very start: "%COMMON_DOCUMENTS%/reports" becomes the documents folder
    // followed by "/reports".
    if (folder.compare(0, placeholder.size(), placeholder) == 0) {
        std::string documents;
        if (!platform::CommonDocumentsFolder(documents))
            return fail("The common documents folder is not known");
        folder = documents + folder.substr(placeholder.size());
    }
    std::error_code ec;
    platform::CreateFolders(folder, ec);
    if (ec || !std::filesystem::is_directory(folder))
        return fail("Couldn't create the report folder '" + folder + "': " +
                    (ec ? ec.message() : std::string("not a folder")));
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return fail("The report folder '" + folder + "' is not writable: " + std::strerror(errno));
    // The reserve covers what writeReport adds: slash, 15 characters of time, dash and a process
    // number of up to 7 digits make 24, and "/stacktrace.dump" another 16, so 40 of 64.
    if (folder.size() + 64 >= sizeof settings.folder)
        return fail("The report folder's path is too long");

    // Nothing in settings changes before this point, so a refused re-install leaves the earlier
    // record in force.
    copyText(settings.folder, sizeof settings.folder, folder.c_str());
    copyText(settings.application, sizeof settings.application, info->applicationName);
    copyText(settings.version, sizeof settings.version, info->applicationVersion);
    settings.flags = info->flags;
    settings.minidumpType = info->minidumpType;
    if (info->flags & kStoreZipArchives)
        archiveReports(folder);
    // One bit of kAllHandlers is enough to install the whole set. A re-install without these bits
    // leaves handlers already in place.
    if (!handlersInstalled && (info->flags & kAllHandlers)) {
        installHandlers();
        handlersInstalled = true;
    }
    // Set last, so that beginReport admits no crash of a first install before the record is
    // complete.
    installed = true;
    return 0;
}

int LastErrorText(char* buffer, int size)
{
    std::lock_guard<std::mutex> lock(callLock);
    if (!buffer || size <= 0)
        return 0;
    // A short buffer gets the beginning of the text, and the length returned is that of the cut
    // text.
    copyText(buffer, static_cast<size_t>(size), lastError.c_str());
    return static_cast<int>(std::strlen(buffer));
}

int AddScreenshot(uint32_t flags, int quality)
{
    std::lock_guard<std::mutex> lock(callLock);
    if (!installed)
        return fail("The crash reporter is not installed");
    settings.screenshotFlags = flags;
    settings.screenshotQuality = quality;
    settings.screenshot = true;
    return 0;
}

int AddFile(const char* path, const char* /*destinationName*/, const char* description, uint32_t /*flags*/)
{
    std::lock_guard<std::mutex> lock(callLock);
    if (!installed)
        return fail("The crash reporter is not installed");
    if (!path || !*path || std::strlen(path) >= PATH_MAX)
        return fail("Invalid file path");
    const size_t count = settings.fileCount.load();
    for (size_t i = 0; i < count; ++i) {
        // Paths are compared as written, so "a.log" and "./a.log" are two entries. A repeated path
        // also succeeds when the table is full.
        if (std::strcmp(settings.files[i].path, path) == 0) {
            copyText(settings.files[i].description, kTextSize, description);
            return 0;
        }
    }
    if (count == kMaxFiles)
        return fail("Too many attached files");
    copyText(settings.files[count].path, PATH_MAX, path);
    copyText(settings.files[count].description, kTextSize, description);
    // The count goes up only after both texts are in place; a crash before this line doesn't see
    // the new entry.
    settings.fileCount.store(count + 1, std::memory_order_release);
    return 0;
}

int Uninstall()
{
    std::lock_guard<std::mutex> lock(callLock);
    if (!installed)
        return fail("The crash reporter is not installed");
    if (handlersInstalled) {
        restoreHandlers();
        handlersInstalled = false;
    }
    installed = false;
    // Setting the count to 0 is enough to forget the files, as the old texts beyond it are never
    // read and later AddFile calls overwrite them.
    settings.fileCount = 0;
    settings.screenshot = false;
    return 0;
}

} // namespace platform::crashreport
