/*
 * Keeps two process-wide outputs: a log file with one time-stamped line per logged text, and a
 * debug text that Flush hands to the host. Log builds a writer when there is none and drops it
 * when logging is off; Write then sends the line in a single call. File name, logging flag and
 * writer share one static state, the debug text and its send time another, and neither has a lock.
 * Edits of the debug text do nothing until debug is on.
 */
#include "DaqLoggerLow.h"
#include "platform/trusted_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "VantPxiNet_Load.h"
#include "XMLSetupUnit.h"
#include "platform/com.h"

namespace orvan {

namespace {

// A function-local static is built at first use, so code that runs during static initialisation
// finds it ready.
LogTimeSource& TimeSource()
{
    static LogTimeSource source;
    return source;
}

LogTime LocalNow()
{
    if (TimeSource())
        return TimeSource()();
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    // tm counts years from 1900 and months from 0, hence both offsets. The milliseconds are cut,
    // not rounded, so 999999999 ns gives 999 and never 1000.
    return LogTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                   static_cast<int>(ts.tv_nsec / 1000000)};
}

void NoteFileError(const std::string& what)
{
    static std::once_flag once;
    std::call_once(once, [&] { std::fprintf(stderr, "Orvan: the plug-in log is not written: %s\n", what.c_str()); });
}

struct LoggerState {
    std::unique_ptr<TDaqLoggerLow> writer;
    std::string fileName;
    bool logging = false;
};

LoggerState& Logger()
{
    static LoggerState state;
    return state;
}

struct DbgState {
    bool debug = false;
    std::string text;
    std::string sent;
    com::ComPtr<host::IApp> app;
    const platform::Clock* clock = nullptr;
    uint64_t nextSend = 0;  // 0: not yet set
};

DbgState& Dbg()
{
    static DbgState state;
    return state;
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower takes only unsigned char values or EOF; a negative plain char would be undefined
        // behaviour.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y && std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

}  // namespace

void SetLogTimeSource(LogTimeSource source) { TimeSource() = std::move(source); }

std::string FormatLogTime(const LogTime& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d %02d:%02d:%02d.%03d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second, t.millisecond);
    return text;
}

// An empty name disables the writer, so Write drops its lines without an error note. After a
// failed open fd_ stays -1, with the same effect on Write.
TDaqLoggerLow::TDaqLoggerLow(bool enabled, const std::string& fileName) : enabled_(enabled && !fileName.empty())
{
    if (!enabled_)
        return;
    try {
        const std::string folder = GetSettingsFolder();
        if (folder.empty()) {
            NoteFileError("no settings folder");
            return;
        }
        const std::string path = folder + "/" + fileName;
        // O_APPEND: every plug-in of the machine appends to this file, and
        // each line goes out in one write, so lines never interleave.
        // The folder is shared: no link another user put there is followed.
        std::string error;
        fd_ = platform::OpenForWriting(path, O_WRONLY | O_APPEND | O_CREAT, 0644, error).release();
        if (fd_ < 0)
            NoteFileError(error);
    } catch (const std::exception& e) {
        NoteFileError(e.what());
    }
}

TDaqLoggerLow::~TDaqLoggerLow()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void TDaqLoggerLow::Write(const std::string& line)
{
    if (!enabled_ || fd_ < 0)
        return;
    const std::string text = FormatLogTime(LocalNow()) + ": " + line + "\n";
    const ssize_t written = ::write(fd_, text.data(), text.size());
    // The rest of a short write is not sent again: a second write could land behind another
    // process's line.
    if (written != static_cast<ssize_t>(text.size()))
        NoteFileError(written < 0 ? std::strerror(errno) : "short write");
}

void TDaqLogger::SetFileName(const std::string& fileName) { Logger().fileName = fileName; }
std::string TDaqLogger::FileName() { return Logger().fileName; }
bool TDaqLogger::Logging() { return Logger().logging; }

void TDaqLogger::Log(const std::string& text)
{
    LoggerState& s = Logger();
    if (!s.writer && s.fileName.empty())
        return;
    // With logging off this writer opens no file and is dropped again below. The name is read only
    // when a writer is built, so a changed name waits for the next one.
    if (!s.writer)
        s.writer = std::make_unique<TDaqLoggerLow>(s.logging, s.fileName);
    if (!s.logging) {
        s.writer.reset();
        return;
    }
    s.writer->Write(text);
}

void TDaqLogger::SetLogging(bool on)
{
    LoggerState& s = Logger();
    if (on != s.logging) {
        // Closes the old file before the new writer opens its own. Setting the same value again
        // keeps the open file.
        s.writer.reset();
        s.writer = std::make_unique<TDaqLoggerLow>(on, s.fileName);
    }
    s.logging = on;
}

void TDaqLogger::SaveXML(TXMLSetup& document, const std::string& fileName, bool force)
{
    if (force || Logger().logging)
        document.SaveToFile(GetSettingsFolder() + "/" + fileName);
}

// Name and logging flag stay, so the next Log opens the file again.
void TDaqLogger::Free() { Logger().writer.reset(); }

void TDaqDbgWriter::SetDebug(bool on) { Dbg().debug = on; }
bool TDaqDbgWriter::Debug() { return Dbg().debug; }
void TDaqDbgWriter::SetApp(host::IApp* app) { Dbg().app = app; }
void TDaqDbgWriter::SetClock(const platform::Clock* clock) { Dbg().clock = clock; }
std::string TDaqDbgWriter::Text() { return Dbg().text; }

void TDaqDbgWriter::Clear()
{
    if (Dbg().debug)
        Dbg().text.clear();
}

void TDaqDbgWriter::Add(const std::string& text)
{
    if (Dbg().debug)
        Dbg().text += text;
}

void TDaqDbgWriter::Insert(const std::string& text)
{
    if (Dbg().debug)
        Dbg().text.insert(0, text);
}

void TDaqDbgWriter::Flush(bool force)
{
    DbgState& s = Dbg();
    if (!s.debug)
        return;
    const platform::Clock& clock = s.clock ? *s.clock : platform::SystemClock();
    const uint64_t now = clock.NowMilliseconds();
    // The first flush is due at once, not a second later.
    if (s.nextSend == 0)
        s.nextSend = now;
    // force lifts only the time limit: a text equal to the last one sent, case aside, is held back
    // even then.
    if (SameIgnoringCase(s.text, s.sent) || !s.app)
        return;
    if (!force && now < s.nextSend)
        return;
    s.sent = s.text;
    s.app->AddDebugText(s.text);
    // Counted from this send: after one at 5000 ms the next unforced one can go at 6000.
    s.nextSend = now + 1000;
}

void TDaqDbgWriter::Reset()
{
    Dbg() = DbgState{};
}

}  // namespace orvan
