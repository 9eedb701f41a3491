/* The avalon UART back end. */
#include "av_uart_backend.h"

/* Indexed by the baud code: code 0 gives 10417, code 6 gives 217. The limit of 7 in
   av_uart_configure_baud is this table's length, so the two must change together. */
static const uint32_t av_divisors[7] = {10417, 5208, 2604, 1736, 868, 434, 217};
/* Selector of counter codes 0, 1 and 3; code 2 has none. */
static const uint32_t av_selectors[4] = {0, 1, 0, 2};

static struct av_uart_backend *of_backend(struct async_backend *backend)
{
    return (struct av_uart_backend *)backend;
}

/* Writes both settings from the stored codes, so configuring one also rewrites the other; a
   setting not configured yet goes out as code 0. The codes index the tables without a check here,
   so callers validate them before storing. */
static void apply(struct av_uart_backend *u)
{
    /* Only bits 0 and 1 are replaced. With counter code 3, a register value of 0x15 becomes 0x14 |
       2 = 0x16. */
    uint32_t select = t_bar_read32(u->bar2, AV_UART_TIMESTAMP_SELECT) & ~3u;

    t_bar_write32(u->bar2, AV_UART_TIMESTAMP_SELECT, select | av_selectors[u->counter]);
    t_bar_write32(u->bar2, u->base + AV_UART_DIVISOR, av_divisors[u->baud]);
}

static uint32_t av_uart_configure_baud(struct async_backend *backend, uint32_t code)
{
    struct av_uart_backend *u = of_backend(backend);

    if (code >= 7u) {
        orvan_log_info(backend->log, "Av/UART: bad baudrate: %d", (int)code);
        return ApiUARTBadBaudRate;
    }
    u->baud = code;
    apply(u);
    return ApiSuccess;
}

static uint32_t av_uart_configure_counter(struct async_backend *backend, uint32_t code)
{
    struct av_uart_backend *u = of_backend(backend);

    if (code == 2u) {
        orvan_log_error(backend->log, "cannot do 1MHz timestamps");
        return ApiUARTBadCounter;
    }
    if (code > 3u) {
        orvan_log_info(backend->log, "Av/UART: bad counter: %d", (int)code);
        return ApiUARTBadCounter;
    }
    u->counter = code;
    apply(u);
    return ApiSuccess;
}

/* Answers from the stored codes without reading the hardware, so it reports 0 and 0 before any
   configuration. */
static uint32_t av_uart_get_configuration(struct async_backend *backend, uint32_t *baud, uint32_t *counter)
{
    struct av_uart_backend *u = of_backend(backend);

    *baud = u->baud;
    *counter = u->counter;
    return ApiSuccess;
}

/* Polls for "ready to transmit": 1 when seen. */
static int wait_trdy(struct av_uart_backend *u, const char *phase)
{
    uint32_t polls;

    for (polls = 0; polls < AV_UART_POLLS; polls++) {
        if (t_bar_read32(u->bar2, u->base + AV_UART_STATUS) & AV_UART_TRDY)
            return 1;
        /* The delay follows a failed poll, so a transmitter that is ready at once costs no wait,
           while a timeout takes at least 100 * 1000 = 100000 us. */
        orvan_udelay(AV_UART_POLL_US);
    }
    orvan_log_info(u->backend.log, "Av/UART: (%s) status.TRDY not high after %d*%d=%d us", phase, (int)AV_UART_POLLS,
                   (int)AV_UART_POLL_US, (int)(AV_UART_POLLS * AV_UART_POLL_US));
    return 0;
}

static uint32_t av_uart_write_byte(struct async_backend *backend, uint8_t value)
{
    struct av_uart_backend *u = of_backend(backend);

    if (!wait_trdy(u, "before write"))
        return ApiUARTFIFOTimeout;
    t_bar_write32(u->bar2, u->base + AV_UART_TX, value);
    /* The byte is already in the transmit register here, so a timeout from this second wait does
       not mean that it was not sent. */
    if (!wait_trdy(u, "after write"))
        return ApiUARTFIFOTimeout;
    return ApiSuccess;
}

/* uart_start, stop_acquisition and reset: the core needs nothing. */
static uint32_t av_uart_nothing(struct async_backend *backend)
{
    (void)backend;
    return ApiSuccess;
}

static void av_uart_free(struct async_backend *backend)
{
    orvan_pool_free(backend, ORVAN_POOL_TAG);
}

/* The initialisers are positional and must keep the slot order of async_backend_ops. */
static const struct async_backend_ops av_uart_ops = {
    av_uart_free,
    NULL,
    av_uart_nothing,
    av_uart_nothing,
    NULL, NULL, NULL, NULL, NULL, NULL, NULL,
    av_uart_configure_baud,
    av_uart_configure_counter,
    av_uart_get_configuration,
    av_uart_write_byte,
    av_uart_nothing,
};

struct async_backend *av_uart_backend_create(struct t_bar *bar2, uint32_t base, const struct orvan_log *log)
{
    struct av_uart_backend *u = (struct av_uart_backend *)orvan_pool_alloc(sizeof *u, ORVAN_POOL_TAG);

    if (!u)
        return NULL;
    memset(u, 0, sizeof *u);
    u->backend.ops = &av_uart_ops;
    u->backend.log = log;
    u->bar2 = bar2;
    u->base = base;
    return &u->backend;
}
