// Linked into the shared library only: its static objects live until the
// library is unloaded, not until the process begins to end.
//
// A client stops the library from an exit handler or from the destructor of
// a static object of its own, registered before it started the library. The
// process runs exit handlers and static destructors in the reverse order of
// their registration, so the objects the library made while it started (its
// managers, the worker pool, the clocks and tables of the function-local
// statics) would be destroyed before that stop runs, and the stop would
// read freed memory. The compiler registers every static destructor of the
// library's code with __cxa_atexit; the library's own definition below
// (hidden, so only the library's code calls it) keeps them, and the
// library's unload runs them, the latest first: at dlclose, or at the end of
// the process after every exit handler and static destructor of the client.
// Then it frees the objects kept for the library's whole life
// (uni::FreeAtUnload), so that an unload leaves no memory behind.

#include "uni_kept.h"

#include <pthread.h>

#include <cstdlib>

namespace {

// A function to run at the unload with its object.
struct AtUnload {
    void (*function)(void*);
    void* object;
    AtUnload* next;
};

// A list run the latest first. Constant-initialised: a static object may
// register its destructor before any constructor of the library has run.
struct UnloadList {
    pthread_mutex_t lock;
    AtUnload* latest;

    bool add(void (*function)(void*), void* object)
    {
        auto* const entry = static_cast<AtUnload*>(std::malloc(sizeof(AtUnload)));
        if (!entry)
            return false;
        entry->function = function;
        entry->object = object;
        pthread_mutex_lock(&lock);
        entry->next = latest;
        latest = entry;
        pthread_mutex_unlock(&lock);
        return true;
    }

    // An entry that registers another while it runs puts it in front, so it
    // runs next.
    void run()
    {
        for (;;) {
            pthread_mutex_lock(&lock);
            AtUnload* const entry = latest;
            if (entry)
                latest = entry->next;
            pthread_mutex_unlock(&lock);
            if (!entry)
                return;
            entry->function(entry->object);
            std::free(entry);
        }
    }
};

UnloadList g_staticDestructors = {PTHREAD_MUTEX_INITIALIZER, nullptr};
UnloadList g_keptObjects = {PTHREAD_MUTEX_INITIALIZER, nullptr};

// The last of the library's unload functions.
[[gnu::destructor(101)]] void UnloadLibrary()
{
    g_staticDestructors.run();
    g_keptObjects.run();
}

} // namespace

extern "C" [[gnu::visibility("hidden")]] int __cxa_atexit(void (*function)(void*), void* object, void* /*dso*/)
{
    return g_staticDestructors.add(function, object) ? 0 : -1;
}

void uni::FreeAtUnload(void (*free)(void*), void* object)
{
    // Without memory for the entry the object stays, as in a program that
    // links the archive.
    g_keptObjects.add(free, object);
}
