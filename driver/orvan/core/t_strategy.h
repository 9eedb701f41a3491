/*
 * The stream strategy base: what every strategy (the polling strategy of
 * the asynchronous channels, the interrupt-driven strategies of the board
 * models) embeds first. A strategy decides when the next transfer starts
 * and how large it is, commits finished transfers into the ring and
 * reports data and overflows to its stream session (t_roller).
 *
 * The session calls the strategy through its operation table; the
 * strategy's own lock comes after the session's in the lock order, and the
 * strategy calls t_strategy_notify_data and t_strategy_overflow only after
 * releasing it.
 */
#ifndef T_STRATEGY_H
#define T_STRATEGY_H

#include "dma_channel.h"

#ifdef __cplusplus
extern "C" {
#endif

struct t_roller;
struct t_strategy;

/* Slots in this order; start_session and stop_session must exist. */
struct t_strategy_ops {
    void (*free)(struct t_strategy *strategy);
    void (*destroy)(struct t_strategy *strategy);
    /* 1 when the run started, 0 when the channel or the first transfer
     * refused it (the strategy is idle again). */
    int (*start_session)(struct t_strategy *strategy, uint32_t session_id, struct t_mem *mem,
                         struct t_ringbuf *ring, uint32_t a, uint32_t unit);
    void (*stop_session)(struct t_strategy *strategy);
    struct dma_channel *(*get_channel)(struct t_strategy *strategy);
};

struct t_strategy {
    const struct t_strategy_ops *ops;
    const char *name;
    struct t_roller *roller; /* set by the session */
    struct t_mem *mem;       /* of the current run */
    struct t_ringbuf *ring;  /* of the current run */
    uint32_t a;              /* block size of the run (0 for asynchronous channels) */
    uint32_t unit;           /* scan or frame size in bytes */
    struct t_ringbuf_region reservation;
    uint32_t session_id;     /* 0 when none */
    const struct orvan_log *log;
};

/* Results of setup_transfer. */
enum t_setup_result {
    T_SETUP_STARTED = 0,
    T_SETUP_OVERFLOW = 1,
    T_SETUP_EMPTY = 2
};

void t_strategy_init(struct t_strategy *strategy, const char *name, const struct t_strategy_ops *ops,
                     const struct orvan_log *log);
/* Stores the run and starts the channel's session with the strategy's
 * consumer interface; 0 when the channel already had a consumer or refused
 * the session (the run is cleared again). */
int t_strategy_begin(struct t_strategy *strategy, uint32_t session_id, struct t_mem *mem, struct t_ringbuf *ring,
                     uint32_t a, uint32_t unit, struct dma_channel *channel, struct dma_channel_user *user);
/* Stops the channel's session if it has one and clears the run. */
void t_strategy_end(struct t_strategy *strategy, struct dma_channel *channel);
/* Reserves up to wanted bytes (whole units, within the contiguous room) and
 * starts the channel's transfer into them. Under the strategy's lock. */
enum t_setup_result setup_transfer(struct t_strategy *strategy, uint32_t wanted, struct dma_channel *channel);
/* Ends the channel's transfer and commits the reservation to the ring. */
void t_strategy_complete_transfer(struct t_strategy *strategy, struct dma_channel *channel);
/* The bytes of one block of the run: block size x scan size, at most
 * 4 GiB - 1. */
uint32_t t_strategy_block_bytes(const struct t_strategy *strategy);
/* Forward to the session; never under the strategy's lock. */
void t_strategy_notify_data(struct t_strategy *strategy);
void t_strategy_overflow(struct t_strategy *strategy);

#ifdef __cplusplus
}
#endif

#endif /* T_STRATEGY_H */
