/*
 * The board's I2C part, at its least until the I2C engines exist: no thread
 * ever owns the bus, a closing thread has nothing to detach, and taking a
 * clock source answers that the function is not there (518).
 * (stand-in: replaced by the I2C engines)
 */
#include "t_i2c.h"

struct t_i2c_block {
    struct t_bar *bar1;
    const struct orvan_log *log;
};

struct t_i2c_block *t_i2c_wb_init_block(struct t_bar *bar1, const struct orvan_log *log,
                                        struct power_object_list *list, orvan_os_device *device)
{
    struct t_i2c_block *block = (struct t_i2c_block *)orvan_pool_alloc(sizeof *block, ORVAN_POOL_TAG);

    (void)list;
    (void)device;
    if (!block)
        return NULL;
    block->bar1 = bar1;
    block->log = log;
    return block;
}

void t_i2c_block_destroy(struct t_i2c_block *block)
{
    if (block)
        orvan_pool_free(block, ORVAN_POOL_TAG);
}

t_thread_ref t_i2c_txn_bus_owner(struct t_i2c_block *block)
{
    (void)block;
    return NULL;
}

void t_i2c_txn_detach_current(struct t_i2c_block *block)
{
    (void)block;
}

uint32_t t_i2c_legacy_lock_clock(struct t_i2c_block *block, uint32_t source, uint32_t *sleeps)
{
    if (sleeps)
        *sleeps = 0;
    orvan_log_error(block->log, "i2c: clock source %u: no I2C engine", (unsigned)source);
    return ApiUnsupportedFunction;
}
