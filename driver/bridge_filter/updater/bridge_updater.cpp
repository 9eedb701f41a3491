// vt_bridge_updater's program logic.
#include "bridge_updater.hpp"

#include <boost/program_options.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <strings.h>

namespace po = boost::program_options;

namespace bridge_updater {

namespace {

const char* const kBridgeIds[] = {"PCI\\VEN_12D8&DEV_E110", "PCI\\VEN_12D8&DEV_E112"};
const char* const kBridgeTraces[] = {"Pericom bridge (e110) found: %s", "Pericom bridge (e112) found: %s"};

// Where the traces and errors of the running program go.
struct Output {
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    bool verbose = false;
};
thread_local Output g_output;

void PrintError(const std::string& text)
{
    if (g_output.err)
        *g_output.err << "ERROR: " << text << "\n";
}

__attribute__((format(printf, 2, 3))) void PrintVerbose(int level, const char* format, ...)
{
    if (!g_output.verbose || !g_output.out)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *g_output.out << "VERBOSE[" << level << "]:" << text << "\n";
}

void conflicting_options(const po::variables_map& options, const char* first, const char* second)
{
    if (options.count(first) && !options[first].defaulted() && options.count(second) && !options[second].defaulted())
        throw std::logic_error(std::string("Conflicting options '") + first + "' and '" + second + "'.");
}

// The entries of a list, each with its offset; an entry runs to its NUL or
// to the end of the list's bytes.
template <typename Visit>
void ForEachEntry(const MultiSz& list, Visit visit)
{
    const uint32_t size = std::min<uint32_t>(list.size, static_cast<uint32_t>(list.data.size()));
    uint32_t at = 0;
    while (at < size && list.data[at] != '\0') {
        uint32_t end = at;
        while (end < size && list.data[end] != '\0')
            ++end;
        visit(std::string(list.data.data() + at, end - at));
        at = end + 1;
    }
}

unsigned EntryCount(const MultiSz& list)
{
    unsigned count = 0;
    ForEachEntry(list, [&](const std::string&) { ++count; });
    return count;
}

// A list whose bytes do not end with the list's two NULs gets them: its
// entries up to the first empty one, each ended by a NUL, then the final NUL.
void Normalise(MultiSz& list)
{
    const uint32_t size = list.size;
    const bool single = size == 1 && list.data.size() >= 1 && list.data[0] == '\0';
    const bool terminated = size >= 2 && list.data.size() >= size && list.data[size - 1] == '\0' && list.data[size - 2] == '\0';
    if (size == 0 || single || terminated)
        return;
    std::vector<char> data;
    ForEachEntry(list, [&](const std::string& entry) {
        data.insert(data.end(), entry.begin(), entry.end());
        data.push_back('\0');
    });
    data.push_back('\0');
    if (data.size() == 2 && data[0] == '\0')
        data.resize(1);
    list.data = std::move(data);
    list.size = static_cast<uint32_t>(list.data.size());
}

bool IsPericomBridge(const DeviceInfo& device, std::string& hardwareId)
{
    // The first string of the property.
    hardwareId = device.hardwareId.substr(0, device.hardwareId.find('\0'));
    for (size_t i = 0; i < 2; ++i) {
        const size_t length = std::strlen(kBridgeIds[i]);
        if (hardwareId.size() >= length && strncasecmp(hardwareId.c_str(), kBridgeIds[i], length) == 0) {
            PrintVerbose(1, kBridgeTraces[i], hardwareId.c_str());
            return true;
        }
    }
    return false;
}

MultiSz GetUpperFilters(IDeviceRegistry& registry, const DeviceInfo& device)
{
    std::vector<uint8_t> bytes;
    const int error = registry.GetUpperFilters(device, bytes);
    MultiSz list;
    if (error != 0) {
        PrintVerbose(1, "Error retrieving UpperFilters setting size with code %d", error);
        return list;
    }
    if (bytes.empty())
        return list;
    list.data.assign(bytes.begin(), bytes.end());
    list.size = static_cast<uint32_t>(bytes.size());
    return list;
}

void Usage(std::ostream& out, const po::options_description& all) { out << all << "\n"; }

} // namespace

bool IsFilterPresent(const MultiSz& list, const std::string& name)
{
    bool present = false;
    if (list.size != 0)
        ForEachEntry(list, [&](const std::string& entry) {
            if (entry.size() >= name.size() && strncasecmp(entry.c_str(), name.c_str(), name.size()) == 0)
                present = true;
        });
    PrintVerbose(1, "IsFilterPresent : %d", present ? 1 : 0);
    return present;
}

void AddFilterEntry(MultiSz& list, const std::string& name)
{
    PrintVerbose(1, "AddFilterEntry Size = %u, Data = %s", list.size, JoinMultiSz(list, ",").c_str());
    Normalise(list);
    const uint32_t n = static_cast<uint32_t>(name.size());
    if (list.size != 0) {
        PrintVerbose(1, "AddFilterEntry; Reallocating existing buffer");
        const uint32_t size = list.size;
        list.data.resize(size + n + 1, '\0');
        std::memcpy(list.data.data() + size - 1, name.data(), n);
        list.data[size - 1 + n] = '\0';
        list.size = size + n + 1;
    } else {
        PrintVerbose(1, "AddFilterEntry; Allocating new buffer");
        list.data.assign(n + 2, '\0');
        std::memcpy(list.data.data(), name.data(), n);
        list.size = n + 2;
    }
    list.data[list.size - 1] = '\0';
    PrintVerbose(1, "AddFilterEntry NewSize = %u, NewData = %u", list.size, EntryCount(list));
}

void RemoveFilterEntry(MultiSz& list, const std::string& name)
{
    PrintVerbose(1, "RemoveFilterEntry; %s", JoinMultiSz(list, ",").c_str());
    if (list.size == 0)
        return;
    std::vector<char> kept(list.size + 1, '\0');
    uint32_t used = 0;
    bool found = false;
    ForEachEntry(list, [&](const std::string& entry) {
        if (strcasecmp(entry.c_str(), name.c_str()) == 0 && entry.size() == name.size()) {
            found = true;
            return;
        }
        std::memcpy(kept.data() + used, entry.c_str(), entry.size() + 1);
        used += static_cast<uint32_t>(entry.size() + 1);
    });
    PrintVerbose(1, "RemoveFilterEntry; NewSize = %u, Found = %d", used, found ? 1 : 0);
    kept[used] = '\0';
    kept.resize(used + 1);
    list.data = std::move(kept);
    list.size = used + 1;
}

std::string JoinMultiSz(const MultiSz& list, const std::string& separator)
{
    std::string text;
    ForEachEntry(list, [&](const std::string& entry) { text += separator + entry; });
    if (!separator.empty() && text.compare(0, separator.size(), separator) == 0)
        text.erase(0, separator.size());
    if (!separator.empty() && text.size() >= separator.size() &&
        text.compare(text.size() - separator.size(), separator.size(), separator) == 0)
        text.erase(text.size() - separator.size());
    return text;
}

std::string FormatLastError(int error)
{
    if (error == 0)
        return {};
    char buffer[256];
    const char* text = strerror_r(error, buffer, sizeof buffer);
    std::string message(text ? text : "");
    if (message.size() > 255)
        message.resize(255);
    return message;
}

// Runs the program again, elevated, with "--no-elevation" once among its
// arguments. The arguments travel as they are; the joined text is only
// traced.
int RunElevated(int argc, const char* const* argv, IElevator& elevator)
{
    std::vector<std::string> child{argv[0]};
    std::string parameters;
    bool hasNoElevation = false;
    for (int i = 1; i < argc; ++i) {
        child.emplace_back(argv[i]);
        parameters += std::string(argv[i]) + " ";
        hasNoElevation = hasNoElevation || std::strstr(argv[i], "--no-elevation") != nullptr;
    }
    if (!hasNoElevation) {
        parameters += " --no-elevation";
        child.emplace_back("--no-elevation");
    }
    PrintVerbose(1, "RunElevated: %s %s", argv[0], parameters.c_str());
    return elevator.Run(child);
}

namespace {

int Main(int argc, const char* const* argv, Environment& env)
{
    po::options_description general("Options", 80, 40);
    general.add_options()("help", "display usage screen")(
        "add", "add the filter driver property for Pericom PCI bridges to the registry")(
        "remove", "remove the filter driver property for Pericom PCI bridges from the registry")(
        "inf-file", po::value<std::string>()->default_value(""), "path to the vtencdrv.inf")(
        "list", "List Pericom PCI bridges (if available)")("force", "force windows to rebuild the PCI stack");
    po::options_description advanced("Advanced Options", 80, 40);
    advanced.add_options()("no-elevation", "Do not call elevated child processes.")(
        "driver", po::value<std::string>()->default_value("vtencdrv"), "specify the filter driver")(
        "verbose,v", "be more verbose");
    po::options_description all;
    all.add(general).add(advanced);

    po::variables_map options;
    try {
        po::store(po::parse_command_line(argc, argv, all), options);
        conflicting_options(options, "add", "remove");
        po::notify(options);
    } catch (const std::exception& error) {
        env.err << "Error: " << error.what() << "\n";
        Usage(env.out, all);
        return 1;
    }
    const bool add = options.count("add") != 0;
    const bool remove = options.count("remove") != 0;
    const bool list = options.count("list") != 0;
    const bool force = options.count("force") != 0;
    const bool noElevation = options.count("no-elevation") != 0;
    g_output.verbose = options.count("verbose") != 0;
    const std::string infFile = options["inf-file"].as<std::string>();
    const std::string driver = options["driver"].as<std::string>();

    if (options.count("help") || !(add || remove || list || force)) {
        env.out << "vt_bridge_updater edits the registry so that the vtencdrv.sys driver (Enclosure driver)\n"
                   "is added or removed as filter driver\n";
        Usage(env.out, all);
        return 1;
    }

    PrintVerbose(1, "SetupDiGetClassDevs");
    int openError = 0;
    if (!env.registry.Open(openError)) {
        PrintError("Error acquiring class devices!");
        return -1;
    }
    if (list)
        env.out << "index \t" << "Device\t\t\t\t\t\t" << "filter entries" << "\n" << std::string(71, '-') << "\n";
    if (add && !infFile.empty()) {
        env.out << "INFO: Hinf Install Section launched\n";
        const std::string commandLine = "DefaultInstall 132 " + infFile;
        env.inf.InstallHinfSection(commandLine);
        env.out << "INFO: Inf file: " << commandLine << "\n";
        env.sleep(500);
    }

    bool elevationNeeded = false;
    DeviceInfo device;
    for (unsigned i = 0; env.registry.Device(i, device); ++i) {
        std::string hardwareId;
        if (!IsPericomBridge(device, hardwareId))
            continue;
        MultiSz filters = GetUpperFilters(env.registry, device);
        const bool present = IsFilterPresent(filters, driver);
        if (list)
            env.out << "[" << i << "]:\t" << hardwareId << "\t"
                    << (filters.size ? JoinMultiSz(filters, ",") : std::string("no filter entry")) << "\n";
        bool write = false;
        if (present && remove) {
            env.out << "INFO: Remove Bridge Entry Section launched\n";
            RemoveFilterEntry(filters, driver);
            write = true;
        } else if (!present && add) {
            env.out << "INFO: Add Bridge Entry Section launched\n";
            AddFilterEntry(filters, driver);
            write = true;
        } else if (!force) {
            continue;
        }
        if (write) {
            const std::vector<uint8_t> bytes(filters.data.begin(), filters.data.begin() + filters.size);
            const int error = env.registry.SetUpperFilters(device, bytes);
            if (error != 0) {
                if (error == EACCES)
                    elevationNeeded = true;
                else
                    PrintError("Failed to inject UpperFilters setting text with code " + FormatLastError(error));
                break;
            }
        }
        const int error = env.registry.Restart(device);
        if (error != 0)
            PrintError("SetupDiChangeState failed with code " + FormatLastError(error));
    }

    if (remove && !infFile.empty()) {
        env.out << "INFO: Hinf UnInstall Section launched\n";
        const std::string commandLine = "DefaultUninstall 132 " + infFile;
        env.sleep(500);
        env.inf.InstallHinfSection(commandLine);
    }

    if (elevationNeeded) {
        if (noElevation) {
            PrintError("Elevation needed but not allowed by --no-elevation option");
            return 5;
        }
        return RunElevated(argc, argv, env.elevator);
    }
    return 0;
}

} // namespace

int RunBridgeUpdater(int argc, const char* const* argv, Environment& environment)
{
    const Output saved = g_output;
    g_output = {&environment.out, &environment.err, false};
    const int code = Main(argc, argv, environment);
    environment.out.flush();
    g_output = saved;
    return code;
}

} // namespace bridge_updater
