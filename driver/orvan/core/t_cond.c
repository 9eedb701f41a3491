/* t_mutex creation and the condition wait of the driver core. */
#include "t_sync.h"

/* Creates the core's mutexes and lets a thread sleep until a predicate holds. Both wait functions
   wrap the caller's lock in a pair of operations and share one loop, which tests the predicate
   under the lock and sleeps on the event without it. A signal only sets the event, so whoever
   changes the state behind the predicate has to signal afterwards. The status of a wait can then
   be turned into an API status. */
t_status t_mutex_init(t_mutex *mutex, uint32_t order_class, const struct orvan_log *log)
{
    t_status status = t_os_mutex_init(mutex, order_class);

    if (!ORVAN_SUCCESS(status))
        orvan_log_error(log, "t_mutex: cannot create wait lock, status=%x", (unsigned)status);
    return status;
}

void t_cond_init(struct t_cond *cond, t_cond_predicate predicate, void *argument, const struct orvan_log *log)
{
    t_os_event_init(&cond->event);
    cond->predicate = predicate;
    cond->argument = argument;
    cond->log = log;
}

void t_cond_signal(struct t_cond *cond)
{
    t_os_event_set(&cond->event);
}

void t_cond_destroy(struct t_cond *cond)
{
    t_os_event_destroy(&cond->event);
}

/* The lock a waiter holds, behind one pair of operations. */
struct t_cond_lock {
    void (*acquire)(void *lock);
    void (*release)(void *lock);
    void *lock;
};

/* The caller enters with the lock held. On success it is held again on return; after an
   interruption or a failed wait it is not, so the caller must not release it then. */
static t_status t_cond_wait_locked(struct t_cond *cond, const struct t_cond_lock *lock,
                                   struct t_cond_wait *result)
{
    t_status status;

    result->waits = 0;
    result->interrupted = 0;
    /* Waking up proves nothing by itself, so the predicate is tested again under the lock after
       each wait. If it holds at once, waits stays 0 and the lock is never dropped. */
    while (!cond->predicate(cond->argument)) {
        result->waits++;
        lock->release(lock->lock);
        /* The request waits off the sequential queue, so that the request
         * that ends the wait can be dispatched; it takes its turn again
         * before it looks at the predicate. */
        orvan_os_request_forward_to_manual_queue();
        status = t_os_event_wait(&cond->event);
        orvan_os_request_retrieve_from_manual_queue();
        /* Tested before the general failure so that an interruption is reported in the result as
           well as in the status. */
        if (status == ORVAN_STATUS_ALERTED) {
            orvan_log_info(cond->log, "KeWaitForSingleObject: interrupted");
            result->interrupted = 1;
            return status;
        }
        if (!ORVAN_SUCCESS(status))
            return status;
        lock->acquire(lock->lock);
    }
    return ORVAN_STATUS_SUCCESS;
}

static void cond_spin_acquire(void *lock) { t_os_spinlock_acquire((t_os_spinlock *)lock); }
static void cond_spin_release(void *lock) { t_os_spinlock_release((t_os_spinlock *)lock); }
static void cond_mutex_acquire(void *lock) { t_os_mutex_acquire((t_os_mutex *)lock); }
static void cond_mutex_release(void *lock) { t_os_mutex_release((t_os_mutex *)lock); }

t_status t_cond_wait_spinlock(struct t_cond *cond, t_spinlock *lock, struct t_cond_wait *result)
{
    struct t_cond_lock held = {cond_spin_acquire, cond_spin_release, lock};

    return t_cond_wait_locked(cond, &held, result);
}

t_status t_cond_wait_mutex(struct t_cond *cond, t_mutex *mutex, struct t_cond_wait *result)
{
    struct t_cond_lock held = {cond_mutex_acquire, cond_mutex_release, mutex};

    return t_cond_wait_locked(cond, &held, result);
}

/* Interruption keeps a code of its own; other failures share one. */
uint32_t t_cond_wait_api_status(t_status status)
{
    if (status == ORVAN_STATUS_ALERTED)
        return ApiInterruptedSystemCall;
    if (!ORVAN_SUCCESS(status))
        return ApiFixmeError;
    return ApiSuccess;
}
