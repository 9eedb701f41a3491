/*
 * The operating-system interface of the bridge filter core.
 *
 * The filter (driver/bridge_filter/core) is a filter in a layered device
 * stack: device objects stacked over the bridge's physical device object,
 * I/O requests (IRPs) that travel down the stack location by location and
 * come back up through completion routines, a remove lock, device
 * interfaces and the bus interface of the bridge's driver. It reaches the
 * system only through what this header declares. The records below (driver,
 * device, IRP, stack location, bus interface) are plain data shared with the
 * OS layer; the functions are the OS layer's. Each OS layer gives
 * "encf_os_types.h" with the event and remove-lock types the core embeds by
 * value, and the copies and fills: the user-space layer in
 * driver/bridge_filter/host, the kernel check in driver/bridge_filter/kbuild.
 *
 * Rules for the core: no libc beyond copies and fills, no floating point,
 * no global mutable state beyond the driver object it is given.
 */
#ifndef ENCF_OS_H
#define ENCF_OS_H

#include "encf_os_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Statuses ------------------------------------------------------------ */

typedef int32_t encf_status;

#define ENCF_STATUS_SUCCESS ((encf_status)0x00000000)
#define ENCF_STATUS_PENDING ((encf_status)0x00000103)
#define ENCF_STATUS_UNSUCCESSFUL ((encf_status)0xC0000001)
#define ENCF_STATUS_INVALID_PARAMETER ((encf_status)0xC000000D)
#define ENCF_STATUS_INVALID_DEVICE_REQUEST ((encf_status)0xC0000010)
#define ENCF_STATUS_MORE_PROCESSING_REQUIRED ((encf_status)0xC0000016)
#define ENCF_STATUS_DELETE_PENDING ((encf_status)0xC0000056)
#define ENCF_STATUS_INSUFFICIENT_RESOURCES ((encf_status)0xC000009A)
#define ENCF_STATUS_IO_TIMEOUT ((encf_status)0xC00000B5)
#define ENCF_STATUS_NOT_SUPPORTED ((encf_status)0xC00000BB)
#define ENCF_STATUS_DEVICE_CONFIGURATION_ERROR ((encf_status)0xC0000182)
#define ENCF_STATUS_DEVICE_REMOVED ((encf_status)0xC00002B6)

#define ENCF_SUCCESS(status) ((encf_status)(status) >= 0)

struct encf_guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

/* ---- Request kinds ------------------------------------------------------- */

#define ENCF_IRP_MJ_CREATE 0x00u
#define ENCF_IRP_MJ_CLOSE 0x02u
#define ENCF_IRP_MJ_READ 0x03u
#define ENCF_IRP_MJ_DEVICE_CONTROL 0x0Eu
#define ENCF_IRP_MJ_POWER 0x16u
#define ENCF_IRP_MJ_PNP 0x1Bu
#define ENCF_IRP_MJ_COUNT 0x1Cu

#define ENCF_IRP_MN_START_DEVICE 0x00u
#define ENCF_IRP_MN_REMOVE_DEVICE 0x02u
#define ENCF_IRP_MN_QUERY_INTERFACE 0x08u
#define ENCF_IRP_MN_DEVICE_USAGE_NOTIFICATION 0x16u

/* Device flags and characteristics. */
#define ENCF_DO_BUFFERED_IO 0x00000004u
#define ENCF_DO_DIRECT_IO 0x00000010u
#define ENCF_DO_DEVICE_INITIALIZING 0x00000080u
#define ENCF_DO_POWER_PAGABLE 0x00002000u
#define ENCF_FILE_REMOVABLE_MEDIA 0x00000001u
#define ENCF_FILE_DEVICE_UNKNOWN 0x00000022u

/* Stack-location control bits. */
#define ENCF_SL_PENDING_RETURNED 0x01u
#define ENCF_SL_INVOKE_ON_CANCEL 0x20u
#define ENCF_SL_INVOKE_ON_SUCCESS 0x40u
#define ENCF_SL_INVOKE_ON_ERROR 0x80u

/* The configuration space as GetBusData/SetBusData name it. */
#define ENCF_PCI_WHICHSPACE_CONFIG 0u

/* ---- Records shared with the OS layer ------------------------------------ */

struct encf_driver;
struct encf_device;
struct encf_irp;
struct encf_mdl; /* the OS layer's description of locked pages */

typedef encf_status (*encf_dispatch_fn)(struct encf_device *device, struct encf_irp *irp);
typedef encf_status (*encf_completion_fn)(struct encf_device *device, struct encf_irp *irp, void *context);
typedef encf_status (*encf_add_device_fn)(struct encf_driver *driver, struct encf_device *physical);
typedef void (*encf_unload_fn)(struct encf_driver *driver);

struct encf_driver {
    encf_dispatch_fn major_function[ENCF_IRP_MJ_COUNT];
    encf_add_device_fn add_device;
    encf_unload_fn unload;
    void *os_context;
};

struct encf_device {
    struct encf_driver *driver;
    void *extension;                     /* zeroed at creation */
    uint32_t device_type;
    uint32_t flags;
    uint32_t characteristics;
    int8_t stack_size;                   /* stack locations a request to it needs */
    struct encf_device *attached_device; /* the device above, if any */
    void *os_context;
};

/* The bus interface a bridge's driver hands out through QUERY_INTERFACE.
 * The query carries ENCF_BUS_INTERFACE_SIZE (the record's size with 32-bit
 * pointers) and version 1; the provider fills the whole record. */
typedef void (*encf_interface_reference_fn)(void *context);
typedef uint32_t (*encf_bus_data_fn)(void *context, uint32_t data_type, void *buffer, uint32_t offset,
                                     uint32_t length);
struct encf_bus_interface {
    uint16_t size;
    uint16_t version;
    void *context;
    encf_interface_reference_fn interface_reference;
    encf_interface_reference_fn interface_dereference;
    void *translate_bus_address;
    void *get_dma_adapter;
    encf_bus_data_fn set_bus_data;
    encf_bus_data_fn get_bus_data;
};
#define ENCF_BUS_INTERFACE_SIZE 32u
#define ENCF_BUS_INTERFACE_VERSION 1u

struct encf_stack_location {
    uint8_t major_function;
    uint8_t minor_function;
    uint8_t flags;
    uint8_t control;
    union {
        struct {
            uint32_t output_buffer_length;
            uint32_t input_buffer_length;
            uint32_t io_control_code;
        } device_io_control;
        struct {
            const struct encf_guid *interface_type;
            uint16_t size;
            uint16_t version;
            struct encf_bus_interface *interface;
            void *interface_specific_data;
        } query_interface;
        struct {
            uint32_t in_path;
            uint32_t type;
        } usage_notification;
        struct {
            uint32_t type;
            uint32_t state;
        } power;
    } parameters;
    struct encf_device *device;
    /* Set by the driver above through encf_irp_set_completion. */
    encf_completion_fn completion_routine;
    void *context;
};

struct encf_io_status {
    encf_status status;
    uintptr_t information;
};

struct encf_irp {
    struct encf_io_status io_status;
    struct encf_mdl *mdl_address; /* the output buffer of a direct request */
    uint8_t pending_returned;
    uint8_t cancel;
    int8_t stack_count;
    int8_t current_location; /* stack_count + 1 before the first call */
    struct encf_stack_location *stack; /* stack_count locations */
    void *os_context;
};

static inline struct encf_stack_location *encf_irp_current_stack(struct encf_irp *irp)
{
    return &irp->stack[irp->current_location - 1];
}

static inline struct encf_stack_location *encf_irp_next_stack(struct encf_irp *irp)
{
    return &irp->stack[irp->current_location - 2];
}

/* The lower driver gets this driver's stack location. */
static inline void encf_irp_skip_current_stack(struct encf_irp *irp)
{
    irp->current_location++;
}

/* The lower driver gets a copy of this driver's stack location, without its
 * completion routine. */
static inline void encf_irp_copy_current_to_next(struct encf_irp *irp)
{
    struct encf_stack_location *own = encf_irp_current_stack(irp);
    struct encf_stack_location *next = encf_irp_next_stack(irp);
    memcpy(next, own, offsetof(struct encf_stack_location, completion_routine));
    next->control = 0;
}

static inline void encf_irp_set_completion(struct encf_irp *irp, encf_completion_fn routine, void *context,
                                           int on_success, int on_error, int on_cancel)
{
    struct encf_stack_location *next = encf_irp_next_stack(irp);
    next->completion_routine = routine;
    next->context = context;
    next->control = 0;
    if (on_success)
        next->control |= ENCF_SL_INVOKE_ON_SUCCESS;
    if (on_error)
        next->control |= ENCF_SL_INVOKE_ON_ERROR;
    if (on_cancel)
        next->control |= ENCF_SL_INVOKE_ON_CANCEL;
}

static inline void encf_irp_mark_pending(struct encf_irp *irp)
{
    encf_irp_current_stack(irp)->control |= ENCF_SL_PENDING_RETURNED;
}

/* ---- Device objects -------------------------------------------------------- */

/* An unnamed device object with a zeroed extension of the given size, flagged
 * DO_DEVICE_INITIALIZING. */
encf_status encf_os_create_device(struct encf_driver *driver, uint32_t extension_size, uint32_t device_type,
                                  uint32_t characteristics, int exclusive, struct encf_device **device);
void encf_os_delete_device(struct encf_device *device);
/* Attaches source on top of target's stack; the device it now sits on, or
 * NULL when the stack cannot take it. */
struct encf_device *encf_os_attach_device_to_device_stack(struct encf_device *source, struct encf_device *target);
/* Detaches whatever sits on target. */
void encf_os_detach_device(struct encf_device *target);

/* ---- Requests ---------------------------------------------------------------- */

/* A request of the given major function to target, with one stack location
 * per device of target's stack; at its completion the status goes to
 * io_status and the event is set, and the OS layer frees it. NULL when no
 * memory is left. */
struct encf_irp *encf_os_build_synchronous_request(uint8_t major_function, struct encf_device *target,
                                                   encf_os_event *event, struct encf_io_status *io_status);
/* Passes the request to the driver of device (the next stack location). */
encf_status encf_os_call_driver(struct encf_device *device, struct encf_irp *irp);
/* Completes the request: the completion routines run from the bottom up. */
void encf_os_complete_request(struct encf_irp *irp);
void encf_os_start_next_power_irp(struct encf_irp *irp);
encf_status encf_os_power_call_driver(struct encf_device *device, struct encf_irp *irp);
/* The system address of the locked pages of a direct request; NULL when they
 * cannot be mapped. */
void *encf_os_map_mdl(struct encf_mdl *mdl);

/* ---- Events and the remove lock ---------------------------------------------------- */

#define ENCF_NOTIFICATION_EVENT 0
#define ENCF_SYNCHRONIZATION_EVENT 1 /* auto-reset: one waiter passes per set */

void encf_os_event_init(encf_os_event *event, int type, int signalled);
void encf_os_event_set(encf_os_event *event);
/* Waits without time-out at passive level. */
void encf_os_event_wait(encf_os_event *event);

void encf_os_remove_lock_init(encf_os_remove_lock *lock);
/* ENCF_STATUS_SUCCESS, or ENCF_STATUS_DELETE_PENDING once removal began. */
encf_status encf_os_remove_lock_acquire(encf_os_remove_lock *lock, const void *tag);
void encf_os_remove_lock_release(encf_os_remove_lock *lock, const void *tag);
/* Marks the lock removed, releases the caller's hold and waits until every
 * other holder has released. */
void encf_os_remove_lock_release_and_wait(encf_os_remove_lock *lock, const void *tag);

/* ---- Device interfaces -------------------------------------------------------- */

/* A counted link name of a registered interface; the OS layer owns the text. */
struct encf_link_name {
    uint16_t length;
    uint16_t maximum_length;
    char *buffer;
};

encf_status encf_os_register_device_interface(struct encf_device *physical, const struct encf_guid *class_guid,
                                              const char *reference, struct encf_link_name *link);
encf_status encf_os_set_device_interface_state(const struct encf_link_name *link, int enable);
void encf_os_free_link_name(struct encf_link_name *link);

/* ---- Time ------------------------------------------------------------------------ */

/* The interrupt time: 100-ns units since an arbitrary start. */
uint64_t encf_os_query_interrupt_time(void);

#ifdef __cplusplus
}
#endif

#endif
