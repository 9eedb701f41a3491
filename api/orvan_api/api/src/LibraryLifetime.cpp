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

#include <pthread.h>

#include <cstdlib>

namespace {

struct StaticDestructor {
    void (*function)(void*);
    void* object;
    StaticDestructor* next;
};

// Both are constant-initialised: a static object may register its
// destructor before any constructor of the library has run.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
StaticDestructor* g_latest = nullptr;

StaticDestructor* TakeLatest()
{
    pthread_mutex_lock(&g_lock);
    StaticDestructor* const entry = g_latest;
    if (entry)
        g_latest = entry->next;
    pthread_mutex_unlock(&g_lock);
    return entry;
}

// The last of the library's unload functions. A destructor that makes
// another static object registers it in front, so it runs next.
[[gnu::destructor(101)]] void RunStaticDestructorsAtUnload()
{
    while (StaticDestructor* const entry = TakeLatest()) {
        entry->function(entry->object);
        std::free(entry);
    }
}

} // namespace

extern "C" [[gnu::visibility("hidden")]] int __cxa_atexit(void (*function)(void*), void* object, void* /*dso*/)
{
    auto* const entry = static_cast<StaticDestructor*>(std::malloc(sizeof(StaticDestructor)));
    if (!entry)
        return -1;
    entry->function = function;
    entry->object = object;
    pthread_mutex_lock(&g_lock);
    entry->next = g_latest;
    g_latest = entry;
    pthread_mutex_unlock(&g_lock);
    return 0;
}
