#pragma once
// The communication log: what passed over the command channel (serial line
// or script) with status and error messages, queued by the worker and the
// application and drained by the main window.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace orvan_cal::logging {

using LogKind = int32_t;

enum : LogKind {
    kCalCommand = 0,
    kCalResult = 1,
    kCalComment = 2,
    kStatus = 3,
    kError = 4,
};

// One entry; immutable, so it may be read from any thread.
class LogObject {
public:
    LogObject(LogKind kind, std::string prefix, std::string text)
        : m_kind(kind), m_prefix(std::move(prefix)), m_text(std::move(text))
    {
    }

    LogKind kind() const { return m_kind; }
    std::string prefix() const { return m_prefix; }
    std::string text() const { return m_text; }
    size_t textSize() const { return m_text.size(); }

private:
    const LogKind m_kind;
    const std::string m_prefix;
    const std::string m_text;
};

class CalCommandLogObject : public LogObject {
public:
    explicit CalCommandLogObject(std::string text) : LogObject(kCalCommand, "CAL Command", std::move(text)) {}
};
class CalResultLogObject : public LogObject {
public:
    explicit CalResultLogObject(std::string text) : LogObject(kCalResult, "CAL Result", std::move(text)) {}
};
class CalCommentLogObject : public LogObject {
public:
    explicit CalCommentLogObject(std::string text) : LogObject(kCalComment, "CAL Comment", std::move(text)) {}
};
class StatusLogObject : public LogObject {
public:
    explicit StatusLogObject(std::string text) : LogObject(kStatus, "Status", std::move(text)) {}
};
class ErrorLogObject : public LogObject {
public:
    explicit ErrorLogObject(std::string text) : LogObject(kError, "Error", std::move(text)) {}
};

using LogEntry = std::shared_ptr<const LogObject>;

// A first-in first-out queue of entries behind one mutex; one reader.
class LogBuffer {
public:
    // Appends an entry of kind 0 ... 4 with a copy of text; any other kind
    // adds nothing.
    void add(LogKind kind, const std::string& text);
    void add(LogEntry entry);
    bool isEmpty() const;
    // The oldest entry, removed; the buffer must not be empty.
    LogEntry takeFront();
    void clear();

private:
    mutable std::mutex m_mutex;
    std::deque<LogEntry> m_entries;
};

// The log view's filter choices, in their order: "All", "Communication",
// "Incoming", "Outgoing", "Commands [IN]", "Comments [IN]",
// "Results [OUT]", "Status", "Errors".
QStringList logFilterNames();
// Whether the filter choice (0 ... 8) shows an entry of the kind. A kind
// outside 0 ... 4 shows only under "All"; an unknown choice shows nothing.
bool filterShows(int filter, LogKind kind);
// The entry as a line of the view: "%1: %2" with prefix and text, or "%1"
// with the text alone (translated in the context "MainWindow").
QString renderLogLine(const LogObject& entry, bool showPrefix);

} // namespace orvan_cal::logging
