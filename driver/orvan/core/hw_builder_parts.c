/* The parts both models' builders create today. */
#include "hw_builder_parts.h"

#include "orvan_device.h"
#include "t_i2c.h"

static struct hw_builder_parts *parts_of(struct hw_builder *builder)
{
    return (struct hw_builder_parts *)builder;
}

static void hw_builder_parts_destroy(struct hw_builder_parts *parts)
{
    if (parts->flash && parts->flash->ops->free)
        parts->flash->ops->free(parts->flash);
    parts->flash = NULL;
    if (parts->i2c)
        t_i2c_block_destroy(parts->i2c);
    parts->i2c = NULL;
    if (parts->board)
        orvan_pool_free(parts->board, ORVAN_POOL_TAG);
    parts->board = NULL;
    t_bar_table_delete(parts->bars);
    parts->bars = NULL;
}

static void hw_builder_parts_destroy_op(struct hw_builder *builder)
{
    hw_builder_parts_destroy(parts_of(builder));
}

static void hw_builder_parts_free(struct hw_builder *builder)
{
    orvan_pool_free(builder, ORVAN_POOL_TAG);
}

static const struct hw_builder_ops hw_builder_parts_ops = {
    hw_builder_parts_free,
    hw_builder_parts_destroy_op,
    hw_builder_parts_bar_table,
    hw_builder_parts_i2c,
    hw_builder_parts_board,
    hw_builder_parts_flash,
    hw_builder_parts_sync_acq,
    hw_builder_parts_async_table,
    hw_builder_parts_post_reset,
};

static int hw_builder_parts_build(struct hw_builder_parts *parts, const struct hw_builder_args *args)
{
    struct t_bar *bar1;
    struct t_flash_placeholder *flash;

    parts->bars = t_bar_table_create(parts->model->bar_count, args);
    if (!parts->bars) {
        orvan_log_error(args->log, "%s: out of memory (BAR alloc)", parts->model->name);
        return 0;
    }
    bar1 = t_bar_table_get(parts->bars, 1, args->log);
    parts->i2c = t_i2c_wb_init_block(bar1, args->log, args->power, args->ref->device);
    parts->board = (struct t_board *)orvan_pool_alloc(sizeof *parts->board, ORVAN_POOL_TAG);
    flash = (struct t_flash_placeholder *)orvan_pool_alloc(sizeof *flash, ORVAN_POOL_TAG);
    if (!parts->i2c || !parts->board || !flash) {
        orvan_log_error(args->log, "%s: out of memory (hw-builder alloc)", parts->model->name);
        if (flash)
            orvan_pool_free(flash, ORVAN_POOL_TAG);
        hw_builder_parts_destroy(parts);
        return 0;
    }
    t_board_init(parts->board, bar1, parts->i2c, &parts->post_reset_object, args->owners, args->power, args->log);
    t_flash_placeholder_init(flash, args->log);
    parts->flash = &flash->flash;
    return 1;
}

struct hw_builder *hw_builder_parts_create(const struct hw_builder_model *model, const struct hw_builder_args *args)
{
    struct hw_builder_parts *parts;

    if (!hw_builder_verify(&hw_builder_parts_ops, args->log))
        return NULL;
    parts = (struct hw_builder_parts *)orvan_pool_alloc(sizeof *parts, ORVAN_POOL_TAG);
    if (!parts) {
        orvan_log_error(args->log, "%s: out of memory (hw-builder alloc)", model->name);
        return NULL;
    }
    memset(parts, 0, sizeof *parts);
    parts->builder.ops = &hw_builder_parts_ops;
    parts->model = model;
    parts->log = args->log;
    power_object_init(&parts->post_reset_object, model->post_reset_name, model->post_reset_ops);
    if (!hw_builder_parts_build(parts, args)) {
        orvan_pool_free(parts, ORVAN_POOL_TAG);
        return NULL;
    }
    return &parts->builder;
}

struct t_bar_table *hw_builder_parts_bar_table(struct hw_builder *builder) { return parts_of(builder)->bars; }
struct t_i2c_block *hw_builder_parts_i2c(struct hw_builder *builder) { return parts_of(builder)->i2c; }
struct t_board *hw_builder_parts_board(struct hw_builder *builder) { return parts_of(builder)->board; }
struct hw_flash *hw_builder_parts_flash(struct hw_builder *builder) { return parts_of(builder)->flash; }
struct t_sync_acq *hw_builder_parts_sync_acq(struct hw_builder *builder) { return parts_of(builder)->sync; }
struct t_async_table *hw_builder_parts_async_table(struct hw_builder *builder) { return &parts_of(builder)->async; }
struct power_object *hw_builder_parts_post_reset(struct hw_builder *builder) { return &parts_of(builder)->post_reset_object; }
