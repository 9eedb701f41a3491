/*
 * The back end of an asynchronous channel: what configures and drives the
 * channel's frame source (the CAN back end with its controllers, or a
 * board model's UART back end). A back end is this operation table and its
 * log; it embeds struct async_backend first.
 *
 * The channel (t_async_acq) calls the active back end's slots under its
 * own mutex, except stop_acquisition on an overflow, which comes from the
 * stream's completion path without it. Every slot answers an api_status.
 * An empty slot is an operation the back end does not offer: the channel
 * logs the operation's name followed by " (pure)" (for example
 * "can_send_frame (pure)") and answers ApiAsyncFunctionInvalid (795).
 *
 * The CAN back end fills slots 1 to 10, a UART back end 2, 3 and 11 to 15.
 * The empty back end, with which every channel starts, has only free,
 * stop_acquisition and reset, which succeed and do nothing.
 */
#ifndef ASYNC_BACKEND_H
#define ASYNC_BACKEND_H

#include "orvan_log.h"
#include "t_can_frame.h"

#ifdef __cplusplus
extern "C" {
#endif

struct async_backend;

/* The CAN channel configuration a CAN back end takes and gives back: the
 * controller's three bit-timing registers, listen-only and the channel's
 * mode (0..2) in the CAN control register. */
struct async_can_config {
    uint8_t cnf1;
    uint8_t cnf2;
    uint8_t cnf3;
    uint8_t listen_only; /* 0 or 1 */
    uint8_t mode;        /* 0..2 */
};

/* Slots in this order (16). */
struct async_backend_ops {
    void (*free)(struct async_backend *backend);
    void (*destroy)(struct async_backend *backend);
    /* Stops the frame source (reception of every CAN channel, the UART). */
    uint32_t (*stop_acquisition)(struct async_backend *backend);
    /* Back to the state after creation (the owner of the channel is gone). */
    uint32_t (*reset)(struct async_backend *backend);
    uint32_t (*can_configure_channel)(struct async_backend *backend, uint32_t can_channel,
                                      const struct async_can_config *config);
    uint32_t (*can_get_channel_configuration)(struct async_backend *backend, uint32_t can_channel,
                                              struct async_can_config *config);
    uint32_t (*can_send_frame)(struct async_backend *backend, const struct t_can_frame *frame);
    uint32_t (*can_start_channel)(struct async_backend *backend, uint32_t can_channel);
    uint32_t (*can_stop_channel)(struct async_backend *backend, uint32_t can_channel);
    uint32_t (*can_read_mcp2515_register)(struct async_backend *backend, uint32_t can_channel, uint32_t address,
                                          uint8_t *value);
    uint32_t (*can_write_mcp2515_register)(struct async_backend *backend, uint32_t can_channel, uint32_t address,
                                           uint8_t value);
    uint32_t (*uart_configure_baud)(struct async_backend *backend, uint32_t baud_index);
    uint32_t (*uart_configure_counter)(struct async_backend *backend, uint32_t counter);
    uint32_t (*uart_get_configuration)(struct async_backend *backend, uint32_t *baud_index, uint32_t *counter);
    uint32_t (*uart_write_byte)(struct async_backend *backend, uint8_t value);
    uint32_t (*uart_start)(struct async_backend *backend);
};

struct async_backend {
    const struct async_backend_ops *ops;
    const struct orvan_log *log;
};

/* Sets the number of configured CAN channels of a CAN back end (at most 4,
 * else 774). The CAN back end provides it; the channel calls it when the CAN
 * back end is selected. */
typedef uint32_t (*async_can_set_channels_fn)(struct async_backend *can, uint32_t channels);

/* The empty back end (embedded: its free does nothing). */
void async_backend_empty_init(struct async_backend *backend, const struct orvan_log *log);

/* Destroy (when offered), then free. */
void async_backend_delete(struct async_backend *backend);

/* The answer of an operation the back end does not offer: logs
 * "<name> (pure)" and gives 795. */
uint32_t async_backend_pure(const struct async_backend *backend, const char *operation);

#ifdef __cplusplus
}
#endif

#endif /* ASYNC_BACKEND_H */
