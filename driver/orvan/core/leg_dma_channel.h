/*
 * leg_dma_channel: one of the legacy board's two DMA engines behind the
 * dma_channel interface. A session registers the channel with the
 * interrupt dispatcher; a transfer programs the engine's descriptor table
 * from t_dma's scatter-gather lists and starts the engine, which waits for
 * the board's data itself. The dispatcher's work item reports "transfer
 * complete" (the next list, or the end of the transfer) and "hardware
 * buffer full" (which ends the session).
 *
 * States: idle, session-idle, session-dma-in-progress; a spin lock guards
 * them. Log lines carry the fixed name "dma channel".
 */
#ifndef LEG_DMA_CHANNEL_H
#define LEG_DMA_CHANNEL_H

#include "dma_channel.h"
#include "irq_dispatch.h"
#include "leg_csr_mgr.h"
#include "leg_dma_desc.h"
#include "t_dma.h"

#ifdef __cplusplus
extern "C" {
#endif

enum leg_dma_state {
    LEG_DMA_IDLE = 0,
    LEG_DMA_SESSION_IDLE = 1,
    LEG_DMA_IN_PROGRESS = 2
};

#define LEG_DMA_AVAILABLE_LIMIT 0x7FFE00u
#define LEG_DMA_MAX_SG_ELEMENTS LEG_DMA_DESC_CAPACITY

struct leg_dma_channel {
    struct dma_channel channel; /* first */
    struct irq_dispatch_user irq_user;
    const char *name;
    t_spinlock lock;
    enum leg_dma_state state;
    uint32_t session_id;
    uint32_t number;
    struct irq_dispatch *dispatch;
    struct t_bar *bar0;
    struct leg_csr_mgr *csr;
    struct leg_dma_desc_table table;
    struct t_dma dma;
    const struct orvan_log *log;
};

t_status leg_dma_channel_init(struct leg_dma_channel *ch, uint32_t n, struct irq_dispatch *dispatch,
                              struct t_bar *bar0, struct leg_csr_mgr *csr, orvan_os_device *device,
                              const struct orvan_log *log);
/* Must be idle. */
void leg_dma_channel_destroy(struct leg_dma_channel *ch);
const char *leg_dma_state_name(enum leg_dma_state state);

#ifdef __cplusplus
}
#endif

#endif /* LEG_DMA_CHANNEL_H */
