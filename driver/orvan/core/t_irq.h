/*
 * The device's interrupt object: ISR (0 not ours, 1 handled, 2 handled and
 * queue the DPC) -> DPC (1: queue the work item) -> work item, each stage
 * handed to the one handler object the hardware builder attaches.
 */
#ifndef T_IRQ_H
#define T_IRQ_H

#include "power_object.h"
#include "t_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

struct t_irq_handler;
/* Slots: free, destroy (absent), isr, dpc, work. */
struct t_irq_handler_ops {
    void (*free)(struct t_irq_handler *handler);
    void (*destroy)(struct t_irq_handler *handler);
    int (*isr)(struct t_irq_handler *handler);
    int (*dpc)(struct t_irq_handler *handler);
    void (*work)(struct t_irq_handler *handler);
};
struct t_irq_handler {
    const struct t_irq_handler_ops *ops;
};

#define T_IRQ_NOT_MINE 0
#define T_IRQ_HANDLED 1
#define T_IRQ_QUEUE_DPC 2

struct t_irq {
    struct power_object power; /* "t_irq" */
    t_os_irq os;
    struct t_work work;
    struct t_irq_handler *handler;
    orvan_os_device *device;
    const struct orvan_log *log;
};

/* Creates the interrupt and its work item and appends the object to the
 * power-object list. */
t_status t_irq_init(struct t_irq *irq, orvan_os_device *device, struct power_object_list *list,
                    const struct orvan_log *log);
/* Attaches the handler; allowed once (a second one is an internal error). */
t_status t_irq_attach(struct t_irq *irq, struct t_irq_handler *handler);
/* Takes the handler away again (its builder is going). */
void t_irq_detach(struct t_irq *irq, struct t_irq_handler *handler);
/* The interrupt lock, for state shared with the ISR. */
static inline void t_irq_lock(struct t_irq *irq) { t_os_irq_lock(&irq->os); }
static inline void t_irq_unlock(struct t_irq *irq) { t_os_irq_unlock(&irq->os); }

#ifdef __cplusplus
}
#endif

#endif /* T_IRQ_H */
