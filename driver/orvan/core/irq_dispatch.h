/*
 * irq_dispatch: the interrupt handler of legacy boards. Its ISR decodes the
 * DMA interrupt registers of BAR 0 (INTCSR at 0x100, INTPR at 0x104) into
 * per-channel events (transfer complete "tc", hardware buffer full
 * "sdr_bf"), and its work item delivers them to the DMA channel registered
 * for that channel number. Every event carries the session identifier the
 * channel registered with, so an event of a session that has ended meanwhile
 * is dropped.
 *
 * Everything below is guarded by the interrupt lock of the device's t_irq.
 */
#ifndef IRQ_DISPATCH_H
#define IRQ_DISPATCH_H

#include "t_bar.h"
#include "t_irq.h"

#ifdef __cplusplus
extern "C" {
#endif

#define IRQ_DISPATCH_CHANNELS 2u

#define LEG_INTCSR 0x100u
#define LEG_INTPR 0x104u
#define LEG_INTCSR_GLOBAL_ENABLE 0x80000000u
/* The INTPR bits the ISR decodes and acknowledges. */
#define LEG_INTPR_DECODED 0xC033Fu
/* Bits of channel n in INTCSR (enables) and INTPR (pending). */
#define LEG_IRQ_TC(n) ((n) ? 0x4u : 0x1u)
#define LEG_IRQ_CHAIN(n) ((n) ? 0x8u : 0x2u)
#define LEG_IRQ_SDR_BF(n) ((n) ? 0x20u : 0x10u)
#define LEG_IRQ_CHANNEL_BITS(n) (LEG_IRQ_TC(n) | LEG_IRQ_CHAIN(n) | LEG_IRQ_SDR_BF(n))

struct irq_dispatch_user;
/* Slots: free, (absent), dma_event. */
struct irq_dispatch_user_ops {
    void (*free)(struct irq_dispatch_user *user);
    void (*destroy)(struct irq_dispatch_user *user);
    void (*dma_event)(struct irq_dispatch_user *user, uint32_t session_id, int tc, int sdr_bf);
};
struct irq_dispatch_user {
    const struct irq_dispatch_user_ops *ops;
};

/* A channel slot: registered exactly when consumer and session are set. */
struct irq_dispatch_slot {
    struct irq_dispatch_user *consumer;
    uint32_t session_id;
    int tc;
    int sdr_bf;
    uint32_t seen_id; /* the session the ISR saw when it raised a flag */
};

/* The ISR's information lines wait here for the DPC, which logs them. */
#define IRQ_DISPATCH_ISR_LINES 8u

struct irq_dispatch {
    struct power_object power; /* "IRQ dispatch" */
    struct t_irq_handler handler;
    struct t_irq *irq;
    struct t_bar *bar0;
    const struct orvan_log *log;
    struct irq_dispatch_slot slot[IRQ_DISPATCH_CHANNELS];
    uint32_t isr_intpr[IRQ_DISPATCH_ISR_LINES];
    uint32_t isr_lines; /* lines written since the last DPC (the last ones are kept) */
};

/* Both slots empty; the object joins the power-object list. The builder
 * attaches dispatch->handler to the t_irq. */
void irq_dispatch_init(struct irq_dispatch *dispatch, const char *name, struct t_irq *irq, struct t_bar *bar0,
                       struct power_object_list *list, const struct orvan_log *log);
/* At a channel's session start and stop. */
t_status irq_dispatch_register(struct irq_dispatch *dispatch, uint32_t channel, struct irq_dispatch_user *consumer,
                               uint32_t session_id);
t_status irq_dispatch_unregister(struct irq_dispatch *dispatch, uint32_t channel);
/* No slot may be registered. */
void irq_dispatch_destroy(struct irq_dispatch *dispatch);

#ifdef __cplusplus
}
#endif

#endif /* IRQ_DISPATCH_H */
