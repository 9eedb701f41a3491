// Command-line client of the network client's support library.
//
//   orvanet_cli [--log FILE] [--log-level LEVEL] [--crash-reports] COMMAND
//
// Commands: "orvanet_cli help" lists them, "orvanet_cli help COMMAND" tells
// one (orvanet_cli_help.cpp holds their usage).
//
// --log FILE writes the program's records to FILE the way the explorer
// writes its log (each record flushed, minimum level info, 50 MiB per
// file); --log-level sets another minimum (debug, trace, info, assert,
// warning, error, fatal). --crash-reports installs the crash monitor and
// attaches the log file to its reports, which go to
// <common documents>/Vantelis/vant2explorer.
//
// Exit status: 0 success, 1 the input could not be read, a packet did not
// read or the address monitor could not start, 2 a usage error.

#include "crash_monitor.h"
#include "orvanet_cli_commands.h"
#include "orvanet_cli_node.h"
#include "orvanet_cli_remote.h"
#include "orvanet_net_observer.h"
#include "uni_hash.h"
#include "uni_ipv4.h"
#include "uni_log.h"
#include "uni_netif.h"
#include "uni_osal_result.h"
#include "ORVANetIfClientNode.h"

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <memory>
#include <strings.h>
#include <vector>

UNI_LOG_CHANNEL_LOGGER(orvanet_cli)

int orvanet_cli::usage(const char* problem)
{
    std::fprintf(stderr, "orvanet_cli: %s\n", problem);
    std::fprintf(stderr, "usage: orvanet_cli [--log FILE] [--log-level LEVEL] [--crash-reports] COMMAND "
                         "[ARGUMENTS]\n(\"orvanet_cli help\" lists the commands, \"orvanet_cli help COMMAND\" "
                         "tells one)\n");
    return 2;
}

std::string orvanet_cli::describeResult(int code, const std::string& text)
{
    if (!text.empty() || code == 0)
        return text;
    // The client's own codes have no device-API text: their names.
    if (const char* name = uni::osalResultName(code))
        return std::string(name) + " (" + std::to_string(code) + ")";
    if (code == orvanet_api::ORVANET_NODE_REMOVED)
        return "ORVANET_NODE_REMOVED (" + std::to_string(code) + ")";
    return text;
}

bool orvanet_cli::parsePair(const std::string& text, uni::ipv4::IpAddressPair& pair)
{
    const size_t slash = text.find('/');
    const std::string address = text.substr(0, slash);
    const std::string mask = slash == std::string::npos ? "" : text.substr(slash + 1);
    const uint32_t maskValue = uni::ipv4::toAddress(mask);
    if (uni::ipv4::toAddress(address) == 0xFFFFFFFF || (maskValue == 0xFFFFFFFF && mask != "255.255.255.255"))
        return false;
    pair = uni::ipv4::IpAddressPair(address, maskValue);
    return true;
}

namespace {

using orvanet_cli::usage;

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

int interfaces(const std::vector<std::string>& args)
{
    if (!args.empty())
        return usage(("unexpected argument '" + args[0] + "'").c_str());
    for (const uni::NetIfInfo& adapter : uni::getNetworkInterfaces()) {
        const std::string mac = adapter.getMacText();
        std::printf("%s %u 0x%04x %s", adapter.name.c_str(), adapter.index, static_cast<unsigned>(adapter.flags),
                    mac.empty() ? "-" : mac.c_str());
        for (const uni::NetIfAddress& entry : adapter.addresses)
            std::printf(" %s/%s", entry.address.c_str(), entry.netMask.empty() ? "-" : entry.netMask.c_str());
        std::printf("\n");
    }
    std::printf("%s\n", uni::ipv4::formatPairs(uni::ipv4::getLocalAddressPairs()).c_str());
    return 0;
}

std::string pairsText(const std::vector<uni::ipv4::IpAddressPair>& pairs)
{
    std::string text;
    for (const uni::ipv4::IpAddressPair& pair : pairs)
        text += (text.empty() ? "" : ",") + pair.address() + "/" + pair.netMaskText();
    return text;
}

// Prints each address change as it comes, with the observer's verdict, on
// the monitor's thread (the only one that uses the observer).
class PrintingHandler : public uni::IfNetIfNotifications {
public:
    explicit PrintingHandler(orvanet_api::NetInterfaceObserver& observer) : m_observer(observer) {}
    void notify(uint32_t interfaceIndex, int32_t kind) override
    {
        const orvanet_api::NetInterfaceAction action = m_observer.onInterfaceChange(interfaceIndex, kind);
        std::printf("notify %u %d\n%s added=%s removed=%s\n", interfaceIndex, kind, orvanet_api::toText(action),
                    pairsText(m_observer.addedAddresses()).c_str(), pairsText(m_observer.removedAddresses()).c_str());
        std::fflush(stdout);
        UNI_LOG(orvanet_cli, UNI_LOG_INFO) << "Address change on interface " << interfaceIndex << ", kind " << kind
                                           << ": " << orvanet_api::toText(action);
    }

private:
    orvanet_api::NetInterfaceObserver& m_observer;
};

int watchAddresses(const std::vector<std::string>& args)
{
    int32_t mode = orvanet_api::NetInterfaceObserver::kAllInterfaces;
    std::vector<uni::ipv4::IpAddressPair> configured;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--mode" && args[i] != "--address")
            return usage(("unexpected argument '" + args[i] + "'").c_str());
        if (i + 1 == args.size())
            return usage((args[i] + " needs a value").c_str());
        const std::string& value = args[++i];
        if (args[i - 1] == "--mode") {
            if (value != "0" && value != "1")
                return usage(("invalid mode '" + value + "'").c_str());
            mode = value == "0" ? 0 : 1;
            continue;
        }
        uni::ipv4::IpAddressPair pair;
        if (!orvanet_cli::parsePair(value, pair))
            return usage(("invalid address '" + value + "' (want A.B.C.D/M.M.M.M)").c_str());
        configured.push_back(pair);
    }
    orvanet_api::NetInterfaceObserver observer(std::make_shared<orvanet_api::UniNetIfProxy>());
    observer.configure(configured, mode);
    // Blocked before the monitor's thread starts, so that it inherits the
    // mask and the signals reach sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto handler = std::make_shared<PrintingHandler>(observer);
    uni::NetIfMonitor monitor;
    monitor.setHandler(handler);
    monitor.start();
    if (!monitor.isStarted()) {
        std::fprintf(stderr, "orvanet_cli: cannot watch the address changes\n");
        UNI_LOG(orvanet_cli, UNI_LOG_ERROR) << "Register for network address change failed.";
        return 1;
    }
    std::printf("watching address changes\n");
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    monitor.stop();
    UNI_LOG(orvanet_cli, UNI_LOG_INFO) << "Stopped watching address changes (signal " << signal << ")";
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
    if (rest[0] == "help" || rest[0] == "--help" || rest[0] == "-h")
        return orvanet_cli::help({rest.begin() + 1, rest.end()});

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
    else if (rest[0] == "interfaces")
        result = interfaces({rest.begin() + 1, rest.end()});
    else if (rest[0] == "watch-addresses")
        result = watchAddresses({rest.begin() + 1, rest.end()});
    else if (rest[0] == "log-server")
        result = orvanet_cli::logServer({rest.begin() + 1, rest.end()});
    else if (rest[0] == "local")
        result = orvanet_cli::local({rest.begin() + 1, rest.end()});
    else if (rest[0] == "packet")
        result = orvanet_cli::packet({rest.begin() + 1, rest.end()});
    else if (rest[0] == "local-node")
        result = orvanet_cli::localNode({rest.begin() + 1, rest.end()});
    else if (rest[0] == "data-client")
        result = orvanet_cli::dataClient({rest.begin() + 1, rest.end()});
    else if (rest[0] == "scan-trace")
        result = orvanet_cli::scanTrace({rest.begin() + 1, rest.end()});
    else if (rest[0] == "data-node")
        result = orvanet_cli::dataNode({rest.begin() + 1, rest.end()});
    else if (rest[0] == "watch")
        result = orvanet_cli::watch({rest.begin() + 1, rest.end()});
    else if (rest[0] == "remote")
        result = orvanet_cli::remote({rest.begin() + 1, rest.end()});
    else if (rest[0] == "error-text")
        result = orvanet_cli::errorText({rest.begin() + 1, rest.end()});
    else
        result = usage(("unknown command '" + rest[0] + "'").c_str());

    crash_monitor::uninstall();
    return result;
}
