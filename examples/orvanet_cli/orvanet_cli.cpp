// Command-line client of the network client's support library.
//
//   orvanet_cli [--log FILE] [--log-level LEVEL] [--crash-reports] COMMAND
//
// Commands:
//   digest [--bits 256|384|512] [FILE|-]
//       prints the protocol digest of FILE (standard input when it is "-"
//       or missing) in lower-case hex: the bytes a packet carries.
//
// --log FILE writes the program's records to FILE the way the explorer
// writes its log (each record flushed, minimum level info, 50 MiB per
// file); --log-level sets another minimum (debug, trace, info, assert,
// warning, error, fatal). --crash-reports installs the crash monitor and
// attaches the log file to its reports, which go to
// <common documents>/Vantelis/vant2explorer.
//
// Exit status: 0 success, 1 the input could not be read, 2 a usage error.

#include "crash_monitor.h"
#include "uni_hash.h"
#include "uni_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

UNI_LOG_CHANNEL_LOGGER(orvanet_cli)

namespace {

int usage(const char* problem)
{
    std::fprintf(stderr, "orvanet_cli: %s\n", problem);
    std::fprintf(stderr, "usage: orvanet_cli [--log FILE] [--log-level LEVEL] [--crash-reports] "
                         "digest [--bits 256|384|512] [FILE|-]\n");
    return 2;
}

std::string toHex(const uni::Hash& hash)
{
    std::vector<uint8_t> digest(hash.digestLength());
    hash.getDigest(digest.data());
    std::string text;
    char pair[3];
    for (uint8_t byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

int digest(const std::vector<std::string>& args)
{
    int bits = 256;
    std::string input = "-";
    bool haveInput = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--bits") {
            if (i + 1 == args.size())
                return usage("--bits needs a value");
            const std::string& value = args[++i];
            if (value != "256" && value != "384" && value != "512")
                return usage(("invalid digest size '" + value + "'").c_str());
            bits = std::stoi(value);
        } else if (!haveInput) {
            input = args[i];
            haveInput = true;
        } else {
            return usage(("unexpected argument '" + args[i] + "'").c_str());
        }
    }

    const bool fromStdin = input == "-";
    FILE* in = fromStdin ? stdin : std::fopen(input.c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "orvanet_cli: cannot open '%s': %s\n", input.c_str(), std::strerror(errno));
        UNI_LOG(orvanet_cli, UNI_LOG_ERROR) << "Cannot open '" << input << "': " << std::strerror(errno);
        return 1;
    }
    UNI_LOG(orvanet_cli, UNI_LOG_INFO) << "Reading " << (fromStdin ? std::string("standard input") : "'" + input + "'");
    uni::HashSHA3 hash;
    hash.setBits(bits);
    char block[64 * 1024];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        hash.update(block, n);
    const bool failed = std::ferror(in);
    if (!fromStdin)
        std::fclose(in);
    if (failed) {
        std::fprintf(stderr, "orvanet_cli: cannot read '%s'\n", input.c_str());
        UNI_LOG(orvanet_cli, UNI_LOG_ERROR) << "Cannot read '" << input << "'";
        return 1;
    }
    hash.final();
    const std::string text = toHex(hash);
    std::printf("%s\n", text.c_str());
    UNI_LOG(orvanet_cli, UNI_LOG_INFO) << "SHA3-" << bits << " of " << hash.total() << " bytes: " << text;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string logFile;
    UniLogSeverityLevel level = UNI_LOG_INFO;
    bool crashReports = false;
    std::vector<std::string> rest;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--log" || arg == "--log-level") {
            if (i + 1 == argc)
                return usage((arg + " needs a value").c_str());
            const std::string value = argv[++i];
            if (arg == "--log") {
                logFile = value;
            } else {
                static const char* const kNames[] = {"debug", "trace", "info", "assert", "warning", "error", "fatal"};
                bool known = false;
                for (const char* name : kNames)
                    known = known || strcasecmp(name, value.c_str()) == 0;
                if (!known)
                    return usage(("unknown log level '" + value + "'").c_str());
                std::istringstream text(value);
                level = uni::log::readSeverity(text);
            }
        } else if (arg == "--crash-reports") {
            crashReports = true;
        } else {
            break;
        }
    }
    for (; i < argc; ++i)
        rest.emplace_back(argv[i]);
    if (rest.empty())
        return usage("no command given");

    uni::log::init();
    if (!logFile.empty())
        uni::log::addTextFileSink(logFile, true, level, 52428800, false, "", 0, 0, "");
    if (crashReports) {
        if (!logFile.empty())
            crash_monitor::addFile(logFile, "Application Log File");
        if (!crash_monitor::install())
            std::fprintf(stderr, "orvanet_cli: the crash reporter could not be installed\n");
    }

    int result;
    if (rest[0] == "digest")
        result = digest({rest.begin() + 1, rest.end()});
    else
        result = usage(("unknown command '" + rest[0] + "'").c_str());

    crash_monitor::uninstall();
    return result;
}
