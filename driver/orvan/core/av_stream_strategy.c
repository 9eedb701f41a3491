/* The avalon stream strategy. */
#include "av_stream_strategy.h"

const char *av_stream_state_name(enum av_stream_state state)
{
    switch (state) {
    case AV_STREAM_IDLE:
        return "idle";
    case AV_STREAM_WAIT_THRESHOLD:
        return "running-wait-threshold";
    case AV_STREAM_WAIT_DMA:
        return "running-wait-dma";
    }
    return "wazoo";
}

#define S_NAME(s) (s)->name, av_stream_state_name((s)->state)

/* What the holder of the mutex reports once it has released it. */
enum av_report {
    AV_REPORT_NOTHING = 0,
    AV_REPORT_DATA = 1,
    AV_REPORT_OVERFLOW = 2
};

static struct av_stream_strategy *of_base(struct t_strategy *base)
{
    return (struct av_stream_strategy *)base;
}

static struct av_stream_strategy *of_user(struct dma_channel_user *user)
{
    return (struct av_stream_strategy *)((char *)user - offsetof(struct av_stream_strategy, user));
}

static struct av_stream_strategy *of_pio_user(struct av_pio_user *user)
{
    return (struct av_stream_strategy *)((char *)user - offsetof(struct av_stream_strategy, pio_user));
}

static int current_session(const struct av_stream_strategy *s, uint32_t session_id)
{
    return session_id != 0 && session_id == s->base.session_id;
}

static uint32_t threshold(const struct av_stream_strategy *s)
{
    return t_strategy_block_bytes(&s->base);
}

static void report(struct av_stream_strategy *s, enum av_report what)
{
    if (what == AV_REPORT_DATA)
        t_strategy_notify_data(&s->base);
    else if (what == AV_REPORT_OVERFLOW)
        t_strategy_overflow(&s->base);
}

/* Ends the run on a full ring: the threshold user goes, the channel session
 * is closed. Under the mutex. */
static void end_run(struct av_stream_strategy *s)
{
    (void)av_pio_remove_user(s->pio, s->threshold_bit);
    t_strategy_end(&s->base, s->channel);
    s->state = AV_STREAM_IDLE;
}

static void av_stream_destroy(struct t_strategy *base)
{
    struct av_stream_strategy *s = of_base(base);

    if (s->state != AV_STREAM_IDLE) {
        orvan_log_error(s->log, "%s(%s): destroy: still running", S_NAME(s));
        return;
    }
    t_mutex_destroy(&s->mutex);
}

static int av_stream_start_session(struct t_strategy *base, uint32_t session_id, struct t_mem *mem,
                                   struct t_ringbuf *ring, uint32_t a, uint32_t unit)
{
    struct av_stream_strategy *s = of_base(base);
    enum t_setup_result result;
    uint32_t avail;
    int started = 0;

    t_mutex_acquire(&s->mutex);
    orvan_log_info(s->log, "%s(%s): start_session", S_NAME(s));
    if (s->state == AV_STREAM_WAIT_THRESHOLD) {
        orvan_log_error(s->log, "avalon: start session when waiting for threshold IRQ");
    } else if (s->state == AV_STREAM_WAIT_DMA) {
        orvan_log_error(s->log, "avalon: start session when waiting for DMA IRQ");
    } else if (t_strategy_begin(base, session_id, mem, ring, a, unit, s->channel, &s->user)) {
        if (!ORVAN_SUCCESS(av_pio_add_user(s->pio, s->threshold_bit, &s->pio_user))) {
            t_strategy_end(base, s->channel);
            goto out;
        }
        avail = s->channel->ops->available_bytes(s->channel);
        if (avail < threshold(s)) {
            orvan_log_info(s->log, "%s(%s): start_session: %d bytes available (threshold %d)", S_NAME(s), (int)avail,
                           (int)threshold(s));
            s->state = AV_STREAM_WAIT_THRESHOLD;
            started = 1;
            goto out;
        }
        orvan_log_info(s->log, "%s(%s): start_session: %d bytes available (threshold %d); setting up transfer",
                       S_NAME(s), (int)avail, (int)threshold(s));
        result = setup_transfer(base, threshold(s), s->channel);
        if (result == T_SETUP_STARTED) {
            s->state = AV_STREAM_WAIT_DMA;
            started = 1;
        } else {
            orvan_log_error(s->log, result == T_SETUP_EMPTY ? "avalon: first transfer empty"
                                                             : "avalon: overflow on first transfer");
            end_run(s);
        }
    }
out:
    t_mutex_release(&s->mutex);
    return started;
}

static void av_stream_stop_session(struct t_strategy *base)
{
    struct av_stream_strategy *s = of_base(base);

    t_mutex_acquire(&s->mutex);
    orvan_log_info(s->log, "%s(%s): stop_session", S_NAME(s));
    if (s->state != AV_STREAM_IDLE)
        (void)av_pio_remove_user(s->pio, s->threshold_bit);
    if (s->state == AV_STREAM_WAIT_DMA)
        t_strategy_complete_transfer(base, s->channel);
    t_strategy_end(base, s->channel);
    s->state = AV_STREAM_IDLE;
    t_mutex_release(&s->mutex);
}

static struct dma_channel *av_stream_get_channel(struct t_strategy *base)
{
    return of_base(base)->channel;
}

static const struct t_strategy_ops av_stream_ops = {
    NULL, /* embedded in the builder */
    av_stream_destroy,
    av_stream_start_session,
    av_stream_stop_session,
    av_stream_get_channel,
};

/* ---- Threshold interrupt ------------------------------------------------------------ */

static void av_stream_notify(struct av_pio_user *user, uint32_t bit)
{
    struct av_stream_strategy *s = of_pio_user(user);
    enum av_report what = AV_REPORT_NOTHING;
    enum t_setup_result result;
    uint32_t avail;

    t_mutex_acquire(&s->mutex);
    orvan_log_info(s->log, "%s(%s): av_pio_user.notify bit %d", S_NAME(s), (int)bit);
    if (bit != s->threshold_bit) {
        orvan_log_error(s->log, "%s(%s): av_pio_user.notify: not handling bit %d", S_NAME(s), (int)bit);
        t_mutex_release(&s->mutex);
        return;
    }
    switch (s->state) {
    case AV_STREAM_IDLE:
        orvan_log_error(s->log, "%s(%s): av_pio_user.notify: threshold-irq", S_NAME(s));
        break;
    case AV_STREAM_WAIT_THRESHOLD:
        avail = s->channel->ops->available_bytes(s->channel);
        if (avail < threshold(s))
            break;
        orvan_log_info(s->log,
                       "%s(%s): av_pio_user.notify: threshold-irq: %d bytes available (threshold %d); setting up "
                       "transfer",
                       S_NAME(s), (int)avail, (int)threshold(s));
        result = setup_transfer(&s->base, threshold(s), s->channel);
        if (result == T_SETUP_STARTED) {
            s->state = AV_STREAM_WAIT_DMA;
        } else if (result == T_SETUP_OVERFLOW) {
            orvan_log_error(s->log, "%s(%s): av_pio_user.notify: threshold-irq: overflow", S_NAME(s));
            end_run(s);
            what = AV_REPORT_OVERFLOW;
        } else {
            orvan_log_error(s->log, "avalon: transfer empty");
        }
        break;
    case AV_STREAM_WAIT_DMA:
        orvan_log_info(s->log, "%s(%s): av_pio_user.notify: ignoring threshold-irq", S_NAME(s));
        break;
    }
    t_mutex_release(&s->mutex);
    report(s, what);
}

/* ---- Channel notifications ----------------------------------------------------------- */

static void av_stream_dma_completed(struct dma_channel_user *user, uint32_t session_id)
{
    struct av_stream_strategy *s = of_user(user);
    enum av_report what = AV_REPORT_NOTHING;
    enum t_setup_result result;
    uint32_t avail;

    t_mutex_acquire(&s->mutex);
    orvan_log_info(s->log, "%s(%s): dma_completed", S_NAME(s));
    if (!current_session(s, session_id)) {
        /* a completion of an earlier run */
    } else if (s->state == AV_STREAM_IDLE) {
        orvan_log_error(s->log, "%s(%s): dma_completed: noop", S_NAME(s));
    } else if (s->state == AV_STREAM_WAIT_THRESHOLD) {
        orvan_log_error(s->log, "%s(%s): dma_completed: unexpected state; ignoring", S_NAME(s));
    } else {
        what = AV_REPORT_DATA;
        t_strategy_complete_transfer(&s->base, s->channel);
        avail = s->channel->ops->available_bytes(s->channel);
        if (avail < threshold(s)) {
            orvan_log_info(s->log, "%s(%s): dma_completed: %d bytes available (threshold %d)", S_NAME(s), (int)avail,
                           (int)threshold(s));
            s->state = AV_STREAM_WAIT_THRESHOLD;
        } else {
            orvan_log_info(s->log, "%s(%s): dma_completed: %d bytes available (threshold %d); setting up transfer",
                           S_NAME(s), (int)avail, (int)threshold(s));
            result = setup_transfer(&s->base, threshold(s), s->channel);
            if (result == T_SETUP_OVERFLOW) {
                orvan_log_info(s->log, "%s(%s): dma_completed: overflow", S_NAME(s));
                end_run(s);
                what = AV_REPORT_OVERFLOW;
            } else if (result == T_SETUP_EMPTY) {
                orvan_log_error(s->log, "avalon: transfer empty");
                s->state = AV_STREAM_WAIT_THRESHOLD;
            }
        }
    }
    t_mutex_release(&s->mutex);
    report(s, what);
}

static void av_stream_buffer_overflow(struct dma_channel_user *user, uint32_t session_id)
{
    struct av_stream_strategy *s = of_user(user);
    enum av_report what = AV_REPORT_NOTHING;

    t_mutex_acquire(&s->mutex);
    orvan_log_info(s->log, "%s(%s): buffer_overflow", S_NAME(s));
    if (!current_session(s, session_id)) {
        /* an overflow of an earlier run */
    } else if (s->state == AV_STREAM_IDLE) {
        orvan_log_error(s->log, "%s(%s): hardware-buffer-overflow: ignoring", S_NAME(s));
    } else {
        orvan_log_error(s->log, "%s(%s): HARDWARE BUFFER OVERFLOW!", S_NAME(s));
        if (s->state == AV_STREAM_WAIT_DMA)
            t_strategy_complete_transfer(&s->base, s->channel);
        (void)av_pio_remove_user(s->pio, s->threshold_bit);
        s->state = AV_STREAM_IDLE;
        what = AV_REPORT_OVERFLOW;
    }
    t_mutex_release(&s->mutex);
    report(s, what);
}

static void av_stream_user_free(struct dma_channel_user *user)
{
    (void)user;
}

static const struct dma_channel_user_ops av_stream_user_ops = {
    av_stream_user_free, NULL, av_stream_dma_completed, av_stream_buffer_overflow,
};

static void av_stream_pio_free(struct av_pio_user *user)
{
    (void)user;
}

static const struct av_pio_user_ops av_stream_pio_ops = {av_stream_pio_free, NULL, av_stream_notify};

t_status av_stream_strategy_init(struct av_stream_strategy *s, const char *stream, struct dma_channel *channel,
                                 struct av_pio *pio, uint32_t threshold_bit, const struct orvan_log *log)
{
    memset(s, 0, sizeof *s);
    (void)orvan_format(s->name, sizeof s->name, "strat:av-stream(%s)", stream);
    t_strategy_init(&s->base, s->name, &av_stream_ops, log);
    s->user.ops = &av_stream_user_ops;
    s->pio_user.ops = &av_stream_pio_ops;
    s->state = AV_STREAM_IDLE;
    s->channel = channel;
    s->pio = pio;
    s->threshold_bit = threshold_bit;
    s->log = log;
    return t_mutex_init(&s->mutex, ORVAN_LOCK_ORDER_STRATEGY, log);
}
