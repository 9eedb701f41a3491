/*
 * Reads a script into a list of commands, composes the log file name of a run and writes the
 * signal file. readScriptFile stops at the first bad line by throwing, so a caller gets the whole
 * script or none of it.
 */
#include "CalScriptFile.h"

#include "CalLog.h"
#include "OrvanCalProtocolParser.h"
#include "platform/trusted_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

std::optional<std::vector<CalCommand>> readScriptFile(const std::string& path, bool strict)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    const OrvanCalProtocolParser parser;
    std::vector<CalCommand> commands;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Lines ending in CR LF still carry the CR here; left in place, a blank line would not
        // count as empty below.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A zero-length line is an empty line, as a line of blanks is.
        CalCommand command = line.empty() ? CalCommand{EmptyLine{}, ""} : parser.parse(line);
        // Without strict, an unknown command stays in the list at its place in the file.
        if (std::holds_alternative<NoCommand>(command.value) ||
            (strict && std::holds_alternative<UnknownCommand>(command.value)))
            throw ParseError(line, number);
        commands.push_back(std::move(command));
    }
    return commands;
}

std::string perRunLogFileName(const std::tm& local)
{
    char name[96];
    // tm_year counts from 1900 and tm_mon from 0. The day is not padded: 5 March 2024, 09:07:02
    // gives "ORVAN_CAL_Log__2024035_09h07m02s.txt".
    std::snprintf(name, sizeof name, "ORVAN_CAL_Log__%02i%02i%i_%02ih%02im%02is.txt", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return name;
}

bool signalIpcFile(const std::string& content, const std::string& path)
{
    // The file lies in the shared calibration folder: no link another user
    // put at its name is followed.
    std::string error;
    const platform::FileHandle out = platform::OpenForWriting(path, O_WRONLY | O_CREAT | O_TRUNC, 0666, error);
    if (!out) {
        UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "-> Failed to signal IPC File: " << content << " (" << error << ")";
        return false;
    }
    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "-> Signaled IPC File: " << content;
    return write(out.get(), content.data(), content.size()) == static_cast<ssize_t>(content.size());
}
