/* The parts both models' builders make the same way. */
#include "hw_builder_parts.h"

#include "can_backend.h"
#include "orvan_device.h"
#include "t_i2c.h"

static struct hw_builder_common *common_of(struct hw_builder *builder)
{
    return (struct hw_builder_common *)builder;
}

struct t_bar_table *hw_builder_common_bar_table(struct hw_builder *b) { return common_of(b)->bars; }
struct t_i2c_block *hw_builder_common_i2c(struct hw_builder *b) { return common_of(b)->i2c; }
struct t_board *hw_builder_common_board(struct hw_builder *b) { return common_of(b)->board; }
struct hw_flash *hw_builder_common_flash(struct hw_builder *b) { return common_of(b)->flash; }
struct t_sync_acq *hw_builder_common_sync_acq(struct hw_builder *b) { return common_of(b)->sync; }
struct t_async_table *hw_builder_common_async_table(struct hw_builder *b) { return &common_of(b)->async; }
struct power_object *hw_builder_common_post_reset(struct hw_builder *b) { return common_of(b)->post_reset; }

void hw_builder_oom(const struct hw_builder_common *common, const char *part)
{
    orvan_log_error(common->log, "%s: out of memory (%s)", common->model, part);
}

void *hw_builder_alloc(const struct hw_builder_common *common, size_t size, const char *part)
{
    void *block = orvan_pool_alloc(size, ORVAN_POOL_TAG);

    if (!block) {
        hw_builder_oom(common, part);
        return NULL;
    }
    memset(block, 0, size);
    return block;
}

struct hw_builder_common *hw_builder_common_create(size_t size, const char *model, const struct hw_builder_ops *ops,
                                                   const struct hw_builder_args *args)
{
    struct hw_builder_common *common;

    if (!hw_builder_verify(ops, args->log))
        return NULL;
    common = (struct hw_builder_common *)orvan_pool_alloc(size, ORVAN_POOL_TAG);
    if (!common) {
        orvan_log_error(args->log, "%s: out of memory (hw-builder alloc)", model);
        return NULL;
    }
    memset(common, 0, size);
    common->builder.ops = ops;
    common->model = model;
    common->args = args;
    common->log = args->log;
    orvan_atomic_set(&common->session_counter, 0);
    return common;
}

void hw_builder_common_free(struct hw_builder *builder)
{
    orvan_pool_free(builder, ORVAN_POOL_TAG);
}

int hw_builder_build_bars(struct hw_builder_common *common, uint32_t count)
{
    common->bars = t_bar_table_create(count, common->args);
    if (!common->bars) {
        hw_builder_oom(common, "BAR alloc");
        return 0;
    }
    return 1;
}

struct t_bar *hw_builder_bar(const struct hw_builder_common *common, uint32_t index)
{
    return t_bar_table_get(common->bars, index, common->log);
}

int hw_builder_build_board(struct hw_builder_common *common, struct power_object *post_reset)
{
    const struct hw_builder_args *args = common->args;
    struct t_bar *bar1 = hw_builder_bar(common, 1);

    common->post_reset = post_reset;
    common->i2c = t_i2c_wb_init_block(bar1, args->log, args->power, args->ref->device);
    if (!common->i2c) {
        hw_builder_oom(common, "hw-builder alloc");
        return 0;
    }
    common->board = (struct t_board *)hw_builder_alloc(common, sizeof *common->board, "hw-builder alloc");
    if (!common->board)
        return 0;
    t_board_init(common->board, bar1, common->i2c, post_reset, args->owners, args->power, args->log);
    return 1;
}

int hw_builder_build_sync(struct hw_builder_common *common, struct t_strategy *strategy)
{
    const struct hw_builder_args *args = common->args;
    struct t_sync_acq *sync;

    common->strategy = strategy;
    sync = (struct t_sync_acq *)hw_builder_alloc(common, sizeof *sync, "sync.acq alloc");
    if (!sync)
        return 0;
    if (!ORVAN_SUCCESS(t_sync_acq_init(sync, "sync", strategy, &common->session_counter, args->ref->device,
                                       args->owners, args->log))) {
        orvan_pool_free(sync, ORVAN_POOL_TAG);
        hw_builder_oom(common, "sync.acq alloc");
        return 0;
    }
    common->sync = sync;
    return 1;
}

int hw_builder_build_can(struct hw_builder_common *common)
{
    struct can_backend *can = can_backend_create(hw_builder_bar(common, 1), common->log);

    if (!can) {
        hw_builder_oom(common, "alloc CAN backend");
        return 0;
    }
    common->can = &can->backend;
    return 1;
}

int hw_builder_build_async(struct hw_builder_common *common, uint32_t index, const char *name,
                           struct dma_channel *channel, const char *part)
{
    const struct hw_builder_args *args = common->args;
    struct t_async_acq *acq = (struct t_async_acq *)hw_builder_alloc(common, sizeof *acq, part);

    if (!acq)
        return 0;
    if (!ORVAN_SUCCESS(t_async_acq_init(acq, name, channel, &common->session_counter, hw_builder_bar(common, 1),
                                        common->uart, common->can, can_backend_set_channels, args->owners,
                                        args->ref->device, args->log))) {
        orvan_pool_free(acq, ORVAN_POOL_TAG);
        hw_builder_oom(common, part);
        return 0;
    }
    common->async.entry[index] = acq;
    return 1;
}

void hw_builder_destroy_sync(struct hw_builder_common *common)
{
    if (common->sync) {
        t_sync_acq_destroy(common->sync);
        orvan_pool_free(common->sync, ORVAN_POOL_TAG);
        common->sync = NULL;
    }
    if (common->strategy) {
        common->strategy->ops->destroy(common->strategy);
        orvan_pool_free(common->strategy, ORVAN_POOL_TAG);
        common->strategy = NULL;
    }
}

void hw_builder_destroy_async(struct hw_builder_common *common)
{
    uint32_t i;

    for (i = 0; i < ORVAN_ASYNC_CHANNELS; i++) {
        if (!common->async.entry[i])
            continue;
        t_async_acq_destroy(common->async.entry[i]);
        orvan_pool_free(common->async.entry[i], ORVAN_POOL_TAG);
        common->async.entry[i] = NULL;
    }
}

void hw_builder_destroy_backends(struct hw_builder_common *common)
{
    async_backend_delete(common->uart);
    async_backend_delete(common->can);
    common->uart = NULL;
    common->can = NULL;
}

void hw_builder_destroy_board(struct hw_builder_common *common)
{
    if (common->flash && common->flash->ops->free)
        common->flash->ops->free(common->flash);
    common->flash = NULL;
    if (common->i2c)
        t_i2c_block_destroy(common->i2c);
    common->i2c = NULL;
    if (common->board)
        orvan_pool_free(common->board, ORVAN_POOL_TAG);
    common->board = NULL;
}

void hw_builder_destroy_bars(struct hw_builder_common *common)
{
    t_bar_table_delete(common->bars);
    common->bars = NULL;
}
