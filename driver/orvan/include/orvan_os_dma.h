/*
 * DMA services of the OS interface: the alignment requirement of a device,
 * DMA enablers, DMA transactions over parts of a locked user buffer, and
 * common buffers.
 *
 * An enabler describes what the board's DMA engines can do: 32-bit bus
 * addresses, scatter-gather lists, a maximum transfer length and a maximum
 * number of list elements. A transaction is initialised over the one or two
 * parts of a piece of a locked user buffer (t_os_usermem), executed, told
 * when the hardware has completed, and released; it is reused for every
 * transfer. Execute and completed hand each scatter-gather list to the
 * program-DMA callback before they return, so the core never waits for a
 * list.
 *
 * The answers carry the framework's meanings:
 * - initialize: ORVAN_STATUS_SUCCESS, or ORVAN_STATUS_WDF_TOO_FRAGMENTED when
 *   the piece needs more list elements than the enabler allows (the caller
 *   backs off to a smaller piece);
 * - completed: ORVAN_STATUS_SUCCESS when the whole piece is done, or
 *   ORVAN_STATUS_MORE_PROCESSING_REQUIRED when the transfer was split and the
 *   next list has been handed to the callback.
 *
 * The user-space OS layer answers these through a simulated 32-bit IOMMU
 * (every page gets its own bus address, pages deliberately not contiguous);
 * a kernel OS layer builds the lists from the pinned pages with dma_map_sg
 * under a 32-bit mask, cut to the enabler's limits, with the same answers.
 */
#ifndef ORVAN_OS_DMA_H
#define ORVAN_OS_DMA_H

#include "orvan_os.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVAN_STATUS_MORE_PROCESSING_REQUIRED ((t_status)0xC0000016)
#define ORVAN_STATUS_WDF_TOO_FRAGMENTED ((t_status)0xC020002D)

/* Sets the device's DMA alignment requirement (a mask: 31 = 32 bytes). */
void orvan_os_dma_set_alignment(orvan_os_device *device, uint32_t alignment_mask);

typedef struct orvan_os_dma_enabler orvan_os_dma_enabler;
typedef struct orvan_os_dma_transaction orvan_os_dma_transaction;
typedef struct orvan_os_common_buffer orvan_os_common_buffer;

/* Creates a scatter-gather enabler with 32-bit addressing. */
t_status orvan_os_dma_enabler_create(orvan_os_device *device, uint32_t max_length, uint32_t max_sg_elements,
                                     orvan_os_dma_enabler **enabler);
void orvan_os_dma_enabler_delete(orvan_os_dma_enabler *enabler);

/* One element of a scatter-gather list: a bus address and a length. */
struct orvan_os_sg_element {
    uint64_t address;
    uint32_t length;
};

/* A list handed to the program-DMA callback; it stays valid until the
 * transaction's next completed or release. */
struct orvan_os_sg_list {
    uint32_t count;
    const struct orvan_os_sg_element *elements;
};

/* One part of a piece: a range of a locked user buffer. */
struct orvan_os_dma_part {
    const t_os_usermem *mem;
    uint32_t offset;
    uint32_t length;
};

/* Programs the hardware for a list; answers nonzero when it took it. */
typedef int (*orvan_os_program_dma_fn)(void *context, const struct orvan_os_sg_list *list);

t_status orvan_os_dma_transaction_create(orvan_os_dma_enabler *enabler, orvan_os_dma_transaction **transaction);
void orvan_os_dma_transaction_delete(orvan_os_dma_transaction *transaction);
/* Initialises the transaction over count (1 or 2) parts, read from the
 * device into memory, with the program-DMA callback. */
t_status orvan_os_dma_transaction_initialize(orvan_os_dma_transaction *transaction,
                                             const struct orvan_os_dma_part *parts, uint32_t count,
                                             orvan_os_program_dma_fn program, void *context);
/* Hands the first list to the callback. */
t_status orvan_os_dma_transaction_execute(orvan_os_dma_transaction *transaction);
/* The hardware completed the current list: the next one goes to the
 * callback (more processing required) or the piece is done (success). */
t_status orvan_os_dma_transaction_completed(orvan_os_dma_transaction *transaction);
/* Ends the transaction (the mapping goes); it can be initialised again. */
void orvan_os_dma_transaction_release(orvan_os_dma_transaction *transaction);

/* A buffer the device and the driver share: its driver-side address and its
 * bus address (contiguous, below 4 GiB). */
t_status orvan_os_common_buffer_create(orvan_os_dma_enabler *enabler, uint32_t size,
                                       orvan_os_common_buffer **buffer, void **virtual_address,
                                       uint64_t *bus_address);
void orvan_os_common_buffer_delete(orvan_os_common_buffer *buffer);

#ifdef __cplusplus
}
#endif

#endif /* ORVAN_OS_DMA_H */
