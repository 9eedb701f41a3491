/* The stream strategy base: transfer set-up and completion. */
#include "t_strategy.h"

#include "t_roller.h"

/* Keeps the state of one transfer run for a strategy and moves data by reserving ring space,
   letting the channel fill it and committing the result. t_strategy_begin attaches the run's
   memory, ring and consumer to the channel; setup_transfer and t_strategy_complete_transfer then
   alternate, sharing the single reservation field; t_strategy_end stops the channel and forgets
   the run. The reservation stays set between set-up and completion, so transfers cannot overlap.
   Data and overflow notices go to the roller once one is attached. */
void t_strategy_init(struct t_strategy *strategy, const char *name, const struct t_strategy_ops *ops,
                     const struct orvan_log *log)
{
    memset(strategy, 0, sizeof *strategy);
    strategy->ops = ops;
    strategy->name = name;
    strategy->log = log;
}

static void t_strategy_clear_run(struct t_strategy *strategy)
{
    strategy->mem = NULL;
    strategy->ring = NULL;
    strategy->a = 0;
    strategy->unit = 0;
    strategy->session_id = 0;
    t_ringbuf_region_clear(&strategy->reservation);
}

int t_strategy_begin(struct t_strategy *strategy, uint32_t session_id, struct t_mem *mem, struct t_ringbuf *ring,
                     uint32_t a, uint32_t unit, struct dma_channel *channel, struct dma_channel_user *user)
{
    /* This test comes before any field is written, so a refused begin leaves the run already
       stored in the strategy untouched. */
    if (channel->user) {
        orvan_log_error(strategy->log, "%s: begin: the channel already has a consumer", strategy->name);
        return 0;
    }
    strategy->mem = mem;
    strategy->ring = ring;
    strategy->a = a;
    strategy->unit = unit;
    strategy->session_id = session_id;
    t_ringbuf_region_clear(&strategy->reservation);
    /* The consumer is in place before the channel's session starts, and a refusal takes it out
       again; a pointer left behind would make the next begin fail the test above. */
    channel->user = user;
    if (!channel->ops->start_session(channel, a, unit, session_id)) {
        orvan_log_error(strategy->log, "%s: begin: the channel refused the session", strategy->name);
        channel->user = NULL;
        t_strategy_clear_run(strategy);
        return 0;
    }
    return 1;
}

void t_strategy_end(struct t_strategy *strategy, struct dma_channel *channel)
{
    if (channel->user) {
        channel->ops->stop_session(channel);
        channel->user = NULL;
    }
    t_strategy_clear_run(strategy);
}

enum t_setup_result setup_transfer(struct t_strategy *strategy, uint32_t wanted, struct dma_channel *channel)
{
    const char *name = strategy->name;
    uint32_t room;

    if (!strategy->mem || !strategy->ring) {
        orvan_log_error(strategy->log, "%s: setup_transfer: no run", name);
        return T_SETUP_OVERFLOW;
    }
    orvan_log_info(strategy->log, "%s: setup_transfer: want %d bytes", name, (int)wanted);
    room = t_ringbuf__room(strategy->ring);
    if (room == 0) {
        orvan_log_error(strategy->log, "%s: setup_transfer: OVERFLOW: no space available in ringbuffer", name);
        return T_SETUP_OVERFLOW;
    }
    if (room < wanted) {
        orvan_log_info(strategy->log, "%s: setup_transfer: restricted by available space: %d", name, (int)room);
        wanted = room;
    }
    if (strategy->unit) {
        orvan_log_info(strategy->log, "%s: setup_transfer: respecting scan size %d", name, (int)strategy->unit);
        /* Rounds down to whole units after the limit by room. With wanted 10000, room 5000 and
           unit 1536, 5000 % 1536 is 392, so 4608 bytes are reserved. With room 1000 the result is
           0, which is reported as T_SETUP_EMPTY and not as an overflow. */
        wanted -= wanted % strategy->unit;
    }
    if (wanted == 0) {
        orvan_log_error(strategy->log, "%s: setup_transfer: not setting up empty transfer", name);
        return T_SETUP_EMPTY;
    }
    orvan_log_info(strategy->log, "%s: setup_transfer: reserving %d bytes for DMA", name, (int)wanted);
    if (!t_ringbuf__reserve(strategy->ring, wanted, &strategy->reservation)) {
        orvan_log_error(strategy->log, "%s: setup_transfer: OVERFLOW: cannot reserve", name);
        return T_SETUP_OVERFLOW;
    }
    if (strategy->reservation.parts != 1) {
        /* The room never wraps, so neither can the reservation. */
        orvan_log_error(strategy->log, "%s: setup_transfer: reservation in %d parts", name,
                        (int)strategy->reservation.parts);
        return T_SETUP_OVERFLOW;
    }
    if (!channel->ops->start_dma(channel, strategy->mem, &strategy->reservation)) {
        /* The reservation goes with the ring, which the overflow resets. */
        orvan_log_error(strategy->log, "%s: setup_transfer: cannot start DMA", name);
        return T_SETUP_OVERFLOW;
    }
    return T_SETUP_STARTED;
}

void t_strategy_complete_transfer(struct t_strategy *strategy, struct dma_channel *channel)
{
    if (strategy->reservation.parts == 0) {
        orvan_log_error(strategy->log, "%s: complete_transfer: nothing reserved", strategy->name);
        return;
    }
    /* The transfer is stopped before the commit, so the ring does not offer bytes that the channel
       may still be writing. Clearing the reservation last makes a repeated completion end at the
       test above. */
    channel->ops->stop_dma(channel);
    (void)t_ringbuf__commit(strategy->ring, &strategy->reservation);
    t_ringbuf_region_clear(&strategy->reservation);
}

void t_strategy_notify_data(struct t_strategy *strategy)
{
    if (strategy->roller)
        t_roller_notify_data(strategy->roller);
}

void t_strategy_overflow(struct t_strategy *strategy)
{
    if (strategy->roller)
        t_roller_overflow(strategy->roller);
}

uint32_t t_strategy_block_bytes(const struct t_strategy *strategy)
{
    /* Multiplied in 64 bits because 65536 blocks units of 65536 bytes give 4294967296, which would
       become 0 in 32 bits; here it is limited to 0xFFFFFFFF. A run with block size 0 yields 0. */
    uint64_t bytes = (uint64_t)strategy->a * strategy->unit;

    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)bytes;
}
