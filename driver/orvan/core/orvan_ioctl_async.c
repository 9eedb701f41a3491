/* Asynchronous-channel requests: frame memory, DMA, frames and the choice
 * of the back end. Each finds its channel by the number in the packet; a
 * number above 1 or an empty entry answers 514. */
#include "orvan_ioctl_dispatch.h"

#include "t_async_acq.h"

static int _async_configure_memory(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                   orvan_ioctl_packet *out)
{
    uint32_t low = (uint32_t)in->data.asyncMemory.address;
    uint32_t high = (uint32_t)(in->data.asyncMemory.address >> 32);
    uint32_t frame_size = in->data.asyncMemory.frameSize;
    uint32_t frames = in->data.asyncMemory.frameCount;
    uint32_t index = in->data.asyncMemory.channel;
    struct t_async_acq *acq;
    uintptr_t address;

    if (!orvan_user_address(low, high, &address)) {
        orvan_log_error(context->log, "ioctl: _async_configure_memory(): address conversion failed");
        out->status = ApiAddressConversionError;
        return 1;
    }
    out->status = _async_channel_lookup(context, index, &acq);
    if (out->status == ApiSuccess)
        out->status = async_configure_memory(acq, address, frame_size, frames);
    return 1;
}

static int _async_get_memory_configuration(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                           orvan_ioctl_packet *out)
{
    struct async_frame_memory memory;
    struct t_async_acq *acq;
    uint32_t low;
    uint32_t high;

    out->status = _async_channel_lookup(context, in->data.asyncMemory.channel, &acq);
    if (out->status != ApiSuccess)
        return 1;
    out->status = async_get_memory_configuration(acq, &memory);
    if (out->status == ApiSuccess) {
        orvan_pointer_split(memory.user_address, &low, &high);
        out->data.asyncMemory.address = ((uint64_t)high << 32) | low;
        out->data.asyncMemory.frameSize = memory.frame_size;
        out->data.asyncMemory.frameCount = memory.frames;
    }
    return 1;
}

/* The requests that take only the channel number at offset 8. */
static int async_call(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in, orvan_ioctl_packet *out,
                      uint32_t (*operation)(struct t_async_acq *))
{
    struct t_async_acq *acq;

    out->status = _async_channel_lookup(context, in->data.values[0], &acq);
    if (out->status == ApiSuccess)
        out->status = operation(acq);
    return 1;
}

static int _async_dma_start(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                            orvan_ioctl_packet *out)
{
    return async_call(context, in, out, async_dma_start);
}

static int _async_dma_stop(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                           orvan_ioctl_packet *out)
{
    return async_call(context, in, out, async_dma_stop);
}

static int _async_set_backend_uart(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                   orvan_ioctl_packet *out)
{
    return async_call(context, in, out, async_set_backend_uart);
}

/* The four frame requests: wait or poll, with or without wrapping. The
 * reply fields are written only on success. */
static int async_frames(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in, orvan_ioctl_packet *out,
                        int wait, int nowrap)
{
    struct async_frame_window window;
    struct t_async_acq *acq;
    uint32_t status;

    out->status = _async_channel_lookup(context, in->data.frames.channel, &acq);
    if (out->status != ApiSuccess)
        return 1;
    window.address = 0;
    window.index = 0;
    window.frames = 0;
    if (wait)
        status = nowrap ? async_wait_frames_nowrap(acq, &window) : async_wait_frames(acq, &window);
    else
        status = nowrap ? async_poll_frames_nowrap(acq, &window) : async_poll_frames(acq, &window);
    out->status = status;
    if (status == ApiSuccess) {
        orvan_pointer_split(window.address, &out->data.frames.addressLow, &out->data.frames.addressHigh);
        out->data.frames.first = window.index;
        out->data.frames.count = window.frames;
    }
    return 1;
}

static int _async_wait_frames(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                              orvan_ioctl_packet *out)
{
    return async_frames(context, in, out, 1, 0);
}

static int _async_wait_frames__nowrap_ringbuf(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                              orvan_ioctl_packet *out)
{
    return async_frames(context, in, out, 1, 1);
}

static int _async_poll_frames(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                              orvan_ioctl_packet *out)
{
    return async_frames(context, in, out, 0, 0);
}

static int _async_poll_frames__nowrap_ringbuf(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                              orvan_ioctl_packet *out)
{
    return async_frames(context, in, out, 0, 1);
}

static int _async_consume_frames(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                 orvan_ioctl_packet *out)
{
    uint32_t frames = in->data.values[0];
    struct t_async_acq *acq;

    out->status = _async_channel_lookup(context, in->data.values[1], &acq);
    if (out->status == ApiSuccess)
        out->status = async_consume_frames(acq, frames);
    return 1;
}

static int _async_set_backend_can(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                  orvan_ioctl_packet *out)
{
    uint32_t channels = in->data.values[0];
    struct t_async_acq *acq;

    out->status = _async_channel_lookup(context, in->data.values[1], &acq);
    if (out->status == ApiSuccess)
        out->status = async_set_backend_can(acq, channels);
    return 1;
}

static const struct orvan_ioctl_row rows[] = {
    {ORVAN_ASYNC_CONFIGURE_MEMORY, IOCTL_DATA_VALUES, _async_configure_memory},
    {ORVAN_ASYNC_GET_MEMORY_CONFIGURATION, IOCTL_DATA_VALUES, _async_get_memory_configuration},
    {ORVAN_ASYNC_DMA_START, IOCTL_DATA_VALUES, _async_dma_start},
    {ORVAN_ASYNC_DMA_STOP, IOCTL_DATA_VALUES, _async_dma_stop},
    {ORVAN_ASYNC_WAIT_FRAMES, IOCTL_DATA_FRAMES, _async_wait_frames},
    {ORVAN_ASYNC_WAIT_FRAMES__NOWRAP_RINGBUF, IOCTL_DATA_FRAMES, _async_wait_frames__nowrap_ringbuf},
    {ORVAN_ASYNC_POLL_FRAMES, IOCTL_DATA_FRAMES, _async_poll_frames},
    {ORVAN_ASYNC_POLL_FRAMES__NOWRAP_RINGBUF, IOCTL_DATA_FRAMES, _async_poll_frames__nowrap_ringbuf},
    {ORVAN_ASYNC_CONSUME_FRAMES, IOCTL_DATA_VALUES, _async_consume_frames},
    {ORVAN_ASYNC_SET_BACKEND_CAN, IOCTL_DATA_VALUES, _async_set_backend_can},
    {ORVAN_ASYNC_SET_BACKEND_UART, IOCTL_DATA_VALUES, _async_set_backend_uart},
};

const struct orvan_ioctl_group orvan_ioctl_group_async = ORVAN_IOCTL_GROUP("async", rows);
