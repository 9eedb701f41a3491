/*
 * Entry points of the board driver core: what an OS layer binds its events
 * to. The OS layer owns the device objects, the request queue and the file
 * objects; the core owns everything that decides (naming, the model choice,
 * the power-object walks, handle counting, the request checks, completion
 * status and information).
 *
 * Order of events for one device, as the framework delivers them: add, then
 * prepare(resources), D0 entry, requests and file events, D0 exit,
 * release, cleanup. Requests of one device arrive one at a time and only in
 * D0; file cleanup and close may run beside a request.
 */
#ifndef ORVAN_CORE_H
#define ORVAN_CORE_H

#include "orvan_os.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The driver object's context: devices added so far. Incremented atomically
 * and never decremented, so device numbers are not reused while the driver
 * stays loaded. */
struct orvan_driver {
    t_atomic device_counter;
};

/* Access to a board's device node. The original security descriptor let
 * everyone read and write a board (kept here as the record of it); any
 * local user could then disturb another user's acquisition or damage a
 * board through register writes, resets or flash writes. OS layers make the
 * node readable and writable by its owner and a group instead. */
#define ORVAN_DEVICE_SDDL_RECORD "D:P(A;;GA;;;SY)(A;;GRGWGX;;;BA)(A;;GRGW;;;WD)(A;;GR;;;RC)"
#define ORVAN_DEVICE_NODE_MODE 0660
#define ORVAN_DEVICE_NODE_GROUP "orvan"

/* The device object's context (defined by the core). */
struct orvan_device;

/* Board models. */
enum orvan_board_model {
    ORVAN_MODEL_AVALON = 0,
    ORVAN_MODEL_LEGACY = 1,
    ORVAN_MODEL_UNRECOGNISED = 2
};

/* Completion of a control request: the platform status and the number of
 * bytes reported (the OS layer copies the buffer back only on success). */
struct orvan_completion {
    t_status status;
    uint32_t information;
};

/* Driver entry: the counter starts at 0. */
void orvan_driver_init(struct orvan_driver *driver);

/* Device add: numbers the device, creates the device object's context
 * through the OS layer and initialises it. Succeeds once the device object
 * exists, whether or not the model was recognised; *device_out is the
 * context (NULL on failure). */
t_status orvan_evt_device_add(struct orvan_driver *driver, orvan_os_device *os_device,
                              struct orvan_device **device_out);
/* Cleanup of the device object: destroys what device add created. */
void orvan_evt_device_cleanup(struct orvan_device *device);

t_status orvan_evt_prepare_hardware(struct orvan_device *device, const orvan_os_resource_list *resources);
t_status orvan_evt_release_hardware(struct orvan_device *device, const orvan_os_resource_list *resources);
t_status orvan_evt_d0_entry(struct orvan_device *device);
t_status orvan_evt_d0_exit(struct orvan_device *device);

/* File objects: create counts the handle; cleanup drops the calling
 * process's ownerships; close releases the calling thread's I2C ownership
 * and uncounts the handle. */
t_status orvan_evt_file_create(struct orvan_device *device);
void orvan_evt_file_cleanup(struct orvan_device *device);
void orvan_evt_file_close(struct orvan_device *device);

/* One control request. in and out may be the same buffer (buffered
 * requests); either may be NULL when the caller gave none. */
void orvan_evt_io_device_control(struct orvan_device *device, uint32_t code, const void *in, size_t in_length,
                                 void *out, size_t out_length, struct orvan_completion *completion);
/* Called by an OS layer whose guard caught an exception raised inside the
 * request: logs it and completes the request as failed. */
void orvan_evt_io_exception(struct orvan_device *device, uint32_t code, int32_t exception_code,
                            struct orvan_completion *completion);

/* What an OS layer may ask of a device. */
int32_t orvan_device_number(const struct orvan_device *device);
const char *orvan_device_name(const struct orvan_device *device);
enum orvan_board_model orvan_device_model(const struct orvan_device *device);
/* Nonzero when the device got its node and queue (a recognised model). */
int orvan_device_has_queue(const struct orvan_device *device);

/* The name of a control code ("humbug" for any other value). */
const char *orvan_ioctl_name(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif /* ORVAN_CORE_H */
