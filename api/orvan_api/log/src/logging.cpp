#include "logging.h"

#include "ApiErrorCodes.h"
#include "CommandIds.h"
#include "logger.h"
#include "source_tag.h"

#include "platform/clock.h"
#include "platform/threads.h"
#include "uni_kept.h"

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

ORVAN_SOURCE_TAG();

std::atomic<int32_t> LogThreshold{LOG_OFF};
std::atomic<int32_t> LogTypeCode{LOG_TYPE_NORMAL};
std::atomic<bool> LoggingEnabled{false};

namespace {

constexpr const char* kLevelNames[9] = {"?", "?", "FC", "KRN", "Dbg", "Cmd", "*W*", "*E*", " "};
constexpr size_t kRecordSize = 1024;
constexpr int kHeadColumns = 65;
constexpr size_t kMaxTracedValue = 512;

int VFormatString(char* buffer, size_t size, const char* format, va_list args)
{
    const int needed = std::vsnprintf(buffer, size, format, args);
    if (needed < 0) {
        if (size)
            buffer[0] = '\0';
        return 0;
    }
    return needed;
}

// A developer-log record composed without printf, character for character
// what the formats of LogWrite give ("%05d.%03d (T:%5.5d) %*.51s(%d)" padded
// and cut to 65 columns, then " %5.5s" and the rest), for non-negative
// numbers. Text beyond the buffer is cut as a bounded print cuts it, and
// Finish ends a cut record with its line break as LogWrite does. Bounded is
// false for a record known to fit (the usual one): its pieces are then
// copied without the checks.
template <bool Bounded>
class RecordText {
public:
    explicit RecordText(char* buffer) : m_buffer(buffer) {}

    void Char(char c)
    {
        if (!Bounded || m_length < kRecordSize - 1)
            m_buffer[m_length] = c;
        ++m_length;
    }
    void Text(const char* text, size_t n)
    {
        if (!Bounded)
            std::memcpy(m_buffer + m_length, text, n);
        else if (m_length < kRecordSize - 1)
            std::memcpy(m_buffer + m_length, text, std::min(n, kRecordSize - 1 - m_length));
        m_length += n;
    }
    template <size_t N>
    void Literal(const char (&text)[N])
    {
        Text(text, N - 1);
    }
    void Blanks(size_t n)
    {
        if (!Bounded)
            std::memset(m_buffer + m_length, ' ', n);
        else if (m_length < kRecordSize - 1)
            std::memset(m_buffer + m_length, ' ', std::min(n, kRecordSize - 1 - m_length));
        m_length += n;
    }
    // At least digits digits, zero-filled.
    void Number(uint32_t value, int digits)
    {
        char text[16];
        int n = 0;
        do {
            text[sizeof text - 1 - n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n < digits)
            text[sizeof text - 1 - n++] = '0';
        Text(text + sizeof text - n, static_cast<size_t>(n));
    }
    // The head, padded with blanks and cut to its 65 columns.
    void Head(uint32_t elapsed, uint32_t thread, const char* sourceTag, int line)
    {
        Number(elapsed / 1000, 5);
        Char('.');
        Number(elapsed % 1000, 3);
        Literal(" (T:");
        Number(thread, 5);
        Literal(") ");
        Text(sourceTag, strnlen(sourceTag, 51));
        Char('(');
        Number(static_cast<uint32_t>(line), 1);
        Literal(") ");
        const size_t columns = static_cast<size_t>(kHeadColumns);
        if (m_length < columns)
            Blanks(columns - m_length);
        m_length = columns;
    }
    // " %5.5s": at most five characters, right-aligned in five.
    void Field5(const char* text)
    {
        const size_t n = strnlen(text, 5);
        Blanks(5 - n);
        Text(text, n);
    }
    // Ends the record; its length without the terminating zero.
    size_t Finish()
    {
        if (m_length <= kRecordSize - 4) {
            m_buffer[m_length] = '\0';
            return m_length;
        }
        // A record cut at the end of the buffer still ends its line.
        m_buffer[kRecordSize - 3] = '\r';
        m_buffer[kRecordSize - 2] = '\n';
        m_buffer[kRecordSize - 1] = '\0';
        return kRecordSize - 1;
    }

private:
    char* m_buffer;
    size_t m_length = 0;
};

// The most a head takes before it is cut to its columns: two numbers of ten
// digits, three characters, " (T:", a third number, ") ", 51 characters of
// the tag, "(", a fourth number, ") ".
constexpr size_t kLongestHead = 10 + 1 + 3 + 4 + 10 + 2 + 51 + 1 + 10 + 2;
static_assert(kLongestHead < kRecordSize, "an unchecked head fits the record buffer");

// Composes the record of LogWrite into record; its length.
template <bool Bounded>
size_t ComposeRecord(char* record, uint32_t elapsed, uint32_t thread, const char* sourceTag, int line,
                     const char* levelName, const char* function, size_t functionLength, const char* arguments,
                     size_t argumentsLength, bool withFunction, const char* message, size_t messageLength)
{
    RecordText<Bounded> text(record);
    text.Head(elapsed, thread, sourceTag, line);
    text.Char(' ');
    text.Field5(levelName);
    if (withFunction) {
        text.Char(' ');
        text.Text(function, functionLength);
        text.Char('(');
        text.Text(arguments, argumentsLength);
        text.Literal("):\n");
        text.Blanks(75);
    } else {
        text.Blanks(4);
    }
    text.Text(message, messageLength);
    text.Literal("\r\n");
    return text.Finish();
}

} // namespace

const char* LogLevelName(int32_t level)
{
    if (level >= 0 && level < 9)
        return kLevelNames[level];
    if (level == LOG_LEVEL_ALWAYS)
        return " ";
    thread_local char number[16];
    std::snprintf(number, sizeof number, "%d", level);
    return number;
}

void LogArgBuffer::Append(const char* text)
{
    if (!text)
        return;
    const size_t n = std::min(std::strlen(text), kCapacity - m_length - 1);
    if (n == 0)
        return;
    std::memcpy(m_data + m_length, text, n);
    m_length += n;
    m_data[m_length] = '\0';
}

void LogArgBuffer::AppendFormat(const char* format, ...)
{
    const size_t room = kCapacity - m_length;
    va_list args;
    va_start(args, format);
    const int needed = VFormatString(m_data + m_length, room, format, args);
    va_end(args);
    m_length += std::min(static_cast<size_t>(needed), room - 1);
}

int FormatString(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int needed = VFormatString(buffer, size, format, args);
    va_end(args);
    return needed;
}

namespace {

// The record of LogWrite, once it is wanted; kept out of line so that a
// record not wanted costs only the checks.
__attribute__((noinline)) void WriteRecord(orvan_log::CLogger& logger, int32_t level, const char* message,
                                           const char* sourceTag, const char* function, const char* arguments,
                                           int line, bool& firstLine)
{
    const uint32_t elapsed = platform::MonotonicMilliseconds() - logger.startTick();
    const uint32_t thread = platform::CurrentThreadId();
    char record[kRecordSize];
    if (line >= 0 && thread <= static_cast<uint32_t>(INT32_MAX)) {
        const bool withFunction = !firstLine;
        if (!function)
            function = "";
        if (!arguments)
            arguments = "";
        const size_t functionLength = withFunction ? std::strlen(function) : 0;
        const size_t argumentsLength = withFunction ? std::strlen(arguments) : 0;
        const size_t messageLength = std::strlen(message);
        // Head, blank and level, the function part or four blanks, the
        // message and its line break.
        const size_t longest = static_cast<size_t>(kHeadColumns) + 6 +
                               (withFunction ? functionLength + argumentsLength + 5 + 75 : 4) + messageLength + 2;
        const char* const levelName = LogLevelName(level);
        const size_t length =
            longest <= kRecordSize - 4
                ? ComposeRecord<false>(record, elapsed, thread, sourceTag, line, levelName, function, functionLength,
                                       arguments, argumentsLength, withFunction, message, messageLength)
                : ComposeRecord<true>(record, elapsed, thread, sourceTag, line, levelName, function, functionLength,
                                      arguments, argumentsLength, withFunction, message, messageLength);
        firstLine = true;
        logger.Output("DevLog", orvan_log::SinkKind::File, record, length);
        return;
    }
    const int tagWidth = static_cast<int>(std::min<size_t>(std::strlen(sourceTag), 28));
    const int head = FormatString(record, sizeof record, "%05d.%03d (T:%5.5d) %*.51s(%d) %65.65s",
                                  static_cast<int>(elapsed / 1000), static_cast<int>(elapsed % 1000),
                                  static_cast<int>(thread), tagWidth, sourceTag, line, "");
    const size_t column = static_cast<size_t>(std::min(head + 3, kHeadColumns));
    if (!firstLine) {
        FormatString(record + column, sizeof record - column, " %5.5s %s(%s):\n%70.70s     %s\r\n",
                     LogLevelName(level), function ? function : "", arguments ? arguments : "", "", message);
        firstLine = true;
    } else {
        FormatString(record + column, sizeof record - column, " %5.5s    %s\r\n", LogLevelName(level), message);
    }
    // A record cut at the end of the buffer still ends its line.
    record[kRecordSize - 3] = '\r';
    record[kRecordSize - 2] = '\n';
    record[kRecordSize - 1] = '\0';
    logger.Output("DevLog", orvan_log::SinkKind::File, record, std::strlen(record));
}

} // namespace

void LogWrite(int32_t level, const char* message, const char* sourceTag, const char* function,
              const char* arguments, int line, bool& firstLine)
{
    orvan_log::CLogger& logger = orvan_log::CLogger::Instance();
    if (!LogRecordWanted(level) || !message || !*message || !sourceTag)
        return;
    WriteRecord(logger, level, message, sourceTag, function, arguments, line, firstLine);
}

void LogApiCall(int32_t result, uint32_t startTime, const char* tag, int32_t board, uint32_t commandWord,
                int32_t value, const char* target, const char* item, const char* valueText)
{
    if (!LogApiCallTraced(result))
        return;
    orvan_log::CLogger& logger = orvan_log::CLogger::Instance();
    if (!LoggingEnabled.load(std::memory_order_relaxed))
        return;

    const char letter = result < 0 ? 'W' : (result > 0 ? 'E' : ' ');
    const uint32_t since = startTime - logger.startTick();
    const int duration = static_cast<int>(platform::MonotonicMilliseconds() - startTime);
    const char* resultText = ErrorConstantToString(result);
    if (!resultText || !*resultText)
        resultText = "ERR_NONE (0)";
    const int seconds = static_cast<int>(since / 1000);
    const int millis = static_cast<int>(since % 1000);
    const int thread = static_cast<int>(platform::CurrentThreadId());
    if (!tag)
        tag = "";

    char line[kRecordSize];
    if (commandWord != 0) {
        FormatString(line, sizeof line, "%05d.%03d (d: % 5dms), %5.5d, %c, %16s, BoardId%02d, %s, %d, %s\r\n", seconds,
                     millis, duration, thread, letter, tag, board, CommandIdToName(commandWord), value, resultText);
    } else if (target) {
        const char* text = valueText ? valueText : "";
        const size_t length = std::strlen(text);
        size_t shown = std::strcspn(text, "\r\n");
        if (shown == 0 || shown == length)
            shown = length;
        shown = std::min(shown, kMaxTracedValue);
        FormatString(line, sizeof line, "%05d.%03d (d: % 5dms), %5.5d, %c, %16s, %s, %s, %-.*s, %s\r\n", seconds, millis,
                     duration, thread, letter, tag, target, item ? item : "", static_cast<int>(shown), text,
                     resultText);
    } else {
        FormatString(line, sizeof line, "%05d.%03d (d: % 5dms), %5.5d, %c, %16s, BoardId%02d, %s\r\n", seconds, millis,
                     duration, thread, letter, tag, board, resultText);
    }
    logger.Output("Command", orvan_log::SinkKind::File, line, std::strlen(line));
}

namespace {

constexpr const char* kDevLogSink = "DevLog";
constexpr const char* kCommandSink = "Command";

// The getters hand out a text of their own that stays valid until the next
// call of the same getter; kept until the library is unloaded, so it
// outlives every caller.
const char* CopyFileName(std::string*& holder, const char* sink)
{
    if (!holder)
        holder = uni::KeptUntilUnload(new std::string);
    const auto file = orvan_log::CLogger::Instance().GetFileSink(sink);
    *holder = file ? file->GetFileName() : std::string();
    return holder->c_str();
}

void SetFileName(const char* sink, const char* name)
{
    const auto file = orvan_log::CLogger::Instance().GetFileSink(sink);
    if (file && name)
        file->SetFile(name);
}

} // namespace

bool LogStartup()
{
    orvan_log::CLogger& logger = orvan_log::CLogger::Instance();
    logger.AddSink("Debugger", orvan_log::SinkKind::Debugger);
    logger.AddSink(kDevLogSink, orvan_log::SinkKind::File);
    logger.AddSink(kCommandSink, orvan_log::SinkKind::File);
    LoggingEnabled = true;
    return true;
}

void LogShutdown()
{
    orvan_log::CLogger::Instance().StopAll();
}

const char* LogGetDevLogFile()
{
    static std::string* text = nullptr;
    return CopyFileName(text, kDevLogSink);
}

const char* LogGetCmdLogFile()
{
    static std::string* text = nullptr;
    return CopyFileName(text, kCommandSink);
}

void LogSetDevLogFile(const char* name)
{
    SetFileName(kDevLogSink, name);
}

void LogSetCmdLogFile(const char* name)
{
    SetFileName(kCommandSink, name);
}

void LogSetAppend(bool append)
{
    orvan_log::CLogger& logger = orvan_log::CLogger::Instance();
    if (const auto file = logger.GetFileSink(kDevLogSink))
        file->SetAppend(append);
    logger.setDefaultAppend(append);
}

bool LogGetAppend()
{
    return orvan_log::CLogger::Instance().defaultAppend();
}

int32_t LogGetType()
{
    return LogTypeCode;
}

void LogSetType(int32_t type)
{
    LogTypeCode = type;
    // Sinks that have not taken a line yet follow; the others keep theirs.
    if (orvan_log::CLogger::Exists())
        orvan_log::CLogger::Instance().ApplyTypeCode(type);
}

void LogBoardResult(int32_t rc, const char* sourceTag, const char* function, int board, int line)
{
    if (rc == ERR_NONE)
        return;
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int nBoardNo = %d,", board);
    bool first = false;
    LogWrite(rc > 0 ? LOG_LEVEL_ERROR : LOG_LEVEL_WARNING, ErrorConstantToString(rc), sourceTag, function,
             args.c_str(), line, first);
}
