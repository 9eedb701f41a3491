/*
 * The interfaces between stream strategies and the board models' DMA
 * channels.
 *
 * dma_channel (implemented by each board model's channel): the hardware
 * side of one data stream. Its consumer is a dma_channel_user (a stream
 * strategy), stored in the channel just before start_session; every
 * notification carries the session identifier given at start_session, and a
 * consumer ignores notifications of another session. Notifications are made
 * after the channel has released its own lock, at passive level.
 */
#ifndef DMA_CHANNEL_H
#define DMA_CHANNEL_H

#include "t_ringbuf.h"

#ifdef __cplusplus
extern "C" {
#endif

struct dma_channel_user;
/* Slots: free, (empty), dma_completed, buffer_overflow. */
struct dma_channel_user_ops {
    void (*free)(struct dma_channel_user *user);
    void (*destroy)(struct dma_channel_user *user);
    /* The transfer started by start_dma has completed. */
    void (*dma_completed)(struct dma_channel_user *user, uint32_t session_id);
    /* The hardware FIFO overflowed (the transfer under way has ended). */
    void (*buffer_overflow)(struct dma_channel_user *user, uint32_t session_id);
};
struct dma_channel_user {
    const struct dma_channel_user_ops *ops;
};

struct dma_channel;
/* Slots in this order. */
struct dma_channel_ops {
    void (*free)(struct dma_channel *channel);
    void (*destroy)(struct dma_channel *channel);
    /* Bytes the hardware FIFO holds now; may run at dispatch level. */
    uint32_t (*available_bytes)(struct dma_channel *channel);
    /* a: block size in scans (0 for asynchronous channels); unit: scan or
     * frame size in bytes. 1 when the session runs, 0 when the channel
     * refused it (logged by the channel). */
    int (*start_session)(struct dma_channel *channel, uint32_t a, uint32_t unit, uint32_t session_id);
    void (*stop_session)(struct dma_channel *channel);
    /* Programs the hardware for the reserved region (through t_dma); 1 when
     * the transfer runs, 0 when it could not be started. */
    int (*start_dma)(struct dma_channel *channel, struct t_mem *mem, const struct t_ringbuf_region *region);
    /* Ends the transfer under way (called before its region is committed). */
    void (*stop_dma)(struct dma_channel *channel);
    int (*dma_in_progress)(struct dma_channel *channel);
    /* Makes the hardware report a buffer overflow (a test aid). */
    void (*inject_overflow)(struct dma_channel *channel);
};
struct dma_channel {
    const struct dma_channel_ops *ops;
    /* set by the strategy before start_session, cleared after stop_session */
    struct dma_channel_user *user;
};

#ifdef __cplusplus
}
#endif

#endif /* DMA_CHANNEL_H */
