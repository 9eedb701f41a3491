// A small client of the device API: loads libvtpxi_api.so at run time like
// any program does, starts the library with the demo configuration (copied
// into a private temporary folder, where the library looks for it), lists
// every board with name, model and slot, takes its analog inputs, counters
// and digital inputs into use, acquires about one second from each
// board whose ring holds samples, prints a few raw values and min/max per
// 32-bit word of a scan, stops and shuts down. Exit status: 2 when the
// library cannot be loaded or started or leaves no board, 1 when a step of
// a board failed, 0 otherwise.
//
//   orvan_example [--config FILE | --boards N] [path/to/libvtpxi_api.so]

#include "vtpxi_api.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <filesystem>
#include <thread>
#include <vector>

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


// Descriptions of boards 0 .. count-1 for the configuration store.
std::string SimulatedBoards(int count)
{
    std::string text = "<SimulatedBoards>";
    for (int i = 0; i < count; ++i) {
        const std::string id = "ID" + std::to_string(i);
        text += "<" + id + "><KEY BaseModel=\"0x3100\" BaseVersion=\"0x10000\"/><SerialNumber>" +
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
        char target[32];
        std::snprintf(target, sizeof target, "BoardId%d", b);
        const int openRc = setI32(b, VTPXI_CMD_OPEN_BOARD, 0);
        std::printf("  board %d: %s, model %s, slot %s, serial %s (open: %s)\n", b, item(target, "boardname").c_str(),
                    item(target, "basemodel").c_str(), item(target, "slotno").c_str(),
                    item(target, "serialnumber").c_str(), text(openRc));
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
        // counters and digital inputs of the board into the scan.
        for (const char* group : {"AI", "CNT", "Discret"}) {
            const std::string groupTarget = std::string(target) + "/" + group;
            const std::string channels = item(groupTarget.c_str(), "channels");
            if (channels == "?" || std::atoi(channels.c_str()) <= 0)
                continue;
            const std::string all = groupTarget + "All";
            const std::string what = std::string("use the ") + group + " channels";
            step(b, what.c_str(), setStr(all.c_str(), "Used", "True"));
            // The digital buses of the used inputs are enabled by the
            // digital update, which also gives the scan its digital words.
            if (std::strcmp(group, "Discret") == 0)
                step(b, "digital update", setI32(b, VTPXI_CMD_UPDATE_PARAM_DI, 100000));
        }
        // A board without analog inputs opens without a block size.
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
                const size_t words = static_cast<size_t>(scanSize) / 4;
                std::vector<int32_t> lo(words, INT32_MAX), hi(words, INT32_MIN);
                std::vector<std::vector<int32_t>> first(words);
                int64_t scans = 0;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                while (std::chrono::steady_clock::now() < until) {
                    int available = 0;
                    if (!step(b, "wait for samples", getI32(b, VTPXI_CMD_BUFFER_WAIT_AVAIL_NO_SAMPLE, &available)))
                        break;
                    int64_t at = 0, start = 0, end = 0;
                    getI64(b, VTPXI_CMD_BUFFER_ACT_SAMPLE_POS, &at);
                    getI64(b, VTPXI_CMD_BUFFER_START_POINTER, &start);
                    getI64(b, VTPXI_CMD_BUFFER_END_POINTER, &end);
                    for (int k = 0; k < available && at != 0; ++k) {
                        const auto* scan = reinterpret_cast<const int32_t*>(static_cast<intptr_t>(at));
                        for (size_t w = 0; w < words; ++w) {
                            lo[w] = std::min(lo[w], scan[w]);
                            hi[w] = std::max(hi[w], scan[w]);
                            if (first[w].size() < 4)
                                first[w].push_back(scan[w]);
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
                for (size_t w = 0; w < words && scans > 0; ++w) {
                    std::printf("    word %zu: first", w);
                    for (int32_t v : first[w])
                        std::printf(" %d", v);
                    std::printf("; min %d, max %d\n", lo[w], hi[w]);
                }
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
