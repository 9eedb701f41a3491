/*
 * async_stream_strategy: the polling stream strategy of the asynchronous
 * frame channels. While nothing is ready it polls the channel's FIFO every
 * period (100 ms); when whole frames are there it moves them by one DMA
 * transfer into the ring, and after each transfer looks again.
 *
 * States: idle, polling, transferring. Its mutex is the strategy lock of
 * the driver's lock order; the poll timer's check runs at dispatch level
 * without it.
 */
#ifndef ASYNC_STREAM_STRATEGY_H
#define ASYNC_STREAM_STRATEGY_H

#include "t_strategy.h"
#include "t_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ASYNC_STREAM_POLL_PERIOD_MS 100u

enum async_stream_state {
    ASYNC_STREAM_IDLE = 0,
    ASYNC_STREAM_POLLING = 1,
    ASYNC_STREAM_TRANSFERRING = 2
};

#define ASYNC_STREAM_NAME_SIZE 32

struct async_stream_strategy {
    struct t_strategy base; /* first */
    struct dma_channel_user user;
    struct t_poll_timer_client poll_client;
    enum async_stream_state state;
    t_mutex mutex;
    struct dma_channel *channel;
    uint32_t period_ms;
    struct t_poll_timer poll;
    int32_t device_number;
    char name[ASYNC_STREAM_NAME_SIZE];
    char timer_name[ASYNC_STREAM_NAME_SIZE];
    const struct orvan_log *log;
};

/* kind names the channel kind ("async"); a failure is logged and nothing
 * stays created. */
t_status async_stream_strategy_init(struct async_stream_strategy *strategy, const char *kind,
                                    struct dma_channel *channel, uint32_t period_ms, orvan_os_device *device,
                                    int32_t device_number, const struct orvan_log *log);
const char *async_stream_state_name(enum async_stream_state state);

#ifdef __cplusplus
}
#endif

#endif /* ASYNC_STREAM_STRATEGY_H */
