/* t_mem: a locked buffer of the calling process. */
#include "t_mem.h"

void t_mem_init(struct t_mem *mem, const struct orvan_log *log)
{
    memset(&mem->os, 0, sizeof mem->os);
    mem->locked = 0;
    mem->user_address = 0;
    mem->log = log;
}

uint32_t t_mem_init_usermem(struct t_mem *mem, uintptr_t user_address, uint32_t size)
{
    uint32_t status;

    if (mem->locked) {
        orvan_log_error(mem->log, "t_mem: buffer already locked");
        return ApiFailed;
    }
    memset(&mem->os, 0, sizeof mem->os);
    mem->user_address = 0;
    status = t_os_usermem_lock(&mem->os, user_address, size);
    if (status != ApiSuccess) {
        orvan_log_error(mem->log, "t_mem_init_usermem(): MmProbeAndLockPages() failed; status %d", (int)status);
        memset(&mem->os, 0, sizeof mem->os);
        return status;
    }
    mem->locked = 1;
    mem->user_address = user_address;
    return ApiSuccess;
}

void t_mem_free(struct t_mem *mem)
{
    if (!mem->locked)
        return;
    t_os_usermem_unlock(&mem->os);
    mem->locked = 0;
    mem->user_address = 0;
}

uint32_t t_mem_size(const struct t_mem *mem)
{
    return mem->locked ? t_os_usermem_size(&mem->os) : 0;
}

/* Copies only inside the buffer: offset < size and length <= size - offset. */
static int t_mem_holds(const struct t_mem *mem, uint32_t offset, uint32_t length)
{
    uint32_t size = t_mem_size(mem);

    return mem->locked && offset < size && length <= size - offset;
}

int t_mem_copy_to(struct t_mem *mem, uint32_t offset, const void *source, uint32_t length)
{
    return t_mem_holds(mem, offset, length) && t_os_usermem_copy_to(&mem->os, offset, source, length);
}

int t_mem_copy_from(struct t_mem *mem, uint32_t offset, void *destination, uint32_t length)
{
    return t_mem_holds(mem, offset, length) && t_os_usermem_copy_from(&mem->os, offset, destination, length);
}

/* The width of user pointers: the build's own, or 32 for a driver that
 * serves 32-bit programs only. */
#ifndef ORVAN_USER_POINTER_BITS
#define ORVAN_USER_POINTER_BITS (sizeof(uintptr_t) * 8)
#endif

int t_mem_range_fits(uintptr_t user_address, uint64_t size)
{
    uint64_t top;

    if (size > T_MEM_MAX_SIZE)
        return 0;
    if (ORVAN_USER_POINTER_BITS >= 64 && sizeof(uintptr_t) >= 8)
        top = ~(uint64_t)0;
    else
        top = 0xFFFFFFFFull;
    if ((uint64_t)user_address > top)
        return 0;
    return size <= top - (uint64_t)user_address;
}
