// Fuzz target of the string, XML and numeric interface, through the
// exported functions, on a library started once with two simulated boards.
//
// An input is a sequence of commands separated by NUL bytes. A command is
// one operation letter followed by up to three fields separated by
// newlines: target, item and value (the value keeps any further newlines).
//
//   g  VantGetParamStruct_str, the value as the buffer's content (large buffer)
//   G  the same with a buffer just large enough for the value
//   l  VantGetParamStruct_strLEN
//   s  VantSetParamStruct_str
//   x  VantGetParamXML_str, the value as the buffer's content
//   L  VantGetParamXML_strLEN
//   X  VantSetParamXML_str
//   n  VantGetParam_i32   target = board number, item = command word
//   N  VantSetParam_i32   ... value = number
//   w  VantGetParam_i64
//   W  VantSetParam_i64
//
// Numbers are read as C reads them (decimal, 0x hexadecimal, a sign); text
// that is no number gives 0. Any other first byte picks an operation by its
// value, so that no input is wasted.

#include "fuzz_support.h"

#include "AcqStartStop.h"
#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "BoardInit.h"
#include "DriverInitXML.h"
#include "logging.h"
#include "vtpxi_api.h"

#include <memory>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kMaxCommands = 32;
constexpr size_t kLargeBuffer = 64 * 1024;
constexpr char kOperations[] = "gGlsxLXnNwW";

// Items whose value is a file path: their setters read the named file or
// continue a log in it (log files, board configurations, EEPROM and
// enclosure documents), their getters write a document to the path the
// caller's buffer holds. Run from a fuzzer they would read and write files
// anywhere on the machine (and a device path such as /dev/zero would never
// end), so they are left out here; they are looked up the way the library
// looks them up, so no spelling of target or item gets past the filter.
constexpr const char* kFileItems[] = {
    "logfilelocation", "cmdlogfilelocation",                                     // driver/api
    "boardpropertiesfile", "baseeepromfile", "baseeeprombinfile", "baseeepromzipfile", // BoardId<n>
    "coneepromfile", "coneeprombinfile", "coneepromzipfile", "configfile", "lastconfigfile",
    "defaultconfigfile", "configresultfile",
    "enclosurepropertiesfile",                                                     // EnclosureId<n>
};

bool NamesAFile(const std::string& target, const std::string& item)
{
    TARGETINFO parsed, sub;
    // A target that does not parse runs no handler.
    if (ParseTarget(target.c_str(), &parsed, &sub, nullptr) != 0)
        return false;
    const ItemTableEntry* entry = nullptr;
    LookupItemOperation(&entry, sub.type, item.c_str());
    if (!entry || !entry->item)
        return false;
    for (const char* name : kFileItems)
        if (strcasecmp(entry->item, name) == 0)
            return true;
    return false;
}

struct Command {
    char operation = 0;
    std::string target, item, value;
};

Command Split(std::string_view text)
{
    Command command;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    command.operation = std::string_view(kOperations).find(static_cast<char>(first)) != std::string_view::npos
                            ? static_cast<char>(first)
                            : kOperations[first % (sizeof kOperations - 1)];
    text.remove_prefix(1);
    std::string* fields[] = {&command.target, &command.item};
    for (std::string* field : fields) {
        const size_t newline = text.find('\n');
        field->assign(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    }
    command.value.assign(text);
    return command;
}

long long Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 0); }

void GetString(const Command& c, size_t size, bool xml)
{
    std::vector<char> buffer(size, '\0');
    c.value.copy(buffer.data(), std::min(c.value.size(), size - 1));
    std::string target = c.target, item = c.item;
    if (xml)
        VantGetParamXML_str(target.data(), item.data(), buffer.data(), static_cast<uint32_t>(size));
    else
        VantGetParamStruct_str(target.c_str(), item.c_str(), buffer.data(), size);
}

void Run(const Command& c)
{
    const bool fileItem = std::string_view("gGls").find(c.operation) != std::string_view::npos &&
                          NamesAFile(c.target, c.item);
    if (fileItem)
        return;
    std::string target = c.target, item = c.item, value = c.value;
    const int board = static_cast<int>(Number(c.target));
    const int word = static_cast<int>(Number(c.item));
    int length = 0;
    int32_t i32 = 0;
    int64_t i64 = 0;
    switch (c.operation) {
    case 'g': GetString(c, kLargeBuffer, false); break;
    case 'G': GetString(c, c.value.size() + 1, false); break;
    case 'l': VantGetParamStruct_strLEN(target.c_str(), item.c_str(), &length); break;
    case 's': VantSetParamStruct_str(target.data(), item.data(), value.data()); break;
    case 'x': GetString(c, kLargeBuffer, true); break;
    case 'L': VantGetParamXML_strLEN(target.c_str(), item.c_str(), &length); break;
    case 'X': VantSetParamXML_str(target.data(), item.data(), value.data()); break;
    case 'n': VantGetParam_i32(board, word, &i32); break;
    case 'N': VantSetParam_i32(board, word, static_cast<int>(Number(c.value))); break;
    case 'w': VantGetParam_i64(board, word, &i64); break;
    case 'W': VantSetParam_i64(board, word, static_cast<int64_t>(Number(c.value))); break;
    default: break;
    }
}

} // namespace

// The hardware's settle and poll pauses (the bring-up's, the acquisition
// start's and stop's) pass on a clock of their own: they only wait for real
// hardware, and a stop of an armed board would otherwise spend a second per
// input, making time-outs out of waits.
class NoWaitClock : public IfAcqClock, public IfBoardInitClock {
public:
    void SleepMs(uint32_t ms) override { m_now += ms; }
    uint64_t NowMs() override { return m_now; }

private:
    uint64_t m_now = 0;
};

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const auto clock = std::make_shared<NoWaitClock>();
    SetAcqClock(clock);
    SetBoardInitClock(clock);
    const orvan_fuzz::PrivateFolders& folders = orvan_fuzz::SetUpPrivateFolders();
    orvan_fuzz::WriteFileOrDie(folders.temp / "vtpxi_api_config.xml",
                               orvan_fuzz::ForcedSimulationConfig(orvan_fuzz::TwoSimulatedBoards()));
    int count = 0;
    VantDriverInit(&count);
    if (count != -2) {
        std::fprintf(stderr, "the library did not start with two simulated boards (count %d)\n", count);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t commands = 0;
    while (!input.empty() && commands < kMaxCommands) {
        const size_t end = input.find('\0');
        const std::string_view text = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (text.empty())
            continue;
        Run(Split(text));
        ++commands;
    }
    // What one input may leave behind that would pile up over a run: a log
    // level that writes records, and the virtual targets' documents.
    LogThreshold = LOG_OFF;
    ResetVirtualTargetDocuments();
    return 0;
}
