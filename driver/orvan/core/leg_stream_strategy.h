/*
 * leg_stream_strategy: the synchronous stream strategy of legacy boards.
 * The engine waits for the board's data itself, so the strategy keeps one
 * block (block size x scan size bytes) in transfer at all times: the next
 * one is set up as soon as the last one completed. States idle, running;
 * its mutex is the strategy lock of the driver's lock order.
 */
#ifndef LEG_STREAM_STRATEGY_H
#define LEG_STREAM_STRATEGY_H

#include "t_strategy.h"

#ifdef __cplusplus
extern "C" {
#endif

enum leg_stream_state {
    LEG_STREAM_IDLE = 0,
    LEG_STREAM_RUNNING = 1
};

#define STRATEGY_NAME_SIZE 32

struct leg_stream_strategy {
    struct t_strategy base; /* first */
    struct dma_channel_user user;
    char name[STRATEGY_NAME_SIZE];
    t_mutex mutex;
    enum leg_stream_state state;
    struct dma_channel *channel;
    const struct orvan_log *log;
};

/* Named "strat:leg-stream(<stream>)"; a failure is logged. */
t_status leg_stream_strategy_init(struct leg_stream_strategy *strategy, const char *stream, struct dma_channel *channel,
                                  const struct orvan_log *log);
const char *leg_stream_state_name(enum leg_stream_state state);

#ifdef __cplusplus
}
#endif

#endif /* LEG_STREAM_STRATEGY_H */
