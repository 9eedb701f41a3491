/*
 * av_pio: the avalon parallel port (BAR 2 + 0x100), sixteen edge-capturing
 * bits with one user each (interrupt mask at base + 0x08, edge capture at
 * base + 0x0C: reading gives the captured edges, writing them back clears
 * them). It is a user of the interrupt collector (source 5): its irq stage
 * collects the edges, its work stage notifies each bit's user. Bits in use:
 * 0 overflow of "sync", 1 threshold of the sync stream strategy, 3 overflow
 * of "async#0", 4 overflow of "async#1". Users come and go with the DMA
 * sessions; the interrupt lock guards the table.
 */
#ifndef AV_PIO_H
#define AV_PIO_H

#include "av_mm.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AV_PIO_BITS 16u
#define AV_PIO_IRQ_MASK 0x08u
#define AV_PIO_EDGE_CAPTURE 0x0Cu

struct av_pio_user;
/* Slots: free, (absent), notify. */
struct av_pio_user_ops {
    void (*free)(struct av_pio_user *user);
    void (*destroy)(struct av_pio_user *user);
    void (*notify)(struct av_pio_user *user, uint32_t bit);
};
struct av_pio_user {
    const struct av_pio_user_ops *ops;
};

struct av_pio {
    struct power_object power; /* "PIO@BAR%d+0x%x" */
    struct av_mm_user mm_user;
    char name[AV_NAME_SIZE];
    struct t_irq *irq;
    struct t_bar *bar;
    uint32_t base;
    const struct orvan_log *log;
    struct av_pio_user *user[AV_PIO_BITS];
    uint32_t captured; /* edges not yet delivered */
};

/* No users; joins the power-object list. */
void av_pio_init(struct av_pio *pio, struct t_irq *irq, struct t_bar *bar, uint32_t base,
                 struct power_object_list *list, const struct orvan_log *log);
t_status av_pio_add_user(struct av_pio *pio, uint32_t bit, struct av_pio_user *user);
t_status av_pio_remove_user(struct av_pio *pio, uint32_t bit);

#ifdef __cplusplus
}
#endif

#endif /* AV_PIO_H */
