/* The board models the driver knows. */
#include "orvan_models.h"

/* Holds the constant table of known boards and finds a row by PCI IDs or by model; callers get a
   pointer into the table, which they must not free. */
static const struct orvan_model_row orvan_models[] = {
    {ORVAN_MODEL_AVALON, "avalon", 0x1172u, 0x0DE4u, av_hw_builder_create},
    {ORVAN_MODEL_LEGACY, "legacy", 0x1172u, 0x0006u, leg_hw_builder_create},
};

#define ORVAN_MODEL_COUNT (sizeof orvan_models / sizeof orvan_models[0])

const struct orvan_model_row *orvan_model_by_ids(uint16_t vendor_id, uint16_t device_id)
{
    uint32_t i;

    /* Both IDs have to match, since the two rows share one vendor ID. */
    for (i = 0; i < ORVAN_MODEL_COUNT; i++)
        if (orvan_models[i].vendor_id == vendor_id && orvan_models[i].device_id == device_id)
            return &orvan_models[i];
    return NULL;
}

const struct orvan_model_row *orvan_model_row(enum orvan_board_model model)
{
    uint32_t i;

    for (i = 0; i < ORVAN_MODEL_COUNT; i++)
        if (orvan_models[i].model == model)
            return &orvan_models[i];
    return NULL;
}
