/*
 * The per-model hardware builder: a table of nine operations that creates
 * and wires every hardware part of a board at device add and answers the
 * device layer's questions for them.
 */
#ifndef HW_BUILDER_H
#define HW_BUILDER_H

#include "t_board.h"
#include "t_irq.h"

#ifdef __cplusplus
extern "C" {
#endif

struct hw_builder;
struct t_i2c_block;
struct t_sync_acq;
struct t_async_acq;
struct orvan_ioctl_context;
struct orvan_device_ref;

/* The asynchronous channel table: index 0 and 1, either may be empty. */
#define ORVAN_ASYNC_CHANNELS 2
struct t_async_table {
    struct t_async_acq *entry[ORVAN_ASYNC_CHANNELS];
};

/* Slots in this order; 2, 3, 4, 6, 7 and 8 are mandatory. */
struct hw_builder_ops {
    void (*free)(struct hw_builder *builder);
    void (*destroy)(struct hw_builder *builder);
    struct t_bar_table *(*bar_table)(struct hw_builder *builder);
    struct t_i2c_block *(*i2c)(struct hw_builder *builder);
    struct t_board *(*board)(struct hw_builder *builder);
    struct hw_flash *(*flash)(struct hw_builder *builder);
    struct t_sync_acq *(*sync_acq)(struct hw_builder *builder);
    struct t_async_table *(*async_table)(struct hw_builder *builder);
    struct power_object *(*post_reset)(struct hw_builder *builder);
};

struct hw_builder {
    const struct hw_builder_ops *ops;
};

/* What device init hands a builder. */
struct hw_builder_args {
    struct t_irq *irq;
    struct orvan_ioctl_context *ioctl;
    struct t_owner_list *owners;
    const struct orvan_device_ref *ref;
    struct power_object_list *power;
    const struct orvan_log *log;
};

typedef struct hw_builder *(*hw_builder_create_fn)(const struct hw_builder_args *args);

/* 1 when the table offers every mandatory slot (else logged). */
int hw_builder_verify(const struct hw_builder_ops *ops, const struct orvan_log *log);
/* Destroy (when present), then free. */
void hw_builder_delete(struct hw_builder *builder);

/* Building blocks shared by the models. */
/* Allocates a BAR table of count BARs, each initialised and added to the
 * power-object list; NULL when out of memory. */
struct t_bar_table *t_bar_table_create(uint32_t count, const struct hw_builder_args *args);
void t_bar_table_delete(struct t_bar_table *table);
/* The BAR at index; an index beyond the table is an internal error (NULL). */
struct t_bar *t_bar_table_get(const struct t_bar_table *table, uint32_t index, const struct orvan_log *log);

/* The two models' builders. */
struct hw_builder *av_hw_builder_create(const struct hw_builder_args *args);
struct hw_builder *leg_hw_builder_create(const struct hw_builder_args *args);

#ifdef __cplusplus
}
#endif

#endif /* HW_BUILDER_H */
