/*
 * Types of the user-space OS layer that the driver core embeds by value.
 *
 * Locks and events are storage that the host fills with its own objects
 * (mutexes and condition variables, with the saved level of a spin lock);
 * timers, work items and the interrupt are handles of objects the host keeps
 * with the device. The core never looks inside.
 */
#ifndef ORVAN_OS_TYPES_H
#define ORVAN_OS_TYPES_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
#define ORVAN_OS_ALIGNED(n) alignas(n)
extern "C" {
#else
#define ORVAN_OS_ALIGNED(n) _Alignas(n)
#endif

/* Storage sizes of the host's objects (checked by the host at compile time). */
#define ORVAN_HOST_SPINLOCK_STORAGE 64
#define ORVAN_HOST_MUTEX_STORAGE 64
#define ORVAN_HOST_EVENT_STORAGE 128

typedef struct t_os_spinlock {
    ORVAN_OS_ALIGNED(16) unsigned char storage[ORVAN_HOST_SPINLOCK_STORAGE];
} t_os_spinlock;

typedef struct t_os_mutex {
    ORVAN_OS_ALIGNED(16) unsigned char storage[ORVAN_HOST_MUTEX_STORAGE];
} t_os_mutex;

typedef struct t_os_event {
    ORVAN_OS_ALIGNED(16) unsigned char storage[ORVAN_HOST_EVENT_STORAGE];
} t_os_event;

typedef struct t_os_timer {
    void *handle;
} t_os_timer;

typedef struct t_os_work {
    void *handle;
} t_os_work;

typedef struct t_os_irq {
    void *handle;
} t_os_irq;

typedef struct t_os_usermem {
    void *handle;          /* the host's record of the locked range */
    unsigned char *base;   /* where the range is reached from the driver */
    uint32_t size;
} t_os_usermem;

typedef struct t_atomic {
    volatile int32_t value;
} t_atomic;

static inline int32_t orvan_atomic_inc_return(t_atomic *a)
{
    return __atomic_add_fetch(&a->value, 1, __ATOMIC_SEQ_CST);
}
static inline int32_t orvan_atomic_dec_return(t_atomic *a)
{
    return __atomic_sub_fetch(&a->value, 1, __ATOMIC_SEQ_CST);
}
static inline int32_t orvan_atomic_read(const t_atomic *a)
{
    return __atomic_load_n(&a->value, __ATOMIC_SEQ_CST);
}
static inline void orvan_atomic_set(t_atomic *a, int32_t value)
{
    __atomic_store_n(&a->value, value, __ATOMIC_SEQ_CST);
}

#ifdef __cplusplus
}
#endif

#endif /* ORVAN_OS_TYPES_H */
