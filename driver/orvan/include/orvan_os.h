/*
 * The operating-system interface of the board driver core.
 *
 * The core (driver/orvan/core) reaches the system only through what this
 * header declares. Each OS layer implements these functions and provides
 * its own "orvan_os_types.h" with the types the core embeds by value (locks,
 * events, the handles of timers, work items and the interrupt). Today the
 * user-space OS layer (driver/orvan/host) does; a Linux kernel module can
 * later do the same over spinlock_t, struct mutex, wait queues, timer_list
 * and work_struct.
 *
 * Rules for the core: no libc beyond copies and fills (orvan_os_types.h
 * brings them), no floating point, no exceptions, no global mutable state
 * beyond the device counter of the driver context and what the driver's own
 * objects name.
 *
 * Platform statuses follow the usual kernel convention of the driver's
 * origin: 0 success, a negative value a failure; STATUS_ALERTED is a
 * positive, non-failing value that tells an interrupted wait.
 */
#ifndef ORVAN_OS_H
#define ORVAN_OS_H

#include "orvan_os_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Platform statuses ------------------------------------------------ */

typedef int32_t t_status;

#define ORVAN_STATUS_SUCCESS ((t_status)0x00000000)
#define ORVAN_STATUS_ALERTED ((t_status)0x00000101)
#define ORVAN_STATUS_BUFFER_OVERFLOW ((t_status)0x80000005)
#define ORVAN_STATUS_UNSUCCESSFUL ((t_status)0xC0000001)
#define ORVAN_STATUS_NOT_IMPLEMENTED ((t_status)0xC0000002)
#define ORVAN_STATUS_INVALID_PARAMETER ((t_status)0xC000000D)
#define ORVAN_STATUS_BUFFER_TOO_SMALL ((t_status)0xC0000023)
#define ORVAN_STATUS_INSUFFICIENT_RESOURCES ((t_status)0xC000009A)
#define ORVAN_STATUS_DEVICE_CONFIGURATION_ERROR ((t_status)0xC0000182)

#define ORVAN_SUCCESS(status) ((t_status)(status) >= 0)

/* ---- Trace sink --------------------------------------------------------- */

/* Trace flags: one bit per level. */
#define ORVAN_TRACE_INFO 1u
#define ORVAN_TRACE_WARNING 2u
#define ORVAN_TRACE_ERROR 4u

/* The flags currently switched on. */
uint32_t orvan_os_trace_flags(void);
/* Emits one trace message: the level's flag, the device number (-1 for the
 * driver itself) and the text (at most 127 characters, terminated). */
void orvan_os_trace(uint32_t level, int32_t device_number, const char *text);

/* Formats like vsnprintf into buffer (size > 0): at most size - 1 characters,
 * always terminated. Returns the length the whole text needs, or a negative
 * value when the format or its arguments are invalid. */
int orvan_os_vformat(char *buffer, size_t size, const char *format, va_list args);

/* ---- Pool memory -------------------------------------------------------- */

/* The driver's four-character pool tag "VANT". */
#define ORVAN_POOL_TAG \
    (((uint32_t)'V' << 24) | ((uint32_t)'A' << 16) | ((uint32_t)'N' << 8) | (uint32_t)'T')

/* Non-paged memory, not cleared; NULL when none is left. */
void *orvan_pool_alloc(size_t size, uint32_t tag);
void orvan_pool_free(void *memory, uint32_t tag);

/* ---- Identity of the caller --------------------------------------------- */

/* Opaque identities: compared by address, printed with %p. */
typedef const struct orvan_os_thread *t_thread_ref;
typedef const struct orvan_os_process *t_process_ref;

t_thread_ref orvan_current_thread(void);
t_process_ref orvan_current_process(void);
/* Asks to terminate a thread that holds a resource too long. Returns a
 * platform status; an OS layer that cannot do it answers a failure. */
t_status orvan_kill_thread(t_thread_ref thread);

/* ---- Time ----------------------------------------------------------------- */

/* Busy wait (no sleep) for the given microseconds. */
void orvan_udelay(uint32_t microseconds);

/* ---- Atomics (static inline in orvan_os_types.h) ---------------------------
 *   int32_t orvan_atomic_inc_return(t_atomic *a);
 *   int32_t orvan_atomic_dec_return(t_atomic *a);
 *   int32_t orvan_atomic_read(const t_atomic *a);
 *   void orvan_atomic_set(t_atomic *a, int32_t value);
 */

/* ---- Spin locks and mutexes ----------------------------------------------- */

/* A spin lock raises to dispatch level: its holder must not wait, take a
 * mutex or allocate paged memory. The level before the acquire is kept in
 * the lock. */
void t_os_spinlock_init(t_os_spinlock *lock);
void t_os_spinlock_acquire(t_os_spinlock *lock);
void t_os_spinlock_release(t_os_spinlock *lock);

/* A sleeping lock for passive level. order_class ranks the lock in the
 * driver's lock order (ORVAN_LOCK_ORDER_*; 0 = not ranked): an OS layer that
 * checks lock rules refuses to take a ranked lock while one of a higher or
 * equal rank is held. */
t_status t_os_mutex_init(t_os_mutex *mutex, uint32_t order_class);
void t_os_mutex_acquire(t_os_mutex *mutex);
void t_os_mutex_release(t_os_mutex *mutex);
void t_os_mutex_destroy(t_os_mutex *mutex);

/* Lock order of the driver core, outermost first. */
#define ORVAN_LOCK_ORDER_NONE 0u
#define ORVAN_LOCK_ORDER_OWNER_LIST 1u
#define ORVAN_LOCK_ORDER_ACQUISITION 2u
#define ORVAN_LOCK_ORDER_SESSION 3u
#define ORVAN_LOCK_ORDER_STRATEGY 4u
#define ORVAN_LOCK_ORDER_RING 5u /* the ring's spin lock */

/* A spin lock ranked in the lock order (0 = not ranked). */
void t_os_spinlock_set_order(t_os_spinlock *lock, uint32_t order_class);

/* ---- Events --------------------------------------------------------------- */

/* An auto-reset synchronisation event, created not signalled. */
void t_os_event_init(t_os_event *event);
void t_os_event_set(t_os_event *event);
/* Alertable wait without time-out at passive level, with no lock held:
 * ORVAN_STATUS_SUCCESS when signalled (the event is reset), ORVAN_STATUS_ALERTED
 * when the caller's request was alerted, a failure otherwise. */
t_status t_os_event_wait(t_os_event *event);
void t_os_event_destroy(t_os_event *event);

/* ---- Framework device ----------------------------------------------------- */

/* The OS layer's device object, as handed to the core's entry points. */
typedef struct orvan_os_device orvan_os_device;

/* Device properties the core queries. */
enum orvan_os_device_property {
    ORVAN_DEVICE_PROPERTY_HARDWARE_ID = 1, /* UTF-16LE multi-string */
    ORVAN_DEVICE_PROPERTY_BUS_NUMBER = 2,  /* 32-bit value */
    ORVAN_DEVICE_PROPERTY_ADDRESS = 3      /* 32-bit value: device << 16 | function */
};
/* Copies the property into buffer; *length gets its size in bytes.
 * ORVAN_STATUS_BUFFER_TOO_SMALL when it does not fit. */
t_status orvan_os_device_query_property(orvan_os_device *device, enum orvan_os_device_property property,
                                        void *buffer, uint32_t size, uint32_t *length);

/* Creates the device's context of context_size bytes, zero-filled, owned by
 * the device object (it goes when the device object goes). */
t_status orvan_os_device_create(orvan_os_device *device, const char *name, size_t context_size,
                                void **context);
/* Deletes the device object early (device add that cannot complete). */
void orvan_os_device_delete(orvan_os_device *device);

/* Creates the device node user mode opens ("orvan%d") and the device's one
 * sequential, power-managed request queue. Access to the node: read and
 * write for its owner and group only. */
t_status orvan_os_device_create_node(orvan_os_device *device, const char *name);
t_status orvan_os_queue_create(orvan_os_device *device);

/* ---- Waiting requests: the device's manual queue ---------------------------
 * A request whose handler must wait for what another request provides (the
 * I2C bus, a data block, an event) does not hold the sequential queue while
 * it waits: it is forwarded to the device's manual queue, and the sequential
 * queue goes on dispatching the device's other requests, the one that ends
 * the wait included. When the wait ends (its condition holds, the request
 * was cancelled, or its handle is closing: the framework then alerts the
 * requests of that handle waiting there), the handler takes the request
 * back and goes on from where it waited; handlers still run one at a time.
 * Both calls do nothing on a thread that serves no request. */

/* Forwards the request the calling thread serves to its device's manual
 * queue. No lock may be held. */
void orvan_os_request_forward_to_manual_queue(void);
/* Takes that request back from the manual queue: returns once it has the
 * sequential queue's turn again (after the requests dispatched meanwhile). */
void orvan_os_request_retrieve_from_manual_queue(void);

/* ---- Translated resources and register access ------------------------------ */

enum orvan_os_resource_type {
    ORVAN_RESOURCE_PORT = 1,
    ORVAN_RESOURCE_INTERRUPT = 2,
    ORVAN_RESOURCE_MEMORY = 3
};

struct orvan_os_resource {
    uint32_t type;  /* enum orvan_os_resource_type */
    uint64_t start; /* bus address of a range */
    uint32_t length;
};

typedef struct orvan_os_resource_list orvan_os_resource_list;

uint32_t orvan_os_resource_count(const orvan_os_resource_list *list);
/* 0 when descriptor index cannot be fetched. */
int orvan_os_resource_get(const orvan_os_resource_list *list, uint32_t index, struct orvan_os_resource *out);

/* Maps a memory range non-cached; NULL when it cannot be mapped. */
typedef struct orvan_os_iomap orvan_os_iomap;
orvan_os_iomap *orvan_os_iomap_map(orvan_os_device *device, uint64_t start, uint32_t length);
void orvan_os_iomap_unmap(orvan_os_iomap *map);

/* One non-cached 32-bit access at a byte offset of a mapped range, and byte
 * copies. The callers check bounds and alignment. */
uint32_t orvan_os_ioread32(orvan_os_iomap *map, uint32_t offset);
void orvan_os_iowrite32(orvan_os_iomap *map, uint32_t offset, uint32_t value);
void orvan_os_ioread_bytes(orvan_os_iomap *map, uint32_t offset, void *buffer, uint32_t length);
void orvan_os_iowrite_bytes(orvan_os_iomap *map, uint32_t offset, const void *buffer, uint32_t length);

/* ---- Timers ------------------------------------------------------------------- */

/* A one-shot timer of the device; its expiry runs at dispatch level. The
 * timer object goes with the device. */
typedef void (*t_os_timer_fn)(void *context);
t_status t_os_timer_create(t_os_timer *timer, orvan_os_device *device, t_os_timer_fn expired, void *context);
/* Arms the timer to expire once after the given milliseconds. Returns 0 when
 * the timer was already armed (it is then re-armed). */
int t_os_timer_start(t_os_timer *timer, uint32_t milliseconds);
/* Disarms the timer; with wait set, also waits for an expiry that runs.
 * Returns 1 when an armed expiry was taken away. */
int t_os_timer_stop(t_os_timer *timer, int wait);

/* ---- Work items ------------------------------------------------------------- */

/* A work item of the device: runs at passive level on the device's serial
 * worker. Enqueueing an item that is already queued does nothing. */
typedef void (*t_os_work_fn)(void *context);
t_status t_os_work_create(t_os_work *work, orvan_os_device *device, t_os_work_fn run, void *context);
void t_os_work_enqueue(t_os_work *work);
void t_os_work_delete(t_os_work *work);

/* ---- Interrupt ---------------------------------------------------------------- */

/* The device's interrupt: isr runs at device level under the interrupt lock
 * and answers nonzero when the interrupt was the device's; dpc runs at
 * dispatch level after a queue_dpc from the ISR. */
typedef int (*t_os_isr_fn)(void *context);
typedef void (*t_os_dpc_fn)(void *context);
t_status t_os_irq_create(t_os_irq *irq, orvan_os_device *device, t_os_isr_fn isr, t_os_dpc_fn dpc, void *context);
void t_os_irq_queue_dpc(t_os_irq *irq);
/* The interrupt lock, for code that shares state with the ISR. */
void t_os_irq_lock(t_os_irq *irq);
void t_os_irq_unlock(t_os_irq *irq);

/* ---- User memory --------------------------------------------------------------- */

/* A range of the calling process's memory, locked for the driver. */
/* Locks size bytes at the user address; an api_status (512 on success). */
uint32_t t_os_usermem_lock(t_os_usermem *mem, uintptr_t user_address, uint32_t size);
void t_os_usermem_unlock(t_os_usermem *mem);
uint32_t t_os_usermem_size(const t_os_usermem *mem);
/* Copies between the locked range and a kernel buffer; 0 when the range
 * does not hold offset + length. */
int t_os_usermem_copy_to(t_os_usermem *mem, uint32_t offset, const void *source, uint32_t length);
int t_os_usermem_copy_from(t_os_usermem *mem, uint32_t offset, void *destination, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif /* ORVAN_OS_H */
