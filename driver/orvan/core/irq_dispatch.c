/* irq_dispatch: the legacy interrupt handler and its channel slots. */
#include "irq_dispatch.h"

static struct irq_dispatch *of_handler(struct t_irq_handler *handler)
{
    return (struct irq_dispatch *)((char *)handler - offsetof(struct irq_dispatch, handler));
}

static struct irq_dispatch *of_power(struct power_object *object)
{
    return (struct irq_dispatch *)object;
}

static int slot_registered(const struct irq_dispatch_slot *slot)
{
    return slot->consumer && slot->session_id;
}

static int bit(uint32_t value, uint32_t mask)
{
    return (value & mask) != 0;
}

/* ---- ISR, DPC, work ----------------------------------------------------------- */

/* Sets the slot's flags for its pending bits and remembers the session. */
static void raise_flag(struct irq_dispatch_slot *slot, uint32_t tc_bit, uint32_t bf_bit, uint32_t intpr, int *answer)
{
    if (intpr & tc_bit) {
        slot->tc = 1;
        slot->seen_id = slot->session_id;
        *answer = T_IRQ_QUEUE_DPC;
    }
    if (intpr & bf_bit) {
        slot->sdr_bf = 1;
        slot->seen_id = slot->session_id;
        *answer = T_IRQ_QUEUE_DPC;
    }
}

static int irq_dispatch_isr(struct t_irq_handler *handler)
{
    struct irq_dispatch *d = of_handler(handler);
    uint32_t intcsr = t_bar_read32(d->bar0, LEG_INTCSR);
    uint32_t intpr;
    int answer = T_IRQ_NOT_MINE;
    uint32_t n;

    t_bar_write32(d->bar0, LEG_INTCSR, intcsr & ~LEG_INTCSR_GLOBAL_ENABLE);
    intpr = t_bar_read32(d->bar0, LEG_INTPR);
    if (intpr != 0) {
        t_bar_write32(d->bar0, LEG_INTPR, intpr & LEG_INTPR_DECODED);
        /* The information line is written by the DPC (after the lock). */
        d->isr_intpr[d->isr_lines % IRQ_DISPATCH_ISR_LINES] = intpr;
        d->isr_lines++;
        answer = T_IRQ_HANDLED;
        for (n = 0; n < IRQ_DISPATCH_CHANNELS; n++)
            raise_flag(&d->slot[n], LEG_IRQ_TC(n), LEG_IRQ_SDR_BF(n), intpr, &answer);
        if (intpr & (LEG_IRQ_CHAIN(0) | LEG_IRQ_CHAIN(1)))
            orvan_log_error(d->log, "legacy: unexpected chain interrupt (intpr 0x%x)", (unsigned)intpr);
    }
    t_bar_write32(d->bar0, LEG_INTCSR, intcsr);
    return answer;
}

static void log_isr_lines(struct irq_dispatch *d, const uint32_t *lines, uint32_t count)
{
    uint32_t i;

    for (i = 0; i < count; i++) {
        uint32_t v = lines[i];

        orvan_log_info(d->log,
                       "(hard) interrupt: intpr: 0x%x, dma0_tc: %d, chain0_irq: %d, dma1_tc: %d, chain1_irq: %d, "
                       "sdr_bf0: %d, sdr_bf1: %d",
                       (unsigned)v, bit(v, 0x1), bit(v, 0x2), bit(v, 0x4), bit(v, 0x8), bit(v, 0x10), bit(v, 0x20));
    }
}

static int irq_dispatch_dpc(struct t_irq_handler *handler)
{
    struct irq_dispatch *d = of_handler(handler);
    uint32_t lines[IRQ_DISPATCH_ISR_LINES];
    uint32_t count;
    uint32_t first;
    uint32_t i;
    int answer = 0;
    uint32_t n;

    t_irq_lock(d->irq);
    count = d->isr_lines < IRQ_DISPATCH_ISR_LINES ? d->isr_lines : IRQ_DISPATCH_ISR_LINES;
    first = d->isr_lines - count;
    for (i = 0; i < count; i++)
        lines[i] = d->isr_intpr[(first + i) % IRQ_DISPATCH_ISR_LINES];
    d->isr_lines = 0;
    for (n = 0; n < IRQ_DISPATCH_CHANNELS; n++) {
        struct irq_dispatch_slot *slot = &d->slot[n];

        if (!slot_registered(slot) || !(slot->tc || slot->sdr_bf))
            continue;
        if (slot->seen_id == slot->session_id) {
            answer = 1;
        } else {
            orvan_log_error(d->log, "DPC on DMA channel #%d outdated", (int)n);
            slot->tc = 0;
            slot->sdr_bf = 0;
        }
    }
    t_irq_unlock(d->irq);
    log_isr_lines(d, lines, count);
    return answer;
}

struct dispatch_event {
    struct irq_dispatch_user *consumer;
    uint32_t session_id;
    int tc;
    int sdr_bf;
};

static void irq_dispatch_work(struct t_irq_handler *handler)
{
    struct irq_dispatch *d = of_handler(handler);
    struct dispatch_event events[IRQ_DISPATCH_CHANNELS];
    uint32_t n;

    memset(events, 0, sizeof events);
    t_irq_lock(d->irq);
    for (n = 0; n < IRQ_DISPATCH_CHANNELS; n++) {
        struct irq_dispatch_slot *slot = &d->slot[n];
        int tc = slot->tc;
        int sdr_bf = slot->sdr_bf;

        if (!tc && !sdr_bf)
            continue;
        slot->tc = 0;
        slot->sdr_bf = 0;
        if (slot->seen_id != slot->session_id) {
            orvan_log_error(d->log, "worker thread on DMA channel #%d outdated", (int)n);
        } else if (slot_registered(slot)) {
            events[n].consumer = slot->consumer;
            events[n].session_id = slot->session_id;
            events[n].tc = tc;
            events[n].sdr_bf = sdr_bf;
        }
    }
    t_irq_unlock(d->irq);
    for (n = 0; n < IRQ_DISPATCH_CHANNELS; n++)
        if (events[n].consumer && (events[n].tc || events[n].sdr_bf))
            events[n].consumer->ops->dma_event(events[n].consumer, events[n].session_id, events[n].tc,
                                               events[n].sdr_bf);
}

static void irq_dispatch_handler_free(struct t_irq_handler *handler)
{
    (void)handler; /* embedded in the builder */
}

static const struct t_irq_handler_ops irq_dispatch_handler_ops = {
    irq_dispatch_handler_free, NULL, irq_dispatch_isr, irq_dispatch_dpc, irq_dispatch_work,
};

/* ---- Registration ------------------------------------------------------------------ */

t_status irq_dispatch_register(struct irq_dispatch *d, uint32_t channel, struct irq_dispatch_user *consumer,
                               uint32_t session_id)
{
    struct irq_dispatch_slot *slot;
    uint32_t intcsr;
    t_status status = ORVAN_STATUS_SUCCESS;

    if (channel >= IRQ_DISPATCH_CHANNELS || !consumer || !session_id) {
        orvan_log_error(d->log, "legacy: IRQ register: bad channel #%d or consumer", (int)channel);
        return ORVAN_STATUS_INVALID_PARAMETER;
    }
    slot = &d->slot[channel];
    t_irq_lock(d->irq);
    if (slot_registered(slot)) {
        orvan_log_error(d->log, "legacy: IRQ register: channel #%d already registered", (int)channel);
        status = ORVAN_STATUS_UNSUCCESSFUL;
        goto out;
    }
    intcsr = t_bar_read32(d->bar0, LEG_INTCSR);
    if (intcsr & LEG_IRQ_TC(channel)) {
        orvan_log_error(d->log, "legacy: IRQ enable: tc already enabled");
        status = ORVAN_STATUS_UNSUCCESSFUL;
    } else if (intcsr & LEG_IRQ_CHAIN(channel)) {
        orvan_log_error(d->log, "legacy: IRQ enable: chain already enabled");
        status = ORVAN_STATUS_UNSUCCESSFUL;
    } else if (intcsr & LEG_IRQ_SDR_BF(channel)) {
        orvan_log_error(d->log, "legacy: IRQ enable: srd_bf already enabled");
        status = ORVAN_STATUS_UNSUCCESSFUL;
    }
    if (!ORVAN_SUCCESS(status))
        goto out;
    slot->consumer = consumer;
    slot->session_id = session_id;
    /* Whatever the channel had pending is acknowledged first. */
    t_bar_write32(d->bar0, LEG_INTPR, t_bar_read32(d->bar0, LEG_INTPR) | LEG_IRQ_CHANNEL_BITS(channel));
    t_bar_write32(d->bar0, LEG_INTCSR, intcsr | LEG_IRQ_CHANNEL_BITS(channel) | LEG_INTCSR_GLOBAL_ENABLE);
out:
    t_irq_unlock(d->irq);
    return status;
}

t_status irq_dispatch_unregister(struct irq_dispatch *d, uint32_t channel)
{
    struct irq_dispatch_slot *slot;
    uint32_t intcsr;
    uint32_t enabled = 0;
    uint32_t n;
    t_status status = ORVAN_STATUS_SUCCESS;

    if (channel >= IRQ_DISPATCH_CHANNELS) {
        orvan_log_error(d->log, "legacy: IRQ unregister: bad channel #%d", (int)channel);
        return ORVAN_STATUS_INVALID_PARAMETER;
    }
    slot = &d->slot[channel];
    t_irq_lock(d->irq);
    if (!slot_registered(slot)) {
        orvan_log_error(d->log, "legacy: IRQ unregister: channel #%d not registered", (int)channel);
        status = ORVAN_STATUS_UNSUCCESSFUL;
        goto out;
    }
    intcsr = t_bar_read32(d->bar0, LEG_INTCSR);
    if (!(intcsr & LEG_IRQ_TC(channel))) {
        orvan_log_error(d->log, "legacy: IRQ disable: tc not enabled");
        status = ORVAN_STATUS_UNSUCCESSFUL;
    } else if (!(intcsr & LEG_IRQ_CHAIN(channel))) {
        orvan_log_error(d->log, "legacy: IRQ disable: chain not enabled");
        status = ORVAN_STATUS_UNSUCCESSFUL;
    } else if (!(intcsr & LEG_IRQ_SDR_BF(channel))) {
        orvan_log_error(d->log, "legacy: IRQ disable: sdr_bf not enabled");
        status = ORVAN_STATUS_UNSUCCESSFUL;
    }
    if (!ORVAN_SUCCESS(status))
        goto out;
    slot->consumer = NULL;
    slot->session_id = 0;
    for (n = 0; n < IRQ_DISPATCH_CHANNELS; n++)
        if (intcsr & LEG_IRQ_CHANNEL_BITS(n))
            enabled++;
    intcsr &= ~LEG_IRQ_CHANNEL_BITS(channel);
    if (enabled == 1)
        intcsr &= ~LEG_INTCSR_GLOBAL_ENABLE;
    t_bar_write32(d->bar0, LEG_INTCSR, intcsr);
out:
    t_irq_unlock(d->irq);
    return status;
}

/* ---- Power ------------------------------------------------------------------------- */

/* 1 when no channel enable is set, else 0 with the condition logged. */
static int enables_clear(struct irq_dispatch *d, const char *when)
{
    static const char *const names[3] = {"tc", "chain", "sdr_bf"};
    uint32_t intcsr = t_bar_read32(d->bar0, LEG_INTCSR);
    uint32_t n;
    uint32_t k;

    for (n = 0; n < IRQ_DISPATCH_CHANNELS; n++) {
        const uint32_t masks[3] = {LEG_IRQ_TC(n), LEG_IRQ_CHAIN(n), LEG_IRQ_SDR_BF(n)};

        for (k = 0; k < 3; k++) {
            if (!(intcsr & masks[k]))
                continue;
            if (when[0] == 'p')
                orvan_log_error(d->log, "legacy: prepare: %s already enabled", names[k]);
            else
                orvan_log_error(d->log, "legacy: release: #%d %s still enabled", (int)n, names[k]);
            return 0;
        }
    }
    return 1;
}

static t_status irq_dispatch_prepare(struct power_object *object)
{
    return enables_clear(of_power(object), "prepare") ? ORVAN_STATUS_SUCCESS : ORVAN_STATUS_UNSUCCESSFUL;
}

static t_status irq_dispatch_release(struct power_object *object)
{
    struct irq_dispatch *d = of_power(object);
    uint32_t n;

    for (n = 0; n < IRQ_DISPATCH_CHANNELS; n++)
        if (slot_registered(&d->slot[n])) {
            orvan_log_error(d->log, "legacy: release: channel #%d still registered", (int)n);
            return ORVAN_STATUS_UNSUCCESSFUL;
        }
    return enables_clear(d, "release") ? ORVAN_STATUS_SUCCESS : ORVAN_STATUS_UNSUCCESSFUL;
}

static void irq_dispatch_power_free(struct power_object *object)
{
    (void)object; /* embedded in the builder */
}

static const struct power_object_ops irq_dispatch_power_ops = {
    irq_dispatch_power_free, NULL, irq_dispatch_prepare, irq_dispatch_release, NULL, NULL,
};

void irq_dispatch_init(struct irq_dispatch *d, const char *name, struct t_irq *irq, struct t_bar *bar0,
                       struct power_object_list *list, const struct orvan_log *log)
{
    memset(d, 0, sizeof *d);
    power_object_init(&d->power, name, &irq_dispatch_power_ops);
    d->handler.ops = &irq_dispatch_handler_ops;
    d->irq = irq;
    d->bar0 = bar0;
    d->log = log;
    power_object_list_add(list, &d->power);
}

void irq_dispatch_destroy(struct irq_dispatch *d)
{
    uint32_t n;

    for (n = 0; n < IRQ_DISPATCH_CHANNELS; n++)
        if (slot_registered(&d->slot[n]))
            orvan_log_error(d->log, "legacy: destroy: channel #%d still registered", (int)n);
}
