/*
 * The kernel's orvan_os_types.h, for the compile-only check of the driver
 * core against a Linux kernel's headers: the types a kernel OS layer gives
 * the core, over spinlock_t, struct mutex, wait queues and atomic_t. The
 * timers, work items and the interrupt stay handles of objects the kernel
 * layer keeps with the device.
 */
#ifndef ORVAN_OS_TYPES_H
#define ORVAN_OS_TYPES_H

#include <linux/atomic.h>
#include <linux/mutex.h>
#include <linux/spinlock.h>
#include <linux/stdarg.h>
#include <linux/stddef.h>
#include <linux/string.h>
#include <linux/types.h>
#include <linux/wait.h>

typedef struct t_os_spinlock {
    spinlock_t lock;
    unsigned long flags;
    uint32_t order_class;
} t_os_spinlock;

typedef struct t_os_mutex {
    struct mutex mutex;
    uint32_t order_class;
} t_os_mutex;

typedef struct t_os_event {
    wait_queue_head_t queue;
    int signalled;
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
    void *handle; /* the pinned pages */
    unsigned char *base;
    uint32_t size;
} t_os_usermem;

typedef struct t_atomic {
    atomic_t value;
} t_atomic;

static inline int32_t orvan_atomic_inc_return(t_atomic *a) { return atomic_inc_return(&a->value); }
static inline int32_t orvan_atomic_dec_return(t_atomic *a) { return atomic_dec_return(&a->value); }
static inline int32_t orvan_atomic_read(const t_atomic *a) { return atomic_read(&a->value); }
static inline void orvan_atomic_set(t_atomic *a, int32_t value) { atomic_set(&a->value, value); }

#endif /* ORVAN_OS_TYPES_H */
