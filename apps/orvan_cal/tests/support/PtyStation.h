#pragma once
// A calibration station on a pseudo-terminal pair: the station holds the
// master end, the program under test opens the slave's path. The station
// can start that program itself, with "{tty}" in its command line replaced
// by the slave's path.

#include <sys/types.h>

#include <optional>
#include <string>

class PtyStation {
public:
    // Makes the pair, both ends raw. Throws std::runtime_error.
    PtyStation();
    // Ends a child still running (SIGKILL) and closes both ends.
    ~PtyStation();
    PtyStation(const PtyStation&) = delete;
    PtyStation& operator=(const PtyStation&) = delete;

    const std::string& slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    // Starts the command, split into words as a shell would (no command
    // substitution), after replacing every "{tty}". Throws
    // std::runtime_error when it cannot be started. With output, the
    // child's standard output and error go to that file.
    pid_t spawn(const std::string& command, const std::string& output = "");
    pid_t child() const { return m_child; }
    // Sends the signal to the child; false without one.
    bool signalChild(int signal);
    // The child's wait status once it has ended within timeoutMs, else
    // nothing; the child is reaped.
    std::optional<int> waitChild(int timeoutMs);

    // Writes every byte to the master end; false on a failure.
    bool writeAll(const std::string& bytes);
    bool send(const std::string& line, const std::string& terminator = "\r") { return writeAll(line + terminator); }
    // The bytes up to and including the next CR, waiting at most timeoutMs
    // for them; nothing on a time-out (what came stays for the next call).
    std::optional<std::string> readResponse(int timeoutMs);
    // Whatever arrives within timeoutMs, with what an earlier call left.
    std::string readFor(int timeoutMs);

    // Hangs up the line: the master end is closed.
    void closeMaster();

private:
    // Reads what arrives within timeoutMs into m_pending; false on a
    // time-out or a closed line.
    bool fill(int timeoutMs);

    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_pending;
    pid_t m_child = -1;
};

// The line with every CR shown as "\r" (the station tool's output).
std::string showCarriageReturns(const std::string& bytes);

// What a shell command prints on its standard output, and its wait status.
std::string commandOutput(const std::string& command, int& status);
