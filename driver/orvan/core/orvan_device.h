/*
 * The device object's context and its identity record.
 */
#ifndef ORVAN_DEVICE_H
#define ORVAN_DEVICE_H

#include "orvan_core.h"
#include "orvan_ioctl_dispatch.h"
#include "t_os_test.h"
#include "t_sync_acq.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The device's identity: the framework device, its number and, between
 * hardware preparation and release, its translated resources. Every log
 * line of the device carries the number. */
struct orvan_device_ref {
    orvan_os_device *device;
    int32_t number;
    const orvan_os_resource_list *resources;
};

#define ORVAN_DEVICE_NAME_SIZE 16

/* The device object's context, fields in this order; later parts add
 * theirs at the end. */
struct orvan_device {
    struct orvan_device_ref *ref;
    char name[ORVAN_DEVICE_NAME_SIZE];
    struct t_owner_list owners;
    struct power_object_list power;
    struct orvan_log log;
    struct t_irq irq;
    struct hw_builder *builder;
    struct t_os_test os_test;
    struct orvan_ioctl_context ioctl;
    /* what device init reached, for the device's destroy */
    enum orvan_board_model model;
    int parts_created;
    int has_queue;
    /* the public parameter table (over the builder's synchronous object) */
    struct orvan_param_table params;
};

/* Device init: the context of a device whose object exists. */
void orvan_device_init(struct orvan_device *device, struct orvan_device_ref *ref);
/* The node and the queue. */
t_status orvan_queue_create(struct orvan_device *device);
void orvan_device_destroy(struct orvan_device *device);

/* For tests and the OS layer's diagnostics. */
struct t_owner_list *orvan_device_owner_list(struct orvan_device *device);
struct power_object_list *orvan_device_power_list(struct orvan_device *device);
struct orvan_ioctl_context *orvan_device_ioctl_context(struct orvan_device *device);

#ifdef __cplusplus
}
#endif

#endif /* ORVAN_DEVICE_H */
