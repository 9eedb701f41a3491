/* The legacy UART back end. */
#include "leg_uart_backend.h"

static const uint32_t leg_divisors[7] = {687, 343, 171, 114, 57, 28, 13};
static const uint32_t leg_selectors[3] = {0, 0x1000000u, 0x2000000u};

static struct leg_uart_backend *of_backend(struct async_backend *backend)
{
    return (struct leg_uart_backend *)backend;
}

static void apply(struct leg_uart_backend *u)
{
    uint32_t value = t_bar_read32(u->bar1, LEG_UART_CONTROL) & LEG_UART_KEEP;

    t_bar_write32(u->bar1, LEG_UART_CONTROL, value | leg_divisors[u->baud] | leg_selectors[u->counter]);
}

static uint32_t leg_uart_configure_baud(struct async_backend *backend, uint32_t code)
{
    struct leg_uart_backend *u = of_backend(backend);

    if (code >= 7u) {
        orvan_log_error(backend->log, "UART: bad baudrate: %d", (int)code);
        return ApiUARTBadBaudRate;
    }
    u->baud = code;
    apply(u);
    return ApiSuccess;
}

static uint32_t leg_uart_configure_counter(struct async_backend *backend, uint32_t code)
{
    struct leg_uart_backend *u = of_backend(backend);

    if (code == 3u) {
        orvan_log_error(backend->log, "UART(legacy): cannot do 10MHz timestamps");
        return ApiUARTBadCounter;
    }
    if (code > 3u) {
        orvan_log_error(backend->log, "UART: bad counter: %d", (int)code);
        return ApiUARTBadCounter;
    }
    u->counter = code;
    apply(u);
    return ApiSuccess;
}

static uint32_t leg_uart_get_configuration(struct async_backend *backend, uint32_t *baud, uint32_t *counter)
{
    struct leg_uart_backend *u = of_backend(backend);

    *baud = u->baud;
    *counter = u->counter;
    return ApiSuccess;
}

static uint32_t leg_uart_write_byte(struct async_backend *backend, uint8_t value)
{
    struct leg_uart_backend *u = of_backend(backend);
    uint32_t polls;

    t_bar_write32(u->bar1, LEG_UART_TX, value);
    for (polls = 0; polls < LEG_UART_TX_POLLS; polls++) {
        orvan_udelay(LEG_UART_TX_POLL_US);
        if (t_bar_read32(u->bar1, LEG_UART_CONTROL) & LEG_UART_TX_EMPTY)
            return ApiSuccess;
    }
    orvan_log_error(backend->log, "UART write byte: timeout - FIFO still not empty");
    return ApiUARTFIFOTimeout;
}

static uint32_t leg_uart_start(struct async_backend *backend)
{
    struct leg_uart_backend *u = of_backend(backend);

    t_bar_write32(u->bar1, LEG_UART_CONTROL, t_bar_read32(u->bar1, LEG_UART_CONTROL) | LEG_UART_ENABLE);
    return ApiSuccess;
}

/* stop_acquisition and reset: the receive path off. */
static uint32_t leg_uart_stop(struct async_backend *backend)
{
    struct leg_uart_backend *u = of_backend(backend);

    t_bar_write32(u->bar1, LEG_UART_CONTROL, t_bar_read32(u->bar1, LEG_UART_CONTROL) & ~LEG_UART_ENABLE);
    return ApiSuccess;
}

static void leg_uart_free(struct async_backend *backend)
{
    orvan_pool_free(backend, ORVAN_POOL_TAG);
}

static const struct async_backend_ops leg_uart_ops = {
    leg_uart_free,
    NULL,
    leg_uart_stop,
    leg_uart_stop,
    NULL, NULL, NULL, NULL, NULL, NULL, NULL,
    leg_uart_configure_baud,
    leg_uart_configure_counter,
    leg_uart_get_configuration,
    leg_uart_write_byte,
    leg_uart_start,
};

struct async_backend *leg_uart_backend_create(struct t_bar *bar1, const struct orvan_log *log)
{
    struct leg_uart_backend *u = (struct leg_uart_backend *)orvan_pool_alloc(sizeof *u, ORVAN_POOL_TAG);

    if (!u)
        return NULL;
    memset(u, 0, sizeof *u);
    u->backend.ops = &leg_uart_ops;
    u->backend.log = log;
    u->bar1 = bar1;
    u->baud = 4;
    u->counter = 0;
    return &u->backend;
}
