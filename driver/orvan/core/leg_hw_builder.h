/*
 * The legacy model's hardware builder and its parts, in the order it makes
 * them: two BARs, leg_post_reset, the I2C part and the board object, the
 * flash placeholder, the CSR manager, the interrupt dispatcher, DMA
 * channels 0 (sync) and 1 (async#0), the stream strategy, "sync", the UART
 * and CAN back ends and the channel "async#0". The second entry of the
 * asynchronous channel table stays empty.
 */
#ifndef LEG_HW_BUILDER_H
#define LEG_HW_BUILDER_H

#include "hw_builder_parts.h"
#include "leg_dma_channel.h"
#include "leg_stream_strategy.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LEG_DMA_CHANNELS 2u

struct leg_hw_builder {
    struct hw_builder_common common; /* first */
    struct leg_post_reset post_reset;
    struct leg_csr_mgr csr;
    struct irq_dispatch dispatch;
    int dispatch_attached;
    struct leg_dma_channel channel[LEG_DMA_CHANNELS];
    uint32_t channels; /* made so far */
};

#ifdef __cplusplus
}
#endif

#endif /* LEG_HW_BUILDER_H */
