/*
 * leg_uart_backend: the UART back end of the legacy board's asynchronous
 * channel. It programs the board UART's baud-rate divisor and time-stamp
 * counter (BAR 1 + 0xC0), switches its receive path on and off and sends
 * single bytes (BAR 1 + 0xC4). Received bytes reach the host as frames of
 * the asynchronous DMA stream, not through this back end.
 */
#ifndef LEG_UART_BACKEND_H
#define LEG_UART_BACKEND_H

#include "async_backend.h"
#include "t_bar.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LEG_UART_CONTROL 0xC0u
#define LEG_UART_TX 0xC4u
#define LEG_UART_KEEP 0xF8FF0000u
#define LEG_UART_TX_EMPTY 0x40000u
#define LEG_UART_ENABLE 0x8000000u
#define LEG_UART_TX_POLLS 100u
#define LEG_UART_TX_POLL_US 1000u

struct leg_uart_backend {
    struct async_backend backend; /* first */
    struct t_bar *bar1;
    uint32_t baud;    /* code, 4 at creation */
    uint32_t counter; /* code, 0 at creation */
};

/* Writes nothing to the hardware; NULL when out of memory. */
struct async_backend *leg_uart_backend_create(struct t_bar *bar1, const struct orvan_log *log);

#ifdef __cplusplus
}
#endif

#endif /* LEG_UART_BACKEND_H */
