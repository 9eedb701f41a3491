// A small client of the device API: loads libvtpxi_api.so at run time like
// any program does, starts the library, lists its boards and prints the
// texts of a few result codes.
//
//   orvan_example [path/to/libvtpxi_api.so]

#include "vtpxi_api.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

template <class F>
bool Bind(void* lib, const char* name, F& fn)
{
    fn = reinterpret_cast<F>(dlsym(lib, name));
    if (!fn)
        std::fprintf(stderr, "missing export %s\n", name);
    return fn != nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : std::getenv("VTPXI_API_LIBRARY");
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
    if (!Bind(lib, "VantDriverInit", init) || !Bind(lib, "VantDriverDeInit", deinit) ||
        !Bind(lib, "VantErrorConstantToString", text) || !Bind(lib, "VantGetParamStruct_str", getStr)) {
        dlclose(lib);
        return 1;
    }

    std::printf("device API: %s\n", path);
    int count = 0;
    const int rc = init(&count);
    std::printf("VantDriverInit: %s, board count %d%s\n", text(rc), count < 0 ? -count : count,
                count < 0 ? " (simulated)" : "");
    const int boards = count < 0 ? -count : count;
    for (int b = 0; b < boards; ++b) {
        char target[32];
        std::snprintf(target, sizeof target, "BoardId%d", b);
        char name[256] = "";
        const int nameRc = getStr(target, "boardname", name, sizeof name);
        std::printf("  board %d: %s (%s)\n", b, nameRc == 0 ? name : "?", text(nameRc));
    }

    const int codes[] = {0, 261, 768, 230001, -400000, 3};
    std::printf("result texts:\n");
    for (int code : codes)
        std::printf("  %7d  %s\n", code, text(code));

    deinit();
    dlclose(lib);
    return rc > 0 ? 1 : 0;
}
