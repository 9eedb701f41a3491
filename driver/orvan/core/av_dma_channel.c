/* The avalon DMA channel. */
#include "av_dma_channel.h"

#define AV_BAD_WRITE_LOG_EVERY 100u

const char *av_dma_state_name(enum av_dma_state state)
{
    switch (state) {
    case AV_DMA_IDLE:
        return "idle";
    case AV_DMA_SESSION_IDLE:
        return "session-idle";
    case AV_DMA_IN_PROGRESS:
        return "session-dma-in-progress";
    }
    return "Oh bummer";
}

#define CH_NAME(ch) (ch)->name, av_dma_state_name((ch)->state)

static struct av_dma_channel *of_channel(struct dma_channel *channel)
{
    return (struct av_dma_channel *)channel;
}

static struct av_dma_channel *of_sgdma_user(struct av_sgdma_user *user)
{
    return (struct av_dma_channel *)((char *)user - offsetof(struct av_dma_channel, sgdma_user));
}

static struct av_dma_channel *of_pio_user(struct av_pio_user *user)
{
    return (struct av_dma_channel *)((char *)user - offsetof(struct av_dma_channel, pio_user));
}

static void ring_clear(struct av_dma_channel *ch)
{
    t_spinlock_acquire(&ch->ring.lock);
    ch->ring.start = 0;
    ch->ring.end = 0;
    ch->ring.packet = 0;
    ch->ring.read = 0;
    ch->ring.bad_repeats = 0;
    t_spinlock_release(&ch->ring.lock);
    av_fifo_set_read_pointer(ch->fifo, 0);
}

static uint32_t av_available_bytes(struct dma_channel *channel)
{
    struct av_dma_channel *ch = of_channel(channel);
    struct av_board_ring *ring = &ch->ring;
    uint32_t w;
    uint32_t bytes;

    t_spinlock_acquire(&ring->lock);
    if (!ring->packet) {
        t_spinlock_release(&ring->lock);
        return 0;
    }
    w = av_fifo_write_pointer(ch->fifo);
    if (w % ring->packet) {
        ring->bad_repeats = w == ring->bad_write ? ring->bad_repeats + 1 : 0;
        ring->bad_write = w;
        if (ring->bad_repeats % AV_BAD_WRITE_LOG_EVERY == 0)
            orvan_log_error(ch->log,
                            "%s(%s): unreasonable next-write-ptr: %d/0x%x (not a multiple of packet size %d/0x%x)",
                            CH_NAME(ch), (int)w, (unsigned)w, (int)ring->packet, (unsigned)ring->packet);
    }
    if (w >= ring->read)
        bytes = w - ring->read;
    else
        bytes = (ring->end - ring->read) + (w - ring->start);
    bytes -= bytes % ring->packet;
    t_spinlock_release(&ring->lock);
    return bytes;
}

static int av_start_session(struct dma_channel *channel, uint32_t a, uint32_t unit, uint32_t session_id)
{
    struct av_dma_channel *ch = of_channel(channel);
    uint64_t threshold = (uint64_t)a * unit;
    int started = 0;

    t_spinlock_acquire(&ch->lock);
    if (ch->state == AV_DMA_SESSION_IDLE) {
        orvan_log_error(ch->log, "avalon: session start when being SESSION_IDLE");
    } else if (ch->state == AV_DMA_IN_PROGRESS) {
        orvan_log_error(ch->log, "avalon: session start when DMA_IN_PROGRESS");
    } else if (unit == 0) {
        orvan_log_error(ch->log, "%s(%s): start_session: packet size 0", CH_NAME(ch));
    } else if (threshold > AV_DMA_THRESHOLD_MAX) {
        orvan_log_error(ch->log, "%s(%s): start_session: threshold %llu above 0x%x", CH_NAME(ch),
                        (unsigned long long)threshold, (unsigned)AV_DMA_THRESHOLD_MAX);
    } else {
        t_spinlock_acquire(&ch->ring.lock);
        ch->ring.packet = unit;
        ch->ring.start = ch->fifo->start;
        ch->ring.end = ch->fifo->end - ch->fifo->end % unit;
        ch->ring.read = ch->ring.start;
        ch->ring.bad_repeats = 0;
        t_spinlock_release(&ch->ring.lock);
        orvan_log_info(ch->log, "%s(%s): start_session: buffer [0x%x, 0x%x), packet size %u/0x%x", CH_NAME(ch),
                       (unsigned)ch->ring.start, (unsigned)ch->ring.end, (unsigned)unit, (unsigned)unit);
        av_fifo_set_read_pointer(ch->fifo, ch->ring.start);
        if (!ORVAN_SUCCESS(av_fifo_start(ch->fifo, unit, (uint32_t)threshold))) {
            ring_clear(ch);
        } else if (!ORVAN_SUCCESS(av_sgdma_start_notify(ch->sgdma, &ch->sgdma_user))) {
            (void)av_fifo_stop(ch->fifo);
            ring_clear(ch);
        } else if (ch->overflow_bit >= 0 &&
                   !ORVAN_SUCCESS(av_pio_add_user(ch->pio, (uint32_t)ch->overflow_bit, &ch->pio_user))) {
            (void)av_sgdma_stop_notify(ch->sgdma);
            (void)av_fifo_stop(ch->fifo);
            ring_clear(ch);
        } else {
            ch->session_id = session_id;
            ch->state = AV_DMA_SESSION_IDLE;
            started = 1;
        }
    }
    t_spinlock_release(&ch->lock);
    return started;
}

/* Builds the chain of a list from R and runs it; under the channel lock. */
static int run_chain(struct av_dma_channel *ch, const struct orvan_os_sg_list *list)
{
    uint32_t read;
    uint32_t start;
    uint32_t end;
    int built;

    t_spinlock_acquire(&ch->ring.lock);
    read = ch->ring.read;
    start = ch->ring.start;
    end = ch->ring.end;
    t_spinlock_release(&ch->ring.lock);
    built = av_sgdma_desc_list_build(&ch->descs, list, &read, start, end);
    if (!built)
        return 0;
    t_spinlock_acquire(&ch->ring.lock);
    ch->ring.read = read;
    t_spinlock_release(&ch->ring.lock);
    return ORVAN_SUCCESS(av_sgdma_start_dma(ch->sgdma, av_sgdma_desc_list_head(&ch->descs)));
}

static int av_start_dma(struct dma_channel *channel, struct t_mem *mem, const struct t_ringbuf_region *region)
{
    struct av_dma_channel *ch = of_channel(channel);
    const struct orvan_os_sg_list *list;
    int started = 0;

    t_spinlock_acquire(&ch->lock);
    if (ch->state == AV_DMA_IDLE) {
        orvan_log_error(ch->log, "avalon: DMA start when being IDLE");
    } else if (ch->state == AV_DMA_IN_PROGRESS) {
        orvan_log_error(ch->log, "avalon: DMA start when DMA_IN_PROGRESS");
    } else if ((list = t_dma_start(&ch->dma, mem, region)) == NULL) {
        orvan_log_error(ch->log, "%s(%s): start_dma: no scatter/gather list", CH_NAME(ch));
    } else if (!run_chain(ch, list)) {
        t_dma_stop(&ch->dma);
    } else {
        ch->state = AV_DMA_IN_PROGRESS;
        started = 1;
    }
    t_spinlock_release(&ch->lock);
    return started;
}

static void av_stop_dma(struct dma_channel *channel)
{
    struct av_dma_channel *ch = of_channel(channel);

    t_spinlock_acquire(&ch->lock);
    if (ch->state == AV_DMA_IDLE) {
        orvan_log_error(ch->log, "avalon: DMA stop when being IDLE");
    } else if (ch->state == AV_DMA_SESSION_IDLE) {
        orvan_log_info(ch->log, "%s(%s): stop_dma", CH_NAME(ch));
    } else {
        av_sgdma_stop_dma(ch->sgdma);
        t_dma_stop(&ch->dma);
        ch->state = AV_DMA_SESSION_IDLE;
    }
    t_spinlock_release(&ch->lock);
}

static void av_stop_session(struct dma_channel *channel)
{
    struct av_dma_channel *ch = of_channel(channel);

    t_spinlock_acquire(&ch->lock);
    if (ch->state == AV_DMA_IDLE) {
        orvan_log_error(ch->log, "avalon: session stop when being IDLE");
    } else {
        if (!ORVAN_SUCCESS(av_fifo_stop(ch->fifo)))
            orvan_log_error(ch->log, "%s(%s): stop_session: the FIFO did not stop", CH_NAME(ch));
        (void)av_sgdma_stop_notify(ch->sgdma);
        if (ch->state == AV_DMA_IN_PROGRESS) {
            av_sgdma_stop_dma(ch->sgdma);
            t_dma_stop(&ch->dma);
        }
        if (ch->overflow_bit >= 0)
            (void)av_pio_remove_user(ch->pio, (uint32_t)ch->overflow_bit);
        ring_clear(ch);
        ch->session_id = 0;
        ch->state = AV_DMA_IDLE;
    }
    t_spinlock_release(&ch->lock);
}

static int av_dma_in_progress(struct dma_channel *channel)
{
    struct av_dma_channel *ch = of_channel(channel);
    int running;

    t_spinlock_acquire(&ch->lock);
    running = ch->state == AV_DMA_IN_PROGRESS;
    t_spinlock_release(&ch->lock);
    return running;
}

/* ---- Completion and overflow ------------------------------------------------------ */

static void av_chain_completed(struct av_sgdma_user *user)
{
    struct av_dma_channel *ch = of_sgdma_user(user);
    const struct orvan_os_sg_list *next = NULL;
    struct dma_channel_user *consumer = NULL;
    uint32_t session_id = 0;
    int overflow = 0;
    const char *state;
    uint32_t read;

    t_spinlock_acquire(&ch->lock);
    if (ch->state != AV_DMA_IN_PROGRESS) {
        orvan_log_error(ch->log, "%s(%s): dma_completed: bad state", CH_NAME(ch));
        t_spinlock_release(&ch->lock);
        return;
    }
    t_spinlock_acquire(&ch->ring.lock);
    read = ch->ring.read;
    t_spinlock_release(&ch->ring.lock);
    av_fifo_set_read_pointer(ch->fifo, read);
    av_sgdma_stop_dma(ch->sgdma);
    if (!ORVAN_SUCCESS(t_dma_completed(&ch->dma, &next))) {
        /* The transfer cannot go on: end it, and the run with it. */
        next = NULL;
        overflow = 1;
    }
    if (next && run_chain(ch, next)) {
        t_spinlock_release(&ch->lock);
        return;
    }
    if (next)
        overflow = 1;
    t_dma_stop(&ch->dma);
    ch->state = AV_DMA_SESSION_IDLE;
    consumer = ch->channel.user;
    session_id = ch->session_id;
    state = av_dma_state_name(ch->state);
    t_spinlock_release(&ch->lock);
    if (!consumer)
        return;
    if (overflow) {
        orvan_log_error(ch->log, "%s(%s): dma_completed: the transfer failed", ch->name, state);
        consumer->ops->buffer_overflow(consumer, session_id);
        return;
    }
    orvan_log_info(ch->log, "%s(%s): dma_completed: notify user", ch->name, state);
    consumer->ops->dma_completed(consumer, session_id);
}

static void av_channel_notify(struct av_pio_user *user, uint32_t bit)
{
    struct av_dma_channel *ch = of_pio_user(user);
    struct dma_channel_user *consumer = NULL;
    uint32_t session_id = 0;
    int overflow_bit = ch->overflow_bit >= 0 && bit == (uint32_t)ch->overflow_bit;
    const char *state;

    t_spinlock_acquire(&ch->lock);
    if (ch->state == AV_DMA_IDLE) {
        orvan_log_error(ch->log, "%s(%s): notify: bad state", CH_NAME(ch));
    } else if (ch->state == AV_DMA_SESSION_IDLE) {
        consumer = ch->channel.user;
        session_id = ch->session_id;
    } else if (overflow_bit) {
        av_sgdma_stop_dma(ch->sgdma);
        t_dma_stop(&ch->dma);
        ch->state = AV_DMA_SESSION_IDLE;
        consumer = ch->channel.user;
        session_id = ch->session_id;
    } else {
        orvan_log_error(ch->log, "%s(%s): notify: not handling bit %d", CH_NAME(ch), (int)bit);
    }
    state = av_dma_state_name(ch->state);
    t_spinlock_release(&ch->lock);
    if (!consumer)
        return;
    orvan_log_info(ch->log, "%s(%s): notify: notify user %p, bit %d", ch->name, state, (void *)consumer, (int)bit);
    if (overflow_bit) {
        orvan_log_error(ch->log, "%s(%s): HARDWARE BUFFER OVERFLOW!", ch->name, state);
        consumer->ops->buffer_overflow(consumer, session_id);
    } else {
        orvan_log_error(ch->log, "%s(%s): notify: unknown bit %d", ch->name, state, (int)bit);
    }
}

static void av_inject_overflow(struct dma_channel *channel)
{
    struct av_dma_channel *ch = of_channel(channel);

    av_channel_notify(&ch->pio_user, ch->overflow_bit >= 0 ? (uint32_t)ch->overflow_bit : AV_PIO_BITS);
}

static void av_channel_free(struct dma_channel *channel)
{
    (void)channel; /* embedded in the builder */
}

static const struct dma_channel_ops av_dma_channel_ops = {
    av_channel_free, NULL,        av_available_bytes, av_start_session,  av_stop_session,
    av_start_dma,    av_stop_dma, av_dma_in_progress, av_inject_overflow,
};

static void av_sgdma_user_free(struct av_sgdma_user *user)
{
    (void)user;
}

static const struct av_sgdma_user_ops av_channel_sgdma_ops = {av_sgdma_user_free, NULL, av_chain_completed};

static void av_pio_user_free(struct av_pio_user *user)
{
    (void)user;
}

static const struct av_pio_user_ops av_channel_pio_ops = {av_pio_user_free, NULL, av_channel_notify};

t_status av_dma_channel_init(struct av_dma_channel *ch, const char *stream, struct av_sgdma *sgdma, struct av_pio *pio,
                             int32_t overflow_bit, struct av_fifo *fifo, orvan_os_device *device,
                             const struct orvan_log *log)
{
    t_status status;

    memset(ch, 0, sizeof *ch);
    (void)orvan_format(ch->name, sizeof ch->name, "dma-channel(%s)", stream);
    ch->channel.ops = &av_dma_channel_ops;
    ch->sgdma_user.ops = &av_channel_sgdma_ops;
    ch->pio_user.ops = &av_channel_pio_ops;
    ch->log = log;
    ch->state = AV_DMA_IDLE;
    t_spinlock_init(&ch->lock);
    t_spinlock_init(&ch->ring.lock);
    ch->sgdma = sgdma;
    ch->pio = pio;
    ch->overflow_bit = overflow_bit;
    ch->fifo = fifo;
    status = t_dma_init(&ch->dma, "av", T_DMA_AVALON_MAX_LENGTH, T_DMA_AVALON_MAX_SG_ELEMENTS, device, log);
    if (!ORVAN_SUCCESS(status))
        return status;
    status = av_sgdma_desc_list_init(&ch->descs, ch->dma.enabler, log);
    if (!ORVAN_SUCCESS(status)) {
        t_dma_destroy(&ch->dma);
        return status;
    }
    return ORVAN_STATUS_SUCCESS;
}

void av_dma_channel_destroy(struct av_dma_channel *ch)
{
    if (ch->state != AV_DMA_IDLE) {
        orvan_log_error(ch->log, "%s(%s): destroy: channel still active", CH_NAME(ch));
        return;
    }
    av_sgdma_desc_list_destroy(&ch->descs);
    t_dma_destroy(&ch->dma);
}
