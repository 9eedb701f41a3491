/*
 * What both models' builders make the same way, and the operations that
 * answer for it: the BAR table, the I2C part over BAR 1, the board object,
 * the synchronous acquisition object "sync" over the model's stream
 * strategy, the CAN back end, the asynchronous channels and the board-wide
 * session counter the synchronous object and the channels share. A model's
 * builder embeds this record first and adds its own parts.
 *
 * Each step logs "<model>: out of memory (<part>)" when it cannot allocate
 * its part and answers 0; the model's destroy takes down whatever was made.
 */
#ifndef HW_BUILDER_PARTS_H
#define HW_BUILDER_PARTS_H

#include "hw_builder.h"
#include "t_async_acq.h"
#include "t_sync_acq.h"

#ifdef __cplusplus
extern "C" {
#endif

struct hw_builder_common {
    struct hw_builder builder; /* first */
    const char *model;         /* "avalon", "legacy": for the out-of-memory texts */
    const struct hw_builder_args *args; /* while building only */
    const struct orvan_log *log;
    struct t_bar_table *bars;
    struct t_i2c_block *i2c;
    struct t_board *board;
    struct hw_flash *flash;
    struct power_object *post_reset;
    struct t_strategy *strategy; /* the model's, allocated */
    struct t_sync_acq *sync;
    struct async_backend *uart;
    struct async_backend *can;
    struct t_async_table async;
    t_atomic session_counter;
};

/* Slots 0 and 2-8 of the models' tables: they answer from the common
 * record; destroy is the model's. */
void hw_builder_common_free(struct hw_builder *builder);
struct t_bar_table *hw_builder_common_bar_table(struct hw_builder *builder);
struct t_i2c_block *hw_builder_common_i2c(struct hw_builder *builder);
struct t_board *hw_builder_common_board(struct hw_builder *builder);
struct hw_flash *hw_builder_common_flash(struct hw_builder *builder);
struct t_sync_acq *hw_builder_common_sync_acq(struct hw_builder *builder);
struct t_async_table *hw_builder_common_async_table(struct hw_builder *builder);
struct power_object *hw_builder_common_post_reset(struct hw_builder *builder);

/* Allocates a model's builder record of size bytes (zeroed) with its
 * operation table verified; NULL with "<model>: out of memory (hw-builder
 * alloc)". */
struct hw_builder_common *hw_builder_common_create(size_t size, const char *model, const struct hw_builder_ops *ops,
                                                   const struct hw_builder_args *args);
/* Logs "<model>: out of memory (<part>)". */
void hw_builder_oom(const struct hw_builder_common *common, const char *part);
/* The pool block of a part, or NULL with the part's out-of-memory text. */
void *hw_builder_alloc(const struct hw_builder_common *common, size_t size, const char *part);

/* Steps; each answers 1 when its part stands. */
int hw_builder_build_bars(struct hw_builder_common *common, uint32_t count);
struct t_bar *hw_builder_bar(const struct hw_builder_common *common, uint32_t index);
/* The I2C part over BAR 1 and the board object with the post-reset object. */
int hw_builder_build_board(struct hw_builder_common *common, struct power_object *post_reset);
/* "sync" over the strategy (allocated by the model and handed over). */
int hw_builder_build_sync(struct hw_builder_common *common, struct t_strategy *strategy);
int hw_builder_build_can(struct hw_builder_common *common);
/* Entry index of the channel table, over the DMA channel, with the UART
 * and CAN back ends; part names the out-of-memory text. */
int hw_builder_build_async(struct hw_builder_common *common, uint32_t index, const char *name,
                           struct dma_channel *channel, const char *part);

/* Teardown in the models' orders. */
void hw_builder_destroy_sync(struct hw_builder_common *common);
void hw_builder_destroy_async(struct hw_builder_common *common);
void hw_builder_destroy_backends(struct hw_builder_common *common);
void hw_builder_destroy_board(struct hw_builder_common *common);
void hw_builder_destroy_bars(struct hw_builder_common *common);

#ifdef __cplusplus
}
#endif

#endif /* HW_BUILDER_PARTS_H */
