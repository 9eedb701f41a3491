/*
 * The legacy model's hardware builder: two BARs, the board object with
 * leg_post_reset, the I2C part over BAR 1 and the flash placeholder (legacy
 * boards have no flash access). The DMA, interrupt, acquisition and serial
 * parts join here as they are built.
 */
#include "hw_builder_parts.h"

/* After a reset the legacy board stops and resets both DMA engines; until
 * they exist there is nothing to stop. */
static t_status leg_post_reset_prepare(struct power_object *object)
{
    (void)object;
    return ORVAN_STATUS_SUCCESS;
}

static void leg_post_reset_free(struct power_object *object)
{
    (void)object; /* embedded in the builder */
}

static const struct power_object_ops leg_post_reset_ops = {
    leg_post_reset_free, NULL, leg_post_reset_prepare, NULL, NULL, NULL,
};

static const struct hw_builder_model leg_model = {"legacy", 2u, "leg_post_reset", &leg_post_reset_ops};

struct hw_builder *leg_hw_builder_create(const struct hw_builder_args *args)
{
    return hw_builder_parts_create(&leg_model, args);
}
