/*
 * av_mm: the interrupt collector of avalon boards (BAR 0 + 0x0): sixteen
 * sources, pending at base + 0x40, enabled by the mask at base + 0x50. Each
 * source has one user, called in two stages: irq in the ISR (acknowledge the
 * source, under the interrupt lock), work from the work item at passive
 * level. Sources in use: 2, 3 and 4 the three SGDMA cores, 5 the parallel
 * port (av_pio).
 *
 * Disabled after building and after every D0 exit, enabled at every D0
 * entry; users are added only while disabled.
 */
#ifndef AV_MM_H
#define AV_MM_H

#include "t_bar.h"
#include "t_irq.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AV_MM_SOURCES 16u
#define AV_MM_PENDING 0x40u
#define AV_MM_MASK 0x50u
#define AV_NAME_SIZE 32

struct av_mm_user;
/* Slots: free, (absent), irq, work. */
struct av_mm_user_ops {
    void (*free)(struct av_mm_user *user);
    void (*destroy)(struct av_mm_user *user);
    void (*irq)(struct av_mm_user *user);
    void (*work)(struct av_mm_user *user);
};
struct av_mm_user {
    const struct av_mm_user_ops *ops;
};

struct av_mm {
    struct power_object power; /* "MM@BAR%d+0x%x" */
    struct t_irq_handler handler;
    char name[AV_NAME_SIZE];
    struct t_irq *irq;
    struct t_bar *bar;
    uint32_t base;
    const struct orvan_log *log;
    int enabled;
    struct av_mm_user *user[AV_MM_SOURCES];
    struct av_mm_user *pending[AV_MM_SOURCES];
};

/* Disabled, no users; joins the power-object list. The builder attaches
 * mm->handler to the t_irq. */
void av_mm_init(struct av_mm *mm, struct t_irq *irq, struct t_bar *bar, uint32_t base,
                struct power_object_list *list, const struct orvan_log *log);
/* Only while disabled, each source once. */
t_status av_mm_add_user(struct av_mm *mm, uint32_t source, struct av_mm_user *user);
/* Must be disabled. */
void av_mm_destroy(struct av_mm *mm);

#ifdef __cplusplus
}
#endif

#endif /* AV_MM_H */
