// A small client of the device API: loads libvtpxi_api.so at run time like
// any program does, starts the library with the demo configuration (copied
// into a private temporary folder, where the library looks for it), lists
// every board with name, model, slot and channel counts, takes its analog
// inputs, counters and digital inputs (on a board with none of them its
// board counter) into use, acquires about one second
// from each board whose ring holds samples, prints the first raw values and
// min/max of a few channels (laid out by the board's scan descriptor),
// stops and shuts down. Exit status: 2 when the library cannot be loaded or
// started or leaves no board, 1 when a step of a board failed, 0 otherwise.
//
// Several copies may run at once on one machine: they take turns (below)
// for the start and for each board's use.
//
//   orvan_example [--config FILE | --boards N] [path/to/libvtpxi_api.so]

#include "vtpxi_api.h"

#include "platform/devfile.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <class F>
bool Bind(void* lib, const char* name, F& fn)
{
    fn = reinterpret_cast<F>(dlsym(lib, name));
    if (!fn)
        std::fprintf(stderr, "missing export %s\n", name);
    return fn != nullptr;
}


// One sample field of a scan: its channel name and where its bits lie.
struct Field {
    std::string name;
    size_t offset = 0;  // bits from the start of the scan
    size_t size = 0;    // bits
};

std::string Attribute(const std::string& text, size_t from, const char* name)
{
    const std::string key = std::string(" ") + name + "=\"";
    const size_t at = text.find(key, from);
    if (at == std::string::npos)
        return {};
    const size_t begin = at + key.size();
    return text.substr(begin, text.find('"', begin) - begin);
}

// The fields of the board's scan descriptor (second version), in scan
// order; empty when the board describes none.
std::vector<Field> ScanFields(const std::string& descriptor)
{
    std::vector<Field> fields;
    for (size_t at = descriptor.find("<Channel "); at != std::string::npos;
         at = descriptor.find("<Channel ", at + 1)) {
        const size_t sample = descriptor.find("<Sample ", at);
        if (sample == std::string::npos)
            break;
        Field field;
        field.name = Attribute(descriptor, at, "name");
        field.offset = std::strtoul(Attribute(descriptor, sample, "offset").c_str(), nullptr, 10);
        field.size = std::strtoul(Attribute(descriptor, sample, "size").c_str(), nullptr, 10);
        if (field.size > 0 && field.size <= 32)
            fields.push_back(field);
    }
    return fields;
}

// The field's bits of a little-endian scan, sign-extended for analog
// samples wider than one bit.
int64_t FieldValue(const uint8_t* scan, const Field& field)
{
    uint64_t bits = 0;
    const size_t firstByte = field.offset / 8;
    const size_t lastByte = (field.offset + field.size - 1) / 8;
    for (size_t i = lastByte + 1; i-- > firstByte;)
        bits = (bits << 8) | scan[i];
    bits >>= field.offset % 8;
    bits &= (field.size == 64 ? ~0ull : ((1ull << field.size) - 1));
    if (field.size > 1 && (bits >> (field.size - 1)) & 1)
        return static_cast<int64_t>(bits) - (static_cast<int64_t>(1) << field.size);
    return static_cast<int64_t>(bits);
}

// Descriptions of boards 0 .. count-1 for the configuration store: 16-channel
// 3100-dLV boards with their connector panel, a model of the catalogue.
std::string SimulatedBoards(int count)
{
    std::string text = "<SimulatedBoards>";
    for (int i = 0; i < count; ++i) {
        const std::string id = "ID" + std::to_string(i);
        text += "<" + id +
                "><KEY BaseModel=\"0x02203100\" BaseVersion=\"0x00100\" ConModel=\"0x04200016\" "
                "ConVersion=\"0x00100\"/><SerialNumber>" +
                std::to_string(1000 + i) + "</SerialNumber></" + id + ">";
    }
    return text + "</SimulatedBoards>";
}

// Copies the configuration into a new private folder and makes it the
// temporary folder of the process; the folder, or empty on failure.
std::string UseConfiguration(const std::string& file)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "orvan_example_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    std::error_code ec;
    fs::copy_file(file, fs::path(pattern) / "vtpxi_api_config.xml", ec);
    if (ec)
        return {};
    setenv("TMPDIR", pattern.c_str(), 1);
    return pattern;
}

// Copies of this program that share the boards of one machine take turns
// for each board. A board's open sets up its hardware, which would upset
// another copy's run on that board, and the driver refuses the board reset
// of another program's start (which then leaves the board out) while this
// one holds the board. So each board's use, from its open to its close,
// holds the turn on the boards that the device API's start and stop take
// for their own (a lock on the driver host's own folder, or on the device
// files' folder unless every user may open it), waiting for another copy
// at most two minutes. (The start itself needs none here: the library
// takes its turn.)
constexpr std::chrono::seconds kBoardTurnPatience(120);

} // namespace

int main(int argc, char** argv)
{
    int simulated = 0;
    std::string config = ORVAN_DEMO_CONFIG;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--boards") == 0 && i + 1 < argc) {
            simulated = std::atoi(argv[++i]);
            config.clear();
        } else if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
            config = argv[++i];
        } else {
            path = argv[i];
        }
    }
    std::string folder;
    if (!config.empty()) {
        folder = UseConfiguration(config);
        if (folder.empty()) {
            std::fprintf(stderr, "cannot use the configuration %s\n", config.c_str());
            return 2;
        }
        std::printf("configuration: %s\n", config.c_str());
    }
    if (!path)
        path = std::getenv("VTPXI_API_LIBRARY");
    if (!path)
        path = VTPXI_API_LIBRARY;
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 2;
    }

    decltype(&VantDriverInit) init = nullptr;
    decltype(&VantDriverDeInit) deinit = nullptr;
    decltype(&VantErrorConstantToString) text = nullptr;
    decltype(&VantGetParamStruct_str) getStr = nullptr;
    decltype(&VantSetParamStruct_str) setStr = nullptr;
    decltype(&VantSetParam_i32) setI32 = nullptr;
    decltype(&VantGetParam_i32) getI32 = nullptr;
    decltype(&VantGetParam_i64) getI64 = nullptr;
    if (!Bind(lib, "VantDriverInit", init) || !Bind(lib, "VantDriverDeInit", deinit) ||
        !Bind(lib, "VantErrorConstantToString", text) || !Bind(lib, "VantGetParamStruct_str", getStr) ||
        !Bind(lib, "VantSetParamStruct_str", setStr) || !Bind(lib, "VantSetParam_i32", setI32) ||
        !Bind(lib, "VantGetParam_i32", getI32) || !Bind(lib, "VantGetParam_i64", getI64)) {
        dlclose(lib);
        return 2;
    }

    std::printf("device API: %s\n", path);
    if (simulated > 0) {
        const std::string boards = SimulatedBoards(simulated);
        const int setRc = setStr("driver/api/config/simulation", "SimulatedBoards", boards.c_str());
        std::printf("simulated boards described: %d (%s)\n", simulated, text(setRc));
    }
    int count = 0;
    const int rc = init(&count);
    std::printf("VantDriverInit: %s, board count %d%s\n", text(rc), count < 0 ? -count : count,
                count < 0 ? " (simulated)" : "");
    const int boards = count < 0 ? -count : count;
    bool failed = rc > VTPXI_ERR_NONE && boards == 0;
    bool stepFailed = false;
    int acquired = 0;
    const auto item = [&](const char* target, const char* name) {
        char value[256] = "";
        const int itemRc = getStr(target, name, value, sizeof value);
        return itemRc == VTPXI_ERR_NONE ? std::string(value) : std::string("?");
    };
    const auto step = [&](int board, const char* what, int stepRc) {
        if (stepRc > VTPXI_ERR_NONE) {
            std::printf("    %s: %s\n", what, text(stepRc));
            stepFailed = true;
        }
        (void)board;
        return stepRc <= VTPXI_ERR_NONE;
    };
    for (int b = 0; b < boards; ++b) {
        const platform::DeviceFolderTurn turn(platform::BoardTurnFolder(platform::BoardDevicesFolder()),
                                              kBoardTurnPatience);
        char target[32];
        std::snprintf(target, sizeof target, "BoardId%d", b);
        const int openRc = setI32(b, VTPXI_CMD_OPEN_BOARD, 0);
        std::printf("  board %d: %s, model %s, slot %s, serial %s (open: %s)\n", b, item(target, "boardname").c_str(),
                    item(target, "basemodel").c_str(), item(target, "slotno").c_str(),
                    item(target, "serialnumber").c_str(), text(openRc));
        std::string counts;
        for (const char* group : {"AI", "CNT", "Discret", "BoardCNT", "CAN"}) {
            const std::string groupTarget = std::string(target) + "/" + group;
            counts += std::string(counts.empty() ? "" : ", ") + group + " " + item(groupTarget.c_str(), "channels");
        }
        std::printf("    channels: %s\n", counts.c_str());
        if (openRc > VTPXI_ERR_NONE) {
            // An open whose default configuration could not be applied
            // leaves the board open: it is used as it is, and the answer is
            // reported. A board that stayed closed is a failed step.
            int available = 0;
            if (getI32(b, VTPXI_CMD_BUFFER_AVAIL_NO_SAMPLE, &available) == VTPXI_ERR_BOARD_NOT_OPEN) {
                step(b, "open", openRc);
                continue;
            }
            std::printf("    open: %s; the board is open without its default configuration\n", text(openRc));
        }
        // The open leaves every channel unused: take the analog inputs,
        // counters and digital inputs of the board into use and write them
        // to the board, which puts them into its scan.
        const struct {
            const char* group;
            int update;
        } families[] = {{"AI", VTPXI_CMD_UPDATE_PARAM_AI},
                        {"CNT", VTPXI_CMD_UPDATE_PARAM_CNT},
                        {"Discret", VTPXI_CMD_UPDATE_PARAM_DI},
                        {"BoardCNT", VTPXI_CMD_UPDATE_PARAM_BOARD_CNT}};
        bool inUse = false;
        for (const auto& family : families) {
            const std::string groupTarget = std::string(target) + "/" + family.group;
            const std::string channels = item(groupTarget.c_str(), "channels");
            if (channels == "?" || std::atoi(channels.c_str()) <= 0)
                continue;
            // The board counter only on a board without the other inputs
            // (a CAN board), so that its run has a scan.
            if (family.update == VTPXI_CMD_UPDATE_PARAM_BOARD_CNT && inUse)
                continue;
            inUse = true;
            const std::string all = groupTarget + "All";
            const std::string use = std::string("use the ") + family.group + " channels";
            step(b, use.c_str(), setStr(all.c_str(), "Used", "True"));
            const std::string update = std::string("update the ") + family.group + " channels";
            step(b, update.c_str(), setI32(b, family.update, 100000));
        }
        // A ring needs a block size; the open leaves it to the client.
        int blockSize = 0;
        if (getI32(b, VTPXI_CMD_BUFFER_BLOCK_SIZE, &blockSize) == VTPXI_ERR_NONE && blockSize == 0)
            step(b, "block size", setI32(b, VTPXI_CMD_BUFFER_BLOCK_SIZE, 100));
        if (step(b, "ring set-up", setI32(b, VTPXI_CMD_UPDATE_PARAM_ACQ, 0))) {
            int scanSize = 0;
            int total = 0;
            getI32(b, VTPXI_CMD_BUFFER_ONE_SCAN_SIZE, &scanSize);
            getI32(b, VTPXI_CMD_BUFFER_TOTAL_MEM_SIZE, &total);
            if (scanSize <= 0 || total <= 0) {
                std::printf("    no acquisition ring: the board reports no channel in use in its scan\n");
            } else if (step(b, "start", setI32(b, VTPXI_CMD_START_ACQUISITION, 0))) {
                // The layout of a scan: the board's descriptor, else plain
                // 32-bit words.
                char descriptor[1 << 16] = "";
                std::vector<Field> fields;
                if (getStr(target, "scandescriptor_v2", descriptor, sizeof descriptor) == VTPXI_ERR_NONE)
                    fields = ScanFields(descriptor);
                if (fields.empty())
                    for (int w = 0; w < scanSize / 4; ++w)
                        fields.push_back({"word " + std::to_string(w), static_cast<size_t>(w) * 32, 32});
                std::vector<int64_t> lo(fields.size(), INT64_MAX), hi(fields.size(), INT64_MIN);
                std::vector<std::vector<int64_t>> first(fields.size());
                int64_t scans = 0;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                while (std::chrono::steady_clock::now() < until) {
                    int available = 0;
                    if (!step(b, "wait for samples", getI32(b, VTPXI_CMD_BUFFER_WAIT_AVAIL_NO_SAMPLE, &available)))
                        break;
                    // The address of the oldest scan not yet freed.
                    int64_t at = 0, start = 0, end = 0;
                    getI64(b, VTPXI_CMD_BUFFER_ACT_SAMPLE_POS, &at);
                    getI64(b, VTPXI_CMD_BUFFER_START_POINTER, &start);
                    getI64(b, VTPXI_CMD_BUFFER_END_POINTER, &end);
                    for (int k = 0; k < available && at != 0; ++k) {
                        const auto* scan = reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(at));
                        for (size_t f = 0; f < fields.size(); ++f) {
                            if ((fields[f].offset + fields[f].size + 7) / 8 > static_cast<size_t>(scanSize))
                                continue;
                            const int64_t v = FieldValue(scan, fields[f]);
                            lo[f] = std::min(lo[f], v);
                            hi[f] = std::max(hi[f], v);
                            if (first[f].size() < 4)
                                first[f].push_back(v);
                        }
                        at += scanSize;
                        if (at >= end)
                            at = start;
                    }
                    scans += available;
                    if (available > 0 && !step(b, "free samples", setI32(b, VTPXI_CMD_BUFFER_FREE_NO_SAMPLE, available)))
                        break;
                    if (available == 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                step(b, "stop", setI32(b, VTPXI_CMD_STOP_ACQUISITION, 0));
                std::printf("    acquired %" PRId64 " scans of %d bytes\n", scans, scanSize);
                // A few channels of each board are enough to see them move.
                const size_t shown = std::min<size_t>(fields.size(), 8);
                for (size_t f = 0; f < shown && scans > 0; ++f) {
                    std::printf("    %s (%zu-bit): first", fields[f].name.c_str(), fields[f].size);
                    for (int64_t v : first[f])
                        std::printf(" %" PRId64, v);
                    std::printf("; min %" PRId64 ", max %" PRId64 "\n", lo[f], hi[f]);
                }
                if (scans > 0 && fields.size() > shown)
                    std::printf("    ... and %zu more channels\n", fields.size() - shown);
                if (scans > 0)
                    ++acquired;
            }
        }
        setI32(b, VTPXI_CMD_CLOSE_BOARD, 0);
    }
    if (boards > 0 && acquired == 0)
        std::printf("no board delivered samples\n");

    // The last one names no result: its text says so.
    const int codes[] = {VTPXI_ERR_NONE,
                         VTPXI_ERR_BOARD_NOT_OPEN,
                         VTPXI_ERR_INVALID_BOARD_NO,
                         VTPXI_ERROR_BUFFER_TOO_SMALL,
                         VTPXI_WARNING_LAST_CONFIG_NOT_FOUND,
                         3};
    std::printf("result texts:\n");
    for (int code : codes)
        std::printf("  %7d  %s\n", code, text(code));

    const int deinitRc = deinit();
    if (deinitRc > VTPXI_ERR_NONE) {
        std::printf("VantDriverDeInit: %s\n", text(deinitRc));
        failed = true;
    }
    dlclose(lib);
    if (!folder.empty())
        std::filesystem::remove_all(folder);
    // A board's preparation result does not make its boards unusable: the
    // start failed only when it left no board.
    return failed ? 2 : stepFailed ? 1 : 0;
}
