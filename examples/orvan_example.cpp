// A small client of the device API: loads libvtpxi_api.so at run time like
// any program does, starts the library, lists its boards and prints the
// texts of a few result codes. Before the start it describes simulated
// boards in the configuration store; they stand in when no board is found.
//
//   orvan_example [--boards N] [path/to/libvtpxi_api.so]

#include "vtpxi_api.h"

#include <dlfcn.h>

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

} // namespace

int main(int argc, char** argv)
{
    int simulated = 2;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--boards") == 0 && i + 1 < argc)
            simulated = std::atoi(argv[++i]);
        else
            path = argv[i];
    }
    if (!path)
        path = std::getenv("VTPXI_API_LIBRARY");
    if (!path)
        path = VTPXI_API_LIBRARY;
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 1;
    }

    decltype(&VantDriverInit) init = nullptr;
    decltype(&VantDriverDeInit) deinit = nullptr;
    decltype(&VantErrorConstantToString) text = nullptr;
    decltype(&VantGetParamStruct_str) getStr = nullptr;
    decltype(&VantSetParamStruct_str) setStr = nullptr;
    decltype(&VantSetParam_i32) setI32 = nullptr;
    if (!Bind(lib, "VantDriverInit", init) || !Bind(lib, "VantDriverDeInit", deinit) ||
        !Bind(lib, "VantErrorConstantToString", text) || !Bind(lib, "VantGetParamStruct_str", getStr) ||
        !Bind(lib, "VantSetParamStruct_str", setStr) || !Bind(lib, "VantSetParam_i32", setI32)) {
        dlclose(lib);
        return 1;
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
    for (int b = 0; b < boards; ++b) {
        char target[32];
        std::snprintf(target, sizeof target, "BoardId%d", b);
        const int openRc = setI32(b, VTPXI_CMD_OPEN_BOARD, 0);
        char name[256] = "";
        const int nameRc = getStr(target, "boardname", name, sizeof name);
        std::printf("  board %d: open %s; name %s (%s)\n", b, text(openRc), nameRc == VTPXI_ERR_NONE ? name : "?",
                    text(nameRc));
        setI32(b, VTPXI_CMD_CLOSE_BOARD, 0);
    }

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

    deinit();
    dlclose(lib);
    // A board's preparation result does not make its boards unusable: the
    // start failed only when it left no board.
    return rc > VTPXI_ERR_NONE && boards == 0 ? 1 : 0;
}
