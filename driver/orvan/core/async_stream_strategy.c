/* async_stream_strategy: the polling stream strategy. */
#include "async_stream_strategy.h"

const char *async_stream_state_name(enum async_stream_state state)
{
    switch (state) {
    case ASYNC_STREAM_IDLE:
        return "idle";
    case ASYNC_STREAM_POLLING:
        return "polling";
    case ASYNC_STREAM_TRANSFERRING:
        return "transferring";
    }
    return "Oh bummer";
}

/* The state changes only under the mutex, but every entry point names it in
 * its first log line before taking the mutex (and the timer check at dispatch
 * level never takes it): it is stored and read for those lines as one word,
 * with no ordering. Decisions read it under the mutex. */
static enum async_stream_state state_of(const struct async_stream_strategy *s)
{
    return __atomic_load_n(&s->state, __ATOMIC_RELAXED);
}

static void set_state(struct async_stream_strategy *s, enum async_stream_state state)
{
    __atomic_store_n(&s->state, state, __ATOMIC_RELAXED);
}

#define S_NAME(s) (s)->name, async_stream_state_name(state_of(s))

static struct async_stream_strategy *of_base(struct t_strategy *base)
{
    return (struct async_stream_strategy *)base;
}

static struct async_stream_strategy *of_user(struct dma_channel_user *user)
{
    return (struct async_stream_strategy *)((char *)user - offsetof(struct async_stream_strategy, user));
}

static struct async_stream_strategy *of_poll(struct t_poll_timer_client *client)
{
    return (struct async_stream_strategy *)((char *)client - offsetof(struct async_stream_strategy, poll_client));
}

/* What the holder of the mutex reports once it has released it. */
enum report {
    REPORT_NOTHING = 0,
    REPORT_DATA = 1,
    REPORT_OVERFLOW = 2
};

static void report(struct async_stream_strategy *s, enum report what)
{
    if (what == REPORT_DATA)
        t_strategy_notify_data(&s->base);
    else if (what == REPORT_OVERFLOW)
        t_strategy_overflow(&s->base);
}

static void start_polling(struct async_stream_strategy *s)
{
    t_poll_timer_start(&s->poll, s->period_ms, s->base.session_id);
    set_state(s, ASYNC_STREAM_POLLING);
}

/* Starts the next transfer of n bytes from a work item or a completion;
 * the state and what to report after the mutex. */
static enum report start_transfer(struct async_stream_strategy *s, uint32_t n, const char *where)
{
    enum t_setup_result result = setup_transfer(&s->base, n, s->channel);

    if (result == T_SETUP_STARTED) {
        set_state(s, ASYNC_STREAM_TRANSFERRING);
        return REPORT_DATA;
    }
    if (result == T_SETUP_EMPTY)
        orvan_log_error(s->log, "%s(%s): %s: empty transfer", S_NAME(s), where);
    orvan_log_error(s->log, "%s(%s): %s: cannot setup transfer, going idle", S_NAME(s), where);
    set_state(s, ASYNC_STREAM_IDLE);
    return REPORT_OVERFLOW;
}

/* ---- Strategy slots ------------------------------------------------------------- */

static void async_stream_destroy(struct t_strategy *base)
{
    struct async_stream_strategy *s = of_base(base);

    if (s->state != ASYNC_STREAM_IDLE) {
        orvan_log_error(s->log, "%s(%s): destroy: bad state", S_NAME(s));
        return;
    }
    t_poll_timer_destroy(&s->poll);
    t_mutex_destroy(&s->mutex);
}

static int async_stream_start_session(struct t_strategy *base, uint32_t session_id, struct t_mem *mem,
                                      struct t_ringbuf *ring, uint32_t a, uint32_t unit)
{
    struct async_stream_strategy *s = of_base(base);
    uint32_t n;
    int started = 0;

    orvan_log_info(s->log, "%s(%s): start_session", S_NAME(s));
    t_mutex_acquire(&s->mutex);
    if (s->state != ASYNC_STREAM_IDLE) {
        orvan_log_error(s->log, "%s(%s): start_session: bad state", S_NAME(s));
    } else if (!unit) {
        orvan_log_error(s->log, "%s(%s): start_session: frame size 0", S_NAME(s));
    } else if (t_strategy_begin(base, session_id, mem, ring, a, unit, s->channel, &s->user)) {
        n = s->channel->ops->available_bytes(s->channel);
        if (n < unit) {
            if (n > 0)
                orvan_log_error(s->log, "%s(%s): start_session: incomplete sample encountered (%d bytes)",
                                S_NAME(s), (int)n);
            else
                orvan_log_info(s->log, "%s(%s): start_session: no bytes available, start timer", S_NAME(s));
            start_polling(s);
            started = 1;
        } else {
            orvan_log_info(s->log, "%s(%s): start_session: %d bytes available, setup transfer", S_NAME(s), (int)n);
            if (setup_transfer(base, n, s->channel) == T_SETUP_STARTED) {
                set_state(s, ASYNC_STREAM_TRANSFERRING);
                started = 1;
            } else {
                orvan_log_error(s->log, "%s(%s): start_session: cannot setup transfer", S_NAME(s));
                t_strategy_end(base, s->channel);
            }
        }
    }
    t_mutex_release(&s->mutex);
    return started;
}

static void async_stream_stop_session(struct t_strategy *base)
{
    struct async_stream_strategy *s = of_base(base);

    orvan_log_info(s->log, "%s(%s): stop_session", S_NAME(s));
    t_mutex_acquire(&s->mutex);
    if (s->state == ASYNC_STREAM_POLLING)
        t_poll_timer_stop(&s->poll, s->base.session_id);
    else if (s->state == ASYNC_STREAM_TRANSFERRING)
        t_strategy_complete_transfer(base, s->channel);
    t_strategy_end(base, s->channel);
    set_state(s, ASYNC_STREAM_IDLE);
    t_mutex_release(&s->mutex);
}

static struct dma_channel *async_stream_get_channel(struct t_strategy *base)
{
    return of_base(base)->channel;
}

static const struct t_strategy_ops async_stream_ops = {
    NULL, /* embedded in its channel object */
    async_stream_destroy,
    async_stream_start_session,
    async_stream_stop_session,
    async_stream_get_channel,
};

/* ---- Consumer of the channel ------------------------------------------------------- */

static void async_stream_dma_completed(struct dma_channel_user *user, uint32_t session_id)
{
    struct async_stream_strategy *s = of_user(user);
    enum report what = REPORT_NOTHING;
    uint32_t n;

    orvan_log_info(s->log, "%s(%s): dma-completed", S_NAME(s));
    t_mutex_acquire(&s->mutex);
    if (session_id != s->base.session_id || session_id == 0) {
        /* a completion of an earlier run */
    } else if (s->state != ASYNC_STREAM_TRANSFERRING) {
        orvan_log_error(s->log, "%s(%s): dma-completed: no transfer under way", S_NAME(s));
    } else {
        t_strategy_complete_transfer(&s->base, s->channel);
        n = s->channel->ops->available_bytes(s->channel);
        if (n < s->base.unit) {
            if (n > 0)
                orvan_log_error(s->log, "%s(%s): dma-completed: incomplete sample encountered (%d bytes)",
                                S_NAME(s), (int)n);
            else
                orvan_log_info(s->log, "%s(%s): dma-completed: no bytes available, start timer", S_NAME(s));
            start_polling(s);
            what = REPORT_DATA;
        } else {
            orvan_log_info(s->log, "%s(%s): dma-completed: %d bytes available, setup transfer", S_NAME(s), (int)n);
            what = start_transfer(s, n, "dma-completed");
        }
    }
    t_mutex_release(&s->mutex);
    report(s, what);
}

static void async_stream_buffer_overflow(struct dma_channel_user *user, uint32_t session_id)
{
    struct async_stream_strategy *s = of_user(user);
    enum report what = REPORT_NOTHING;

    orvan_log_info(s->log, "%s(%s): buffer_overflow", S_NAME(s));
    t_mutex_acquire(&s->mutex);
    if (session_id == s->base.session_id && session_id != 0) {
        orvan_log_error(s->log, "%s(%s): HARDWARE BUFFER OVERFLOW!", S_NAME(s));
        switch (s->state) {
        case ASYNC_STREAM_IDLE:
            orvan_log_error(s->log, "%s(%s): buffer_overflow: no run", S_NAME(s));
            break;
        case ASYNC_STREAM_POLLING:
            t_poll_timer_stop(&s->poll, s->base.session_id);
            set_state(s, ASYNC_STREAM_IDLE);
            what = REPORT_OVERFLOW;
            break;
        case ASYNC_STREAM_TRANSFERRING:
            t_strategy_complete_transfer(&s->base, s->channel);
            set_state(s, ASYNC_STREAM_IDLE);
            what = REPORT_OVERFLOW;
            break;
        }
    }
    t_mutex_release(&s->mutex);
    report(s, what);
}

static const struct dma_channel_user_ops async_stream_user_ops = {
    NULL,
    NULL,
    async_stream_dma_completed,
    async_stream_buffer_overflow,
};

/* ---- Poll timer client ---------------------------------------------------------------- */

/* Each period at dispatch level: nothing ready keeps polling quietly. */
static int async_stream_timer(struct t_poll_timer_client *client)
{
    struct async_stream_strategy *s = of_poll(client);
    uint32_t n = s->channel->ops->available_bytes(s->channel);

    if (n == 0)
        return T_POLL_KEEP_POLLING;
    orvan_log_info(s->log, "%s(%s): timer: %d bytes available, scheduling workitem", S_NAME(s), (int)n);
    return T_POLL_RUN_WORK_AND_STOP;
}

static void async_stream_work(struct t_poll_timer_client *client)
{
    struct async_stream_strategy *s = of_poll(client);
    enum report what = REPORT_NOTHING;
    uint32_t n;

    orvan_log_info(s->log, "%s(%s): workitem", S_NAME(s));
    t_mutex_acquire(&s->mutex);
    if (s->state != ASYNC_STREAM_POLLING) {
        orvan_log_error(s->log, "%s(%s): workitem: ignoring", S_NAME(s));
    } else {
        n = s->channel->ops->available_bytes(s->channel);
        orvan_log_info(s->log, "%s(%s): workitem: %d bytes available", S_NAME(s), (int)n);
        if (n < s->base.unit) {
            if (n > 0)
                orvan_log_error(s->log, "%s(%s): workitem: incomplete sample encountered (%d bytes)", S_NAME(s),
                                (int)n);
            start_polling(s);
        } else {
            what = start_transfer(s, n, "workitem");
            if (what == REPORT_DATA)
                what = REPORT_NOTHING; /* data follow with the completion */
        }
    }
    t_mutex_release(&s->mutex);
    report(s, what);
}

static const struct t_poll_timer_client_ops async_stream_poll_ops = {
    async_stream_timer,
    async_stream_work,
};

t_status async_stream_strategy_init(struct async_stream_strategy *strategy, const char *kind,
                                    struct dma_channel *channel, uint32_t period_ms, orvan_os_device *device,
                                    int32_t device_number, const struct orvan_log *log)
{
    t_status status;

    memset(strategy, 0, sizeof *strategy);
    strategy->user.ops = &async_stream_user_ops;
    strategy->poll_client.ops = &async_stream_poll_ops;
    strategy->state = ASYNC_STREAM_IDLE;
    strategy->channel = channel;
    strategy->period_ms = period_ms;
    strategy->device_number = device_number;
    strategy->log = log;
    if (!orvan_format(strategy->name, sizeof strategy->name, "%s-strategy", kind) ||
        !orvan_format(strategy->timer_name, sizeof strategy->timer_name, "%s-poll#%d", kind, (int)device_number))
        orvan_log_error(log, "%s: init: name cut", strategy->name);
    t_strategy_init(&strategy->base, strategy->name, &async_stream_ops, log);
    status = t_mutex_init(&strategy->mutex, ORVAN_LOCK_ORDER_STRATEGY, log);
    if (!ORVAN_SUCCESS(status))
        return status;
    status = t_poll_timer_init(&strategy->poll, strategy->timer_name, &strategy->poll_client, device, log);
    if (!ORVAN_SUCCESS(status)) {
        t_mutex_destroy(&strategy->mutex);
        return status;
    }
    return ORVAN_STATUS_SUCCESS;
}
