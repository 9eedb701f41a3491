/*
 * Device lifecycle: device add and init, the node and queue, hardware
 * preparation and power, file objects and destroy.
 */
#include "orvan_device.h"

#include "orvan_hwid.h"
#include "orvan_models.h"

static const struct orvan_log orvan_driver_log = {NULL};

void orvan_driver_init(struct orvan_driver *driver)
{
    orvan_log_info(&orvan_driver_log, "driver entry");
    orvan_atomic_set(&driver->device_counter, 0);
}

t_status orvan_evt_device_add(struct orvan_driver *driver, orvan_os_device *os_device,
                              struct orvan_device **device_out)
{
    int32_t number = orvan_atomic_inc_return(&driver->device_counter) - 1;
    char name[64];
    void *context = NULL;
    struct orvan_device_ref *ref;
    t_status status;

    *device_out = NULL;
    if (!orvan_format(name, sizeof name, "\\Device\\orvan%d", (int)number)) {
        orvan_log_error(&orvan_driver_log, "device add: cannot build the device name");
        return ORVAN_STATUS_UNSUCCESSFUL;
    }
    status = orvan_os_device_create(os_device, name, sizeof(struct orvan_device), &context);
    if (!ORVAN_SUCCESS(status)) {
        orvan_log_error(&orvan_driver_log, "WdfDeviceCreate failed with status code 0x%x", (unsigned)status);
        return status;
    }
    ref = (struct orvan_device_ref *)orvan_pool_alloc(sizeof *ref, ORVAN_POOL_TAG);
    if (!ref) {
        /* Without its identity the device cannot log or be destroyed safely. */
        orvan_log_error(&orvan_driver_log, "device add: out of memory (device ref)");
        orvan_os_device_delete(os_device);
        return ORVAN_STATUS_INSUFFICIENT_RESOURCES;
    }
    ref->device = os_device;
    ref->number = number;
    ref->resources = NULL;
    orvan_device_init((struct orvan_device *)context, ref);
    *device_out = (struct orvan_device *)context;
    return ORVAN_STATUS_SUCCESS;
}

/* Undoes a failed create_parts: the builder's objects are freed, so the power
 * list forgets them; the device then stays without parts. */
static void orvan_device_drop_parts(struct orvan_device *device, int32_t listed_before_builder)
{
    hw_builder_delete(device->builder);
    device->builder = NULL;
    power_object_list_truncate(&device->power, listed_before_builder);
    t_owner_list_destroy(&device->owners);
    device->ioctl.bars = NULL;
    device->ioctl.i2c = NULL;
    device->ioctl.sync = NULL;
    device->ioctl.async = NULL;
    device->ioctl.params = NULL;
    device->ioctl.board = NULL;
    device->ioctl.flash = NULL;
}

/* Creates the device's parts; parts_created is set only once everything
 * stands, so a failure leaves nothing for the power walks or destroy. */
static t_status orvan_device_create_parts(struct orvan_device *device, const struct orvan_model_row *row)
{
    struct hw_builder_args args;
    struct hw_builder *builder;
    int32_t listed;
    t_status status;

    status = t_owner_list_init(&device->owners, &device->log);
    if (!ORVAN_SUCCESS(status))
        return status;
    power_object_list_init(&device->power, &device->log);
    orvan_ioctl_context_init(&device->ioctl, device, &device->log);
    status = t_irq_init(&device->irq, device->ref->device, &device->power, &device->log);
    if (!ORVAN_SUCCESS(status)) {
        t_owner_list_destroy(&device->owners);
        return status;
    }
    listed = device->power.count;

    orvan_log_info(&device->log, "instantiating %s", row->name);
    args.irq = &device->irq;
    args.ioctl = &device->ioctl;
    args.owners = &device->owners;
    args.ref = device->ref;
    args.power = &device->power;
    args.log = &device->log;
    builder = row->create(&args);
    if (!builder) {
        orvan_device_drop_parts(device, listed);
        return ORVAN_STATUS_INSUFFICIENT_RESOURCES;
    }
    device->builder = builder;

    device->ioctl.sync = builder->ops->sync_acq(builder);
    device->ioctl.async = builder->ops->async_table(builder);
    device->ioctl.bars = builder->ops->bar_table(builder);
    device->ioctl.i2c = builder->ops->i2c(builder);
    device->ioctl.board = builder->ops->board(builder);
    device->ioctl.flash = builder->ops->flash ? builder->ops->flash(builder) : NULL;
    orvan_param_table_init(&device->params, device->ioctl.sync, &device->log);
    device->ioctl.params = &device->params;
    status = t_os_test_init(&device->os_test, device->ref->device, &device->log);
    if (!ORVAN_SUCCESS(status)) {
        orvan_device_drop_parts(device, listed);
        return status;
    }
    device->ioctl.os_test = &device->os_test;
    device->parts_created = 1;
    return ORVAN_STATUS_SUCCESS;
}

void orvan_device_init(struct orvan_device *device, struct orvan_device_ref *ref)
{
    const struct orvan_model_row *row;

    memset(device, 0, sizeof *device);
    device->ref = ref;
    device->log.ref = ref;
    device->model = ORVAN_MODEL_UNRECOGNISED;
    if (!orvan_format(device->name, sizeof device->name, "orvan%d", (int)ref->number))
        orvan_log_error(&device->log, "device init: device name cut to \"%s\"", device->name);
    orvan_log_info(&device->log, "device init: device name is \"%s\"", device->name);

    device->model = orvan_pci_device_type(&device->log, ref->device);
    row = orvan_model_row(device->model);
    if (!row) {
        orvan_log_error(&device->log, "cannot determine PCI device type");
        return;
    }
    if (!ORVAN_SUCCESS(orvan_device_create_parts(device, row))) {
        /* As for a board of unrecognised model: no node and no queue. */
        orvan_log_error(&device->log, "device init: cannot create the %s parts", row->name);
        return;
    }
    if (!ORVAN_SUCCESS(orvan_queue_create(device)))
        return;
    power_object_list_log(&device->power);
}

t_status orvan_queue_create(struct orvan_device *device)
{
    t_status status = orvan_os_device_create_node(device->ref->device, device->name);

    if (!ORVAN_SUCCESS(status)) {
        orvan_log_error(&device->log, "WdfDeviceCreateSymbolicLink failed with status code 0x%x", (unsigned)status);
        return status;
    }
    status = orvan_os_queue_create(device->ref->device);
    if (!ORVAN_SUCCESS(status)) {
        orvan_log_error(&device->log, "WdfIoQueueCreate failed with status code 0x%x", (unsigned)status);
        return status;
    }
    device->has_queue = 1;
    return ORVAN_STATUS_SUCCESS;
}

void orvan_device_destroy(struct orvan_device *device)
{
    orvan_log_info(&device->log, "device destroy (name %s)", device->name);
    if (device->parts_created) {
        hw_builder_delete(device->builder);
        device->builder = NULL;
        if (device->ioctl.os_test)
            t_os_test_destroy(&device->os_test);
        t_owner_list_destroy(&device->owners);
    }
    orvan_pool_free(device->ref, ORVAN_POOL_TAG);
    device->ref = NULL;
    device->log.ref = NULL;
}

void orvan_evt_device_cleanup(struct orvan_device *device)
{
    orvan_device_destroy(device);
}

/* ---- Hardware preparation and power ---------------------------------------------- */

t_status orvan_evt_prepare_hardware(struct orvan_device *device, const orvan_os_resource_list *resources)
{
    orvan_log_info(&device->log, "prepare hardware");
    if (!device->parts_created)
        return ORVAN_STATUS_SUCCESS;
    if (device->ref->resources) {
        orvan_log_error(&device->log, "prepare hardware: resources already stored");
        return ORVAN_STATUS_UNSUCCESSFUL;
    }
    device->ref->resources = resources;
    return power_object_list_prepare_all(&device->power);
}

t_status orvan_evt_release_hardware(struct orvan_device *device, const orvan_os_resource_list *resources)
{
    orvan_log_info(&device->log, "release hardware");
    if (!device->parts_created)
        return ORVAN_STATUS_SUCCESS;
    if (!device->ref->resources || device->ref->resources != resources) {
        orvan_log_error(&device->log, "release hardware: not the stored resources");
        return ORVAN_STATUS_UNSUCCESSFUL;
    }
    power_object_list_release_all(&device->power);
    device->ref->resources = NULL;
    return ORVAN_STATUS_SUCCESS;
}

t_status orvan_evt_d0_entry(struct orvan_device *device)
{
    if (!device->parts_created)
        return ORVAN_STATUS_SUCCESS;
    return power_object_list_resume_all(&device->power);
}

t_status orvan_evt_d0_exit(struct orvan_device *device)
{
    if (device->parts_created)
        (void)power_object_list_suspend_all(&device->power);
    return ORVAN_STATUS_SUCCESS;
}

/* ---- File objects ------------------------------------------------------------------- */

t_status orvan_evt_file_create(struct orvan_device *device)
{
    if (device->ioctl.board)
        t_board_open(device->ioctl.board);
    return ORVAN_STATUS_SUCCESS;
}

void orvan_evt_file_cleanup(struct orvan_device *device)
{
    if (device->ioctl.board)
        t_board_cleanup_process(device->ioctl.board);
}

void orvan_evt_file_close(struct orvan_device *device)
{
    if (device->ioctl.board)
        t_board_close(device->ioctl.board);
}

/* ---- Queries ---------------------------------------------------------------------------- */

int32_t orvan_device_number(const struct orvan_device *device) { return device->ref ? device->ref->number : -1; }
const char *orvan_device_name(const struct orvan_device *device) { return device->name; }
enum orvan_board_model orvan_device_model(const struct orvan_device *device) { return device->model; }
int orvan_device_has_queue(const struct orvan_device *device) { return device->has_queue; }
struct t_owner_list *orvan_device_owner_list(struct orvan_device *device) { return &device->owners; }
struct power_object_list *orvan_device_power_list(struct orvan_device *device) { return &device->power; }
struct orvan_ioctl_context *orvan_device_ioctl_context(struct orvan_device *device) { return &device->ioctl; }
