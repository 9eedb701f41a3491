/*
 * Passes log entries between threads through a mutex-guarded queue and decides how a view filters
 * and words them. Writers append with either add; the reader asks isEmpty and then calls
 * takeFront. Each call takes the lock for itself alone, so that pair belongs together only while
 * no other thread takes or clears entries.
 */
#include "CommunicationLog.h"

#include <QCoreApplication>

namespace orvan_cal::logging {

void LogBuffer::add(LogKind kind, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    switch (kind) {
    case kCalCommand:
        m_entries.push_back(std::make_shared<CalCommandLogObject>(text));
        break;
    case kCalResult:
        m_entries.push_back(std::make_shared<CalResultLogObject>(text));
        break;
    case kCalComment:
        m_entries.push_back(std::make_shared<CalCommentLogObject>(text));
        break;
    case kStatus:
        m_entries.push_back(std::make_shared<StatusLogObject>(text));
        break;
    case kError:
        m_entries.push_back(std::make_shared<ErrorLogObject>(text));
        break;
    default:
        break;
    }
}

// Null entries never enter the queue, so a null from takeFront means that the buffer was empty.
void LogBuffer::add(LogEntry entry)
{
    if (!entry)
        return;
    std::lock_guard lock(m_mutex);
    m_entries.push_back(std::move(entry));
}

bool LogBuffer::isEmpty() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.empty();
}

LogEntry LogBuffer::takeFront()
{
    std::lock_guard lock(m_mutex);
    if (m_entries.empty())
        return nullptr;
    LogEntry entry = std::move(m_entries.front());
    m_entries.pop_front();
    return entry;
}

void LogBuffer::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

// A name's position is the number filterShows takes, so both must change together: "Status" stands
// at 7, and case 7 there passes kStatus.
QStringList logFilterNames()
{
    return {QStringLiteral("All"),           QStringLiteral("Communication"), QStringLiteral("Incoming"),
            QStringLiteral("Outgoing"),      QStringLiteral("Commands [IN]"), QStringLiteral("Comments [IN]"),
            QStringLiteral("Results [OUT]"), QStringLiteral("Status"),        QStringLiteral("Errors")};
}

bool filterShows(int filter, LogKind kind)
{
    switch (filter) {
    case 0:
        return true;
    case 1:
        return kind == kCalCommand || kind == kCalResult || kind == kCalComment;
    case 2:
        return kind == kCalCommand || kind == kCalComment;
    // Results are the one outgoing kind, so "Outgoing" and "Results [OUT]" show the same entries.
    case 3:
    case 6:
        return kind == kCalResult;
    case 4:
        return kind == kCalCommand;
    case 5:
        return kind == kCalComment;
    case 7:
        return kind == kStatus;
    case 8:
        return kind == kError;
    default:
        return false;
    }
}

QString renderLogLine(const LogObject& entry, bool showPrefix)
{
    const QString text = QString::fromStdString(entry.text());
    // Both values go in by one arg call, so a "%1" or "%2" inside the logged text stays as it is.
    if (showPrefix)
        return QCoreApplication::translate("MainWindow", "%1: %2").arg(QString::fromStdString(entry.prefix()), text);
    return QCoreApplication::translate("MainWindow", "%1").arg(text);
}

} // namespace orvan_cal::logging
