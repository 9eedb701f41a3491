#pragma once
// Script files of the calibration mode, the per-run log file's name and
// the IPC signal file.

#include "CalCommand.h"

#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A script line that is no command: "Error in file <line>:<number>".
class ParseError : public std::runtime_error {
public:
    ParseError(std::string line, int number)
        : std::runtime_error("Error in file " + line + ":" + std::to_string(number)),
          m_line(std::move(line)),
          m_number(number)
    {
    }
    const std::string& line() const { return m_line; }
    int number() const { return m_number; }

private:
    std::string m_line;
    int m_number;
};

// The commands of a script file, one per line (lines end at LF; a trailing
// CR is whitespace), in file order; nothing when the file cannot be
// opened. A zero-length line is an empty line. Throws ParseError for a
// line that parses to no command, and with strict (a check) also for one
// that is not a complete command.
std::optional<std::vector<CalCommand>> readScriptFile(const std::string& path, bool strict);

// "ORVAN_CAL_Log__<year><month, 2 digits><day><hh>h<mm>m<ss>s.txt".
std::string perRunLogFileName(const std::tm& local);

// Creates or truncates path and writes content, no line end; logs the
// outcome. False when the file cannot be written.
bool signalIpcFile(const std::string& content, const std::string& path);
