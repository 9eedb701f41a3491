/*
 * t_roller: the stream session, one acquisition run over a ring buffer. It
 * ties together the ring over the run's locked user memory, the stream
 * strategy that fills it and the consumer that waits for data (the
 * synchronous acquisition object or an asynchronous channel). Log name
 * "roller".
 *
 * States: init, running, buffer-overflow. An overflow stops the run and
 * drops the buffered data; the session then reports the overflow until it
 * is stopped. The session's mutex comes after the consumer's and before the
 * strategy's in the lock order; the consumer's operations are called
 * without it.
 */
#ifndef T_ROLLER_H
#define T_ROLLER_H

#include "t_strategy.h"

#ifdef __cplusplus
extern "C" {
#endif

struct t_roller_consumer;
/* Slots: free, (empty), data available, overflow. */
struct t_roller_consumer_ops {
    void (*free)(struct t_roller_consumer *consumer);
    void (*destroy)(struct t_roller_consumer *consumer);
    void (*data_available)(struct t_roller_consumer *consumer);
    void (*overflow)(struct t_roller_consumer *consumer);
};
struct t_roller_consumer {
    const struct t_roller_consumer_ops *ops;
};

enum t_roller_state {
    T_ROLLER_INIT = 0,
    T_ROLLER_RUNNING = 1,
    T_ROLLER_BUFFER_OVERFLOW = 2
};

struct t_roller {
    t_mutex mutex;
    struct t_roller_consumer *consumer;
    struct t_strategy *strategy;
    enum t_roller_state state;
    struct t_mem *mem; /* of the current run */
    struct t_ringbuf ring;
    uint32_t session_id; /* 0 when none */
    const char *name;
    const struct orvan_log *log;
};

/* The consumer and the strategy must exist; the strategy's back reference
 * is set. */
t_status t_roller_init(struct t_roller *session, struct t_roller_consumer *consumer, struct t_strategy *strategy,
                       const struct orvan_log *log);
/* Only in init. */
void t_roller_destroy(struct t_roller *session);
/* a: block size (0 for asynchronous channels), unit: scan or frame size; 1
 * when the run started. */
int t_roller_start_session(struct t_roller *session, uint32_t session_id, struct t_mem *mem, uint32_t a,
                           uint32_t unit);
void t_roller_stop_session(struct t_roller *session);
/* 512, 772 outside a run, 769 when the ring refused, 544 in overflow. */
uint32_t t_roller_consume(struct t_roller *session, uint32_t bytes);
/* Bytes available; *overflow 1 in buffer-overflow (then 0 bytes). */
uint32_t t_roller_available(struct t_roller *session, int *overflow);
uint32_t t_roller_read_pos(struct t_roller *session);
/* Available bytes, overflow flag and both positions at one moment. */
void t_roller_position(struct t_roller *session, uint32_t *bytes, int *overflow, uint32_t *read_pos,
                       uint32_t *write_pos);
enum t_roller_state t_roller_state(struct t_roller *session);
const char *t_roller_state_name(enum t_roller_state state);

/* Called by the strategy, without its lock. */
void t_roller_notify_data(struct t_roller *session);
void t_roller_overflow(struct t_roller *session);

#ifdef __cplusplus
}
#endif

#endif /* T_ROLLER_H */
