/* UART requests: the handlers' own checks, then the active back end of the
 * asynchronous channel given in the packet. */
#include "orvan_ioctl_dispatch.h"

#include "t_async_acq.h"

/* Turns UART request packets into calls on an asynchronous channel. A handler takes its argument
   and a channel number from the packet's values, has _async_channel_lookup find the t_async_acq,
   and passes the argument to the matching async_uart_ function. The outcome travels back in
   out->status, and the configuration query also fills two values. The handlers keep no state of
   their own; the table at the end ties them to their request codes. */
#define UART_BAUD_RATES 7u
#define UART_COUNTERS 4u

static int _async_uart_configure_baud(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                      orvan_ioctl_packet *out)
{
    uint32_t baud = in->data.values[0];
    struct t_async_acq *acq;

    /* The baud rate is an index from 0 to 6, not a rate in bits per second. It is tested before
       the channel lookup, so an index of 7 gives ApiUARTBadBaudRate even when the channel number
       is wrong too. */
    if (baud >= UART_BAUD_RATES) {
        orvan_log_error(context->log, "ioctl: configure UART: invalid baud rate %d", (int)baud);
        out->status = ApiUARTBadBaudRate;
        return 1;
    }
    out->status = _async_channel_lookup(context, in->data.values[1], &acq);
    if (out->status == ApiSuccess)
        out->status = async_uart_configure_baud(acq, baud);
    return 1;
}

static int _async_uart_configure_counter(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                         orvan_ioctl_packet *out)
{
    uint32_t counter = in->data.values[0];
    struct t_async_acq *acq;

    /* Counters run from 0 to 3; 4 is refused here and does not reach the back end. */
    if (counter >= UART_COUNTERS) {
        orvan_log_error(context->log, "ioctl: configure UART: invalid counter %d", (int)counter);
        out->status = ApiUARTBadCounter;
        return 1;
    }
    out->status = _async_channel_lookup(context, in->data.values[1], &acq);
    if (out->status == ApiSuccess)
        out->status = async_uart_configure_counter(acq, counter);
    return 1;
}

static int _async_uart_get_configuration(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                         orvan_ioctl_packet *out)
{
    struct t_async_acq *acq;
    uint32_t baud;
    uint32_t counter;

    /* The channel number sits in values[2] here, because values[0] and values[1] carry the answer. */
    out->status = _async_channel_lookup(context, in->data.values[2], &acq);
    if (out->status != ApiSuccess)
        return 1;
    out->status = async_uart_get_configuration(acq, &baud, &counter);
    /* baud and counter are uninitialised until the back end has succeeded, so they are copied out
       in that case only. */
    if (out->status == ApiSuccess) {
        out->data.values[0] = baud;
        out->data.values[1] = counter;
    }
    return 1;
}

static int _async_uart_write_byte(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                  orvan_ioctl_packet *out)
{
    uint32_t value = in->data.values[0];
    struct t_async_acq *acq;

    /* Must come before the cast to uint8_t below, which would turn 256 into 0 and send a wrong
       byte. */
    if (value >= 256u) {
        orvan_log_error(context->log, "ioctl: UART write byte: value out of range (%ul)", (unsigned)value);
        out->status = ApiUARTWriteByteValueOutOfRange;
        return 0;
    }
    out->status = _async_channel_lookup(context, in->data.values[1], &acq);
    if (out->status == ApiSuccess)
        out->status = async_uart_write_byte(acq, (uint8_t)value);
    return 1;
}

static int _async_uart_start(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                             orvan_ioctl_packet *out)
{
    struct t_async_acq *acq;

    /* With no argument to carry, this request has its channel number in values[0]. */
    out->status = _async_channel_lookup(context, in->data.values[0], &acq);
    if (out->status == ApiSuccess)
        out->status = async_uart_start(acq);
    return 1;
}

/* The handlers touch only the values member of the packet data, hence IOCTL_DATA_VALUES in each
   row. */
static const struct orvan_ioctl_row rows[] = {
    {ORVAN_ASYNC_UART_CONFIGURE_BAUD, IOCTL_DATA_VALUES, _async_uart_configure_baud},
    {ORVAN_ASYNC_UART_CONFIGURE_COUNTER, IOCTL_DATA_VALUES, _async_uart_configure_counter},
    {ORVAN_ASYNC_UART_GET_CONFIGURATION, IOCTL_DATA_VALUES, _async_uart_get_configuration},
    {ORVAN_ASYNC_UART_WRITE_BYTE, IOCTL_DATA_VALUES, _async_uart_write_byte},
    {ORVAN_ASYNC_UART_START, IOCTL_DATA_VALUES, _async_uart_start},
};

const struct orvan_ioctl_group orvan_ioctl_group_uart = ORVAN_IOCTL_GROUP("uart", rows);
