/*
 * The kernel's encf_os_types.h, for the compile-only check of the bridge
 * filter core against a Linux kernel's headers: the event over a wait queue,
 * the remove lock over an atomic counter.
 */
#ifndef ENCF_OS_TYPES_H
#define ENCF_OS_TYPES_H

#include <linux/atomic.h>
#include <linux/stddef.h>
#include <linux/string.h>
#include <linux/types.h>
#include <linux/wait.h>

typedef struct encf_os_event {
    wait_queue_head_t queue;
    int type;
    int signalled;
} encf_os_event;

typedef struct encf_os_remove_lock {
    int removed;
    atomic_t io_count;
    encf_os_event remove_event;
} encf_os_remove_lock;

#endif
