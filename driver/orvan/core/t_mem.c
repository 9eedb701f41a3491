/* t_mem: a locked buffer of the calling process. */
#include "t_mem.h"

void t_mem_init(struct t_mem *mem, const struct orvan_log *log)
{
    memset(&mem->os, 0, sizeof mem->os);
    mem->locked = 0;
    mem->log = log;
}

uint32_t t_mem_init_usermem(struct t_mem *mem, uintptr_t user_address, uint32_t size)
{
    uint32_t status;

    if (mem->locked) {
        orvan_log_error(mem->log, "t_mem: buffer already locked");
        return ApiFailed;
    }
    status = t_os_usermem_lock(&mem->os, user_address, size);
    if (status != ApiSuccess)
        return status;
    mem->locked = 1;
    return ApiSuccess;
}

void t_mem_free(struct t_mem *mem)
{
    if (!mem->locked)
        return;
    t_os_usermem_unlock(&mem->os);
    mem->locked = 0;
}

uint32_t t_mem_size(const struct t_mem *mem)
{
    return mem->locked ? t_os_usermem_size(&mem->os) : 0;
}

int t_mem_copy_to(struct t_mem *mem, uint32_t offset, const void *source, uint32_t length)
{
    return mem->locked && t_os_usermem_copy_to(&mem->os, offset, source, length);
}

int t_mem_copy_from(struct t_mem *mem, uint32_t offset, void *destination, uint32_t length)
{
    return mem->locked && t_os_usermem_copy_from(&mem->os, offset, destination, length);
}
