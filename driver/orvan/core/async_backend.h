/*
 * The back-end interface of an asynchronous channel: sixteen operations
 * that configure and drive the channel's frame source (the CAN back end
 * with its controllers, or a model's UART back end). A back end is the
 * operation table and its log; an empty slot is an operation the back end
 * does not offer. Every operation but free and destroy answers an
 * api_status.
 */
#ifndef ASYNC_BACKEND_H
#define ASYNC_BACKEND_H

#include "orvan_log.h"
#include "t_can_frame.h"

#ifdef __cplusplus
extern "C" {
#endif

struct async_backend;

/* The CAN channel configuration the back end takes and gives back. */
struct async_can_config {
    uint8_t cnf1;
    uint8_t cnf2;
    uint8_t cnf3;
    uint8_t listen_only; /* 0 or 1 */
    uint8_t mode;        /* 0..2 */
};

struct async_backend_ops {
    void (*free)(struct async_backend *backend);                          /* 0 */
    void (*destroy)(struct async_backend *backend);                       /* 1 */
    uint32_t (*stop_acquisition)(struct async_backend *backend);          /* 2 */
    uint32_t (*reset)(struct async_backend *backend);                     /* 3 */
    uint32_t (*can_configure_channel)(struct async_backend *backend, uint32_t channel,
                                      const struct async_can_config *config); /* 4 */
    uint32_t (*can_get_channel_configuration)(struct async_backend *backend, uint32_t channel,
                                              struct async_can_config *config); /* 5 */
    uint32_t (*can_send_frame)(struct async_backend *backend, const struct t_can_frame *frame); /* 6 */
    uint32_t (*can_start_channel)(struct async_backend *backend, uint32_t channel);              /* 7 */
    uint32_t (*can_stop_channel)(struct async_backend *backend, uint32_t channel);               /* 8 */
    uint32_t (*can_read_mcp2515_register)(struct async_backend *backend, uint32_t channel, uint32_t reg,
                                          uint8_t *value); /* 9 */
    uint32_t (*can_write_mcp2515_register)(struct async_backend *backend, uint32_t channel, uint32_t reg,
                                           uint8_t value);                            /* 10 */
    uint32_t (*uart_configure_baud)(struct async_backend *backend, uint32_t index);    /* 11 */
    uint32_t (*uart_configure_counter)(struct async_backend *backend, uint32_t index); /* 12 */
    uint32_t (*uart_get_configuration)(struct async_backend *backend, uint32_t *baud, uint32_t *counter); /* 13 */
    uint32_t (*uart_write_byte)(struct async_backend *backend, uint32_t byte); /* 14 */
    uint32_t (*uart_start)(struct async_backend *backend);                    /* 15 */
};

struct async_backend {
    const struct async_backend_ops *ops;
    const struct orvan_log *log;
};

/* ---- The asynchronous channel's CAN operations ------------------------------
 * What the CAN requests call once the channel is found: each runs the
 * channel's active back end's slot (under the channel's mutex). */
struct t_async_acq;
uint32_t async_can_configure_channel(struct t_async_acq *acq, uint32_t channel,
                                     const struct async_can_config *config);
uint32_t async_can_get_channel_configuration(struct t_async_acq *acq, uint32_t channel,
                                             struct async_can_config *config);
uint32_t async_can_send_frame(struct t_async_acq *acq, const struct t_can_frame *frame);
uint32_t async_can_start_channel(struct t_async_acq *acq, uint32_t channel);
uint32_t async_can_stop_channel(struct t_async_acq *acq, uint32_t channel);
uint32_t async_can_read_mcp2515_register(struct t_async_acq *acq, uint32_t channel, uint32_t reg,
                                         uint8_t *value);
uint32_t async_can_write_mcp2515_register(struct t_async_acq *acq, uint32_t channel, uint32_t reg,
                                          uint8_t value);

#ifdef __cplusplus
}
#endif

#endif /* ASYNC_BACKEND_H */
