#pragma once
// The command sources of the calibration worker: the serial line of a
// calibration station and a script file parsed in advance.

#include "CalCommand.h"
#include "IfSerialPort.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class OrvanCalProtocolParser;

namespace orvan_cal {

namespace logging {
class LogBuffer;
}

// A command source that has failed for good; the message goes to the
// communication log.
class CalTaskError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IfCalTask {
public:
    virtual ~IfCalTask() = default;
    // A command, or nothing when none is ready yet.
    virtual std::optional<CalCommand> nextCommand() = 0;
    // The response line of the last command.
    virtual void respond(const std::string& line) = 0;
    // Releases the task's resources; called once when the loop ends.
    virtual void close() = 0;
};

// The server mode: lines read byte by byte from an open serial port, each
// response written back with a CR.
class CalCommTask : public IfCalTask {
public:
    // The time-out of every single-byte read.
    static constexpr int kReadTimeoutMs = 200;
    // Time-outs in a row a call allows before any byte came, and after one.
    static constexpr int kIdleAllowance = 5;
    static constexpr int kLineAllowance = 10;
    // The longest line parsed; a longer one is dropped up to its end.
    static constexpr size_t kMaxLineBytes = size_t{1} << 20;

    // log receives the "line too long" errors; it may be empty.
    explicit CalCommTask(std::shared_ptr<sp::IfSerialPort> port,
                         std::shared_ptr<logging::LogBuffer> log = nullptr);
    ~CalCommTask() override;

    // Throws CalTaskError("communication exception") when the port fails.
    std::optional<CalCommand> nextCommand() override;
    // Nothing for an empty line; else the line and a CR unless it ends in
    // CR or LF, in one write whose failure the port logs.
    void respond(const std::string& line) override;
    void close() override;

private:
    std::shared_ptr<sp::IfSerialPort> m_port;
    std::shared_ptr<OrvanCalProtocolParser> m_parser;
    std::shared_ptr<logging::LogBuffer> m_log;
};

// The calibration mode: the commands of a script, then the end-of-script
// command on every further call. Responses go nowhere.
class CalScriptTask : public IfCalTask {
public:
    explicit CalScriptTask(const std::vector<CalCommand>& commands);

    std::optional<CalCommand> nextCommand() override;
    void respond(const std::string&) override {}
    void close() override {}

private:
    std::vector<CalCommand> m_commands;
    size_t m_cursor = 0;
};

} // namespace orvan_cal
