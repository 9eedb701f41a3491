/*
 * t_mem: a buffer of the calling process locked for the driver and
 * described for DMA (the OS layer's locked range, t_os_usermem).
 */
#ifndef T_MEM_H
#define T_MEM_H

#include "orvan_log.h"

#ifdef __cplusplus
extern "C" {
#endif

struct t_mem {
    t_os_usermem os;
    int locked;
    uintptr_t user_address; /* as the caller gave it; 0 when empty */
    const struct orvan_log *log;
};

void t_mem_init(struct t_mem *mem, const struct orvan_log *log);
/* Locks size bytes at the user address for write access by the device: an
 * api_status (512 on success). A range the calling process cannot lend
 * fails with the OS layer's probe status, logged. */
uint32_t t_mem_init_usermem(struct t_mem *mem, uintptr_t user_address, uint32_t size);
/* Unlocks (nothing when empty). */
void t_mem_free(struct t_mem *mem);
uint32_t t_mem_size(const struct t_mem *mem);
/* Copies between a kernel buffer and the locked buffer at an offset; 0 when
 * the buffer is not locked or does not hold offset + length. They reach the
 * buffer through the user's address, so they run only in the context of the
 * process that locked it. */
int t_mem_copy_to(struct t_mem *mem, uint32_t offset, const void *source, uint32_t length);
int t_mem_copy_from(struct t_mem *mem, uint32_t offset, void *destination, uint32_t length);

/* The largest size a t_mem can lock. */
#define T_MEM_MAX_SIZE 0xFFFFFFFFull

/* 1 when size bytes from a user address neither exceed T_MEM_MAX_SIZE nor
 * wrap around the end of the user address space (of the user-pointer width
 * the driver serves). */
int t_mem_range_fits(uintptr_t user_address, uint64_t size);

#ifdef __cplusplus
}
#endif

#endif /* T_MEM_H */
