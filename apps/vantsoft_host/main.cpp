// vantsoft_host: the small host of the plug-ins. Loads one plug-in (by its
// registry key or its file), hands it the in-process host, shows its setup
// window in the host window and can take a screenshot of it.
//
//   vantsoft_host [--registry FILE] [--list] [--plugin NAME|FILE]
//                 [--show-setup] [--screenshot PNG] [--quit-after MS]
//                 [--save-setup FILE] [--load-setup FILE]
//                 [--can-sim FILE] [--can-send ID:BYTES]... [--trace-can]
//                 [--event ID]... [--interface-version] [--guid]
//                 [--setup-poll N [--acquire SECONDS] [--real-time]]
//                 [--export-dbc FILE]
//                 [--rate HZ] [--block-period MS] [--prepare] [--setup-mode]
//                 [--start [--acquire SECONDS]] [--stop]
//
// --can-sim puts the simulated CAN modules of a bus file on the host's CAN
// port 0 (on the host's virtual time); --can-send writes a frame there
// (hexadecimal identifier and data bytes, "1C000000:00") and --trace-can
// prints every frame the port then receives. --event hands a CAN-module
// plug-in a host event (IPlugin4.OnEvent) and prints its result;
// --interface-version and --guid print the plug-in's answers.
// --setup-poll selects port 0, starts a new setup and the module scan, runs
// N setup polls 100 ms apart (virtual time unless --real-time: the bus and
// the plug-in's timers, the scan's wake timer among them, move 100 ms per
// poll), stops the scan and prints the plug-in's module lists and the
// modules the host was told of with their channels;
// --acquire then prepares, marks every channel used, polls for SECONDS at
// 100 ms and prints each channel's samples.
//                 [--netapi PATH] [--info]
//
// --info prints what an acquisition device answers (IDaqDevice and its
// device-info message 94), one "name: value" line each, and ends. With
// --show-setup the window stays open until it is closed (or --quit-after
// ends it); the answers are printed again after HideSetup.
// --show-setup with --can-sim (and without --setup-poll) selects port 0,
// starts a new setup and the module scan and runs a setup poll every
// 100 ms while the window is open.
// --netapi names the network device API file the acquisition plug-in loads
// (ORVAN_NETAPI_PATH). A plug-in is named by its registry key or its class
// name.
//
// --scan hands an acquisition plug-in an empty host setup document
// (message 0: it chooses the network address and scans the boards) and
// prints its boards and enclosures, one line each; --info follows. Like
// --info it ends the program once done; with --show-setup the window stays
// open.
//
// The window stays open, until it is closed or --quit-after ends it, only
// with --show-setup (beside --scan, --info or --can-sim) or with a plug-in
// and nothing to do; every other option that acts (--message, --start,
// --prepare, --rate, --save-setup, --setup-poll, ...) ends the program once
// its work is done, and so do --scan and --info without --show-setup.
//
// --message ID [PARAM] sends an acquisition plug-in the host message ID
// (after --scan, in command-line order) and prints "message ID: HRESULT,
// result, reply". PARAM and the reply are written as 5, 2.5, true, "text",
// --start and --stop (below) run in the same order as the messages, and
// --sleep MS waits there. The host events the plug-in posted are printed
// after them ("host event ID: TEXT").
// --cnt-setup FILE sets the host's counter channels (their counter and
// trigger settings, see LoadCounterSetup) before the messages.
// --wait-ms N pauses N milliseconds between the messages around it (a
// balance or self test started by one message is asked for its result by
// a later one).
// --apply CH sends message 35 (apply analog channel CH's settings to its
// board) in the same order. --print-requests prints the requests the
// plug-in sent the host ("request CHANNEL: ID, PARAM", channel -1 for the
// host's own target) after the messages.
// [0,-1] or [0,"VOLTAGE"] (empty: no value), and @ai3, @cnt0, @di1 for
// the host's analog, counter and digital-input channel of that group
// position; --reply TYPE after a --message gives its Reply's initial value:
// int (0) or array:N (N empty values).
//
// --rate HZ and --block-period MS set the host's sample rate and block
// period; the rate is offered to the acquisition plug-in's check (message
// 97) while the host's current rate stays, and the host then runs at the
// rate it answers. --prepare sends message 20300
// (--setup-mode: the setup preview). --start, in the order of the
// messages, starts the acquisition: a recording is prepared first (message
// 20300), the setup preview is prepared by the start itself. --acquire
// SECONDS then makes a data call
// and a position read every block period and prints, per host channel, the
// samples it received, the rate they came at (count over rate is the time
// they cover: an analog channel of a board that runs divided takes the
// board's rate and holds fewer samples than the calls report), its first
// values and whether the values run on across the calls without a gap.
// --stop, in the order of the messages,
// stops the acquisition. Every host
// channel is in use and holds the run and a second more.
// --sync-options FILE reads an acquisition plug-in's synchronisation
// set-up (after --scan, before the messages): per board <Board ID="n">
// with its <SyncOptions>, and <SlaveExtClk>, <StartOnTrigger> and
// <SampleRate> under the root <SyncSetup>; --apply-sync then writes every
// board's synchronisation routing. Each prints its line ("sync-options:
// read", "apply-sync: done") or fails.
//
// --save-setup has the plug-in write its settings into a new host setup
// document (<Setup><Plugin Name="..."/></Setup>) and saves it; --load-setup
// hands it the plug-in node of a saved one to read. An acquisition device
// stores its settings under <Devices> (message 70) and its channel counts
// under <Plugin> (messages 1, 71, 72); its --load-setup is its scan
// (message 0 with the saved document, then message 70 read) with the board
// list printed; with --setup-poll the
// setup is read before the polls, in place of the new setup, and the
// host's channels are printed after reading too. --export-dbc has a
// CAN-module plug-in write the CAN database of its modules (after the
// polls). The texts the plug-in
// sends to the host's debug output and log are printed, one per line.
//
// Output is line-based text. Exit 0; 1 on a failed call (its HRESULT is
// printed and the call named) or a bad command line; 2 when the plug-in
// cannot be loaded. A failed call ends the program there: a failed
// preparation, start, stop or message, and an acquisition that ends before
// its time (a failed data call, or a position read that answers S_FALSE
// because the device's sample count cannot be read: no data call follows
// it); a started acquisition is then stopped ("stop: " and what the stop
// answered). A start with no board in use (IDaqDevice.CheckBoardsPresent
// answers S_FALSE) ends the same way: it would acquire nothing. A run that
// lost data (IDaq.DataLost set after a data call: the plug-in restarts its
// boards at the next call and goes on, and so do the calls) prints its
// channels and then ends as a failed call, naming the data calls that lost
// data and the boards whose ring the plug-in reported overwritten. A channel
// that received nothing reads "no samples".
// Without a reachable display the host runs on the off-screen platform
// (QT_QPA_PLATFORM, when set, is taken as it stands); --show-setup then
// ends with 1. SIGTERM or SIGINT ends the host: a running acquisition is
// stopped ("stop: ..."), "ended by signal N" is printed, the plug-in is
// released, exit 0.

#include <QApplication>
#include <QPixmap>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HostWindow.h"
#include "SampleContinuity.h"
#include "ModuleSim.h"
#include "platform/signals.h"
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/dom.h"
#include "platform/host/can_export.h"
#include "platform/host/harness.h"
#include "platform/host/plugin_interfaces.h"
#include "platform/plugin_loader.h"
#include "platform/vcl.h"

namespace {

// ---- The end on SIGTERM and SIGINT ---------------------------------------------------
// The handler notes the signal and writes to a pipe that the event loop
// reads; the data calls and waits of the command line look at the note.
// The host then stops a running acquisition, releases the plug-in and
// ends with 0.
volatile std::sig_atomic_t gEndSignal = 0;
int gEndPipe[2] = {-1, -1};

extern "C" void OnEndSignal(int signal)
{
    const int saved = errno;
    gEndSignal = signal;
    const char byte = 1;
    if (gEndPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = write(gEndPipe[1], &byte, 1);
    }
    errno = saved;
}

bool EndRequested() { return gEndSignal != 0; }

void InstallEndSignals()
{
    if (gEndPipe[0] < 0 && pipe2(gEndPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        gEndPipe[0] = gEndPipe[1] = -1;
    platform::InstallSignalHandler({SIGTERM, SIGINT}, OnEndSignal, platform::InterruptedCalls::Restart);
}

// Waits milliseconds, or less when an end signal comes.
void WaitUnlessEnded(int64_t milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!EndRequested()) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
    }
}

// ---- The display ----------------------------------------------------------------------
// Whether the X server that DISPLAY names ("[host]:n[.screen]") takes a
// connection: its local socket, or TCP port 6000 + n on the host.
bool XServerReachable(const std::string& display)
{
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::string host = display.substr(0, colon);
    const std::string rest = display.substr(colon + 1);
    char* end = nullptr;
    const long number = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || number < 0 || number > 60000)
        return false;
    if (host.rfind("unix/", 0) == 0)
        host.clear();
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        // The abstract name first (as the X library tries it), then the file.
        for (bool abstract : {true, false}) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const size_t offset = abstract ? 1 : 0;
            std::memcpy(address.sun_path + offset, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1 - offset));
            const socklen_t length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
            const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
            close(fd);
            if (connected)
                return true;
        }
        if (host.empty())
            return false;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host == "unix" ? "localhost" : host.c_str(), std::to_string(6000 + number).c_str(), &hints,
                    &found) != 0)
        return false;
    bool connected = false;
    for (addrinfo* a = found; a && !connected; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        connected = connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        close(fd);
    }
    freeaddrinfo(found);
    return connected;
}

// Whether a Wayland compositor listens on WAYLAND_DISPLAY (a name in
// XDG_RUNTIME_DIR, or a path).
bool WaylandReachable(const std::string& name)
{
    std::string path = name;
    if (path.empty() || path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        path = std::string(runtime) + "/" + (path.empty() ? "wayland-0" : path);
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        close(fd);
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

bool DisplayReachable()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x && XServerReachable(x)) || (wayland && *wayland && WaylandReachable(wayland));
}

struct Options {
    std::string registry;
    std::string plugin;
    bool list = false;
    bool showSetup = false;
    std::string screenshot;
    std::optional<int> quitAfter;
    std::string saveSetup;
    std::string loadSetup;
    std::string canSim;
    std::vector<host::harness::CanFrame> canSend;
    bool traceCan = false;
    std::vector<int32_t> events;
    bool interfaceVersion = false;
    bool guid = false;
    int setupPolls = 0;
    double acquireSeconds = 0;
    bool realTime = false;
    std::string netapi;
    bool info = false;
    bool scan = false;
    bool printRequests = false;
    std::string exportDbc;
    std::string cntSetup;
    std::string syncOptions;
    bool applySync = false;
    struct Message {
        enum Kind { Send, Start, Stop, Sleep };
        Kind kind = Send;
        int32_t id = 0;  // Sleep (--sleep, --wait-ms): milliseconds
        std::string param;
        std::string reply;
    };
    std::vector<Message> messages;
    // The acquisition of an acquisition device.
    bool prepare = false;
    bool setupMode = false;
    bool start = false;
    bool stop = false;
    std::optional<double> rate;
    std::optional<int32_t> blockPeriod;
};

// The host channels that @ai<n>, @cnt<n> and @di<n> name: item n of the
// harness's analog, counter or digital-input group (made up to n when the
// group is shorter). Without a host the reference is only checked.
host::harness::HostApp* gChannelHost = nullptr;

bool ChannelReference(const std::string& word, com::Variant& value)
{
    static const std::pair<const char*, int> kKinds[] = {{"@ai", 0}, {"@cnt", 1}, {"@di", 2}};
    for (const auto& [prefix, kind] : kKinds) {
        const std::string p = prefix;
        if (word.compare(0, p.size(), p) != 0 || word.size() == p.size() || word.size() > p.size() + 4 ||
            !std::all_of(word.begin() + static_cast<std::ptrdiff_t>(p.size()), word.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        const int index = std::stoi(word.substr(p.size()));
        if (!gChannelHost) {
            value = com::Variant();
            return true;
        }
        host::harness::HostData& data = gChannelHost->Data();
        com::ComPtr<com::IUnknown> channel;
        if (kind == 0) {
            while (data.Analog().Size() <= index)
                data.Analog().Add();
            channel = com::ComPtr<com::IUnknown>(static_cast<host::IChannel*>(&data.Analog().At(index)));
        } else if (kind == 1) {
            while (data.Counters().Size() <= index)
                data.Counters().Add();
            channel = com::ComPtr<com::IUnknown>(static_cast<host::ICNTChannel*>(&data.Counters().At(index)));
        } else {
            while (data.Digital().Size() <= index)
                data.Digital().Add();
            channel = com::ComPtr<com::IUnknown>(static_cast<host::IDIChannel*>(&data.Digital().At(index)));
        }
        value = com::Variant(channel);
        return true;
    }
    return false;
}

// A value written as 5, 2.5, true, false, "text", [a,b,...], empty or a
// host channel (@ai3, @cnt0, @di1); false for any other text.
bool ParseLiteral(const std::string& text, size_t& at, com::Variant& value)
{
    while (at < text.size() && text[at] == ' ')
        ++at;
    if (at >= text.size())
        return false;
    if (text[at] == '[') {
        std::vector<com::Variant> items;
        ++at;
        while (at < text.size() && text[at] == ' ')
            ++at;
        if (at < text.size() && text[at] == ']') {
            ++at;
            value = com::Variant(std::move(items));
            return true;
        }
        for (;;) {
            com::Variant item;
            if (!ParseLiteral(text, at, item))
                return false;
            items.push_back(std::move(item));
            while (at < text.size() && text[at] == ' ')
                ++at;
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            if (at < text.size() && text[at] == ']') {
                ++at;
                value = com::Variant(std::move(items));
                return true;
            }
            return false;
        }
    }
    if (text[at] == '"') {
        const size_t end = text.find('"', at + 1);
        if (end == std::string::npos)
            return false;
        value = com::Variant(text.substr(at + 1, end - at - 1));
        at = end + 1;
        return true;
    }
    size_t end = at;
    while (end < text.size() && text[end] != ',' && text[end] != ']' && text[end] != ' ')
        ++end;
    const std::string word = text.substr(at, end - at);
    at = end;
    if (word == "true" || word == "false") {
        value = com::Variant(word == "true");
        return true;
    }
    if (word == "empty") {
        value = com::Variant();
        return true;
    }
    if (!word.empty() && word[0] == '@')
        return ChannelReference(word, value);
    char* stop = nullptr;
    errno = 0;
    const long long integer = std::strtoll(word.c_str(), &stop, 10);
    if (!word.empty() && *stop == '\0' && errno == 0 && integer >= INT32_MIN && integer <= INT32_MAX) {
        value = com::Variant(static_cast<int32_t>(integer));
        return true;
    }
    const double real = std::strtod(word.c_str(), &stop);
    if (word.empty() || *stop != '\0')
        return false;
    value = com::Variant(real);
    return true;
}

bool ParseLiteral(const std::string& text, com::Variant& value)
{
    size_t at = 0;
    if (!ParseLiteral(text, at, value))
        return false;
    while (at < text.size() && text[at] == ' ')
        ++at;
    return at == text.size();
}

std::string FormatLiteral(const com::Variant& value)
{
    switch (value.Type()) {
    case com::VarType::Empty:
        return "empty";
    case com::VarType::Bool:
        return value.AsBoolean() ? "true" : "false";
    case com::VarType::String:
        return "\"" + value.AsString() + "\"";
    case com::VarType::R4:
    case com::VarType::R8: {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", value.AsDouble());
        std::string text = buffer;
        if (text.find_first_of(".eEn") == std::string::npos)
            text += ".0";
        return text;
    }
    case com::VarType::Interface:
        // A document the plug-in answers is printed as its text.
        if (const auto document = com::QueryAs<dom::IDOMDocument>(value.AsInterface().Get()))
            return "document " + document->Xml();
        return "interface";
    default:
        break;
    }
    if (value.IsArray()) {
        std::string text = "[";
        for (size_t i = 0; i < value.Length(); ++i)
            text += (i ? "," : "") + FormatLiteral(value.Element(i));
        return text + "]";
    }
    return std::to_string(value.AsInt64());
}

// "1C000000:00" or "0B:123456"; false for any other text.
bool ParseFrame(const std::string& text, host::harness::CanFrame& frame)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 8)
        return false;
    const std::string id = text.substr(0, colon), bytes = text.substr(colon + 1);
    if (bytes.size() % 2 != 0 || bytes.size() > 16)
        return false;
    const auto hex = [](const std::string& digits, uint32_t& out) {
        out = 0;
        for (char c : digits) {
            const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                   ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                   ? c - 'A' + 10
                                                                     : -1;
            if (d < 0)
                return false;
            out = out * 16 + static_cast<uint32_t>(d);
        }
        return true;
    };
    uint32_t value = 0;
    if (!hex(id, value) || value > 0x1FFFFFFFu)
        return false;
    frame = {};
    frame.id = value;
    frame.length = static_cast<uint8_t>(bytes.size() / 2);
    for (size_t i = 0; i < frame.length; ++i) {
        uint32_t byte = 0;
        if (!hex(bytes.substr(2 * i, 2), byte))
            return false;
        frame.data[i] = static_cast<uint8_t>(byte);
    }
    return true;
}

const char* kUsage =
    "usage: vantsoft_host [--registry FILE] [--list] [--plugin NAME|FILE] [--show-setup]\n"
    "                     [--screenshot PNG] [--quit-after MS] [--save-setup FILE] [--load-setup FILE]\n"
    "                     [--can-sim FILE] [--can-send ID:BYTES]... [--trace-can]\n"
    "                     [--event ID]... [--interface-version] [--guid]\n"
    "                     [--setup-poll N [--acquire SECONDS] [--real-time]]\n"
    "                     [--netapi PATH] [--info] [--export-dbc FILE]\n"
    "                     [--scan] [--message ID [PARAM] [--reply int|array:N|VALUE] | --apply CH]...\n"
    "                     [--cnt-setup FILE] [--print-requests]\n"
    "                     [--rate HZ] [--block-period MS] [--prepare] [--setup-mode]\n"
    "                     [--start [--acquire SECONDS]] [--sleep MS|--wait-ms MS] [--stop]\n"
    "                     [--sync-options FILE] [--apply-sync]\n"
    "The window stays open (until closed or --quit-after) only with --show-setup, beside --scan, --info\n"
    "or --can-sim, or with a plug-in and nothing to do; any other action ends the program once done.\n";

bool Parse(int argc, char** argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--registry") {
            if (!value(options.registry))
                return false;
        } else if (arg == "--plugin") {
            if (!value(options.plugin))
                return false;
        } else if (arg == "--screenshot") {
            if (!value(options.screenshot))
                return false;
        } else if (arg == "--save-setup") {
            if (!value(options.saveSetup))
                return false;
        } else if (arg == "--cnt-setup") {
            if (!value(options.cntSetup))
                return false;
        } else if (arg == "--sync-options") {
            if (!value(options.syncOptions))
                return false;
        } else if (arg == "--apply-sync") {
            options.applySync = true;
        } else if (arg == "--netapi") {
            if (!value(options.netapi))
                return false;
        } else if (arg == "--info") {
            options.info = true;
        } else if (arg == "--scan") {
            options.scan = true;
        } else if (arg == "--export-dbc") {
            if (!value(options.exportDbc))
                return false;
        } else if (arg == "--message") {
            if (!value(text))
                return false;
            char* end = nullptr;
            const long id = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || id < INT32_MIN || id > INT32_MAX) {
                error = "--message needs a message number";
                return false;
            }
            Options::Message message;
            message.id = static_cast<int32_t>(id);
            if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
                message.param = argv[++i];
                com::Variant param;
                if (!ParseLiteral(message.param, param)) {
                    error = "--message " + text + ": cannot read the value " + message.param;
                    return false;
                }
            }
            options.messages.push_back(message);
        } else if (arg == "--apply") {
            if (!value(text))
                return false;
            Options::Message message;
            message.id = 35;
            message.param = text;
            com::Variant param;
            if (!ParseLiteral(text, param) || param.Type() != com::VarType::I4) {
                error = "--apply needs an analog channel number";
                return false;
            }
            options.messages.push_back(message);
        } else if (arg == "--start" || arg == "--stop") {
            Options::Message step;
            step.kind = arg == "--start" ? Options::Message::Start : Options::Message::Stop;
            (arg == "--start" ? options.start : options.stop) = true;
            options.messages.push_back(step);
        } else if (arg == "--sleep" || arg == "--wait-ms") {
            if (!value(text))
                return false;
            char* end = nullptr;
            const long ms = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end || ms < 0 || ms > 3600000) {
                error = arg + " needs milliseconds, not \"" + text + "\"";
                return false;
            }
            Options::Message step;
            step.kind = Options::Message::Sleep;
            step.id = static_cast<int32_t>(ms);
            options.messages.push_back(step);
        } else if (arg == "--print-requests") {
            options.printRequests = true;
        } else if (arg == "--reply") {
            if (!value(text))
                return false;
            com::Variant literal;
            if (options.messages.empty() || options.messages.back().kind != Options::Message::Send ||
                !(text == "int" ||
                  (text.rfind("array:", 0) == 0 && text.size() > 6 &&
                   text.find_first_not_of("0123456789", 6) == std::string::npos) ||
                  (text.find('@') == std::string::npos && ParseLiteral(text, literal)))) {
                error = "--reply int|array:N|VALUE follows a --message";
                return false;
            }
            options.messages.back().reply = text;
        } else if (arg == "--load-setup") {
            if (!value(options.loadSetup))
                return false;
        } else if (arg == "--quit-after") {
            if (!value(text))
                return false;
            char* end = nullptr;
            const long ms = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end || ms < 0 || ms > 3600000) {
                error = "--quit-after needs milliseconds, not \"" + text + "\"";
                return false;
            }
            options.quitAfter = static_cast<int>(ms);
        } else if (arg == "--can-sim") {
            if (!value(options.canSim))
                return false;
        } else if (arg == "--can-send") {
            if (!value(text))
                return false;
            host::harness::CanFrame frame;
            if (!ParseFrame(text, frame)) {
                error = "--can-send needs ID:BYTES in hexadecimal (1C000000:00), not \"" + text + "\"";
                return false;
            }
            options.canSend.push_back(frame);
        } else if (arg == "--trace-can") {
            options.traceCan = true;
        } else if (arg == "--event") {
            if (!value(text))
                return false;
            char* end = nullptr;
            const long id = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end || id < INT32_MIN || id > INT32_MAX) {
                error = "--event needs an event number, not \"" + text + "\"";
                return false;
            }
            options.events.push_back(static_cast<int32_t>(id));
        } else if (arg == "--setup-poll" || arg == "--acquire") {
            if (!value(text))
                return false;
            char* end = nullptr;
            const double number = std::strtod(text.c_str(), &end);
            if (text.empty() || *end || !(number > 0) || number > 3600 ||
                (arg == "--setup-poll" && number != static_cast<int>(number))) {
                error = arg + " needs a positive " + (arg == "--acquire" ? "number of seconds" : "count") +
                        ", not \"" + text + "\"";
                return false;
            }
            if (arg == "--setup-poll")
                options.setupPolls = static_cast<int>(number);
            else
                options.acquireSeconds = number;
        } else if (arg == "--prepare") {
            options.prepare = true;
        } else if (arg == "--setup-mode") {
            options.setupMode = true;
        } else if (arg == "--rate" || arg == "--block-period") {
            if (!value(text))
                return false;
            char* end = nullptr;
            const double number = std::strtod(text.c_str(), &end);
            if (text.empty() || *end || !(number > 0) || number > 1e8 ||
                (arg == "--block-period" && (number != static_cast<int>(number) || number > 60000))) {
                error = arg + " needs a positive " + (arg == "--rate" ? "rate in Hz" : "number of milliseconds") +
                        ", not \"" + text + "\"";
                return false;
            }
            if (arg == "--rate")
                options.rate = number;
            else
                options.blockPeriod = static_cast<int32_t>(number);
        } else if (arg == "--real-time") {
            options.realTime = true;
        } else if (arg == "--interface-version") {
            options.interfaceVersion = true;
        } else if (arg == "--guid") {
            options.guid = true;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--show-setup") {
            options.showSetup = true;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    if (!options.list && options.plugin.empty() && options.canSend.empty()) {
        error = "nothing to do: give --list, --plugin or --can-send";
        return false;
    }
    if ((!options.canSend.empty() || options.traceCan) && options.canSim.empty()) {
        error = "--can-send and --trace-can need --can-sim";
        return false;
    }
    if (options.acquireSeconds > 0 && options.setupPolls == 0 && !options.start) {
        error = "--acquire needs --setup-poll or --start";
        return false;
    }
    if (options.realTime && options.setupPolls == 0) {
        error = "--real-time needs --setup-poll";
        return false;
    }
    if ((options.prepare || options.setupMode || options.start || options.stop || options.rate ||
         options.blockPeriod) &&
        options.plugin.empty()) {
        error = "--rate, --block-period, --prepare, --setup-mode, --start and --stop need --plugin";
        return false;
    }
    if (options.setupPolls > 0 && (options.plugin.empty() || options.canSim.empty())) {
        error = "--setup-poll needs --plugin and --can-sim";
        return false;
    }
    if ((!options.events.empty() || options.interfaceVersion || options.guid) && options.plugin.empty()) {
        error = "--event, --interface-version and --guid need --plugin";
        return false;
    }
    if ((options.showSetup || !options.screenshot.empty() || !options.saveSetup.empty() ||
         !options.loadSetup.empty()) &&
        options.plugin.empty()) {
        error = "--show-setup, --screenshot, --save-setup and --load-setup need --plugin";
        return false;
    }
    if (!options.messages.empty() && options.plugin.empty()) {
        error = "--message needs --plugin";
        return false;
    }
    if (options.scan && options.plugin.empty()) {
        error = "--scan needs --plugin";
        return false;
    }
    if ((!options.syncOptions.empty() || options.applySync) && !options.scan) {
        error = "--sync-options and --apply-sync need --scan";
        return false;
    }
    if (!options.exportDbc.empty() && options.plugin.empty()) {
        error = "--export-dbc needs --plugin";
        return false;
    }
    if ((options.info || !options.netapi.empty()) && options.plugin.empty()) {
        error = "--info and --netapi need --plugin";
        return false;
    }
    return true;
}

// A failed call: its text and HRESULT, exit 1.
class CallFailed : public std::runtime_error {
public:
    CallFailed(const std::string& call, com::HRESULT hr) : std::runtime_error(call + " failed: " + com::HResultText(hr))
    {
    }
};

void Call(com::HRESULT hr, const char* call)
{
    if (com::Failed(hr))
        throw CallFailed(call, hr);
}

// Calls the export name (of type Function) of the plug-in's own library,
// which the program has loaded: false when the library has no such export
// or the export answers false.
template <class Function, class... Args>
bool CallPluginExport(const plugins::PluginLibrary& library, const char* name, Args&&... args)
{
    void* handle = dlopen(library.File().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    const auto function = reinterpret_cast<Function>(dlsym(handle, name));
    const bool ok = function && function(std::forward<Args>(args)...);
    dlclose(handle);
    return ok;
}

// An answer as the acquisition lines print it: S_OK, S_FALSE or 0x%08X.
std::string AnswerWord(com::HRESULT value)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(value));
    return value == com::S_OK ? std::string("S_OK") : value == com::S_FALSE ? std::string("S_FALSE") : code;
}

// The texts the plug-in sent to the host since the last call, one per line.
void PrintTexts(host::harness::HostApp& app, size_t& printed)
{
    const std::vector<host::harness::HostText> texts = app.Texts();
    for (; printed < texts.size(); ++printed)
        std::printf("%s: %s\n", texts[printed].kind == host::harness::TextKind::Log ? "log" : "debug",
                    texts[printed].text.c_str());
    std::fflush(stdout);
}

// The frames waiting on the port, one per line; the settings replies of
// the modules (type 0 from a configuration identifier) also decoded.
void TraceCan(host::ICANPort& port)
{
    int32_t count = 0;
    Call(port.Get_MessageCount(&count), "ICANPort.Get_MessageCount");
    for (int32_t i = 0; i < count; ++i) {
        double timestamp = 0;
        uint32_t id = 0, lo = 0, hi = 0;
        com::WordBool valid = 0;
        Call(port.ReadMessage(&timestamp, &id, &lo, &hi, &valid), "ICANPort.ReadMessage");
        uint8_t bytes[8];
        for (int b = 0; b < 8; ++b)
            bytes[b] = static_cast<uint8_t>((b < 4 ? lo : hi) >> (8 * (b % 4)));
        std::printf("rx %08X", id);
        for (uint8_t byte : bytes)
            std::printf(" %02X", byte);
        std::printf(" t=%.3f%s", timestamp, valid ? "" : " invalid");
        const uint32_t serial = (id & 0x01FFFFFFu) >> 1;
        if ((id >> 25) == 14 && serial >= 200000 && (id & 1u) == 0 && bytes[0] == 0)
            std::printf(" settings: serial %u address %u module code %u", serial,
                        unsigned(bytes[1]) | unsigned(bytes[2]) << 8 | unsigned(bytes[3]) << 16, unsigned(bytes[4]));
        std::printf("\n");
    }
    std::fflush(stdout);
}

// Writes the frames of --can-send on the port.
void SendCan(host::ICANPort& port, const std::vector<host::harness::CanFrame>& frames)
{
    for (const host::harness::CanFrame& frame : frames) {
        uint32_t lo = 0, hi = 0;
        for (int b = 0; b < 8; ++b)
            (b < 4 ? lo : hi) |= uint32_t(frame.data[static_cast<size_t>(b)]) << (8 * (b % 4));
        int32_t result = 0;
        Call(port.WriteMessage(-1, frame.id, lo, hi, frame.length, &result), "ICANPort.WriteMessage");
        std::printf("tx %08X [%u]\n", frame.id, unsigned(frame.length));
    }
    std::fflush(stdout);
}

// The host's view of a CAN-module plug-in's modules: the devices it named
// and the channels it made (keys [module, channel]), in key order.
// With from: only the samples after the counts it holds per channel.
// The scan requests (broadcast 0x1C000000) the host's port has sent.
size_t ScanRequests(const keld::sim::ModuleBus& bus)
{
    const std::vector<host::harness::CanFrame> written = bus.Written();
    return static_cast<size_t>(std::count_if(written.begin(), written.end(), [](const host::harness::CanFrame& f) {
        return f.id == 0x1C000000u && f.length == 1 && f.data[0] == 0;
    }));
}

void PrintCanChannels(host::harness::HostApp& app, const std::string& owner,
                      const std::map<host::harness::HostChannel*, size_t>* from = nullptr)
{
    host::harness::HostAsyncGroup& group = app.Data().Async();
    std::map<int32_t, std::string> devices;
    for (const host::harness::NamedDevice& named : group.NamedDevices())
        if (named.owner == owner && named.keys.size() == 1)
            devices[named.keys[0]] = named.name;
    for (const auto& [key, name] : devices) {
        std::printf("module %d: %s\n", key, name.c_str());
        for (int32_t i = 0; i < 8; ++i) {
            host::harness::HostChannel* channel = group.Find(owner, {key, i});
            if (!channel)
                continue;
            const host::harness::ChannelProperties p = channel->Properties();
            std::vector<host::harness::AsyncSample> samples = channel->AsyncSamples();
            if (from && from->count(channel))
                samples.erase(samples.begin(),
                              samples.begin() + static_cast<std::ptrdiff_t>(std::min(samples.size(), from->at(channel))));
            std::printf("  %s unit=%s colour=%06X used=%d samples=%zu", p.name.c_str(), p.unit.c_str(),
                        static_cast<unsigned>(p.color), p.used ? 1 : 0, samples.size());
            if (!samples.empty())
                std::printf(" first=%.6g@%.3f last=%.6g@%.3f", samples.front().value, samples.front().timestamp,
                            samples.back().value, samples.back().timestamp);
            std::printf("\n");
        }
    }
    std::fflush(stdout);
}

// Hands the plug-in its node of a host setup document, to write (true) or
// read: event 108 of IPlugin4, or message 1 of IDaqDeviceMsg.
void ExchangeSetup(const com::ComPtr<com::IUnknown>& object, dom::IDOMDocument* document, dom::IDOMNode* node,
                   bool write)
{
    // [0] the document, [1] the plug-in's node, [2] Write; for a device
    // also [3] the update type (0: a setup file).
    std::vector<com::Variant> items{com::Variant(com::ComPtr<com::IUnknown>(document)),
                                    com::Variant(com::ComPtr<com::IUnknown>(node)), com::Variant(write)};
    com::Variant result;
    if (auto plugin = com::QueryAs<host::IPlugin4>(object.Get())) {
        Call(plugin->OnEvent(108, com::Variant(std::move(items)), &result), "IPlugin4.OnEvent(108)");
        if (!result.AsBoolean())
            throw std::runtime_error("IPlugin4.OnEvent(108) answered False");
    } else if (auto device = com::QueryAs<host::IDaqDeviceMsg>(object.Get())) {
        items.emplace_back(int32_t(0));
        int32_t answer = 0;
        Call(device->HandleMessage(1, com::Variant(std::move(items)), &result, &answer),
             "IDaqDeviceMsg.HandleMessage(1)");
    } else {
        throw std::runtime_error("the plug-in takes no setup document (it offers neither IPlugin4 nor IDaqDeviceMsg)");
    }
}

// The registered plug-in of that key, else the one whose class has that name.
plugins::RegisteredPlugin FindByKeyOrClassName(const plugins::RegistryStore& registry, const std::string& name)
{
    for (const plugins::RegisteredPlugin& p : plugins::FindRegisteredPlugins(registry))
        if (p.key == name)
            return plugins::FindRegisteredPlugin(registry, name);
    for (const plugins::RegisteredPlugin& p : plugins::FindRegisteredPlugins(registry))
        if (!p.classId.empty() &&
            registry.ReadString(plugins::kClassesRoot, "CLSID\\" + p.classId, "").value_or("") == name)
            return plugins::FindRegisteredPlugin(registry, p.key);
    return plugins::FindRegisteredPlugin(registry, name);
}

// What an acquisition device answers, one line each.
void PrintDeviceInfo(host::IDaqDevice& device, const com::ComPtr<com::IUnknown>& object)
{
    com::WordBool available = com::WordFalse;
    Call(device.GetAvailable(&available), "IDaqDevice.GetAvailable");
    int32_t channels = 0, buffer = 0, range = 0, argument = 0;
    Call(device.GetChannelCount(&channels), "IDaqDevice.GetChannelCount");
    std::string name;
    Call(device.GetDeviceName(&name), "IDaqDevice.GetDeviceName");
    Call(device.GetMaxBufferSamples(&buffer), "IDaqDevice.GetMaxBufferSamples");
    Call(device.GetRawRange(0, &range), "IDaqDevice.GetRawRange");
    const com::HRESULT version = device.GetInterfaceVersion(&argument);
    std::printf("GetAvailable: %s\n", com::FromWordBool(available) ? "True" : "False");
    std::printf("GetChannelCount: %d\n", channels);
    std::printf("GetDeviceName: %s\n", name.c_str());
    std::printf("GetMaxBufferSamples: %d\n", buffer);
    std::printf("GetRawRange(0): %d\n", range);
    std::printf("GetInterfaceVersion: %d\n", static_cast<int>(version));
    if (auto messages = com::QueryAs<host::IDaqDeviceMsg>(object.Get())) {
        com::Variant reply;
        int32_t result = 0;
        Call(messages->HandleMessage(94, com::Variant(), &reply, &result), "IDaqDeviceMsg.HandleMessage(94)");
        std::printf("DeviceInfo: %s\n", reply.AsString().c_str());
    }
    std::fflush(stdout);
}

// An acquisition device keeps its settings under the host document's
// "Devices" element (messages 0 and 70) and its channel-count records
// under the host's own "Plugin" element (messages 1, 71, 72).
bool IsAcquisitionDevice(const com::ComPtr<com::IUnknown>& object)
{
    return !com::QueryAs<host::IPlugin4>(object.Get()) && com::QueryAs<host::IDaqDeviceMsg>(object.Get());
}

// The child of the document's root element of that name; none when missing.
com::ComPtr<dom::IDOMNode> RootChild(dom::IDOMDocument& document, const std::string& name)
{
    if (com::ComPtr<dom::IDOMElement> root = document.DocumentElement())
        for (int i = 0; i < root->ChildCount(); ++i)
            if (root->Child(i)->NodeName() == name)
                return root->Child(i);
    return nullptr;
}

// An acquisition device's message with [document, node, Write, UpdateType].
void SendSetupMessage(host::IDaqDeviceMsg& messages, int32_t id, dom::IDOMDocument* document, dom::IDOMNode* node,
                      bool write, int32_t updateType)
{
    com::Variant param(std::vector<com::Variant>{com::Variant(com::ComPtr<com::IUnknown>(document)),
                                                 com::Variant(com::ComPtr<com::IUnknown>(node)), com::Variant(write),
                                                 com::Variant(updateType)});
    com::Variant reply;
    int32_t result = 0;
    const std::string call = "IDaqDeviceMsg.HandleMessage(" + std::to_string(id) + ")";
    Call(messages.HandleMessage(id, param, &reply, &result), call.c_str());
}

// --save-setup of an acquisition device: its settings (message 70) and its
// channel counts (messages 1, 71, 72) written into a new host document.
std::string SaveDeviceSetup(const com::ComPtr<com::IUnknown>& object, const std::string& key)
{
    auto messages = com::QueryAs<host::IDaqDeviceMsg>(object.Get());
    com::ComPtr<dom::IDOMDocument> document = host::harness::NewHostDocument("<Setup><Devices/><Plugin/></Setup>");
    com::ComPtr<dom::IDOMNode> plugin = RootChild(*document.Get(), "Plugin");
    com::QueryAs<dom::IDOMElement>(plugin.Get())->SetAttribute("Name", key);
    SendSetupMessage(*messages.Get(), 70, document.Get(), RootChild(*document.Get(), "Devices").Get(), true, 0);
    for (int32_t id : {1, 71, 72})
        SendSetupMessage(*messages.Get(), id, document.Get(), plugin.Get(), true, 0);
    return document->Xml();
}

// Message 0 with a host setup document ([document, its "Devices" element or
// the root]; an empty document when none is given; a given one is then
// read with message 70), then the boards the acquisition plug-in found,
// from its library's report. The host then holds one analog and one
// counter channel per channel the device reports, as a host makes them.
void ScanBoards(const plugins::PluginLibrary& library, const com::ComPtr<com::IUnknown>& object,
                host::harness::HostApp& app, com::ComPtr<dom::IDOMDocument> given = nullptr)
{
    auto messages = com::QueryAs<host::IDaqDeviceMsg>(object.Get());
    if (!messages)
        throw std::runtime_error("--scan needs an acquisition device (IDaqDeviceMsg)");
    com::ComPtr<dom::IDOMDocument> document = given ? given : dom::CreateDocument();
    if (!given)
        document->LoadXml("<Setup/>");
    com::ComPtr<com::IUnknown> root(document->DocumentElement().Get());
    com::ComPtr<dom::IDOMNode> devices = RootChild(*document.Get(), "Devices");
    com::Variant param(std::vector<com::Variant>{com::Variant(com::ComPtr<com::IUnknown>(document.Get())),
                                                 devices ? com::Variant(com::ComPtr<com::IUnknown>(devices.Get()))
                                                         : com::Variant(root)});
    com::Variant reply;
    int32_t result = 0;
    Call(messages->HandleMessage(0, param, &reply, &result), "IDaqDeviceMsg.HandleMessage(0)");
    if (given)
        SendSetupMessage(*messages.Get(), 70, document.Get(), devices.Get(), false, 2);
    std::string text;
    if (!CallPluginExport<bool (*)(com::IUnknown*, std::string*)>(library, "orvan_daq_scan_report", object.Get(),
                                                                  &text))
        throw std::runtime_error("the plug-in gives no board report");
    std::printf("%s", text.c_str());
    std::fflush(stdout);
    if (auto device = com::QueryAs<host::IDaqDevice>(object.Get())) {
        int32_t analog = 0, counters = 0;
        Call(device->GetChannelCount(&analog), "IDaqDevice.GetChannelCount");
        Call(device->GetCounterChannelCount(&counters), "IDaqDevice.GetCounterChannelCount");
        while (app.Data().Analog().Size() < analog)
            app.Data().Analog().Add();
        while (app.Data().Counters().Size() < counters)
            app.Data().Counters().Add();
        // One digital channel per group of four inputs, as the plug-in lays
        // them out.
        com::Variant layout;
        Call(messages->HandleMessage(20100, com::Variant(), &layout, &result), "IDaqDeviceMsg.HandleMessage(20100)");
        const int32_t groups = layout.IsArray() && layout.Length() > 0 ? layout.Element(0).AsInteger() : 0;
        while (app.Data().Digital().Size() < groups)
            app.Data().Digital().Add();
    }
}

// The samples a harness channel received, oldest first (at most its ring).
std::vector<double> ChannelValues(host::harness::HostChannel& channel, size_t sampleBytes, bool isSigned)
{
    int32_t size = 0;
    channel.Get_BufferSize(&size);
    const int64_t added = channel.SamplesAdded();
    const int64_t count = std::min<int64_t>(added, size);
    std::vector<double> values;
    const int32_t end = channel.DataPosition();
    for (int64_t i = 0; i < count; ++i) {
        const int32_t at = static_cast<int32_t>(((end - count + i) % size + size) % size);
        const uint8_t* p = channel.Ring() + static_cast<size_t>(at) * sampleBytes;
        int64_t v = 0;
        if (sampleBytes == 2)
            v = isSigned ? int64_t{*reinterpret_cast<const int16_t*>(p)} : *reinterpret_cast<const uint16_t*>(p);
        else if (sampleBytes == 4)
            v = isSigned ? int64_t{*reinterpret_cast<const int32_t*>(p)} : *reinterpret_cast<const uint32_t*>(p);
        else
            v = *p;
        values.push_back(static_cast<double>(v));
    }
    return values;
}

// A rate in Hz as the channel lines print it.
std::string RateText(double rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", rate);
    return text;
}

// The line of a channel: its samples and the rate they came at (count over
// rate is the time they cover), its first values and whether they run on.
void PrintChannel(const std::string& name, host::harness::HostChannel& channel, size_t sampleBytes, bool isSigned,
                  const std::vector<int64_t>& calls, double rate)
{
    const std::vector<double> values = ChannelValues(channel, sampleBytes, isSigned);
    // The calls' first values, counted from the first value kept.
    std::vector<int64_t> boundaries;
    const int64_t dropped = channel.SamplesAdded() - static_cast<int64_t>(values.size());
    for (int64_t at : calls)
        if (at - dropped > 0)
            boundaries.push_back(at - dropped);
    std::string first;
    for (size_t i = 0; i < values.size() && i < 4; ++i)
        first += (i ? " " : "") + std::to_string(static_cast<int64_t>(values[i]));
    // Without samples there is nothing that runs on or breaks off.
    const char* continuity = values.empty()                            ? "no samples"
                             : vantsoft::Continuous(values, boundaries) ? "continuous"
                                                                        : "not continuous";
    std::printf("%s: %lld samples, %s Hz, first [%s], %s\n", name.c_str(),
                static_cast<long long>(channel.SamplesAdded()), RateText(rate).c_str(), first.c_str(), continuity);
}

// The rate at which each host analog channel received its samples, from the
// acquisition plug-in's library; the host's own rate for every channel
// where the plug-in does not tell (a divided board's analog channel holds
// fewer samples than the host's count).
std::vector<double> AnalogRates(const plugins::PluginLibrary& library, const com::ComPtr<com::IUnknown>& object,
                                int32_t channels, double hostRate)
{
    std::vector<double> rates;
    if (!CallPluginExport<bool (*)(com::IUnknown*, std::vector<double>*)>(library, "orvan_daq_channel_rates",
                                                                          object.Get(), &rates))
        rates.clear();
    rates.resize(static_cast<size_t>(std::max(channels, 0)), 0.0);
    for (double& rate : rates)
        if (!(rate > 0))
            rate = hostRate;
    return rates;
}

// The boards a data call that lost data names: those whose available count
// the plug-in's texts of the call report as overwritten
// ("...VantGetParam_i32(<board>, CMD_BUFFER_AVAIL_NO_SAMPLE, ...) failed
// with errorcode(1794 = ERR_BUFFER_OVERWRITE...)"); empty when none is named.
std::vector<int> OverwrittenBoards(const std::vector<host::harness::HostText>& texts, size_t from)
{
    std::vector<int> boards;
    const std::string call = "VantGetParam_i32(";
    for (size_t i = from; i < texts.size(); ++i) {
        const std::string& text = texts[i].text;
        const size_t at = text.find(call);
        if (texts[i].kind == host::harness::TextKind::Log || at == std::string::npos ||
            text.find("CMD_BUFFER_AVAIL_NO_SAMPLE") == std::string::npos ||
            text.find("ERR_BUFFER_OVERWRITE") == std::string::npos)
            continue;
        const int board = std::atoi(text.c_str() + at + call.size());
        if (std::find(boards.begin(), boards.end(), board) == boards.end())
            boards.push_back(board);
    }
    return boards;
}

// A data call that lost data: its number (from 1) and the boards named.
struct LostCall {
    int call = 0;
    std::vector<int> boards;
};

// "data call 12 (board 0), data call 30 (boards 0 and 2)", at most the
// first ten, then how many more.
std::string LostCallsText(const std::vector<LostCall>& lost)
{
    std::string text;
    for (size_t i = 0; i < lost.size() && i < 10; ++i) {
        text += (i ? ", " : "") + std::string("data call ") + std::to_string(lost[i].call);
        const std::vector<int>& boards = lost[i].boards;
        if (boards.empty()) {
            text += " (board not named)";
            continue;
        }
        text += boards.size() == 1 ? " (board " : " (boards ";
        for (size_t b = 0; b < boards.size(); ++b)
            text += (b == 0 ? "" : b + 1 == boards.size() ? " and " : ", ") + std::to_string(boards[b]);
        text += ")";
    }
    if (lost.size() > 10)
        text += " and " + std::to_string(lost.size() - 10) + " more";
    return text;
}

// --prepare, --start, --acquire and --stop of an acquisition device: the
// host's data calls every block period, then per used channel what reached
// it. step: the preparation alone, the start (with the data calls) or the
// stop.
enum class AcquisitionStep { Prepare, Start, Stop };
// The device whose acquisition runs (started and not yet stopped).
com::ComPtr<host::IDaqDevice> gAcquiring;
void RunAcquisition(const Options& options, const plugins::PluginLibrary& library,
                    const com::ComPtr<com::IUnknown>& object, host::harness::HostApp& app, AcquisitionStep step)
{
    auto device = com::QueryAs<host::IDaqDevice>(object.Get());
    auto messages = com::QueryAs<host::IDaqDeviceMsg>(object.Get());
    if (!device || !messages)
        throw std::runtime_error("--prepare, --start and --stop need an acquisition device (IDaqDevice)");
    const auto hr = AnswerWord;
    if (step == AcquisitionStep::Stop) {
        gAcquiring = nullptr;
        const com::HRESULT r = device->StopAcquisition();
        std::printf("stop: %s\n", hr(r).c_str());
        std::fflush(stdout);
        Call(r, "IDaqDevice.StopAcquisition");
        return;
    }
    // Every channel of the host is in use.
    for (int i = 0; i < app.Data().Analog().Size(); ++i)
        app.Data().Analog().At(i).Set_Used(com::WordTrue);
    for (int i = 0; i < app.Data().Counters().Size(); ++i)
        app.Data().Counters().At(i).Main().Set_Used(com::WordTrue);
    for (int i = 0; i < app.Data().Digital().Size(); ++i)
        app.Data().Digital().At(i).Samples().Set_Used(com::WordTrue);
    const auto buffers = [&](int32_t samples) {
        for (int i = 0; i < app.Data().Analog().Size(); ++i)
            app.Data().Analog().At(i).SetBufferSize(samples);
        for (int i = 0; i < app.Data().Counters().Size(); ++i)
            app.Data().Counters().At(i).Main().SetBufferSize(samples);
        for (int i = 0; i < app.Data().Digital().Size(); ++i)
            app.Data().Digital().At(i).Samples().SetBufferSize(samples);
    };
    // Room for the whole run and a second more.
    const double seconds = options.acquireSeconds > 0 ? options.acquireSeconds : 1.0;
    buffers(static_cast<int32_t>(std::min(app.sampleRate * (seconds + 1.0), 5e7)));
    bool prepared = false;
    if (options.prepare || !options.setupMode) {
        com::Variant reply;
        int32_t result = 0;
        const com::HRESULT r =
            messages->HandleMessage(20300, com::Variant(options.setupMode), &reply, &result);
        std::printf("prepare%s: %s\n", options.setupMode ? " (setup mode)" : "", hr(r).c_str());
        std::fflush(stdout);
        Call(r, "IDaqDeviceMsg.HandleMessage(20300)");
        prepared = true;
    }
    if (step == AcquisitionStep::Start) {
        // Prepared by message 20300: the start only starts; else the start
        // prepares the setup preview itself.
        // Stopped at the end should the start fail half-way or a later
        // call fail.
        gAcquiring = device;
        const com::HRESULT r = device->StartAcquisition(0, com::ToWordBool(!prepared));
        std::printf("start: %s\n", hr(r).c_str());
        std::fflush(stdout);
        Call(r, "IDaqDevice.StartAcquisition");
        // A start that answered S_OK with no board in use runs nothing.
        if (device->CheckBoardsPresent() == com::S_FALSE)
            throw std::runtime_error("the acquisition has no board to run: IDaqDevice.CheckBoardsPresent answered "
                                     "S_FALSE (no board in use)");
        if (options.acquireSeconds > 0) {
            const int calls = static_cast<int>(options.acquireSeconds * 1000 / app.blockPeriod + 0.5);
            int64_t total = 0, position = 0;
            // Every channel in the order printed below.
            std::vector<host::harness::HostChannel*> channels;
            for (int i = 0; i < app.Data().Analog().Size(); ++i)
                channels.push_back(&app.Data().Analog().At(i));
            for (int i = 0; i < app.Data().Counters().Size(); ++i)
                channels.push_back(&app.Data().Counters().At(i).Main());
            for (int i = 0; i < app.Data().Digital().Size(); ++i)
                channels.push_back(&app.Data().Digital().At(i).Samples());
            // Where each call's samples begin, per channel, from the
            // channel's own count: the count a call reports is the largest
            // any board moved, and a board at a rate divisor moves fewer
            // samples than that.
            std::vector<std::vector<int64_t>> starts(channels.size());
            int made = 0;
            // The call that ended the acquisition before its time: a failed
            // data call, or a position that the device's sample count no
            // longer gives (S_FALSE: the device does not answer). No call
            // follows it.
            std::string ended;
            // The data calls after which the host's IDaq.DataLost was set:
            // the plug-in restarts the boards at its next call and goes on,
            // and so does the host; the run then ends as a failed call.
            std::vector<LostCall> lost;
            for (int i = 0; i < calls && !EndRequested() && ended.empty(); ++i, ++made) {
                for (size_t c = 0; c < channels.size(); ++c)
                    starts[c].push_back(channels[c]->SamplesAdded());
                WaitUnlessEnded(app.blockPeriod);
                int32_t count = 0;
                const size_t textsBefore = app.Texts().size();
                const com::HRESULT g = device->GetData(&count);
                if (app.Daq().dataLost)
                    lost.push_back(LostCall{i + 1, OverwrittenBoards(app.Texts(), textsBefore)});
                if (com::Failed(g)) {
                    std::printf("GetData: %s\n", hr(g).c_str());
                    ended = "IDaqDevice.GetData failed: " + com::HResultText(g);
                    continue;
                }
                total += std::max(count, 0);
                const com::HRESULT p = device->GetPosition(&position);
                if (p != com::S_OK) {
                    std::printf("GetPosition: %s\n", hr(p).c_str());
                    ended = "IDaqDevice.GetPosition " +
                            (com::Failed(p) ? "failed: " + com::HResultText(p)
                                            : std::string("answered S_FALSE: the device's sample count cannot be read"));
                }
            }
            std::printf("acquisition: %d data calls, %lld samples reported, position %lld\n", made,
                        static_cast<long long>(total), static_cast<long long>(position));
            size_t c = 0;
            // Counter and digital channels take the host's rate (a divided
            // board repeats their samples); an analog channel the rate the
            // plug-in gives.
            const std::vector<double> rates = AnalogRates(library, object, app.Data().Analog().Size(), app.sampleRate);
            for (int i = 0; i < app.Data().Analog().Size(); ++i, ++c)
                if (app.Data().Analog().At(i).SamplesAdded() > 0 || i == 0) {
                    int32_t range = 0;
                    device->GetRawRange(i, &range);
                    PrintChannel("ai" + std::to_string(i), *channels[c], range > 65536 ? 4 : 2, true, starts[c],
                                 rates[static_cast<size_t>(i)]);
                }
            for (int i = 0; i < app.Data().Counters().Size(); ++i, ++c)
                PrintChannel("cnt" + std::to_string(i), *channels[c], 4, false, starts[c], app.sampleRate);
            for (int i = 0; i < app.Data().Digital().Size(); ++i, ++c)
                PrintChannel("di" + std::to_string(i), *channels[c], 1, false, starts[c], app.sampleRate);
            std::fflush(stdout);
            if (!ended.empty())
                throw std::runtime_error("the acquisition ended after " + std::to_string(made) + " of " +
                                         std::to_string(calls) + " data calls: " + ended);
            if (!lost.empty())
                throw std::runtime_error("data was lost (IDaq.DataLost) in " + std::to_string(lost.size()) + " of " +
                                         std::to_string(made) + " data calls: " + LostCallsText(lost));
        }
    }
    std::fflush(stdout);
}

// --sync-options and --apply-sync through the acquisition plug-in's
// library; a document that cannot be read raises with its reason.
void SyncSetup(const plugins::PluginLibrary& library, const com::ComPtr<com::IUnknown>& object,
               const std::string& file, bool apply)
{
    std::string xml;
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw std::runtime_error("--sync-options: cannot read " + file);
        std::stringstream text;
        text << in.rdbuf();
        xml = text.str();
    }
    std::string error = "the plug-in has no synchronisation set-up";
    const bool ok = CallPluginExport<bool (*)(com::IUnknown*, const std::string*, bool, std::string*)>(
        library, "orvan_daq_sync_setup", object.Get(), file.empty() ? nullptr : &xml, apply, &error);
    if (!ok)
        throw std::runtime_error((file.empty() ? "--apply-sync: " : "--sync-options: ") + error);
    if (!file.empty())
        std::printf("sync-options: read\n");
    if (apply)
        std::printf("apply-sync: done\n");
    std::fflush(stdout);
}

// The host messages of the command line, each printed with its answer.
void SendMessages(const Options& options, const plugins::PluginLibrary& library, const com::ComPtr<com::IUnknown>& object,
                  host::harness::HostApp& app)
{
    const std::vector<Options::Message>& list = options.messages;
    auto messages = com::QueryAs<host::IDaqDeviceMsg>(object.Get());
    if (!messages)
        throw std::runtime_error("--message needs an acquisition device (IDaqDeviceMsg)");
    for (const auto& message : list) {
        if (EndRequested())
            break;
        if (message.kind != Options::Message::Send) {
            const auto device = com::QueryAs<host::IDaqDevice>(object.Get());
            if (!device)
                throw std::runtime_error("--start, --stop, --sleep and --wait-ms need an acquisition device (IDaqDevice)");
            if (message.kind == Options::Message::Sleep) {
                std::fflush(stdout);
                WaitUnlessEnded(message.id);
                continue;
            }
            RunAcquisition(options, library, object, app,
                           message.kind == Options::Message::Start ? AcquisitionStep::Start : AcquisitionStep::Stop);
            continue;
        }
        com::Variant param;
        if (!message.param.empty())
            ParseLiteral(message.param, param);
        com::Variant reply;
        if (message.reply == "int")
            reply = com::Variant(int32_t{0});
        else if (message.reply.rfind("array:", 0) == 0)
            reply = com::Variant(std::vector<com::Variant>(std::stoul(message.reply.substr(6))));
        else if (!message.reply.empty())
            ParseLiteral(message.reply, reply);
        int32_t result = 0;
        const com::HRESULT hr = messages->HandleMessage(message.id, param, &reply, &result);
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        std::printf("message %d: %s, %d, %s\n", message.id, hr == com::S_OK ? "S_OK" : code, result,
                    FormatLiteral(reply).c_str());
        std::fflush(stdout);
        Call(hr, ("IDaqDeviceMsg.HandleMessage(" + std::to_string(message.id) + ")").c_str());
    }
    std::fflush(stdout);
}

// --cnt-setup FILE: one line per host counter channel, "INDEX KEY=VALUE
// ...", with the keys of the channel's settings (baseMode, countingMode,
// filterIndex, source1..3, invert1..3, countDown, noRepeatLastValue,
// resetOnRestart, subTiming, resetAtStart, encoderMode,
// encoderResetOnSignal, resetOnSignal) and of its first input's trigger
// settings (threshold, retrigger in mV, trigFilterIndex); "#" starts a
// comment. The channels are made as needed; a bad line raises.
void LoadCounterSetup(const std::string& file, host::harness::HostData& data)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("--cnt-setup: cannot read " + file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = file + ":" + std::to_string(number);
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        char* end = nullptr;
        const long index = std::strtol(word.c_str(), &end, 10);
        if (*end != '\0' || index < 0 || index > 1023)
            throw std::runtime_error("--cnt-setup: " + where + ": no channel index");
        while (data.Counters().Size() <= index)
            data.Counters().Add();
        host::harness::HostCNTChannel& channel = data.Counters().At(static_cast<int>(index));
        host::harness::CounterSettings& c = channel.settings;
        host::harness::HostTrigSettingsObject& trig = channel.Trig(0);
        const std::map<std::string, int32_t*> numbers = {
            {"baseMode", &c.baseMode},     {"countingMode", &c.countingMode},   {"filterIndex", &c.filterIndex},
            {"source1", &c.source1},       {"source2", &c.source2},             {"source3", &c.source3},
            {"encoderMode", &c.encoderMode}, {"threshold", &trig.threshold},    {"retrigger", &trig.retrigger},
            {"trigFilterIndex", &trig.filterIndex}};
        const std::map<std::string, bool*> flags = {
            {"invert1", &c.invert1},         {"invert2", &c.invert2},
            {"invert3", &c.invert3},         {"countDown", &c.countDown},
            {"noRepeatLastValue", &c.noRepeatLastValue}, {"resetOnRestart", &c.resetOnRestart},
            {"subTiming", &c.subTiming},     {"resetAtStart", &c.resetAtStart},
            {"encoderResetOnSignal", &c.encoderResetOnSignal}, {"resetOnSignal", &c.resetOnSignal}};
        while (words >> word) {
            const size_t eq = word.find('=');
            const std::string key = word.substr(0, eq), text = eq == std::string::npos ? "" : word.substr(eq + 1);
            if (const auto n = numbers.find(key); n != numbers.end() && !text.empty()) {
                const long v = std::strtol(text.c_str(), &end, 10);
                if (*end != '\0' || v < INT32_MIN || v > INT32_MAX)
                    throw std::runtime_error("--cnt-setup: " + where + ": " + key + " needs an integer");
                *n->second = static_cast<int32_t>(v);
            } else if (const auto f = flags.find(key); f != flags.end() && (text == "true" || text == "false")) {
                *f->second = text == "true";
            } else {
                throw std::runtime_error("--cnt-setup: " + where + ": cannot read " + word);
            }
        }
    }
}

// The plug-in loaded: its library and the interfaces the host drives it by.
struct LoadedPlugin {
    std::unique_ptr<plugins::PluginLibrary> library;
    std::string title;
    com::ComPtr<com::IUnknown> object;
    com::ComPtr<host::IPlugin2> plugin;
    com::ComPtr<host::IDaqDevice> device;
    std::string key;
};

LoadedPlugin Load(const Options& options, const plugins::RegistryStore& registry)
{
    LoadedPlugin loaded;
    if (options.plugin.find('/') != std::string::npos) {
        // A file named on the command line: loaded by its absolute path.
        std::error_code error;
        const auto file = std::filesystem::canonical(options.plugin, error);
        if (error)
            throw plugins::PluginError("cannot find the plug-in " + options.plugin + ": " + error.message());
        loaded.library = plugins::PluginLibrary::Open(file.string());
        loaded.title = file.filename().string();
        loaded.key = file.stem().string();
    } else {
        const plugins::RegisteredPlugin found = FindByKeyOrClassName(registry, options.plugin);
        loaded.library = plugins::OpenRegisteredPlugin(found);
        loaded.title = found.key + (found.name.empty() ? "" : " (" + found.name + ")");
        loaded.key = found.key;
    }
    loaded.object = loaded.library->CreateObject();
    loaded.plugin = com::QueryAs<host::IPlugin2>(loaded.object.Get());
    if (!loaded.plugin)
        loaded.device = com::QueryAs<host::IDaqDevice>(loaded.object.Get());
    if (!loaded.plugin && !loaded.device)
        throw plugins::PluginError("the object of " + loaded.library->File() +
                                   " offers neither IPlugin2 nor IDaqDevice");
    loaded.title += " " + std::string(loaded.library->Entry().classId);
    return loaded;
}

// Written to a temporary file of a unique name beside the file, flushed to
// the disk and renamed over it: nothing half-written, and two hosts saving
// into one folder never share a temporary file.
void SaveText(const std::string& file, const std::string& text)
{
    // A name no other writer uses; made with the user's file mode mask.
    static unsigned serial = 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = file + ".new." + std::to_string(getpid()) + "." + std::to_string(++serial);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw std::runtime_error("cannot write " + file + ": " + std::strerror(errno));
    bool written = true;
    for (size_t done = 0; written && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? static_cast<size_t>(n) : 0;
    }
    const int error = written ? (fsync(fd) == 0 ? 0 : errno) : errno;
    if (close(fd) != 0 && written && error == 0)
        written = false;
    if (!written || error != 0 || std::rename(temporary.c_str(), file.c_str()) != 0) {
        const int why = error ? error : errno;
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot write " + file + ": " + std::strerror(why));
    }
    // The rename itself reaches the disk with the folder.
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

int Run(const Options& options)
{
    std::optional<plugins::RegistryStore> store;
    const std::string registryFile = options.registry.empty() ? plugins::DefaultRegistryPath() : options.registry;
    try {
        store = plugins::RegistryStore::Load(registryFile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantsoft_host: %s\n", e.what());
        return options.plugin.empty() ? 1 : 2;
    }
    if (options.list) {
        for (const plugins::RegisteredPlugin& p : plugins::FindRegisteredPlugins(*store))
            std::printf("%s\t%s\t%s\t%s\n", p.key.c_str(), p.name.c_str(), p.classId.c_str(), p.file.c_str());
        std::fflush(stdout);
    }
    // The simulated modules, on a virtual time of their own.
    platform::VirtualClock simTime;
    std::unique_ptr<keld::sim::ModuleBus> bus;
    if (!options.canSim.empty()) {
        try {
            bus = keld::sim::ModuleBus::FromFile(options.canSim, simTime);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vantsoft_host: %s\n", e.what());
            return 1;
        }
    }
    if (options.plugin.empty()) {
        if (bus) {
            // The host writes on its own port.
            auto app = com::MakeObject<host::harness::HostApp>();
            host::harness::HostCANPort& port = app->CanPorts().Add(*bus);
            try {
                SendCan(port, options.canSend);
                if (options.traceCan)
                    TraceCan(port);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "vantsoft_host: %s\n", e.what());
                return 1;
            }
        }
        return 0;
    }

    // Command-line work needs no display: where none is reachable and no
    // window is asked for, the host runs on the off-screen platform. A
    // platform named in the environment is taken as it stands.
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    if ((!platformName || !*platformName) && !DisplayReachable()) {
        if (options.showSetup) {
            std::fprintf(stderr, "vantsoft_host: --show-setup needs a display, and none is reachable "
                                 "(DISPLAY and WAYLAND_DISPLAY name no server that answers)\n");
            return 1;
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The host owns the Qt application; plug-ins never make one.
    int argc = 1;
    char name[] = "vantsoft_host";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    InstallEndSignals();
    // A signal while the event loop runs ends it.
    std::unique_ptr<QSocketNotifier> endNotifier;
    if (gEndPipe[0] >= 0) {
        endNotifier = std::make_unique<QSocketNotifier>(gEndPipe[0], QSocketNotifier::Read);
        QObject::connect(endNotifier.get(), &QSocketNotifier::activated, &application, [&application] {
            char bytes[16];
            while (read(gEndPipe[0], bytes, sizeof bytes) > 0) {
            }
            application.quit();
        });
    }

    if (!options.netapi.empty()) {
        // Made absolute here, so that the plug-in never resolves it against
        // its own current folder.
        std::error_code error;
        const std::string file = std::filesystem::absolute(options.netapi, error).string();
        setenv("ORVAN_NETAPI_PATH", error ? options.netapi.c_str() : file.c_str(), 1);
    }
    LoadedPlugin loaded;
    try {
        loaded = Load(options, *store);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantsoft_host: %s\n", e.what());
        return 2;
    }
    std::printf("loaded %s from %s\n", loaded.title.c_str(), loaded.library->File().c_str());

    auto app = com::MakeObject<host::harness::HostApp>();
    host::harness::HostCANPort* simPort = bus ? &app->CanPorts().Add(*bus) : nullptr;
    HostWindow window(QString::fromStdString(loaded.title));
    int result = 0;
    // The plug-in's texts printed so far (the texts before a failure show
    // its reason).
    size_t printed = 0;
    try {
        if (loaded.plugin)
            Call(loaded.plugin->Init(app.Get()), "IPlugin2.Init");
        else
            Call(loaded.device->SetApp(app.Get()), "IDaqDevice.SetApp");
        window.show();
        // A CAN-module plug-in's setup over the simulated bus: port 0, the
        // module scan, and a setup poll every 100 ms while the window runs
        // (the bus's time moves with them).
        com::ComPtr<host::IPlugin3> livePlugin;
        QTimer livePolls;
        if (options.showSetup && simPort && options.setupPolls == 0)
            livePlugin = com::QueryAs<host::IPlugin3>(loaded.object.Get());
        if (livePlugin) {
            Call(livePlugin->SetCANPort(0), "IPlugin3.SetCANPort");
            Call(livePlugin->NewSetup(), "IPlugin2.NewSetup");
            Call(livePlugin->StartModuleScan(), "IPlugin3.StartModuleScan");
            livePolls.setInterval(100);
            QObject::connect(&livePolls, &QTimer::timeout, [&] {
                simTime.Advance(100);
                if (com::Failed(livePlugin->ProcessSetupMessages()))
                    std::fprintf(stderr, "vantsoft_host: IPlugin3.ProcessSetupMessages failed\n");
            });
            livePolls.start();
        }
        // An acquisition device's setup shows the boards of its scan: the
        // setup document (message 0) goes first.
        const bool scanFirst = options.showSetup && !loaded.plugin;
        if (scanFirst) {
            ScanBoards(*loaded.library, loaded.object, *app.Get());
            PrintTexts(*app.Get(), printed);
        }
        if (options.showSetup) {
            const intptr_t container = platform::WindowHandle(window.Container());
            if (loaded.plugin) {
                com::WordBool ok = com::WordFalse;
                Call(loaded.plugin->ShowSetup(container, &ok), "IPlugin2.ShowSetup");
            } else {
                Call(loaded.device->ShowSetup(platform::WindowHandle(&window), container), "IDaqDevice.ShowSetup");
                // The window the setup notifies when the used boards change.
                if (auto messages = com::QueryAs<host::IDaqDeviceMsg>(loaded.object.Get())) {
                    com::Variant reply;
                    int32_t result = 0;
                    Call(messages->HandleMessage(20302, com::Variant(int64_t(platform::WindowHandle(&window))), &reply,
                                                 &result),
                         "IDaqDeviceMsg.HandleMessage(20302)");
                }
            }
            window.SetStatus("setup shown");
            std::printf("setup shown\n");
        }
        std::fflush(stdout);
        PrintTexts(*app.Get(), printed);
        // An acquisition device reads a saved setup with its scan.
        const bool deviceSetup = !options.loadSetup.empty() && IsAcquisitionDevice(loaded.object);
        if (deviceSetup) {
            std::ifstream in(options.loadSetup, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            if (!in)
                throw std::runtime_error("cannot read the setup file " + options.loadSetup);
            ScanBoards(*loaded.library, loaded.object, *app.Get(), host::harness::NewHostDocument(text.str()));
            std::printf("setup loaded: %s\n", options.loadSetup.c_str());
            PrintTexts(*app.Get(), printed);
        } else if (options.scan && !scanFirst) {
            ScanBoards(*loaded.library, loaded.object, *app.Get());
            PrintTexts(*app.Get(), printed);
        }
        if (!options.syncOptions.empty() || options.applySync) {
            SyncSetup(*loaded.library, loaded.object, options.syncOptions, options.applySync);
            PrintTexts(*app.Get(), printed);
        }
        if (!options.cntSetup.empty())
            LoadCounterSetup(options.cntSetup, app->Data());
        if (options.blockPeriod)
            app->blockPeriod = *options.blockPeriod;
        if (options.rate) {
            // The host offers a rate it is given to the plug-in's check and
            // then runs at the rate the plug-in answers; its current rate
            // stays until the check has answered (a rate above one board's
            // limit is then a change the plug-in meets by dividing that
            // board). A device without the check runs at the request.
            double taken = *options.rate;
            if (auto messages = com::QueryAs<host::IDaqDeviceMsg>(loaded.object.Get())) {
                com::Variant reply;
                int32_t result = 0;
                const com::Variant param(std::vector<com::Variant>{com::Variant(false), com::Variant(*options.rate),
                                                                  com::Variant(0.0),
                                                                  com::Variant(std::vector<com::Variant>{})});
                Call(messages->HandleMessage(97, param, &reply, &result), "IDaqDeviceMsg.HandleMessage(97)");
                if (reply.IsArray() && reply.Length() > 0 && reply.Element(0).AsDouble() > 0)
                    taken = reply.Element(0).AsDouble();
                std::printf("rate: %s\n", FormatLiteral(reply).c_str());
                std::fflush(stdout);
            }
            app->sampleRate = taken;
            app->sampleRateInt = static_cast<int32_t>(std::llround(taken));
            PrintTexts(*app.Get(), printed);
        }
        if (!options.messages.empty()) {
            gChannelHost = app.Get();
            SendMessages(options, *loaded.library, loaded.object, *app.Get());
            gChannelHost = nullptr;
            PrintTexts(*app.Get(), printed);
            for (const host::harness::PostedEvent& event : app->EventSink().Events())
                std::printf("host event %d: %s\n", event.id, event.text.c_str());
            std::fflush(stdout);
        }
        if (options.prepare && !options.start) {
            RunAcquisition(options, *loaded.library, loaded.object, *app.Get(), AcquisitionStep::Prepare);
            PrintTexts(*app.Get(), printed);
        }
        if (options.printRequests) {
            for (const host::harness::SentRequest& request : app->Requests().Sent())
                std::printf("request %d: %d, %s\n", request.channel, request.messageId,
                            FormatLiteral(request.param).c_str());
            std::fflush(stdout);
            PrintTexts(*app.Get(), printed);
        }
        if (options.info) {
            if (!loaded.device)
                throw std::runtime_error("--info needs an acquisition device (IDaqDevice)");
            PrintDeviceInfo(*loaded.device.Get(), loaded.object);
            PrintTexts(*app.Get(), printed);
        }

        if (options.guid) {
            std::string classId;
            Call(loaded.plugin ? loaded.plugin->GetPluginGUID(&classId) : com::E_NOINTERFACE,
                 "IPlugin2.GetPluginGUID");
            std::printf("guid: %s\n", classId.c_str());
        }
        if (options.interfaceVersion) {
            auto plugin3 = com::QueryAs<host::IPlugin3>(loaded.object.Get());
            int32_t version = 0;
            Call(plugin3 ? plugin3->GetInterfaceVersion(&version) : com::E_NOINTERFACE,
                 "IPlugin3.GetInterfaceVersion");
            std::printf("interface version: %d\n", version);
        }
        for (int32_t id : options.events) {
            auto plugin4 = com::QueryAs<host::IPlugin4>(loaded.object.Get());
            com::Variant answer;
            Call(plugin4 ? plugin4->OnEvent(id, com::Variant(), &answer) : com::E_NOINTERFACE, "IPlugin4.OnEvent");
            std::printf("event %d: %s\n", id,
                        answer.IsEmpty() ? "(no result)" : answer.IsArray() ? "(array)" : answer.AsString().c_str());
        }
        // Reads the setup file's plug-in node into the plug-in.
        const auto loadSetup = [&] {
            std::ifstream in(options.loadSetup, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            if (!in)
                throw std::runtime_error("cannot read the setup file " + options.loadSetup);
            com::ComPtr<dom::IDOMDocument> document = host::harness::NewHostDocument(text.str());
            com::ComPtr<dom::IDOMNode> node;
            if (com::ComPtr<dom::IDOMElement> root = document->DocumentElement())
                for (int i = 0; i < root->ChildCount() && !node; ++i)
                    if (root->Child(i)->NodeName() == "Plugin")
                        node = root->Child(i);
            if (!node)
                throw std::runtime_error("the setup file " + options.loadSetup + " holds no <Plugin> node");
            ExchangeSetup(loaded.object, document.Get(), node.Get(), false);
            std::printf("setup loaded: %s\n", options.loadSetup.c_str());
            PrintTexts(*app.Get(), printed);
        };
        if (options.setupPolls > 0) {
            auto plugin3 = com::QueryAs<host::IPlugin3>(loaded.object.Get());
            if (!plugin3)
                throw std::runtime_error("the plug-in offers no IPlugin3");
            // In virtual time the plug-in's timers (the scan's wake timer)
            // run on the host's time, which moves with the bus's.
            std::optional<platform::HostVirtualTime> hostTime;
            if (!options.realTime)
                hostTime.emplace();
            const auto wait = [&] {
                if (options.realTime) {
                    QThread::msleep(100);
                    QCoreApplication::processEvents();
                }
                simTime.Advance(100);
                if (!hostTime)
                    return;
                // A firing of the scan's wake timer has the scan thread
                // count the alive time-outs and send a scan request; the
                // poll goes on once the request is on the bus, as it would
                // be within the second that passed.
                const uint64_t fired = hostTime->Fired();
                const size_t requests = bus ? ScanRequests(*bus) : 0;
                hostTime->Advance(100);
                const uint64_t now = hostTime->Fired() - fired;
                for (int waited = 0; bus && now > 0 && ScanRequests(*bus) < requests + now && waited < 2000; ++waited)
                    QThread::msleep(1);
            };
            Call(plugin3->SetCANPort(0), "IPlugin3.SetCANPort");
            if (options.loadSetup.empty()) {
                Call(plugin3->NewSetup(), "IPlugin2.NewSetup");
            } else {
                loadSetup();
                PrintCanChannels(*app.Get(), loaded.library->Entry().classId);
            }
            Call(plugin3->StartModuleScan(), "IPlugin3.StartModuleScan");
            for (int i = 0; i < options.setupPolls && !EndRequested(); ++i) {
                wait();
                Call(plugin3->ProcessSetupMessages(), "IPlugin3.ProcessSetupMessages");
            }
            Call(plugin3->StopModuleScan(), "IPlugin3.StopModuleScan");
            std::printf("setup: %d polls\n", options.setupPolls);
            if (auto lists = com::QueryAs<host::ICANModuleLists>(loaded.object.Get())) {
                std::string text;
                Call(lists->Get_ModuleLists(&text), "ICANModuleLists.Get_ModuleLists");
                std::printf("%s", text.c_str());
            }
            PrintCanChannels(*app.Get(), loaded.library->Entry().classId);
            if (options.acquireSeconds > 0) {
                Call(plugin3->PrepareAcquisition(com::Variant()), "IPlugin3.PrepareAcquisition");
                host::harness::HostAsyncGroup& group = app->Data().Async();
                std::map<host::harness::HostChannel*, size_t> before;
                for (const host::harness::NamedDevice& named : group.NamedDevices())
                    for (int32_t ch = 0; named.keys.size() == 1 && ch < 8; ++ch)
                        if (auto* channel = group.Find(loaded.library->Entry().classId, {named.keys[0], ch})) {
                            channel->Set_Used(com::WordTrue);
                            before[channel] = channel->AsyncSamples().size();
                        }
                const int polls = static_cast<int>(options.acquireSeconds * 10 + 0.5);
                for (int i = 0; i < polls && !EndRequested(); ++i) {
                    wait();
                    Call(loaded.plugin->ProcessAcqMessages(), "IPlugin2.ProcessAcqMessages");
                }
                std::printf("acquisition: %d polls\n", polls);
                PrintCanChannels(*app.Get(), loaded.library->Entry().classId, &before);
            }
        }
        if (simPort) {
            SendCan(*simPort, options.canSend);
            if (options.traceCan)
                TraceCan(*simPort);
        }
        PrintTexts(*app.Get(), printed);

        if (!options.loadSetup.empty() && options.setupPolls == 0 && !deviceSetup)
            loadSetup();
        if (!options.exportDbc.empty()) {
            auto database = com::QueryAs<host::ICANDatabaseExport>(loaded.object.Get());
            if (!database)
                throw std::runtime_error("the plug-in offers no CAN database export");
            std::string why;
            if (com::Failed(database->SaveDBC(options.exportDbc, &why)))
                throw std::runtime_error("the CAN database was not written: " + why);
            std::printf("database exported: %s\n", options.exportDbc.c_str());
            PrintTexts(*app.Get(), printed);
        }
        if (!options.saveSetup.empty() && IsAcquisitionDevice(loaded.object)) {
            SaveText(options.saveSetup, SaveDeviceSetup(loaded.object, loaded.key));
            std::printf("setup saved: %s\n", options.saveSetup.c_str());
            PrintTexts(*app.Get(), printed);
        } else if (!options.saveSetup.empty()) {
            com::ComPtr<dom::IDOMDocument> document = host::harness::NewHostDocument("<Setup><Plugin/></Setup>");
            com::ComPtr<dom::IDOMElement> node =
                com::QueryAs<dom::IDOMElement>(document->DocumentElement()->Child(0).Get());
            node->SetAttribute("Name", loaded.key);
            ExchangeSetup(loaded.object, document.Get(), node.Get(), true);
            SaveText(options.saveSetup, document->Xml());
            std::printf("setup saved: %s\n", options.saveSetup.c_str());
            PrintTexts(*app.Get(), printed);
        }

        // Once the event loop has run (after --quit-after, or at once): the
        // screenshot, then the end; without either the window stays open.
        const bool oneShot = !options.saveSetup.empty() || !options.loadSetup.empty() || options.guid ||
                             options.interfaceVersion || !options.events.empty() || !options.canSend.empty() ||
                             options.traceCan || options.setupPolls > 0 || (options.info && !options.showSetup) ||
                             (options.scan && !options.showSetup) ||
                             !options.exportDbc.empty() || !options.messages.empty() || options.prepare ||
                             options.start || options.stop || options.rate.has_value() ||
                             !options.syncOptions.empty() || options.applySync;
        if (options.quitAfter || !options.screenshot.empty() || oneShot) {
            QTimer::singleShot(options.quitAfter.value_or(0), &application, [&] {
                if (!options.screenshot.empty()) {
                    if (window.grab().save(QString::fromStdString(options.screenshot), "PNG")) {
                        std::printf("screenshot: %s\n", options.screenshot.c_str());
                    } else {
                        std::fprintf(stderr, "vantsoft_host: cannot write the screenshot %s\n",
                                     options.screenshot.c_str());
                        result = 1;
                    }
                    std::fflush(stdout);
                }
                application.quit();
            });
        }
        if (!EndRequested())
            application.exec();

        livePolls.stop();
        if (livePlugin)
            Call(livePlugin->StopModuleScan(), "IPlugin3.StopModuleScan");
        if (options.showSetup) {
            Call(loaded.plugin ? loaded.plugin->HideSetup() : loaded.device->HideSetup(), "HideSetup");
            PrintTexts(*app.Get(), printed);
            // What the device reports once its setup has closed.
            if (options.info && loaded.device) {
                std::printf("after setup:\n");
                PrintDeviceInfo(*loaded.device.Get(), loaded.object);
            }
        }
    } catch (const std::exception& e) {
        PrintTexts(*app.Get(), printed);
        std::fprintf(stderr, "vantsoft_host: %s\n", e.what());
        result = 1;
    }
    // Ended by a signal or a failed call: an acquisition still running is
    // stopped before the plug-in is released.
    if (gAcquiring && (EndRequested() || result != 0)) {
        const com::HRESULT stopped = gAcquiring->StopAcquisition();
        std::printf("stop: %s\n", AnswerWord(stopped).c_str());
        if (com::Failed(stopped))
            result = 1;
    }
    if (EndRequested()) {
        std::printf("ended by signal %d\n", static_cast<int>(gEndSignal));
        std::fflush(stdout);
    }
    std::fflush(stdout);
    gAcquiring = nullptr;
    endNotifier.reset();
    loaded.plugin = nullptr;
    loaded.device = nullptr;
    app = nullptr;
    loaded.library.reset();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!Parse(argc, argv, options, error)) {
        std::fprintf(stderr, "vantsoft_host: %s\n%s", error.c_str(), kUsage);
        return 1;
    }
    try {
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantsoft_host: %s\n", e.what());
        return 1;
    }
}
