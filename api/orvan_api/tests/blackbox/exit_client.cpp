// A client that stops the library on its way out, as clients do: from an
// exit handler (mode "atexit") or from the destructor of a static object
// of its own (mode "static"). It loads the library, starts it with the
// configuration in its data folder, opens every board, starts and stops an
// acquisition of board 0 and returns from main; the stop runs while the
// process ends. Prints "stop answered <code>" from the stop.
//
//   exit_client <library> atexit|static

#include "vtpxi_api.h"
#include "vtpxi_api_codes.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

decltype(&VantDriverDeInit) g_stop = nullptr;

void StopLibrary()
{
    if (!g_stop)
        return;
    const int rc = g_stop();
    std::printf("stop answered %d\n", rc);
    std::fflush(stdout);
}

// Constructed before main, so destroyed after everything the library made
// while main ran.
struct StopsOnDestruction {
    bool armed = false;
    ~StopsOnDestruction()
    {
        if (armed)
            StopLibrary();
    }
} g_stopper;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[2], "atexit") != 0 && std::strcmp(argv[2], "static") != 0)) {
        std::fprintf(stderr, "usage: exit_client <library> atexit|static\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    const auto init = reinterpret_cast<decltype(&VantDriverInit)>(dlsym(library, "VantDriverInit"));
    const auto set = reinterpret_cast<decltype(&VantSetParam_i32)>(dlsym(library, "VantSetParam_i32"));
    g_stop = reinterpret_cast<decltype(&VantDriverDeInit)>(dlsym(library, "VantDriverDeInit"));
    if (!init || !set || !g_stop) {
        std::fprintf(stderr, "an export is missing\n");
        return 2;
    }
    // Registered before the start, as a client that sets up its cleanup
    // first does.
    if (std::strcmp(argv[2], "atexit") == 0)
        std::atexit(StopLibrary);
    else
        g_stopper.armed = true;

    int count = 0;
    const int started = init(&count);
    std::printf("start answered %d with %d boards\n", started, count);
    std::printf("open all answered %d\n", set(0, VTPXI_CMD_OPEN_BOARD_ALL, 0));
    set(0, VTPXI_CMD_BUFFER_BLOCK_SIZE, 100);
    set(0, VTPXI_CMD_UPDATE_PARAM_ACQ, 0);
    std::printf("acquisition start answered %d\n", set(0, VTPXI_CMD_START_ACQUISITION, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::printf("acquisition stop answered %d\n", set(0, VTPXI_CMD_STOP_ACQUISITION, 0));
    std::fflush(stdout);
    return 0;
}
