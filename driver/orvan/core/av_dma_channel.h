/*
 * av_dma_channel: one data stream of an avalon board ("sync", "async#0",
 * "async#1") behind the dma_channel interface. The board writes packets
 * into its FIFO window; a session starts the FIFO with the packet size and
 * threshold and keeps the ring of the window (start, end rounded down to the
 * packet size, and the read pointer R up to which chains have been built); a
 * transfer builds a descriptor chain from R for each scatter-gather list and
 * runs the SGDMA core. The core's completion and the channel's overflow bit
 * of the parallel port arrive from the interrupt work item.
 *
 * States idle, session-idle, session-dma-in-progress under the channel's
 * spin lock; the ring has a spin lock of its own, so the available-bytes
 * query may run while a completion holds the channel lock.
 */
#ifndef AV_DMA_CHANNEL_H
#define AV_DMA_CHANNEL_H

#include "av_fifo.h"
#include "av_pio.h"
#include "av_sgdma.h"
#include "dma_channel.h"
#include "t_dma.h"

#ifdef __cplusplus
extern "C" {
#endif

enum av_dma_state {
    AV_DMA_IDLE = 0,
    AV_DMA_SESSION_IDLE = 1,
    AV_DMA_IN_PROGRESS = 2
};

#define AV_DMA_NO_OVERFLOW_BIT (-1)
#define AV_DMA_THRESHOLD_MAX 0xFFFFFFu

struct av_board_ring {
    t_spinlock lock;
    uint32_t start;
    uint32_t end;
    uint32_t packet;
    uint32_t read;
    /* Repeats of the same unreasonable write pointer (logged every 100th). */
    uint32_t bad_write;
    uint32_t bad_repeats;
};

struct av_dma_channel {
    struct dma_channel channel; /* first */
    struct av_sgdma_user sgdma_user;
    struct av_pio_user pio_user;
    char name[AV_NAME_SIZE];
    const struct orvan_log *log;
    uint32_t session_id;
    enum av_dma_state state;
    t_spinlock lock;
    struct av_sgdma *sgdma;
    struct av_pio *pio;
    int32_t overflow_bit;
    struct av_fifo *fifo;
    struct av_board_ring ring;
    struct av_sgdma_desc_list descs;
    struct t_dma dma;
};

/* Named "dma-channel(<stream>)"; creates the DMA transaction and the
 * terminator descriptor (failures logged, nothing stays created). */
t_status av_dma_channel_init(struct av_dma_channel *ch, const char *stream, struct av_sgdma *sgdma, struct av_pio *pio,
                             int32_t overflow_bit, struct av_fifo *fifo, orvan_os_device *device,
                             const struct orvan_log *log);
/* Must be idle. */
void av_dma_channel_destroy(struct av_dma_channel *ch);
const char *av_dma_state_name(enum av_dma_state state);

#ifdef __cplusplus
}
#endif

#endif /* AV_DMA_CHANNEL_H */
