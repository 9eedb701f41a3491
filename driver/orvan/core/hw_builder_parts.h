/*
 * The parts both models' builders create today, and the operations that
 * answer for them. A model's builder embeds this record first.
 */
#ifndef HW_BUILDER_PARTS_H
#define HW_BUILDER_PARTS_H

#include "hw_builder.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a model's builder asks of the shared parts. */
struct hw_builder_model {
    const char *name; /* "avalon", "legacy": for the out-of-memory texts */
    uint32_t bar_count;
    const char *post_reset_name;
    const struct power_object_ops *post_reset_ops;
};

struct hw_builder_parts {
    struct hw_builder builder;
    const struct hw_builder_model *model;
    struct power_object post_reset_object; /* the model's post-reset object */
    struct t_bar_table *bars;
    struct t_i2c_block *i2c;
    struct t_board *board;
    struct hw_flash *flash;
    struct t_sync_acq *sync;
    struct t_async_table async;
    const struct orvan_log *log;
};

/* Allocates a builder of the model and builds its BARs, the I2C part over
 * BAR 1, the board object with the model's post-reset object, and the flash
 * placeholder. NULL when out of memory (the text names the model and the
 * part; what was built is torn down). */
struct hw_builder *hw_builder_parts_create(const struct hw_builder_model *model, const struct hw_builder_args *args);

struct t_bar_table *hw_builder_parts_bar_table(struct hw_builder *builder);
struct t_i2c_block *hw_builder_parts_i2c(struct hw_builder *builder);
struct t_board *hw_builder_parts_board(struct hw_builder *builder);
struct hw_flash *hw_builder_parts_flash(struct hw_builder *builder);
struct t_sync_acq *hw_builder_parts_sync_acq(struct hw_builder *builder);
struct t_async_table *hw_builder_parts_async_table(struct hw_builder *builder);
struct power_object *hw_builder_parts_post_reset(struct hw_builder *builder);

#ifdef __cplusplus
}
#endif

#endif /* HW_BUILDER_PARTS_H */
