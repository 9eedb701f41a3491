/* av_pio: the avalon parallel port and its bit users. */
#include "av_pio.h"

static struct av_pio *of_mm_user(struct av_mm_user *user)
{
    return (struct av_pio *)((char *)user - offsetof(struct av_pio, mm_user));
}

/* In the ISR: collect and clear the captured edges. */
static void av_pio_irq(struct av_mm_user *user)
{
    struct av_pio *pio = of_mm_user(user);
    uint32_t edges = t_bar_read32(pio->bar, pio->base + AV_PIO_EDGE_CAPTURE);

    if (edges) {
        pio->captured |= edges;
        t_bar_write32(pio->bar, pio->base + AV_PIO_EDGE_CAPTURE, edges);
    }
}

static void av_pio_work(struct av_mm_user *user)
{
    struct av_pio *pio = of_mm_user(user);
    struct av_pio_user *taken[AV_PIO_BITS];
    uint32_t i;

    memset(taken, 0, sizeof taken);
    t_irq_lock(pio->irq);
    for (i = 0; i < AV_PIO_BITS; i++) {
        if (!(pio->captured & (1u << i)))
            continue;
        taken[i] = pio->user[i];
        if (!taken[i])
            orvan_log_error(pio->log, "%s: notify: bit %d seen but no consumer", pio->name, (int)i);
    }
    pio->captured = 0;
    t_irq_unlock(pio->irq);
    for (i = 0; i < AV_PIO_BITS; i++)
        if (taken[i])
            taken[i]->ops->notify(taken[i], i);
}

static void av_pio_mm_free(struct av_mm_user *user)
{
    (void)user; /* embedded in the builder */
}

static const struct av_mm_user_ops av_pio_mm_ops = {av_pio_mm_free, NULL, av_pio_irq, av_pio_work};

static t_status av_pio_resume(struct power_object *object)
{
    struct av_pio *pio = (struct av_pio *)object;

    t_irq_lock(pio->irq);
    t_bar_write32(pio->bar, pio->base + AV_PIO_IRQ_MASK, 0xFFFFu);
    t_irq_unlock(pio->irq);
    return ORVAN_STATUS_SUCCESS;
}

static void av_pio_power_free(struct power_object *object)
{
    (void)object; /* embedded in the builder */
}

static const struct power_object_ops av_pio_power_ops = {
    av_pio_power_free, NULL, NULL, NULL, NULL, av_pio_resume,
};

void av_pio_init(struct av_pio *pio, struct t_irq *irq, struct t_bar *bar, uint32_t base,
                 struct power_object_list *list, const struct orvan_log *log)
{
    memset(pio, 0, sizeof *pio);
    (void)orvan_format(pio->name, sizeof pio->name, "PIO@BAR%d+0x%x", (int)bar->index, (unsigned)base);
    power_object_init(&pio->power, pio->name, &av_pio_power_ops);
    pio->mm_user.ops = &av_pio_mm_ops;
    pio->irq = irq;
    pio->bar = bar;
    pio->base = base;
    pio->log = log;
    power_object_list_add(list, &pio->power);
}

t_status av_pio_add_user(struct av_pio *pio, uint32_t bit, struct av_pio_user *user)
{
    t_status status = ORVAN_STATUS_SUCCESS;

    if (bit >= AV_PIO_BITS || !user) {
        orvan_log_error(pio->log, "%s: add user: bad bit %d", pio->name, (int)bit);
        return ORVAN_STATUS_INVALID_PARAMETER;
    }
    t_irq_lock(pio->irq);
    if (pio->user[bit]) {
        orvan_log_error(pio->log, "%s: add user: bit %d taken", pio->name, (int)bit);
        status = ORVAN_STATUS_UNSUCCESSFUL;
    } else {
        pio->user[bit] = user;
    }
    t_irq_unlock(pio->irq);
    return status;
}

t_status av_pio_remove_user(struct av_pio *pio, uint32_t bit)
{
    t_status status = ORVAN_STATUS_SUCCESS;

    if (bit >= AV_PIO_BITS) {
        orvan_log_error(pio->log, "%s: remove user: bad bit %d", pio->name, (int)bit);
        return ORVAN_STATUS_INVALID_PARAMETER;
    }
    t_irq_lock(pio->irq);
    if (!pio->user[bit]) {
        orvan_log_error(pio->log, "%s: remove user: bit %d has none", pio->name, (int)bit);
        status = ORVAN_STATUS_UNSUCCESSFUL;
    } else {
        pio->user[bit] = NULL;
    }
    t_irq_unlock(pio->irq);
    return status;
}
