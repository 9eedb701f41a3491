/* av_mm: the avalon interrupt collector. */
#include "av_mm.h"

static struct av_mm *of_handler(struct t_irq_handler *handler)
{
    return (struct av_mm *)((char *)handler - offsetof(struct av_mm, handler));
}

static struct av_mm *of_power(struct power_object *object)
{
    return (struct av_mm *)object;
}

static int av_mm_isr(struct t_irq_handler *handler)
{
    struct av_mm *mm = of_handler(handler);
    uint32_t pending;
    uint32_t i;
    int called = 0;

    if (!mm->enabled)
        return T_IRQ_NOT_MINE;
    pending = t_bar_read32(mm->bar, mm->base + AV_MM_PENDING);
    for (i = 0; i < AV_MM_SOURCES; i++) {
        if (!(pending & (1u << i)))
            continue;
        if (!mm->user[i]) {
            orvan_log_error(mm->log, "%s: dirq: interrupt %d asserted, no handler", mm->name, (int)i);
            continue;
        }
        mm->pending[i] = mm->user[i];
        mm->user[i]->ops->irq(mm->user[i]);
        called = 1;
    }
    return called ? T_IRQ_QUEUE_DPC : T_IRQ_NOT_MINE;
}

static int av_mm_dpc(struct t_irq_handler *handler)
{
    (void)handler;
    return 1;
}

static void av_mm_work(struct t_irq_handler *handler)
{
    struct av_mm *mm = of_handler(handler);
    struct av_mm_user *taken[AV_MM_SOURCES];
    uint32_t i;

    orvan_log_info(mm->log, "%s: workitem", mm->name);
    memset(taken, 0, sizeof taken);
    t_irq_lock(mm->irq);
    if (mm->enabled) {
        for (i = 0; i < AV_MM_SOURCES; i++) {
            taken[i] = mm->pending[i];
            mm->pending[i] = NULL;
        }
    }
    t_irq_unlock(mm->irq);
    for (i = 0; i < AV_MM_SOURCES; i++)
        if (taken[i])
            taken[i]->ops->work(taken[i]);
}

static void av_mm_handler_free(struct t_irq_handler *handler)
{
    (void)handler; /* embedded in the builder */
}

static const struct t_irq_handler_ops av_mm_handler_ops = {
    av_mm_handler_free, NULL, av_mm_isr, av_mm_dpc, av_mm_work,
};

static t_status av_mm_resume(struct power_object *object)
{
    struct av_mm *mm = of_power(object);
    uint32_t mask = 0;
    uint32_t i;
    t_status status = ORVAN_STATUS_SUCCESS;

    t_irq_lock(mm->irq);
    if (mm->enabled) {
        orvan_log_error(mm->log, "%s: resume: already enabled", mm->name);
        status = ORVAN_STATUS_UNSUCCESSFUL;
    } else {
        for (i = 0; i < AV_MM_SOURCES; i++)
            if (mm->user[i])
                mask |= 1u << i;
        t_bar_write32(mm->bar, mm->base + AV_MM_MASK, mask);
        mm->enabled = 1;
    }
    t_irq_unlock(mm->irq);
    return status;
}

static t_status av_mm_suspend(struct power_object *object)
{
    struct av_mm *mm = of_power(object);
    t_status status = ORVAN_STATUS_SUCCESS;

    t_irq_lock(mm->irq);
    if (!mm->enabled) {
        orvan_log_error(mm->log, "%s: suspend: not enabled", mm->name);
        status = ORVAN_STATUS_UNSUCCESSFUL;
    } else {
        mm->enabled = 0;
    }
    t_irq_unlock(mm->irq);
    return status;
}

static void av_mm_power_free(struct power_object *object)
{
    (void)object; /* embedded in the builder */
}

static const struct power_object_ops av_mm_power_ops = {
    av_mm_power_free, NULL, NULL, NULL, av_mm_suspend, av_mm_resume,
};

void av_mm_init(struct av_mm *mm, struct t_irq *irq, struct t_bar *bar, uint32_t base,
                struct power_object_list *list, const struct orvan_log *log)
{
    memset(mm, 0, sizeof *mm);
    (void)orvan_format(mm->name, sizeof mm->name, "MM@BAR%d+0x%x", (int)bar->index, (unsigned)base);
    power_object_init(&mm->power, mm->name, &av_mm_power_ops);
    mm->handler.ops = &av_mm_handler_ops;
    mm->irq = irq;
    mm->bar = bar;
    mm->base = base;
    mm->log = log;
    power_object_list_add(list, &mm->power);
}

t_status av_mm_add_user(struct av_mm *mm, uint32_t source, struct av_mm_user *user)
{
    t_status status = ORVAN_STATUS_SUCCESS;

    if (source >= AV_MM_SOURCES || !user) {
        orvan_log_error(mm->log, "%s: add user: bad source %d", mm->name, (int)source);
        return ORVAN_STATUS_INVALID_PARAMETER;
    }
    t_irq_lock(mm->irq);
    if (mm->enabled) {
        orvan_log_error(mm->log, "%s: add user: enabled", mm->name);
        status = ORVAN_STATUS_UNSUCCESSFUL;
    } else if (mm->user[source]) {
        orvan_log_error(mm->log, "%s: add user: source %d taken", mm->name, (int)source);
        status = ORVAN_STATUS_UNSUCCESSFUL;
    } else {
        mm->user[source] = user;
    }
    t_irq_unlock(mm->irq);
    return status;
}

void av_mm_destroy(struct av_mm *mm)
{
    if (mm->enabled)
        orvan_log_error(mm->log, "%s: destroy: interrupts still enabled", mm->name);
}
