/*
 * av_stream_strategy: the synchronous stream strategy of avalon boards. The
 * board's FIFO raises a threshold interrupt (a parallel-port bit) when a
 * block (block size x scan size bytes) waits in board memory; the strategy
 * then moves exactly one block, and after each transfer looks at the fill
 * level again: the next block at once, or wait for the next threshold
 * interrupt.
 *
 * States idle, running-wait-threshold, running-wait-dma; its mutex is the
 * strategy lock of the driver's lock order.
 */
#ifndef AV_STREAM_STRATEGY_H
#define AV_STREAM_STRATEGY_H

#include "av_pio.h"
#include "t_strategy.h"

#ifdef __cplusplus
extern "C" {
#endif

enum av_stream_state {
    AV_STREAM_IDLE = 0,
    AV_STREAM_WAIT_THRESHOLD = 1,
    AV_STREAM_WAIT_DMA = 2
};

struct av_stream_strategy {
    struct t_strategy base; /* first */
    struct dma_channel_user user;
    struct av_pio_user pio_user;
    char name[AV_NAME_SIZE];
    t_mutex mutex;
    enum av_stream_state state;
    struct dma_channel *channel;
    struct av_pio *pio;
    uint32_t threshold_bit;
    const struct orvan_log *log;
};

/* Named "strat:av-stream(<stream>)"; idle, no session. */
t_status av_stream_strategy_init(struct av_stream_strategy *strategy, const char *stream, struct dma_channel *channel,
                                 struct av_pio *pio, uint32_t threshold_bit, const struct orvan_log *log);
const char *av_stream_state_name(enum av_stream_state state);

#ifdef __cplusplus
}
#endif

#endif /* AV_STREAM_STRATEGY_H */
