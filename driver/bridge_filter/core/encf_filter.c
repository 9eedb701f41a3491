/*
 * The bridge filter's driver object and device lifecycle: driver entry, add
 * device (attach, flags, interface registration, bus interface, IDs), the
 * pass-through, create/close, power and plug-and-play paths, removal.
 */
#include "encf_filter.h"

static const struct encf_guid encf_bridge_interface_guid = ENCF_GUID_DEVINTERFACE_ENC_BRIDGE_INIT;
static const struct encf_guid encf_bus_interface_guid = ENCF_GUID_BUS_INTERFACE_STANDARD_INIT;

#define ENCF_COPIED_FLAGS (ENCF_DO_BUFFERED_IO | ENCF_DO_DIRECT_IO | ENCF_DO_POWER_PAGABLE)

static encf_status encf_complete(struct encf_irp *irp, encf_status status, uintptr_t information)
{
    irp->io_status.status = status;
    irp->io_status.information = information;
    encf_os_complete_request(irp);
    return status;
}

encf_status EncFilterDriverEntry(struct encf_driver *driver, const char *registry_path)
{
    uint32_t major;
    (void)registry_path;
    for (major = 0; major < ENCF_IRP_MJ_COUNT; ++major)
        driver->major_function[major] = EncFilterDispatchPassThrough;
    driver->major_function[ENCF_IRP_MJ_CREATE] = EncFilterDispatchCreateClose;
    driver->major_function[ENCF_IRP_MJ_CLOSE] = EncFilterDispatchCreateClose;
    driver->major_function[ENCF_IRP_MJ_DEVICE_CONTROL] = EncFilterDispatchDeviceControl;
    driver->major_function[ENCF_IRP_MJ_POWER] = EncFilterDispatchPower;
    driver->major_function[ENCF_IRP_MJ_PNP] = EncFilterDispatchPnp;
    driver->unload = EncFilterUnload;
    driver->add_device = EncFilterAddDevice;
    return ENCF_STATUS_SUCCESS;
}

void EncFilterUnload(struct encf_driver *driver)
{
    /* Every device object is gone by now. */
    (void)driver;
}

encf_status EncFilterQueryBusInterface(ENC_FILTER_EXTENSION *extension)
{
    encf_os_event done;
    struct encf_io_status io_status;
    struct encf_irp *irp;
    struct encf_stack_location *next;
    encf_status status;

    encf_os_event_init(&done, ENCF_NOTIFICATION_EVENT, 0);
    io_status.status = ENCF_STATUS_NOT_SUPPORTED;
    io_status.information = 0;
    irp = encf_os_build_synchronous_request(ENCF_IRP_MJ_PNP, extension->lower, &done, &io_status);
    if (!irp)
        return ENCF_STATUS_INSUFFICIENT_RESOURCES;
    /* A bus driver that does not know the query leaves this status. */
    irp->io_status.status = ENCF_STATUS_NOT_SUPPORTED;
    next = encf_irp_next_stack(irp);
    next->major_function = ENCF_IRP_MJ_PNP;
    next->minor_function = ENCF_IRP_MN_QUERY_INTERFACE;
    next->parameters.query_interface.interface_type = &encf_bus_interface_guid;
    next->parameters.query_interface.size = ENCF_BUS_INTERFACE_SIZE;
    next->parameters.query_interface.version = ENCF_BUS_INTERFACE_VERSION;
    next->parameters.query_interface.interface = &extension->bus;
    next->parameters.query_interface.interface_specific_data = NULL;
    status = encf_os_call_driver(extension->lower, irp);
    if (status == ENCF_STATUS_PENDING) {
        encf_os_event_wait(&done);
        status = io_status.status;
    }
    return status;
}

encf_status EncFilterAddDevice(struct encf_driver *driver, struct encf_device *physical)
{
    struct encf_device *device = NULL;
    ENC_FILTER_EXTENSION *extension;
    encf_status status;

    status = encf_os_create_device(driver, (uint32_t)sizeof(ENC_FILTER_EXTENSION), ENCF_FILE_DEVICE_UNKNOWN, 0, 0,
                                   &device);
    if (!ENCF_SUCCESS(status))
        return status;
    extension = (ENC_FILTER_EXTENSION *)device->extension;
    encf_os_remove_lock_init(&extension->remove_lock);
    encf_os_event_init(&extension->request_gate, ENCF_SYNCHRONIZATION_EVENT, 1);
    extension->self = device;
    extension->physical = physical;
    extension->access_mode = ENCF_ACCESS_MODE_DEFAULT;

    extension->lower = encf_os_attach_device_to_device_stack(device, physical);
    if (!extension->lower) {
        encf_os_delete_device(device);
        return ENCF_STATUS_DEVICE_REMOVED;
    }
    device->flags |= extension->lower->flags & ENCF_COPIED_FLAGS;
    device->flags &= ~ENCF_DO_DEVICE_INITIALIZING;

    /* The interface stays disabled until the bridge starts; without it the
     * bridge is only not found by user mode. */
    (void)encf_os_register_device_interface(physical, &encf_bridge_interface_guid, NULL, &extension->link_name);

    /* Without a bus interface the record holds no routine, and every request
     * that needs one answers STATUS_DEVICE_CONFIGURATION_ERROR. */
    if (ENCF_SUCCESS(EncFilterQueryBusInterface(extension)))
        extension->bus_referenced = 1;
    else
        memset(&extension->bus, 0, sizeof extension->bus);

    if (extension->bus.get_bus_data) {
        uint32_t ids = 0;
        if (extension->bus.get_bus_data(extension->bus.context, ENCF_PCI_WHICHSPACE_CONFIG, &ids, ENCF_CONFIG_IDS,
                                        4) == 4) {
            extension->vendor_id = (uint16_t)(ids & 0xFFFFu);
            extension->device_id = (uint16_t)(ids >> 16);
        }
    }
    extension->first_writable =
        extension->device_id == ENCF_BRIDGE_E112 ? ENCF_FIRST_WRITABLE_E112 : ENCF_FIRST_WRITABLE_E110;
    return ENCF_STATUS_SUCCESS;
}

encf_status EncFilterDispatchPassThrough(struct encf_device *device, struct encf_irp *irp)
{
    ENC_FILTER_EXTENSION *extension = (ENC_FILTER_EXTENSION *)device->extension;
    encf_status status = encf_os_remove_lock_acquire(&extension->remove_lock, irp);
    if (!ENCF_SUCCESS(status))
        return encf_complete(irp, status, 0);
    encf_irp_skip_current_stack(irp);
    status = encf_os_call_driver(extension->lower, irp);
    encf_os_remove_lock_release(&extension->remove_lock, irp);
    return status;
}

encf_status EncFilterDispatchCreateClose(struct encf_device *device, struct encf_irp *irp)
{
    (void)device;
    return encf_complete(irp, ENCF_STATUS_SUCCESS, 0);
}

encf_status EncFilterDispatchPower(struct encf_device *device, struct encf_irp *irp)
{
    ENC_FILTER_EXTENSION *extension = (ENC_FILTER_EXTENSION *)device->extension;
    encf_status status;
    encf_os_start_next_power_irp(irp);
    status = encf_os_remove_lock_acquire(&extension->remove_lock, irp);
    if (!ENCF_SUCCESS(status))
        return encf_complete(irp, status, 0);
    encf_irp_skip_current_stack(irp);
    status = encf_os_power_call_driver(extension->lower, irp);
    encf_os_remove_lock_release(&extension->remove_lock, irp);
    return status;
}

static encf_status EncFilterStartCompletion(struct encf_device *device, struct encf_irp *irp, void *context)
{
    ENC_FILTER_EXTENSION *extension = (ENC_FILTER_EXTENSION *)context;
    if (irp->pending_returned)
        encf_irp_mark_pending(irp);
    if (extension->lower->characteristics & ENCF_FILE_REMOVABLE_MEDIA)
        device->characteristics |= ENCF_FILE_REMOVABLE_MEDIA;
    encf_os_remove_lock_release(&extension->remove_lock, irp);
    return ENCF_STATUS_SUCCESS;
}

static encf_status EncFilterUsageCompletion(struct encf_device *device, struct encf_irp *irp, void *context)
{
    ENC_FILTER_EXTENSION *extension = (ENC_FILTER_EXTENSION *)context;
    if (irp->pending_returned)
        encf_irp_mark_pending(irp);
    if (!(extension->lower->flags & ENCF_DO_POWER_PAGABLE))
        device->flags &= ~ENCF_DO_POWER_PAGABLE;
    encf_os_remove_lock_release(&extension->remove_lock, irp);
    return ENCF_STATUS_SUCCESS;
}

encf_status EncFilterDispatchPnp(struct encf_device *device, struct encf_irp *irp)
{
    ENC_FILTER_EXTENSION *extension = (ENC_FILTER_EXTENSION *)device->extension;
    struct encf_stack_location *stack = encf_irp_current_stack(irp);
    encf_status status = encf_os_remove_lock_acquire(&extension->remove_lock, irp);
    if (!ENCF_SUCCESS(status))
        return encf_complete(irp, status, 0);

    switch (stack->minor_function) {
    case ENCF_IRP_MN_START_DEVICE:
        encf_irp_copy_current_to_next(irp);
        encf_irp_set_completion(irp, EncFilterStartCompletion, extension, 1, 1, 1);
        (void)encf_os_set_device_interface_state(&extension->link_name, 1);
        return encf_os_call_driver(extension->lower, irp);

    case ENCF_IRP_MN_REMOVE_DEVICE:
        encf_irp_skip_current_stack(irp);
        status = encf_os_call_driver(extension->lower, irp);
        encf_os_remove_lock_release_and_wait(&extension->remove_lock, irp);
        (void)encf_os_set_device_interface_state(&extension->link_name, 0);
        EncFilterRemoveDevice(device);
        return status;

    case ENCF_IRP_MN_DEVICE_USAGE_NOTIFICATION:
        if (!device->attached_device || (device->attached_device->flags & ENCF_DO_POWER_PAGABLE))
            device->flags |= ENCF_DO_POWER_PAGABLE;
        encf_irp_copy_current_to_next(irp);
        encf_irp_set_completion(irp, EncFilterUsageCompletion, extension, 1, 1, 1);
        return encf_os_call_driver(extension->lower, irp);

    default:
        encf_irp_skip_current_stack(irp);
        status = encf_os_call_driver(extension->lower, irp);
        encf_os_remove_lock_release(&extension->remove_lock, irp);
        return status;
    }
}

void EncFilterRemoveDevice(struct encf_device *device)
{
    ENC_FILTER_EXTENSION *extension = (ENC_FILTER_EXTENSION *)device->extension;
    /* The bus interface was referenced when it was handed out. */
    if (extension->bus_referenced && extension->bus.interface_dereference)
        extension->bus.interface_dereference(extension->bus.context);
    extension->bus_referenced = 0;
    encf_os_free_link_name(&extension->link_name);
    if (extension->lower)
        encf_os_detach_device(extension->lower);
    encf_os_delete_device(device);
}
