/* t_timer, work items and the poll timer. */
#include "t_timer.h"

/* ---- t_timer --------------------------------------------------------------- */

static void t_timer_expired(void *context)
{
    /* The client decides first and the timer is armed afterwards, so an expiry cannot overtake the
       client's own callback, and the time the callback takes adds to the period. */
    struct t_timer *timer = (struct t_timer *)context;

    if (timer->client->ops->expired(timer->client) == 0)
        t_os_timer_start(&timer->os, timer->period_ms);
}

t_status t_timer_init(struct t_timer *timer, struct t_timer_client *client, orvan_os_device *device,
                      const struct orvan_log *log)
{
    t_status status;

    /* The fields are filled in before the OS timer exists because its callback gets only this
       structure and reads the client and period from it. */
    timer->period_ms = 0;
    timer->client = client;
    timer->device = device;
    timer->log = log;
    status = t_os_timer_create(&timer->os, device, t_timer_expired, timer);
    if (!ORVAN_SUCCESS(status))
        orvan_log_error(log, "t_timer: WdfTimerCreate() failed, status=%x", (unsigned)status);
    return status;
}

void t_timer_start(struct t_timer *timer, uint32_t milliseconds)
{
    /* The period must be stored before arming: a short timer can expire at once, and the expiry
       re-arms with this field. */
    timer->period_ms = milliseconds;
    if (!t_os_timer_start(&timer->os, milliseconds))
        orvan_log_error(timer->log, "t_timer: start: timer still armed");
}

void t_timer_stop(struct t_timer *timer)
{
    /* This waits for a running expiry, so a caller must not hold a lock that the client's expired
       operation takes. */
    t_os_timer_stop(&timer->os, 1);
}

/* ---- Work items ------------------------------------------------------------- */

t_status t_work_init(struct t_work *work, orvan_os_device *device, t_os_work_fn run, void *context,
                     const struct orvan_log *log)
{
    t_status status = t_os_work_create(&work->os, device, run, context);

    if (!ORVAN_SUCCESS(status))
        orvan_log_error(log, "WdfWorkItemCreate() failed, status=%x", (unsigned)status);
    return status;
}

/* ---- t_poll_timer --------------------------------------------------------------- */

static struct t_poll_timer *poll_of_timer_client(struct t_timer_client *client)
{
    /* Steps back from the embedded timer_client to the poll timer around it, so it is valid only
       for clients that are that member. */
    return (struct t_poll_timer *)((char *)client - offsetof(struct t_poll_timer, timer_client));
}

/* Timer expiry: asks the client's check in the running state. */
static int t_poll_timer_expired(struct t_timer_client *client)
{
    struct t_poll_timer *poll = poll_of_timer_client(client);
    /* Zero is the value that re-arms, as t_timer_expired tests for it; an expiry that finds the
       timer idle therefore lets it run out. */
    int rearm = 1; /* do not re-arm */

    t_spinlock_acquire(&poll->lock);
    if (poll->state == T_POLL_TIMER_RUNNING) {
        /* Remembers which session this expiry belongs to, because the work item runs later and the
           session may have changed by then. */
        poll->expiry_session = poll->session;
        switch (poll->client->ops->check(poll->client)) {
        case T_POLL_KEEP_POLLING:
            rearm = 0;
            break;
        case T_POLL_RUN_WORK:
            t_work_enqueue(&poll->work);
            rearm = 0;
            break;
        case T_POLL_STOP:
            poll->state = T_POLL_TIMER_IDLE;
            poll->session = T_NO_SESSION;
            break;
        /* The session stays set until the work item has compared it, and the pending state makes
           t_poll_timer_start refuse a new session until then. */
        case T_POLL_RUN_WORK_AND_STOP:
            t_work_enqueue(&poll->work);
            poll->state = T_POLL_TIMER_WORK_PENDING;
            break;
        default:
            orvan_log_error(poll->log, "timer \"%s\": check: unknown answer", poll->name);
            break;
        }
    }
    t_spinlock_release(&poll->lock);
    return rearm;
}

static const struct t_timer_client_ops t_poll_timer_ops = {t_poll_timer_expired};

static void t_poll_timer_work(void *context)
{
    struct t_poll_timer *poll = (struct t_poll_timer *)context;
    int call_work = 0;

    t_spinlock_acquire(&poll->lock);
    if (poll->state == T_POLL_TIMER_RUNNING || poll->state == T_POLL_TIMER_WORK_PENDING) {
        /* Drops work left over from an ended session: if session 5 queued the item, then stopped,
           and session 6 started but has not expired yet, 5 differs from 6 and the client is not
           called. The comparison must come before the session is cleared below. */
        call_work = poll->expiry_session == poll->session;
        if (poll->state == T_POLL_TIMER_WORK_PENDING) {
            poll->session = T_NO_SESSION;
            poll->state = T_POLL_TIMER_IDLE;
        }
    }
    t_spinlock_release(&poll->lock);
    /* Called with the lock released, so the client's work may itself start or stop this poll
       timer. */
    if (call_work)
        poll->client->ops->work(poll->client);
}

t_status t_poll_timer_init(struct t_poll_timer *poll, const char *name, struct t_poll_timer_client *client,
                           orvan_os_device *device, const struct orvan_log *log)
{
    t_status status;

    poll->timer_client.ops = &t_poll_timer_ops;
    t_spinlock_init(&poll->lock);
    poll->state = T_POLL_TIMER_IDLE;
    poll->name = name;
    poll->client = client;
    poll->session = T_NO_SESSION;
    poll->expiry_session = T_NO_SESSION;
    poll->log = log;
    status = t_timer_init(&poll->timer, &poll->timer_client, device, log);
    /* Without a timer the work item is not created, and the timer's status goes to the caller. */
    if (!ORVAN_SUCCESS(status))
        return status;
    return t_work_init(&poll->work, device, t_poll_timer_work, poll, log);
}

void t_poll_timer_start(struct t_poll_timer *poll, uint32_t period_ms, t_session_token session)
{
    t_spinlock_acquire(&poll->lock);
    if (poll->state != T_POLL_TIMER_IDLE) {
        orvan_log_error(poll->log, "timer \"%s\": start: already running", poll->name);
    } else if (poll->session != T_NO_SESSION || session == T_NO_SESSION) {
        orvan_log_error(poll->log, "timer \"%s\": start: bad session", poll->name);
    } else {
        /* Session and state are set before arming; an expiry that fires at once waits for the lock
           and then finds the timer running. */
        poll->session = session;
        poll->state = T_POLL_TIMER_RUNNING;
        t_timer_start(&poll->timer, period_ms);
    }
    t_spinlock_release(&poll->lock);
}

void t_poll_timer_stop(struct t_poll_timer *poll, t_session_token session)
{
    int stop_timer = 0;

    t_spinlock_acquire(&poll->lock);
    switch (poll->state) {
    case T_POLL_TIMER_IDLE:
        orvan_log_error(poll->log, "timer \"%s\": stop: not running", poll->name);
        break;
    case T_POLL_TIMER_RUNNING:
        if (poll->session == T_NO_SESSION || poll->session != session) {
            orvan_log_error(poll->log, "timer \"%s\": stop: bad session", poll->name);
            break;
        }
        poll->session = T_NO_SESSION;
        poll->state = T_POLL_TIMER_IDLE;
        stop_timer = 1;
        break;
    /* The last expiry did not re-arm, so there is no timer to stop. Going idle makes the queued
       item skip the client's work. */
    case T_POLL_TIMER_WORK_PENDING:
        orvan_log_error(poll->log, "timer \"%s\": stop: workitem run still pending", poll->name);
        poll->state = T_POLL_TIMER_IDLE;
        poll->session = T_NO_SESSION;
        break;
    }
    t_spinlock_release(&poll->lock);
    /* Stopping waits for a running expiry, and that expiry needs the lock, so doing this under the
       lock would deadlock. An expiry that slips in between sees the idle state and does not
       re-arm. */
    if (stop_timer)
        t_timer_stop(&poll->timer);
}

void t_poll_timer_destroy(struct t_poll_timer *poll)
{
    t_work_delete(&poll->work);
}
