/*
 * Loads the device library at run time and binds its exports into one shared function table,
 * counting users so that repeated loads share one handle. The load result is 0 on failure,
 * otherwise 1 plus the optional exports bound in order. Load and unload take the mutex
 * exclusively, and vtpxi_api_guard is built on that same mutex and table.
 */
#include "vtpxi_api_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace {

constexpr const char* kLibraryName = "libvtpxi_api.so";

struct LoaderState {
    std::shared_mutex mutex;
    vtpxi_api_functions table;
    void* handle = nullptr;
    int level = 0;
    int users = 0;
};

LoaderState& state()
{
    static LoaderState loader;
    return loader;
}

template <class F>
bool bind(void* handle, const char* name, F& entry)
{
    entry = reinterpret_cast<F>(dlsym(handle, name));
    return entry != nullptr;
}

// Callers hold the mutex. Clearing the table leaves no pointers into the closed library.
void release(LoaderState& s)
{
    if (s.handle)
        dlclose(s.handle);
    s.handle = nullptr;
    s.level = 0;
    s.users = 0;
    s.table = vtpxi_api_functions{};
}

} // namespace

int vtpxi_api_load()
{
    LoaderState& s = state();
    std::unique_lock lock(s.mutex);
    // The environment is not read again here, so a changed path waits until the last user unloads.
    if (s.level > 0) {
        ++s.users;
        return s.level;
    }
    const char* path = std::getenv("VTPXI_API_LIBRARY");
    if (!path || !*path)
        path = kLibraryName;
    s.table = vtpxi_api_functions{};
    s.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!s.handle)
        return 0;

    // Every required lookup is made, also after one has failed.
    bool complete = true;
// bind stands left of &&, so short-circuiting cannot skip it.
#define VTPXI_LOADER_BIND_REQUIRED(name) complete = bind(s.handle, #name, s.table.name) && complete;
    VTPXI_LOADER_REQUIRED_EXPORTS(VTPXI_LOADER_BIND_REQUIRED)
#undef VTPXI_LOADER_BIND_REQUIRED
    if (!complete) {
        release(s);
        return 0;
    }
    // A missing optional export ends the chain; the later ones stay unbound.
    int level = 1;
    bool chain = true;
// With three optional exports and the second missing, level runs 1, 2, 2, 2.
#define VTPXI_LOADER_BIND_OPTIONAL(name)                                                                      \
    chain = chain && bind(s.handle, #name, s.table.name);                                                    \
    level += chain ? 1 : 0;
    VTPXI_LOADER_OPTIONAL_EXPORTS(VTPXI_LOADER_BIND_OPTIONAL)
#undef VTPXI_LOADER_BIND_OPTIONAL
    s.level = level;
    s.users = 1;
    return level;
}

void vtpxi_api_unload()
{
    LoaderState& s = state();
    std::unique_lock lock(s.mutex);
    if (s.level > 0) {
        if (--s.users > 0)
            return;
        // Must precede release, which clears this pointer and closes the library.
        if (s.table.VantDriverDeInit)
            s.table.VantDriverDeInit();
    }
    release(s);
}

const char* vtpxi_api_library_name()
{
    return kLibraryName;
}

vtpxi_api_guard::vtpxi_api_guard() : m_lock(state().mutex), m_table(state().table) {}
