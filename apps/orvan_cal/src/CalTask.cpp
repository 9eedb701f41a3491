/*
 * Supplies commands one at a time, either from a serial port or from a script already read. The
 * port task gathers bytes up to a CR or LF and parses the line; its respond writes answers back
 * until close releases the port. The script task hands out its list in order and then reports the
 * end.
 */
#include "CalTask.h"

#include "CalLog.h"
#include "CommunicationLog.h"
#include "OrvanCalProtocolParser.h"

#include <algorithm>
#include <utility>

namespace orvan_cal {

namespace {
// How much of an overlong line the communication log shows.
constexpr size_t kOverlongShown = 64;
} // namespace

CalCommTask::CalCommTask(std::shared_ptr<sp::IfSerialPort> port, std::shared_ptr<logging::LogBuffer> log)
    : m_port(std::move(port)), m_parser(std::make_shared<OrvanCalProtocolParser>()), m_log(std::move(log))
{
}

CalCommTask::~CalCommTask() { close(); }

std::optional<CalCommand> CalCommTask::nextCommand()
{
    if (!m_port)
        throw CalTaskError("communication exception");
    // Counts the timeouts still tolerated: with an allowance of 2, the third timeout in a row
    // returns no command. Received data switches to the allowance for a line in progress.
    int allowance = kIdleAllowance;
    std::string line;
    size_t length = 0; // every byte of the line, the dropped ones too
    for (;;) {
        char byte = 0;
        const auto result = m_port->read(&byte, 1, kReadTimeoutMs);
        if (result.code == sp::IfSerialPort::ReadResult::Data) {
            allowance = kLineAllowance;
            if (result.count == 0)
                continue;
            // Either character ends a line, so after CR LF the LF passes a second, empty line to
            // the parser.
            if (byte == '\r' || byte == '\n') {
                // A line of exactly kMaxLineBytes is still parsed. One byte more gives
                // UnknownCommand, with only the start of the line and "..." as its text.
                if (length > kMaxLineBytes) {
                    if (m_log)
                        m_log->add(logging::kError, "line too long (" + std::to_string(length) + " bytes)");
                    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "line too long (" << length << " bytes)";
                    return CalCommand{UnknownCommand{}, line + "..."};
                }
                UNI_LOG(CAL_LOG, UNI_LOG_INFO) << line;
                return m_parser->parse(line);
            }
            // Counts dropped bytes too, so the log can state the full length while the buffer
            // stays small.
            ++length;
            if (length <= kMaxLineBytes) {
                // Grown by hand so that the buffer never outgrows the cap.
                if (line.size() == line.capacity())
                    line.reserve(std::min(kMaxLineBytes, std::max<size_t>(64, line.capacity() * 2)));
                line.push_back(byte);
            } else if (length == kMaxLineBytes + 1) {
                // Keep only what the log shows; the rest is dropped up to
                // the line's end.
                line.resize(kOverlongShown);
                line.shrink_to_fit();
            }
        } else if (result.code == sp::IfSerialPort::ReadResult::Timeout) {
            if (--allowance < 0)
                return std::nullopt;
        } else {
            throw CalTaskError("communication exception");
        }
    }
}

void CalCommTask::respond(const std::string& line)
{
    if (line.empty() || !m_port)
        return;
    std::string bytes = line;
    // Adds a CR only when the answer has no line end yet: "OK" goes out as "OK\r".
    if (bytes.back() != '\r' && bytes.back() != '\n')
        bytes.push_back('\r');
    m_port->write(bytes.data(), static_cast<int>(bytes.size()));
}

void CalCommTask::close()
{
    // A second call does nothing, so the destructor may follow an explicit close. Afterwards
    // nextCommand throws and respond returns silently.
    if (!m_port)
        return;
    m_port->close();
    m_port.reset();
}

CalScriptTask::CalScriptTask(const std::vector<CalCommand>& commands) : m_commands(commands) {}

std::optional<CalCommand> CalScriptTask::nextCommand()
{
    if (m_cursor < m_commands.size())
        return m_commands[m_cursor++];
    // Once the list is used up, every further call returns this command, which executeText answers
    // with -2.
    return CalCommand{SimpleCommand{commands::EndOfScript}, ""};
}

} // namespace orvan_cal
