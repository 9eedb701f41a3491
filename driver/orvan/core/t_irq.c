/* The device's interrupt object: ISR -> DPC -> work item. */
#include "t_irq.h"

static int t_irq_isr(void *context)
{
    struct t_irq *irq = (struct t_irq *)context;
    int answer;

    if (!irq->handler)
        return 0;
    answer = irq->handler->ops->isr(irq->handler);
    if (answer == T_IRQ_QUEUE_DPC)
        t_os_irq_queue_dpc(&irq->os);
    return answer != T_IRQ_NOT_MINE;
}

static void t_irq_dpc(void *context)
{
    struct t_irq *irq = (struct t_irq *)context;

    if (irq->handler && irq->handler->ops->dpc(irq->handler) == 1)
        t_work_enqueue(&irq->work);
}

static void t_irq_work(void *context)
{
    struct t_irq *irq = (struct t_irq *)context;

    if (irq->handler)
        irq->handler->ops->work(irq->handler);
}

static void t_irq_free(struct power_object *object)
{
    (void)object; /* embedded in the device context */
}

static t_status t_irq_nothing(struct power_object *object)
{
    (void)object;
    return ORVAN_STATUS_SUCCESS;
}

static const struct power_object_ops t_irq_power_ops = {
    t_irq_free, NULL, t_irq_nothing, t_irq_nothing, NULL, NULL,
};

t_status t_irq_init(struct t_irq *irq, orvan_os_device *device, struct power_object_list *list,
                    const struct orvan_log *log)
{
    t_status status;

    irq->handler = NULL;
    irq->device = device;
    irq->log = log;
    status = t_os_irq_create(&irq->os, device, t_irq_isr, t_irq_dpc, irq);
    if (!ORVAN_SUCCESS(status)) {
        orvan_log_error(log, "t_irq: WdfInterruptCreate() failed, status=%x", (unsigned)status);
        return status;
    }
    status = t_work_init(&irq->work, device, t_irq_work, irq, log);
    if (!ORVAN_SUCCESS(status))
        return status;
    power_object_init(&irq->power, "t_irq", &t_irq_power_ops);
    return power_object_list_add(list, &irq->power);
}

t_status t_irq_attach(struct t_irq *irq, struct t_irq_handler *handler)
{
    if (irq->handler) {
        orvan_log_error(irq->log, "t_irq: handler already attached");
        return ORVAN_STATUS_UNSUCCESSFUL;
    }
    irq->handler = handler;
    return ORVAN_STATUS_SUCCESS;
}

void t_irq_detach(struct t_irq *irq, struct t_irq_handler *handler)
{
    t_os_irq_lock(&irq->os);
    if (irq->handler == handler)
        irq->handler = NULL;
    t_os_irq_unlock(&irq->os);
}
