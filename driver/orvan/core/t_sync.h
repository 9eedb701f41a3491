/*
 * Locks and condition waits of the driver core: t_spinlock, t_mutex and
 * t_cond over the OS layer's lock and event primitives.
 */
#ifndef T_SYNC_H
#define T_SYNC_H

#include "orvan_log.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef t_os_spinlock t_spinlock;
typedef t_os_mutex t_mutex;

static inline void t_spinlock_init(t_spinlock *lock) { t_os_spinlock_init(lock); }
static inline void t_spinlock_acquire(t_spinlock *lock) { t_os_spinlock_acquire(lock); }
static inline void t_spinlock_release(t_spinlock *lock) { t_os_spinlock_release(lock); }

/* Creates the mutex (order class: ORVAN_LOCK_ORDER_*); a failure is logged. */
t_status t_mutex_init(t_mutex *mutex, uint32_t order_class, const struct orvan_log *log);
static inline void t_mutex_acquire(t_mutex *mutex) { t_os_mutex_acquire(mutex); }
static inline void t_mutex_release(t_mutex *mutex) { t_os_mutex_release(mutex); }
static inline void t_mutex_destroy(t_mutex *mutex) { t_os_mutex_destroy(mutex); }

/* A condition: an auto-reset event and a predicate evaluated only under the
 * lock the waiter passes. The signalling side changes what the predicate
 * reads under that lock, then signals. */
typedef int (*t_cond_predicate)(void *argument);

struct t_cond {
    t_os_event event;
    t_cond_predicate predicate;
    void *argument;
    const struct orvan_log *log;
};

/* Result of a wait: how often the waiter slept and whether it was alerted. */
struct t_cond_wait {
    uint32_t waits;
    int interrupted;
};

void t_cond_init(struct t_cond *cond, t_cond_predicate predicate, void *argument, const struct orvan_log *log);
void t_cond_signal(struct t_cond *cond);
void t_cond_destroy(struct t_cond *cond);

/* Waits until the predicate holds, with the given lock held on entry.
 * Success: the predicate holds and the lock is held. ORVAN_STATUS_ALERTED
 * or a failure: the lock is NOT held. */
t_status t_cond_wait_spinlock(struct t_cond *cond, t_spinlock *lock, struct t_cond_wait *result);
t_status t_cond_wait_mutex(struct t_cond *cond, t_mutex *mutex, struct t_cond_wait *result);

/* The api_status a caller answers for a wait's outcome: 512, 784 when
 * interrupted, 772 for a failed wait. */
uint32_t t_cond_wait_api_status(t_status status);

#ifdef __cplusplus
}
#endif

#endif /* T_SYNC_H */
