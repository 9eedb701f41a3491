/*
 * The user-space OS layer's types for the bridge filter core: the fixed-width
 * integers, the copies and fills, and the event and remove lock the core
 * embeds by value (plain integers the layer drives with atomic operations).
 */
#ifndef ENCF_OS_TYPES_H
#define ENCF_OS_TYPES_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

typedef struct encf_os_event {
    int32_t type;
    int32_t signalled;
} encf_os_event;

typedef struct encf_os_remove_lock {
    int32_t removed;
    int32_t io_count;
    encf_os_event remove_event;
} encf_os_remove_lock;

#endif
