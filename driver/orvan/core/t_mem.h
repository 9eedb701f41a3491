/*
 * t_mem: a buffer of the calling process locked for the driver.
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
    const struct orvan_log *log;
};

void t_mem_init(struct t_mem *mem, const struct orvan_log *log);
/* Locks size bytes at the user address: an api_status (512 on success). */
uint32_t t_mem_init_usermem(struct t_mem *mem, uintptr_t user_address, uint32_t size);
/* Unlocks (nothing when empty). */
void t_mem_free(struct t_mem *mem);
uint32_t t_mem_size(const struct t_mem *mem);
/* Copies between a kernel buffer and the locked buffer at an offset; 0 when
 * the range does not hold them. */
int t_mem_copy_to(struct t_mem *mem, uint32_t offset, const void *source, uint32_t length);
int t_mem_copy_from(struct t_mem *mem, uint32_t offset, void *destination, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif /* T_MEM_H */
