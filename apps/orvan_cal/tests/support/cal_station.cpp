// A calibration station for trying the calibration server by hand and for
// black-box tests: starts a command on the slave end of a pty pair, sends
// lines, and prints every response with its CR shown as "\r".
//
//   cal_station --exec 'orvan_cal -c -p {tty} -b 115200' --send VersionCALSERVER
//
// Exit status: 0 when every line got a response, 1 when one did not, 2 on
// bad arguments or when the command cannot be started. --help prints the
// options and the lines of a hardware check with their answers.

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

const char* const kUsage =
    "usage: cal_station --exec COMMAND [--send LINE]... [--terminator cr|lf|crlf] [--timeout MS]\n"
    "       cal_station --help\n"
    "  COMMAND runs with {tty} replaced by the line's device path. Each LINE is\n"
    "  sent with the terminator (cr unless told), and each response is printed\n"
    "  with its CR shown as \\r; MS (default 5000) is the wait for each one.\n"
    "  Exit status: 0 when every line got a response, 1 when one did not, 2 on\n"
    "  bad arguments or when the command cannot be started.\n";

// One line a station sends, the answer it reads (on the demo
// configuration's board 0, an ORVAN-3120-LV; a trailing "..." stands for
// the rest of the line) and what the line does.
struct Exchange {
    const char* line;
    const char* answer;
    const char* what;
};

// A hardware check over the line, in the order a station sends it.
const Exchange kHardwareCheck[] = {
    {"VantSetParamStruct_str;BoardID0;CalibrationHardwareCheck;All", "!00; ERR_HW_TEST (310003)",
     "a test name other than the three: the AI checks do not run"},
    {"VantGetParamStruct_str;BoardID0;CalibrationHardwareCheck", "!00; 0; True",
     "reads the check's document into the verdict table: True when it held verdicts, False when not"},
    {"VantGetParamStruct_str;BoardID0/AI0;GETHWCHECK", "!00; 0; Undone",
     "the verdict of one check by its target (Base, Con, AI0, AI1, ...), as the document gives it"},
    {"VantSetParamStruct_str;BoardID0;CalibrationHardwareCheck;StandardTest", "!00; 0",
     "runs the check and empties the verdict table; 0 says that it ran, not that it passed"},
    {"VantGetParamStruct_str;BoardID0/AI0;GETHWCHECK", "!00; 0; empty",
     "nothing is stored until the document is read again"},
    {"VantGetParamStruct_str;BoardID0;CalibrationHardwareCheck", "!00; 0; True", "the read after the run"},
    {"VantGetParamStruct_str;BoardID0/AI0;GETHWCHECK", "!00; 0; True", "the run's verdict of AI0"},
    {"VantGetParamStruct_str;BoardID0;GETHWCHECK", "!00; 0; empty",
     "without a target the key is \"BrdName\", which names no board"},
    {"VantGetParamStruct_str;BoardID0/ORVAN-3120-LV-6-BNC;GETHWCHECK", "!00; ERROR_NOT_KNOWN",
     "the board's own verdict is keyed by its full model name, whose \"-\" a line cannot carry"},
    {"VantGetParamStruct_str;BoardID0;HardwareCheck",
     "!00; 0; <?xml version=\"1.0\"?><HardwareCheck><BoardId0 BrdName=\"ORVAN-3120-LV-6-BNC\" Slot=\"4\" "
     "SerialNumber=\"10000001\" Passed=\"True\">...",
     "the whole document on one line: the board's own verdict is its Passed"},
    {"VantSetParamStruct_str;BoardID0;CalibrationHardwareCheck", "!00; 0",
     "no value (no last \";\"): a StandardTest"},
    {"VantSetParamStruct_str;BoardID0;CalibrationHardwareCheck;", "!00; ERROR_NOT_KNOWN",
     "a last \";\" with no value makes the line no command"},
    {"VantSetParamStruct_str;BoardID0;CalibrationHardwareCheck;FactoryTest", "!00; 0",
     "the factory test's narrower limits"},
    {"VantGetParamStruct_str;BoardID0;CalibrationHardwareCheck", "!00; 0; True", "the read after the run"},
    {"VantGetParamStruct_str;BoardID0/AI0;GETHWCHECK", "!00; 0; OverLimit",
     "the demo board's offset exceeds them: the 0 of the run was no verdict"},
    {"VantSetParamStruct_str;BoardID0;CalibrationHardwareCheck;ExcitationTest", "!00; 0",
     "the excitation test, of the AI channels only"},
    {"VantSetParamStruct_str;BoardID0;CalibrationHardwareCheck;All", "!00; ERR_HW_TEST (310003)",
     "after a run, a test name other than the three"},
    {"VantGetParamStruct_str;BoardID0;CalibrationHardwareCheck", "!00; 0; True", "the read after the run"},
    {"VantGetParamStruct_str;BoardID0/AI0;GETHWCHECK", "!00; 0; NA",
     "the AI verdicts of the run before stay in the document (NA of the excitation test)"},
};

int usage()
{
    std::cerr << kUsage;
    return 2;
}

int help()
{
    std::cout << kUsage
              << "\n"
                 "A board's hardware check over the line, through the server's items\n"
                 "CalibrationHardwareCheck and GETHWCHECK (in any letter case). The test\n"
                 "is StandardTest, FactoryTest or ExcitationTest (any letter case), or\n"
                 "none. A check takes seconds: give --timeout 60000. The lines in the\n"
                 "order a station sends them, each with the answer it reads on the demo\n"
                 "configuration's board 0 (an ORVAN-3120-LV; \"...\" stands for the rest):\n";
    for (const Exchange& exchange : kHardwareCheck)
        std::cout << "\n  " << exchange.line << "\n    -> " << exchange.answer << "\n       " << exchange.what << "\n";
    return 0;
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
        if (arg == "--help" || arg == "-h")
            return help();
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
