/*
 * The board models the driver knows: one row per model with its PCI IDs,
 * its name in log lines and its hardware builder.
 */
#ifndef ORVAN_MODELS_H
#define ORVAN_MODELS_H

#include "orvan_core.h"
#include "hw_builder.h"

#ifdef __cplusplus
extern "C" {
#endif

struct orvan_model_row {
    enum orvan_board_model model;
    const char *name; /* "avalon", "legacy" */
    uint16_t vendor_id;
    uint16_t device_id;
    hw_builder_create_fn create;
};

/* The row of the PCI IDs, or NULL. */
const struct orvan_model_row *orvan_model_by_ids(uint16_t vendor_id, uint16_t device_id);
/* The row of a model, or NULL (unrecognised). */
const struct orvan_model_row *orvan_model_row(enum orvan_board_model model);

#ifdef __cplusplus
}
#endif

#endif /* ORVAN_MODELS_H */
