/* Synchronous-acquisition requests and the public parameters. Six codes are
 * accepted and ignored. */
#include "orvan_ioctl_dispatch.h"

#include "t_sync_acq.h"

static int _sync_ignored(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in, orvan_ioctl_packet *out)
{
    (void)context;
    (void)in;
    out->status = ApiSuccess;
    return 1;
}

/* A board model without a synchronous object answers 514. */
static struct t_sync_acq *sync_of(struct orvan_ioctl_context *context, orvan_ioctl_packet *out, const char *request)
{
    if (context->sync)
        return context->sync;
    orvan_log_error(context->log, "ioctl: %s: no synchronous acquisition on this board", request);
    out->status = ApiDmaChannelUnavailable;
    return NULL;
}

static int _sync_dma_buffer_init(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                 orvan_ioctl_packet *out)
{
    uint32_t low = (uint32_t)in->data.memory.address;
    uint32_t high = (uint32_t)(in->data.memory.address >> 32);
    uint32_t scan = in->data.memory.scanSize;
    uint32_t block = in->data.memory.blockSize;
    uint32_t count = in->data.memory.blockCount;
    struct t_sync_acq *sync = sync_of(context, out, "ORVAN_SYNC_DMA_BUFFER_INIT");
    uintptr_t address;

    if (!sync)
        return 1;
    if (!orvan_user_address(low, high, &address)) {
        orvan_log_error(context->log, "ioctl: address conversion failed");
        out->status = ApiAddressConversionError;
        return 1;
    }
    out->status = sync_set_editable_params(sync, address, scan, block, count);
    return 1;
}

/* The three single setters take the value at offset 8. */
static int sync_set_one(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in, orvan_ioctl_packet *out,
                        uint32_t (*set)(struct t_sync_acq *, uint32_t), const char *request)
{
    uint32_t value = in->data.values[0];
    struct t_sync_acq *sync = sync_of(context, out, request);

    if (sync)
        out->status = set(sync, value);
    return 1;
}

static int _sync_dma_set_scan_size(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                   orvan_ioctl_packet *out)
{
    return sync_set_one(context, in, out, sync_set_scan_size, "ORVAN_SYNC_DMA_SET_SCAN_SIZE");
}

static int _sync_dma_set_block_size(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                    orvan_ioctl_packet *out)
{
    return sync_set_one(context, in, out, sync_set_block_size, "ORVAN_SYNC_DMA_SET_BLOCK_SIZE");
}

static int _sync_dma_set_block_count(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                     orvan_ioctl_packet *out)
{
    return sync_set_one(context, in, out, sync_set_block_count, "ORVAN_SYNC_DMA_SET_BLOCK_COUNT");
}

/* The layout of both parameter replies; the data bytes are cleared first. */
static void buffer_params_reply(orvan_ioctl_packet *out, const struct sync_buffer_params *p)
{
    uint32_t low;
    uint32_t high;

    orvan_pointer_split(p->user_address, &low, &high);
    memset(out->data.bytes, 0, sizeof out->data.bytes);
    out->data.memory.address = ((uint64_t)high << 32) | low;
    out->data.memory.scanSize = p->scan_size;
    out->data.memory.blockSize = p->block_size;
    out->data.memory.blockCount = p->block_count;
}

static int _sync_dma_buffer_get_editable(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                         orvan_ioctl_packet *out)
{
    struct t_sync_acq *sync = sync_of(context, out, "ORVAN_SYNC_DMA_BUFFER_GET_EDITABLE");
    struct sync_buffer_params p;

    (void)in;
    if (!sync)
        return 1;
    out->status = sync_get_editable_params(sync, &p);
    buffer_params_reply(out, &p);
    return 1;
}

static int _sync_dma_buffer_get_live(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                     orvan_ioctl_packet *out)
{
    struct t_sync_acq *sync = sync_of(context, out, "ORVAN_SYNC_DMA_BUFFER_GET_LIVE");
    struct sync_buffer_params p;

    (void)in;
    if (!sync)
        return 1;
    out->status = sync_get_live_params(sync, &p);
    if (out->status == ApiSuccess)
        buffer_params_reply(out, &p);
    return 1;
}

/* The requests without arguments. */
static int sync_call(struct orvan_ioctl_context *context, orvan_ioctl_packet *out,
                     uint32_t (*operation)(struct t_sync_acq *), const char *request)
{
    struct t_sync_acq *sync = sync_of(context, out, request);

    if (sync)
        out->status = operation(sync);
    return 1;
}

static int _sync_dma_alloc(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in, orvan_ioctl_packet *out)
{
    (void)in;
    return sync_call(context, out, sync_dma_alloc, "ORVAN_SYNC_DMA_ALLOC");
}

static int _sync_dma_start(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in, orvan_ioctl_packet *out)
{
    (void)in;
    return sync_call(context, out, sync_start_session, "ORVAN_SYNC_DMA_START");
}

static int _sync_dma_partial_close(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                   orvan_ioctl_packet *out)
{
    (void)in;
    return sync_call(context, out, sync_partial_close, "ORVAN_SYNC_DMA_PARTIAL_CLOSE");
}

static int _sync_dma_clear_overflow(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                    orvan_ioctl_packet *out)
{
    (void)in;
    return sync_call(context, out, sync_clear_overflow, "ORVAN_SYNC_DMA_CLEAR_OVERFLOW");
}

static int _sync_dma_inject_hw_overflow(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                        orvan_ioctl_packet *out)
{
    (void)in;
    return sync_call(context, out, sync_inject_hw_overflow, "ORVAN_SYNC_DMA_INJECT_HW_OVERFLOW");
}

static int _sync_buffer_get_avail_samples(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                          orvan_ioctl_packet *out)
{
    struct t_sync_acq *sync = sync_of(context, out, "ORVAN_SYNC_BUFFER_GET_AVAIL_SAMPLES");
    uint32_t samples;
    int overflow;
    uint32_t status;

    (void)in;
    if (!sync)
        return 1;
    status = sync_get_available_samples(sync, &samples, &overflow);
    if (status == ApiSuccess && overflow) {
        if (samples)
            orvan_log_error(context->log, "ioctl: ORVAN_BUFFER_GET_AVAIL_SAMPLES: overflow with %u samples",
                            (unsigned)samples);
        out->status = ApiOverwrite;
        return 1;
    }
    out->status = status;
    if (status == ApiSuccess) {
        out->data.param.value = samples;
        out->data.param.valueHigh = 0;
    }
    return 1;
}

static int _sync_buffer_wait_avail_samples(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                           orvan_ioctl_packet *out)
{
    struct t_sync_acq *sync = sync_of(context, out, "ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES");
    uint32_t samples;
    uint32_t status;

    (void)in;
    if (!sync)
        return 1;
    status = sync_wait_available_samples(sync, &samples);
    orvan_log_info(context->log, "ioctl: ORVAN_BUFFER_WAIT_AVAIL_SAMPLES: rc=%d, n=%d", (int)status, (int)samples);
    out->status = status;
    if (status == ApiSuccess) {
        out->data.param.value = samples;
        out->data.param.valueHigh = 0;
    }
    return 1;
}

static int _sync_buffer_set_free_samples(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                         orvan_ioctl_packet *out)
{
    uint32_t samples = in->data.param.value;
    struct t_sync_acq *sync = sync_of(context, out, "ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES");

    if (sync)
        out->status = sync_consume_samples(sync, samples);
    return 1;
}

static int _sync_buffer_get_cur_start_pos(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                          orvan_ioctl_packet *out)
{
    struct t_sync_acq *sync = sync_of(context, out, "ORVAN_SYNC_BUFFER_GET_CUR_START_POS");
    uintptr_t address;
    uint32_t status;

    (void)in;
    if (!sync)
        return 1;
    status = sync_get_cur_start_pos(sync, &address);
    out->status = status;
    if (status != ApiSuccess) {
        orvan_log_error(context->log, "ioctl: ORVAN_BUFFER_GET_CUR_START_POS: error %d", (int)status);
        return 1;
    }
    orvan_pointer_split(address, &out->data.param.value, &out->data.param.valueHigh);
    return 1;
}

/* ORVAN_PARAM_GET and ORVAN_PARAM_GET_PTR. */
static int _param_get(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in, orvan_ioctl_packet *out)
{
    uint32_t id = in->data.param.id;
    uint32_t low = in->data.param.value;
    uint32_t high = in->data.param.valueHigh;

    if (!context->params || !context->params->sync) {
        orvan_log_error(context->log, "ioctl: ORVAN_PARAM_GET: no public parameters on this board");
        out->status = ApiDmaChannelUnavailable;
        return 1;
    }
    out->status = orvan_param_get_public(context->params, id, &low, &high);
    out->data.param.value = low;
    out->data.param.valueHigh = high;
    return 1;
}

/* ORVAN_PARAM_SET and ORVAN_PARAM_SET_PTR. */
static int _param_set(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in, orvan_ioctl_packet *out)
{
    uint32_t id = in->data.param.id;
    uint32_t low = in->data.param.value;
    uint32_t high = in->data.param.valueHigh;

    if (!context->params || !context->params->sync) {
        orvan_log_error(context->log, "ioctl: ORVAN_PARAM_SET: no public parameters on this board");
        out->status = ApiDmaChannelUnavailable;
        return 1;
    }
    out->status = orvan_param_set_public(context->params, id, low, high);
    return 1;
}

static const struct orvan_ioctl_row rows[] = {
    {ORVAN_SYNC_DMA_BUFFER_INIT, IOCTL_DATA_USER_MEMORY, _sync_dma_buffer_init},
    {ORVAN_SYNC_DMA_SET_SCAN_SIZE, IOCTL_DATA_VALUES, _sync_dma_set_scan_size},
    {ORVAN_SYNC_DMA_SET_BLOCK_SIZE, IOCTL_DATA_VALUES, _sync_dma_set_block_size},
    {ORVAN_SYNC_DMA_SET_BLOCK_COUNT, IOCTL_DATA_VALUES, _sync_dma_set_block_count},
    {ORVAN_SYNC_DMA_BUFFER_GET_EDITABLE, IOCTL_DATA_USER_MEMORY, _sync_dma_buffer_get_editable},
    {ORVAN_SYNC_DMA_BUFFER_GET_LIVE, IOCTL_DATA_USER_MEMORY, _sync_dma_buffer_get_live},
    {ORVAN_SYNC_DMA_ALLOC, IOCTL_DATA_NONE, _sync_dma_alloc},
    {ORVAN_SYNC_DMA_START, IOCTL_DATA_NONE, _sync_dma_start},
    {ORVAN_SYNC_DMA_PARTIAL_CLOSE, IOCTL_DATA_NONE, _sync_dma_partial_close},
    {ORVAN_SYNC_FINISH_ACQ_STOP, IOCTL_DATA_NONE, _sync_dma_partial_close},
    {ORVAN_SYNC_BUFFER_GET_AVAIL_SAMPLES, IOCTL_DATA_PARAM, _sync_buffer_get_avail_samples},
    {ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, IOCTL_DATA_PARAM, _sync_buffer_wait_avail_samples},
    {ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES, IOCTL_DATA_PARAM, _sync_buffer_set_free_samples},
    {ORVAN_SYNC_BUFFER_GET_CUR_START_POS, IOCTL_DATA_PARAM, _sync_buffer_get_cur_start_pos},
    {ORVAN_SYNC_DMA_CLEAR_OVERFLOW, IOCTL_DATA_NONE, _sync_dma_clear_overflow},
    {ORVAN_SYNC_DMA_INJECT_HW_OVERFLOW, IOCTL_DATA_NONE, _sync_dma_inject_hw_overflow},
    {ORVAN_PARAM_GET, IOCTL_DATA_PARAM, _param_get},
    {ORVAN_PARAM_GET_PTR, IOCTL_DATA_PARAM, _param_get},
    {ORVAN_PARAM_SET, IOCTL_DATA_PARAM, _param_set},
    {ORVAN_PARAM_SET_PTR, IOCTL_DATA_PARAM, _param_set},
    {ORVAN_SYNC_INIT_ACQ_START, IOCTL_DATA_NONE, _sync_ignored},
    {ORVAN_SYNC_ACQ_START, IOCTL_DATA_NONE, _sync_ignored},
    {ORVAN_SYNC_ACQ_STOP, IOCTL_DATA_NONE, _sync_ignored},
    {ORVAN_SYNC_GENERATE_ACQ_START_SIG, IOCTL_DATA_NONE, _sync_ignored},
    {ORVAN_SYNC_GENERATE_ACQ_STOP_SIG, IOCTL_DATA_NONE, _sync_ignored},
    {ORVAN_SYNC_INJECT_THRESHOLD_IRQ, IOCTL_DATA_NONE, _sync_ignored},
};

const struct orvan_ioctl_group orvan_ioctl_group_sync = ORVAN_IOCTL_GROUP("sync", rows);
