#include "platform/threads.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// The calling thread's kernel id, asked for once per thread (0: not yet).
thread_local uint32_t tls_threadId = 0;

// The thread that forks continues as the child's only thread, under the
// child's own id: it asks again.
void ForgetThreadIdInChild() { tls_threadId = 0; }

const int g_atFork = pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild);

} // namespace

uint32_t CurrentThreadId()
{
    (void)g_atFork;
    if (tls_threadId == 0)
        tls_threadId = static_cast<uint32_t>(::syscall(SYS_gettid));
    return tls_threadId;
}

uint32_t CurrentProcessId()
{
    return static_cast<uint32_t>(::getpid());
}

} // namespace platform
