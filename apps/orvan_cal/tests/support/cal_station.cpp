// A calibration station for trying the calibration server by hand and for
// black-box tests: starts a command on the slave end of a pty pair, sends
// lines, and prints every response with its CR shown as "\r".
//
//   cal_station --exec 'orvan_cal -c -p {tty} -b 115200' --send VersionCALSERVER
//
// Exit status: 0 when every line got a response, 1 when one did not, 2 on
// bad arguments or when the command cannot be started.

#include "PtyStation.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::cerr << "usage: cal_station --exec COMMAND [--send LINE]... [--terminator cr|lf|crlf] [--timeout MS]\n"
                 "  COMMAND runs with {tty} replaced by the line's device path\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string command;
    std::vector<std::string> lines;
    std::string terminator = "\r";
    int timeoutMs = 5000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (arg == "--exec")
            command = value;
        else if (arg == "--send")
            lines.push_back(value);
        else if (arg == "--terminator" && value == "cr")
            terminator = "\r";
        else if (arg == "--terminator" && value == "lf")
            terminator = "\n";
        else if (arg == "--terminator" && value == "crlf")
            terminator = "\r\n";
        else if (arg == "--timeout")
            timeoutMs = std::atoi(value.c_str());
        else
            return usage();
    }
    if (command.empty() || timeoutMs <= 0)
        return usage();

    try {
        PtyStation station;
        station.spawn(command);
        bool complete = true;
        for (const std::string& line : lines) {
            if (!station.send(line, terminator)) {
                std::cerr << "cal_station: cannot send " << line << "\n";
                complete = false;
                break;
            }
            const auto response = station.readResponse(timeoutMs);
            if (!response) {
                std::cerr << "cal_station: no response to " << line << "\n";
                complete = false;
                break;
            }
            std::cout << showCarriageReturns(*response) << std::endl;
        }
        station.signalChild(SIGTERM);
        auto status = station.waitChild(15000);
        if (!status) {
            station.signalChild(SIGKILL);
            status = station.waitChild(5000);
        }
        if (status && WIFEXITED(*status) && WEXITSTATUS(*status) != 0)
            std::cerr << "cal_station: the command exited with " << WEXITSTATUS(*status) << "\n";
        return complete ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "cal_station: " << e.what() << "\n";
        return 2;
    }
}
