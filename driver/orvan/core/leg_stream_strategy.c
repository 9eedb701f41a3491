/* The legacy stream strategy. */
#include "leg_stream_strategy.h"

const char *leg_stream_state_name(enum leg_stream_state state)
{
    switch (state) {
    case LEG_STREAM_IDLE:
        return "idle";
    case LEG_STREAM_RUNNING:
        return "running";
    }
    return "wazoo";
}

#define S_NAME(s) (s)->name, leg_stream_state_name((s)->state)

static struct leg_stream_strategy *of_base(struct t_strategy *base)
{
    return (struct leg_stream_strategy *)base;
}

static struct leg_stream_strategy *of_user(struct dma_channel_user *user)
{
    return (struct leg_stream_strategy *)((char *)user - offsetof(struct leg_stream_strategy, user));
}

static int current_session(const struct leg_stream_strategy *s, uint32_t session_id)
{
    return session_id != 0 && session_id == s->base.session_id;
}

static void leg_stream_destroy(struct t_strategy *base)
{
    struct leg_stream_strategy *s = of_base(base);

    if (s->state != LEG_STREAM_IDLE) {
        orvan_log_error(s->log, "%s(%s): destroy: still running", S_NAME(s));
        return;
    }
    t_mutex_destroy(&s->mutex);
}

static int leg_stream_start_session(struct t_strategy *base, uint32_t session_id, struct t_mem *mem,
                                    struct t_ringbuf *ring, uint32_t a, uint32_t unit)
{
    struct leg_stream_strategy *s = of_base(base);
    enum t_setup_result result;
    int started = 0;

    t_mutex_acquire(&s->mutex);
    orvan_log_info(s->log, "%s(%s): start_session", S_NAME(s));
    if (s->state == LEG_STREAM_RUNNING) {
        orvan_log_error(s->log, "%s(%s): start_session: already running", S_NAME(s));
    } else if (t_strategy_begin(base, session_id, mem, ring, a, unit, s->channel, &s->user)) {
        result = setup_transfer(base, t_strategy_block_bytes(base), s->channel);
        if (result == T_SETUP_STARTED) {
            s->state = LEG_STREAM_RUNNING;
            started = 1;
        } else {
            orvan_log_error(s->log, "%s(%s): start_session: %s", S_NAME(s),
                            result == T_SETUP_EMPTY ? "empty transfer" : "ring buffer full");
            t_strategy_end(base, s->channel);
        }
    }
    t_mutex_release(&s->mutex);
    return started;
}

static void leg_stream_stop_session(struct t_strategy *base)
{
    struct leg_stream_strategy *s = of_base(base);

    t_mutex_acquire(&s->mutex);
    orvan_log_info(s->log, "%s(%s): stop_session", S_NAME(s));
    if (s->state == LEG_STREAM_RUNNING)
        t_strategy_complete_transfer(base, s->channel);
    t_strategy_end(base, s->channel);
    s->state = LEG_STREAM_IDLE;
    t_mutex_release(&s->mutex);
}

static struct dma_channel *leg_stream_get_channel(struct t_strategy *base)
{
    return of_base(base)->channel;
}

static const struct t_strategy_ops leg_stream_ops = {
    NULL, /* embedded in the builder */
    leg_stream_destroy,
    leg_stream_start_session,
    leg_stream_stop_session,
    leg_stream_get_channel,
};

static void leg_stream_dma_completed(struct dma_channel_user *user, uint32_t session_id)
{
    struct leg_stream_strategy *s = of_user(user);
    enum t_setup_result result = T_SETUP_STARTED;
    int report = 0; /* 1 data, 2 overflow */

    t_mutex_acquire(&s->mutex);
    orvan_log_info(s->log, "%s(%s): dma_completed", S_NAME(s));
    if (!current_session(s, session_id)) {
        /* a completion of an earlier run */
    } else if (s->state != LEG_STREAM_RUNNING) {
        orvan_log_error(s->log, "%s(%s): dma_completed: not running", S_NAME(s));
    } else {
        t_strategy_complete_transfer(&s->base, s->channel);
        result = setup_transfer(&s->base, t_strategy_block_bytes(&s->base), s->channel);
        if (result == T_SETUP_STARTED) {
            report = 1;
        } else {
            if (result == T_SETUP_EMPTY)
                orvan_log_error(s->log, "%s(%s): dma-completed: empty transfer", S_NAME(s));
            else
                orvan_log_error(s->log, "%s(%s): dma-completed: OVERFLOW (cannot setup next transfer)", S_NAME(s));
            s->state = LEG_STREAM_IDLE;
            report = 2;
        }
    }
    t_mutex_release(&s->mutex);
    if (report == 1)
        t_strategy_notify_data(&s->base);
    else if (report == 2)
        t_strategy_overflow(&s->base);
}

static void leg_stream_buffer_overflow(struct dma_channel_user *user, uint32_t session_id)
{
    struct leg_stream_strategy *s = of_user(user);
    int report = 0;

    t_mutex_acquire(&s->mutex);
    orvan_log_info(s->log, "%s(%s): buffer_overflow", S_NAME(s));
    if (!current_session(s, session_id)) {
        /* an overflow of an earlier run */
    } else if (s->state != LEG_STREAM_RUNNING) {
        orvan_log_error(s->log, "%s(%s): buffer_overflow: not running", S_NAME(s));
    } else {
        orvan_log_error(s->log, "%s(%s): HARDWARE BUFFER OVERFLOW!", S_NAME(s));
        t_strategy_complete_transfer(&s->base, s->channel);
        s->state = LEG_STREAM_IDLE;
        report = 1;
    }
    t_mutex_release(&s->mutex);
    if (report)
        t_strategy_overflow(&s->base);
}

static void leg_stream_user_free(struct dma_channel_user *user)
{
    (void)user;
}

static const struct dma_channel_user_ops leg_stream_user_ops = {
    leg_stream_user_free, NULL, leg_stream_dma_completed, leg_stream_buffer_overflow,
};

t_status leg_stream_strategy_init(struct leg_stream_strategy *s, const char *stream, struct dma_channel *channel,
                                  const struct orvan_log *log)
{
    memset(s, 0, sizeof *s);
    (void)orvan_format(s->name, sizeof s->name, "strat:leg-stream(%s)", stream);
    t_strategy_init(&s->base, s->name, &leg_stream_ops, log);
    s->user.ops = &leg_stream_user_ops;
    s->state = LEG_STREAM_IDLE;
    s->channel = channel;
    s->log = log;
    return t_mutex_init(&s->mutex, ORVAN_LOCK_ORDER_STRATEGY, log);
}
