/*
 * The avalon model's hardware builder: four BARs, the board object with
 * av_post_reset, the I2C part over BAR 1 and, until the avalon flash exists,
 * the flash placeholder. The DMA, interrupt, acquisition and serial parts
 * join here as they are built.
 */
#include "hw_builder_parts.h"

/* After a reset the avalon board needs nothing. */
static t_status av_post_reset_prepare(struct power_object *object)
{
    (void)object;
    return ORVAN_STATUS_SUCCESS;
}

static void av_post_reset_free(struct power_object *object)
{
    (void)object; /* embedded in the builder */
}

static const struct power_object_ops av_post_reset_ops = {
    av_post_reset_free, NULL, av_post_reset_prepare, NULL, NULL, NULL,
};

static const struct hw_builder_model av_model = {"avalon", 4u, "av_post_reset", &av_post_reset_ops};

struct hw_builder *av_hw_builder_create(const struct hw_builder_args *args)
{
    return hw_builder_parts_create(&av_model, args);
}
