/* The avalon firmware flash. */
#include "av_flash.h"

#include "t_mem.h"

static struct av_flash *of_flash(struct hw_flash *flash)
{
    return (struct av_flash *)flash;
}

/* The window must hold the whole range before anything is allocated: the
 * size comes from the caller. */
static int range_fits(struct av_flash *f, uint32_t offset, uint32_t size, const char *what)
{
    if ((uint64_t)offset + size <= f->bar3->length)
        return 1;
    orvan_log_error(f->log, "%s: offset %u + size %u beyond the flash window of %u bytes", what, (unsigned)offset,
                    (unsigned)size, (unsigned)f->bar3->length);
    return 0;
}

static uint32_t av_flash_write(struct hw_flash *flash, uint32_t offset, struct t_mem *buffer)
{
    struct av_flash *f = of_flash(flash);
    uint32_t size = t_mem_size(buffer);
    uint32_t status = ApiSuccess;
    void *kernel;

    orvan_log_info(f->log, "writing firmware flash (offset %u, size %u)", (unsigned)offset, (unsigned)size);
    if (!range_fits(f, offset, size, "writing firmware flash")) {
        orvan_log_error(f->log, "nix write BAR");
        return ApiMemoryError;
    }
    kernel = orvan_pool_alloc(size ? size : 1u, ORVAN_POOL_TAG);
    if (!kernel)
        return ApiMemoryError;
    if (!t_mem_copy_from(buffer, 0, kernel, size)) {
        orvan_log_error(f->log, "writing firmware flash: nix copy out");
        status = ApiMemoryError;
    } else if (!t_bar_write_range(f->bar3, offset, kernel, size)) {
        orvan_log_error(f->log, "nix write BAR");
        status = ApiMemoryError;
    }
    orvan_pool_free(kernel, ORVAN_POOL_TAG);
    return status;
}

static uint32_t av_flash_read(struct hw_flash *flash, uint32_t offset, struct t_mem *buffer)
{
    struct av_flash *f = of_flash(flash);
    uint32_t size = t_mem_size(buffer);
    uint32_t status = ApiSuccess;
    void *kernel;

    orvan_log_info(f->log, "reading firmware flash (offset %u, size %u)", (unsigned)offset, (unsigned)size);
    if (!range_fits(f, offset, size, "reading firmware flash")) {
        orvan_log_error(f->log, "nix read BAR");
        return ApiMemoryError;
    }
    kernel = orvan_pool_alloc(size ? size : 1u, ORVAN_POOL_TAG);
    if (!kernel)
        return ApiMemoryError;
    if (!t_bar_read_range(f->bar3, offset, kernel, size)) {
        orvan_log_error(f->log, "nix read BAR");
        status = ApiMemoryError;
    } else if (!t_mem_copy_to(buffer, 0, kernel, size)) {
        orvan_log_error(f->log, "reading firmware flash: nix copy in");
        status = ApiMemoryError;
    }
    orvan_pool_free(kernel, ORVAN_POOL_TAG);
    return status;
}

static void av_flash_free(struct hw_flash *flash)
{
    (void)flash; /* embedded in the builder */
}

static const struct hw_flash_ops av_flash_ops = {av_flash_free, NULL, av_flash_write, av_flash_read};

void av_flash_init(struct av_flash *flash, struct t_bar *bar3, const struct orvan_log *log)
{
    flash->flash.ops = &av_flash_ops;
    flash->bar3 = bar3;
    flash->log = log;
}
