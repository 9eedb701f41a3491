/*
 * t_dma: turns one region of a locked user buffer into scatter-gather lists
 * through the OS layer's DMA transaction, piece by piece, and tells when
 * the region is done. One per DMA channel, called under the channel's own
 * lock (it has none of its own). Log prefix "DMA/" and its name.
 *
 * A piece is as much of the remaining region as the transaction accepts:
 * when the OS answers that a piece is too fragmented, the piece is halved
 * (rounded down to 32 bytes) until it fits.
 */
#ifndef T_DMA_H
#define T_DMA_H

#include "orvan_os_dma.h"
#include "t_ringbuf.h"

#ifdef __cplusplus
extern "C" {
#endif

enum t_dma_state {
    T_DMA_IDLE = 0,
    T_DMA_BUSY_XFER = 1,
    T_DMA_BUSY_LINGER = 2
};

/* The maximum transfer lengths and list sizes of the board models. */
#define T_DMA_LEGACY_MAX_LENGTH 0x7FFE00u
#define T_DMA_AVALON_MAX_LENGTH 0x7FFE000u
#define T_DMA_AVALON_MAX_SG_ELEMENTS 0x8000u
/* Pieces are cut to this granularity when backing off. */
#define T_DMA_PIECE_ALIGNMENT 32u

struct t_dma {
    enum t_dma_state state;
    const char *name;
    struct t_mem *mem;                 /* of the transfer under way */
    struct t_ringbuf_region remaining; /* not yet completed */
    struct t_ringbuf_region piece;     /* handed to the transaction now */
    const struct orvan_os_sg_list *sg; /* stored by the program-DMA callback */
    struct orvan_os_dma_part parts[2]; /* the piece's descriptors */
    orvan_os_dma_enabler *enabler;
    orvan_os_dma_transaction *transaction;
    orvan_os_device *device;
    const struct orvan_log *log;
};

/* Sets the device's 32-byte alignment and creates the enabler and the one
 * transaction; a failure is logged and nothing stays created. */
t_status t_dma_init(struct t_dma *dma, const char *name, uint32_t max_length, uint32_t max_sg_elements,
                    orvan_os_device *device, const struct orvan_log *log);
/* Idle only: the first list of the region, or NULL when no piece could be
 * set up (logged; the state stays idle). */
const struct orvan_os_sg_list *t_dma_start(struct t_dma *dma, struct t_mem *mem, const struct t_ringbuf_region *region);
/* Busy-xfer only: the hardware completed the current list. Success with
 * *next set: program it; success with *next NULL: the region is done
 * (busy-linger). A failure is logged; the caller ends the transfer with
 * t_dma_stop. */
t_status t_dma_completed(struct t_dma *dma, const struct orvan_os_sg_list **next);
/* Busy-xfer or busy-linger -> idle. */
void t_dma_stop(struct t_dma *dma);
/* Idle only. */
void t_dma_destroy(struct t_dma *dma);

const char *t_dma_state_name(enum t_dma_state state);

#ifdef __cplusplus
}
#endif

#endif /* T_DMA_H */
