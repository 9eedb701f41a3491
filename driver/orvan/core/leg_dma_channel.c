/* The legacy DMA channel. */
#include "leg_dma_channel.h"

const char *leg_dma_state_name(enum leg_dma_state state)
{
    switch (state) {
    case LEG_DMA_IDLE:
        return "idle";
    case LEG_DMA_SESSION_IDLE:
        return "session-idle";
    case LEG_DMA_IN_PROGRESS:
        return "session-dma-in-progress";
    }
    return "humbug";
}

#define CH_NAME(ch) (ch)->name, leg_dma_state_name((ch)->state)

static struct leg_dma_channel *of_channel(struct dma_channel *channel)
{
    return (struct leg_dma_channel *)channel;
}

static struct leg_dma_channel *of_irq_user(struct irq_dispatch_user *user)
{
    return (struct leg_dma_channel *)((char *)user - offsetof(struct leg_dma_channel, irq_user));
}

static uint32_t leg_available_bytes(struct dma_channel *channel)
{
    struct leg_dma_channel *ch = of_channel(channel);
    uint32_t bytes = t_bar_read32(ch->bar0, LEG_BYTES_READY(ch->number));

    return bytes > LEG_DMA_AVAILABLE_LIMIT - 1u ? LEG_DMA_AVAILABLE_LIMIT : bytes;
}

static int leg_start_session(struct dma_channel *channel, uint32_t a, uint32_t unit, uint32_t session_id)
{
    struct leg_dma_channel *ch = of_channel(channel);
    int started = 0;

    (void)a;
    (void)unit;
    t_spinlock_acquire(&ch->lock);
    orvan_log_info(ch->log, "%s (%s): start_session", CH_NAME(ch));
    if (ch->state == LEG_DMA_SESSION_IDLE) {
        orvan_log_error(ch->log, "legacy: session start when being SESSION_IDLE");
    } else if (ch->state == LEG_DMA_IN_PROGRESS) {
        orvan_log_error(ch->log, "legacy: session start when DMA_IN_PROGRESS");
    } else if (ch->session_id || !session_id) {
        orvan_log_error(ch->log, "%s (%s): start_session: bad session identifier", CH_NAME(ch));
    } else if (ORVAN_SUCCESS(leg_csr_reset_engine(ch->csr, ch->number)) &&
               ORVAN_SUCCESS(leg_csr_start_engine(ch->csr, ch->number)) &&
               ORVAN_SUCCESS(leg_csr_stop_engine(ch->csr, ch->number)) &&
               ORVAN_SUCCESS(irq_dispatch_register(ch->dispatch, ch->number, &ch->irq_user, session_id))) {
        ch->state = LEG_DMA_SESSION_IDLE;
        ch->session_id = session_id;
        started = 1;
    } else {
        orvan_log_error(ch->log, "%s (%s): start_session: the engine did not start", CH_NAME(ch));
    }
    t_spinlock_release(&ch->lock);
    return started;
}

/* Ends the running transfer: engine stopped, t_dma released. Under the lock. */
static void end_transfer(struct leg_dma_channel *ch)
{
    (void)leg_csr_stop_engine(ch->csr, ch->number);
    t_dma_stop(&ch->dma);
}

static void leg_stop_session(struct dma_channel *channel)
{
    struct leg_dma_channel *ch = of_channel(channel);

    t_spinlock_acquire(&ch->lock);
    orvan_log_info(ch->log, "%s (%s): stop_session", CH_NAME(ch));
    if (ch->state == LEG_DMA_IDLE) {
        orvan_log_error(ch->log, "%s: stop_session: bad state 'idle'", ch->name);
    } else {
        if (ch->state == LEG_DMA_IN_PROGRESS)
            end_transfer(ch);
        (void)irq_dispatch_unregister(ch->dispatch, ch->number);
        ch->state = LEG_DMA_IDLE;
        ch->session_id = 0;
    }
    t_spinlock_release(&ch->lock);
}

/* Programs the list and starts the engine; 1 on success. Under the lock. */
static int program_and_start(struct leg_dma_channel *ch, const struct orvan_os_sg_list *list, const char *where)
{
    if (leg_dma_desc_program(&ch->table, list) < 0) {
        orvan_log_error(ch->log, "legacy: error programming DMA descriptors (%s)", where);
        return 0;
    }
    return ORVAN_SUCCESS(leg_csr_start_engine(ch->csr, ch->number));
}

static int leg_start_dma(struct dma_channel *channel, struct t_mem *mem, const struct t_ringbuf_region *region)
{
    struct leg_dma_channel *ch = of_channel(channel);
    const struct orvan_os_sg_list *list;
    int started = 0;

    t_spinlock_acquire(&ch->lock);
    orvan_log_info(ch->log, "%s (%s): start_dma", CH_NAME(ch));
    if (ch->state == LEG_DMA_IDLE) {
        orvan_log_error(ch->log, "legacy: DMA start when being IDLE");
    } else if (ch->state == LEG_DMA_IN_PROGRESS) {
        orvan_log_error(ch->log, "legacy: DMA start when DMA_IN_PROGRESS");
    } else if ((list = t_dma_start(&ch->dma, mem, region)) != NULL) {
        if (program_and_start(ch, list, "start DMA")) {
            ch->state = LEG_DMA_IN_PROGRESS;
            started = 1;
        } else {
            t_dma_stop(&ch->dma);
        }
    }
    t_spinlock_release(&ch->lock);
    return started;
}

static void leg_stop_dma(struct dma_channel *channel)
{
    struct leg_dma_channel *ch = of_channel(channel);

    t_spinlock_acquire(&ch->lock);
    orvan_log_info(ch->log, "%s (%s): stop_dma", CH_NAME(ch));
    if (ch->state == LEG_DMA_IDLE) {
        orvan_log_error(ch->log, "%s: stop_dma: bad state 'idle'", ch->name);
    } else if (ch->state == LEG_DMA_IN_PROGRESS) {
        end_transfer(ch);
        ch->state = LEG_DMA_SESSION_IDLE;
    }
    t_spinlock_release(&ch->lock);
}

static int leg_dma_in_progress(struct dma_channel *channel)
{
    struct leg_dma_channel *ch = of_channel(channel);
    int running;

    t_spinlock_acquire(&ch->lock);
    running = ch->state == LEG_DMA_IN_PROGRESS;
    t_spinlock_release(&ch->lock);
    return running;
}

/* What the DMA event tells the consumer after the lock. */
enum leg_report {
    LEG_REPORT_NOTHING = 0,
    LEG_REPORT_COMPLETED = 1,
    LEG_REPORT_OVERFLOW = 2
};

static void leg_dma_event(struct irq_dispatch_user *user, uint32_t session_id, int tc, int sdr_bf)
{
    struct leg_dma_channel *ch = of_irq_user(user);
    const struct orvan_os_sg_list *next = NULL;
    struct dma_channel_user *consumer = NULL;
    enum leg_report report = LEG_REPORT_NOTHING;
    t_status completed;

    t_spinlock_acquire(&ch->lock);
    orvan_log_info(ch->log, "%s (%s): dma_completed_workitem", CH_NAME(ch));
    if (session_id != ch->session_id || !session_id) {
        /* an event of an earlier session */
    } else if (ch->state == LEG_DMA_IDLE) {
        orvan_log_error(ch->log, "legacy: DMA complete when being IDLE");
    } else if (ch->state == LEG_DMA_IN_PROGRESS) {
        /* The consumer is the session's: set before its start, cleared after its stop. */
        consumer = ch->channel.user;
        (void)leg_csr_stop_engine(ch->csr, ch->number);
        completed = t_dma_completed(&ch->dma, &next);
        if (sdr_bf) {
            orvan_log_error(ch->log, "%s: HARDWARE BUFFER OVERFLOW!", ch->name);
            (void)irq_dispatch_unregister(ch->dispatch, ch->number);
            t_dma_stop(&ch->dma);
            ch->session_id = 0;
            ch->state = LEG_DMA_IDLE;
            report = LEG_REPORT_OVERFLOW;
        } else if (tc && ORVAN_SUCCESS(completed) && next) {
            if (!program_and_start(ch, next, "DMA complete")) {
                /* The transfer cannot go on: end it, and the run with it. */
                t_dma_stop(&ch->dma);
                ch->state = LEG_DMA_SESSION_IDLE;
                report = LEG_REPORT_OVERFLOW;
            }
        } else if (tc && ORVAN_SUCCESS(completed)) {
            t_dma_stop(&ch->dma);
            ch->state = LEG_DMA_SESSION_IDLE;
            report = LEG_REPORT_COMPLETED;
        } else if (tc) {
            orvan_log_error(ch->log, "%s: transfer complete: no next list", ch->name);
            t_dma_stop(&ch->dma);
            ch->state = LEG_DMA_SESSION_IDLE;
            report = LEG_REPORT_OVERFLOW;
        } else {
            orvan_log_error(ch->log, "%s: neither transfer complete nor overflow", ch->name);
        }
    }
    t_spinlock_release(&ch->lock);
    if (!consumer)
        return;
    if (report == LEG_REPORT_COMPLETED)
        consumer->ops->dma_completed(consumer, session_id);
    else if (report == LEG_REPORT_OVERFLOW)
        consumer->ops->buffer_overflow(consumer, session_id);
}

static void leg_inject_overflow(struct dma_channel *channel)
{
    struct leg_dma_channel *ch = of_channel(channel);
    uint32_t session_id;

    t_spinlock_acquire(&ch->lock);
    session_id = ch->session_id;
    t_spinlock_release(&ch->lock);
    leg_dma_event(&ch->irq_user, session_id, 0, 1);
}

static void leg_channel_free(struct dma_channel *channel)
{
    (void)channel; /* embedded in the builder */
}

static const struct dma_channel_ops leg_dma_channel_ops = {
    leg_channel_free, NULL,         leg_available_bytes, leg_start_session,  leg_stop_session,
    leg_start_dma,    leg_stop_dma, leg_dma_in_progress, leg_inject_overflow,
};

static void leg_irq_user_free(struct irq_dispatch_user *user)
{
    (void)user;
}

static const struct irq_dispatch_user_ops leg_irq_user_ops = {leg_irq_user_free, NULL, leg_dma_event};

t_status leg_dma_channel_init(struct leg_dma_channel *ch, uint32_t n, struct irq_dispatch *dispatch,
                              struct t_bar *bar0, struct leg_csr_mgr *csr, orvan_os_device *device,
                              const struct orvan_log *log)
{
    memset(ch, 0, sizeof *ch);
    ch->channel.ops = &leg_dma_channel_ops;
    ch->irq_user.ops = &leg_irq_user_ops;
    ch->name = "dma channel";
    t_spinlock_init(&ch->lock);
    ch->state = LEG_DMA_IDLE;
    ch->number = n;
    ch->dispatch = dispatch;
    ch->bar0 = bar0;
    ch->csr = csr;
    ch->log = log;
    leg_dma_desc_table_init(&ch->table, bar0, n, log);
    return t_dma_init(&ch->dma, "leg", T_DMA_LEGACY_MAX_LENGTH, LEG_DMA_MAX_SG_ELEMENTS, device, log);
}

void leg_dma_channel_destroy(struct leg_dma_channel *ch)
{
    if (ch->state != LEG_DMA_IDLE) {
        orvan_log_error(ch->log, "%s (%s): destroy: channel still active", CH_NAME(ch));
        return;
    }
    t_dma_destroy(&ch->dma);
}
