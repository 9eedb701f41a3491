/*
 * t_async_acq: an asynchronous frame channel ("async#0", "async#1"). The
 * board collects CAN frames or UART bytes as fixed-size frames in a FIFO;
 * the channel moves them by DMA, with the polling stream strategy, into a
 * ring of frames in the owner's memory, and lets the owner wait for, poll
 * and consume frames. It also carries the back end that drives the frame
 * source (async_backend.h): an empty one at first, the CAN or the UART back
 * end once chosen.
 *
 * A process owns the channel from its memory configuration until it stops
 * the DMA or its handle is cleaned up. States: notinit, owned, dma-active.
 *
 * The request layer finds a channel with _async_channel_lookup (index 0 or
 * 1 of the board's table) and calls the operations below, each of which
 * answers an api_status and takes the channel's mutex.
 */
#ifndef T_ASYNC_ACQ_H
#define T_ASYNC_ACQ_H

#include "async_backend.h"
#include "async_stream_strategy.h"
#include "t_bar.h"
#include "t_owner.h"
#include "t_roller.h"

#ifdef __cplusplus
extern "C" {
#endif

enum t_async_state {
    T_ASYNC_NOTINIT = 0,
    T_ASYNC_OWNED = 1,
    T_ASYNC_DMA_ACTIVE = 2
};

/* The owner's frame memory: frames x frame_size bytes from user_address. */
struct async_frame_memory {
    uintptr_t user_address;
    uint32_t frame_size;
    uint32_t frames;
};

/* What a wait or poll answers: the oldest unread frame's user address and
 * index in the ring, and the frames available from it. */
struct async_frame_window {
    uintptr_t address;
    uint32_t index;
    uint32_t frames;
};

struct t_async_acq {
    struct t_roller_consumer consumer;
    struct t_owner owner; /* owner gone: async_owner_gone */
    t_mutex mutex;
    const char *name;
    orvan_os_device *device;
    const struct orvan_log *log;
    t_atomic *session_counter; /* board-wide, shared with the synchronous object */
    uint32_t session_id;
    struct async_backend *uart;
    struct async_backend *can;
    async_can_set_channels_fn can_set_channels;
    struct async_backend empty;
    struct async_backend *active;
    struct t_bar *bar1;
    struct t_owner_list *owners;
    enum t_async_state state;
    struct async_frame_memory memory;
    struct t_mem mem;
    struct t_cond cond;
    struct async_stream_strategy strategy;
    struct t_roller session;
};

/* Both back ends must be given; they stay their creator's (the builder
 * deletes them after the channels, which may share them). The empty back
 * end is active. */
t_status t_async_acq_init(struct t_async_acq *acq, const char *name, struct dma_channel *channel,
                          t_atomic *session_counter, struct t_bar *bar1, struct async_backend *uart,
                          struct async_backend *can, async_can_set_channels_fn can_set_channels,
                          struct t_owner_list *owners, orvan_os_device *device, const struct orvan_log *log);
void t_async_acq_destroy(struct t_async_acq *acq);
const char *t_async_state_name(enum t_async_state state);

uint32_t async_configure_memory(struct t_async_acq *acq, uintptr_t user_address, uint32_t frame_size,
                                uint32_t frames);
uint32_t async_get_memory_configuration(struct t_async_acq *acq, struct async_frame_memory *out);
uint32_t async_dma_start(struct t_async_acq *acq);
uint32_t async_dma_stop(struct t_async_acq *acq);
/* Waits (no time-out, alertable) until frames are there. */
uint32_t async_wait_frames(struct t_async_acq *acq, struct async_frame_window *window);
uint32_t async_poll_frames(struct t_async_acq *acq, struct async_frame_window *window);
/* The same, counting only the frames up to the end of the memory. */
uint32_t async_wait_frames_nowrap(struct t_async_acq *acq, struct async_frame_window *window);
uint32_t async_poll_frames_nowrap(struct t_async_acq *acq, struct async_frame_window *window);
uint32_t async_consume_frames(struct t_async_acq *acq, uint32_t frames);
uint32_t async_set_backend_can(struct t_async_acq *acq, uint32_t can_channels);
uint32_t async_set_backend_uart(struct t_async_acq *acq);

/* The back-end operations: the active back end's slot, or 795 when it has
 * none. While another process owns the channel, the ones that change
 * something answer 803. */
uint32_t async_can_configure_channel(struct t_async_acq *acq, uint32_t can_channel,
                                     const struct async_can_config *config);
uint32_t async_can_get_channel_configuration(struct t_async_acq *acq, uint32_t can_channel,
                                             struct async_can_config *config);
uint32_t async_can_send_frame(struct t_async_acq *acq, const struct t_can_frame *frame);
uint32_t async_can_start_channel(struct t_async_acq *acq, uint32_t can_channel);
uint32_t async_can_stop_channel(struct t_async_acq *acq, uint32_t can_channel);
uint32_t async_can_read_mcp2515_register(struct t_async_acq *acq, uint32_t can_channel, uint32_t address,
                                         uint8_t *value);
uint32_t async_can_write_mcp2515_register(struct t_async_acq *acq, uint32_t can_channel, uint32_t address,
                                          uint8_t value);
uint32_t async_uart_configure_baud(struct t_async_acq *acq, uint32_t baud_index);
uint32_t async_uart_configure_counter(struct t_async_acq *acq, uint32_t counter);
uint32_t async_uart_get_configuration(struct t_async_acq *acq, uint32_t *baud_index, uint32_t *counter);
uint32_t async_uart_write_byte(struct t_async_acq *acq, uint8_t value);
uint32_t async_uart_start(struct t_async_acq *acq);

#ifdef __cplusplus
}
#endif

#endif /* T_ASYNC_ACQ_H */
