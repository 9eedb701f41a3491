/*
 * Timers, work items and the poll timer of the driver core.
 */
#ifndef T_TIMER_H
#define T_TIMER_H

#include "t_sync.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- t_timer ---------------------------------------------------------------
 * A one-shot timer whose client decides at each expiry: its expired
 * operation answers 0 to have the timer armed again with the stored period,
 * anything else to leave it stopped. */
struct t_timer_client;
struct t_timer_client_ops {
    int (*expired)(struct t_timer_client *client);
};
struct t_timer_client {
    const struct t_timer_client_ops *ops;
};

struct t_timer {
    t_os_timer os;
    uint32_t period_ms;
    struct t_timer_client *client;
    orvan_os_device *device;
    const struct orvan_log *log;
};

t_status t_timer_init(struct t_timer *timer, struct t_timer_client *client, orvan_os_device *device,
                      const struct orvan_log *log);
/* Stores the period and arms the timer once; arming a timer that is still
 * armed is an internal error (logged). */
void t_timer_start(struct t_timer *timer, uint32_t milliseconds);
/* Stops the timer and waits for an expiry that runs. */
void t_timer_stop(struct t_timer *timer);

/* ---- Work items -------------------------------------------------------------- */

struct t_work {
    t_os_work os;
};
t_status t_work_init(struct t_work *work, orvan_os_device *device, t_os_work_fn run, void *context,
                     const struct orvan_log *log);
static inline void t_work_enqueue(struct t_work *work) { t_os_work_enqueue(&work->os); }
static inline void t_work_delete(struct t_work *work) { t_os_work_delete(&work->os); }

/* ---- t_poll_timer -------------------------------------------------------------
 * Turns timer expiries into work-item runs for a client with two
 * operations: check (under the poll timer's spin lock, at each expiry) and
 * work (at passive level, without the lock). Session tokens are the
 * client's; 0 is no session. */
#define T_NO_SESSION 0u
typedef uint32_t t_session_token;

enum t_poll_timer_state {
    T_POLL_TIMER_IDLE = 0,
    T_POLL_TIMER_RUNNING = 1,
    T_POLL_TIMER_WORK_PENDING = 2
};

/* Answers of the client's check. */
enum t_poll_check {
    T_POLL_KEEP_POLLING = 0,
    T_POLL_RUN_WORK = 1,
    T_POLL_STOP = 2,
    T_POLL_RUN_WORK_AND_STOP = 3
};

struct t_poll_timer_client;
struct t_poll_timer_client_ops {
    int (*check)(struct t_poll_timer_client *client);
    void (*work)(struct t_poll_timer_client *client);
};
struct t_poll_timer_client {
    const struct t_poll_timer_client_ops *ops;
};

struct t_poll_timer {
    struct t_timer_client timer_client; /* its operations table, called by the timer */
    t_spinlock lock;
    enum t_poll_timer_state state;
    struct t_timer timer;
    struct t_work work;
    const char *name;
    struct t_poll_timer_client *client;
    t_session_token session;
    t_session_token expiry_session;
    const struct orvan_log *log;
};

t_status t_poll_timer_init(struct t_poll_timer *poll, const char *name, struct t_poll_timer_client *client,
                           orvan_os_device *device, const struct orvan_log *log);
void t_poll_timer_start(struct t_poll_timer *poll, uint32_t period_ms, t_session_token session);
void t_poll_timer_stop(struct t_poll_timer *poll, t_session_token session);
void t_poll_timer_destroy(struct t_poll_timer *poll);

#ifdef __cplusplus
}
#endif

#endif /* T_TIMER_H */
