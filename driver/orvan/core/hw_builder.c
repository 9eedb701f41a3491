/* What every hardware builder shares: the table check, deletion and the BAR
 * table. */
#include "hw_builder.h"

/* Destroy and free are not required here because hw_builder_delete tests each before calling it. A
   NULL table counts as incomplete. */
int hw_builder_verify(const struct hw_builder_ops *ops, const struct orvan_log *log)
{
    if (ops && ops->bar_table && ops->i2c && ops->board && ops->sync_acq && ops->async_table && ops->post_reset)
        return 1;
    orvan_log_error(log, "hw-builder: mandatory operation missing");
    return 0;
}

void hw_builder_delete(struct hw_builder *builder)
{
    if (!builder)
        return;
    /* Destroy runs first because free may release the builder itself. */
    if (builder->ops->destroy)
        builder->ops->destroy(builder);
    if (builder->ops->free)
        builder->ops->free(builder);
}

struct t_bar_table *t_bar_table_create(uint32_t count, const struct hw_builder_args *args)
{
    struct t_bar_table *table;
    uint32_t i;

    /* One block holds the table and its pointer array, so a single free releases both; with 8-byte
       pointers, three BARs add 24 bytes. */
    table = (struct t_bar_table *)orvan_pool_alloc(sizeof *table + count * sizeof(struct t_bar *), ORVAN_POOL_TAG);
    if (!table)
        return NULL;
    table->count = 0;
    table->bar = (struct t_bar **)(table + 1);
    for (i = 0; i < count; i++) {
        struct t_bar *bar = (struct t_bar *)orvan_pool_alloc(sizeof *bar, ORVAN_POOL_TAG);

        if (!bar) {
            t_bar_table_delete(table);
            return NULL;
        }
        t_bar_init(bar, args->ref, i, args->power, args->log);
        table->bar[i] = bar;
        /* The count grows only after a BAR is initialised and stored, so deletion after a failed
           allocation visits finished entries only. */
        table->count = i + 1;
    }
    return table;
}

void t_bar_table_delete(struct t_bar_table *table)
{
    uint32_t i;

    if (!table)
        return;
    for (i = 0; i < table->count; i++) {
        t_bar_destroy(table->bar[i]);
        /* The BAR is released through its power member's free operation, after t_bar_destroy has
           finished with it. */
        table->bar[i]->power.ops->free(&table->bar[i]->power);
    }
    orvan_pool_free(table, ORVAN_POOL_TAG);
}

struct t_bar *t_bar_table_get(const struct t_bar_table *table, uint32_t index, const struct orvan_log *log)
{
    /* A missing table is reported like a bad index; with three BARs, 0 to 2 are valid. */
    if (!table || index >= table->count) {
        orvan_log_error(log, "hw-builder: BAR index %u out of range", (unsigned)index);
        return NULL;
    }
    return table->bar[index];
}
