/*
 * av_uart_backend: the UART back end of the avalon asynchronous channels.
 * It programs the UART core's baud-rate divisor (BAR 2 + 0x140 + 0x10),
 * selects the time-stamp counter the board stamps on received bytes (BAR 2 +
 * 0xC0, bits 0 and 1) and sends single bytes (+0x04, ready when bit 6 of the
 * status at +0x08 is set). Received bytes reach the host through the
 * asynchronous DMA streams.
 */
#ifndef AV_UART_BACKEND_H
#define AV_UART_BACKEND_H

#include "async_backend.h"
#include "t_bar.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AV_UART_BASE 0x140u
#define AV_UART_TX 0x04u
#define AV_UART_STATUS 0x08u
#define AV_UART_DIVISOR 0x10u
#define AV_UART_TRDY 0x40u
#define AV_UART_TIMESTAMP_SELECT 0xC0u
#define AV_UART_POLLS 100u
#define AV_UART_POLL_US 1000u

struct av_uart_backend {
    struct async_backend backend; /* first */
    struct t_bar *bar2;
    uint32_t base;
    uint32_t baud;    /* code, 0 at creation */
    uint32_t counter; /* code, 0 at creation */
};

/* Writes nothing to the hardware; NULL when out of memory. */
struct async_backend *av_uart_backend_create(struct t_bar *bar2, uint32_t base, const struct orvan_log *log);

#ifdef __cplusplus
}
#endif

#endif /* AV_UART_BACKEND_H */
